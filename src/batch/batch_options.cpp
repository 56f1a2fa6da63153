#include "batch/batch_options.h"

#include <charconv>
#include <utility>

#include "app/file_names.h"
#include "color/hue_band.h"

namespace zelvane {
namespace {

// The whole text as a number within [low, high], or nothing.
std::optional<int> wholeNumber(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    parts.push_back(text.substr(start, comma - start));
  parts.push_back(text.substr(start));
  return parts;
}

Failure badArguments(std::string why) { return {FailureKind::BadArguments, std::move(why)}; }

// Each option sets its part of the options from its value, or says what is
// wrong with the value.
Outcome setKeep(BatchOptions& options, const std::string& value) {
  const std::string list = toLowerText(value);
  auto& keep = options.filter.keep;
  if (list == "all" || list == "none") {
    keep.fill(list == "all");
    return Done{};
  }
  keep.fill(false);
  for (const std::string& name : splitAtCommas(list)) {
    if (name.empty()) return badArguments("--keep takes class names separated by commas, as in --keep red,orange");
    bool known = false;
    for (const ColorClassName& c : kColorClassNames) {
      if (name != c.key) continue;
      keep[static_cast<int>(c.colorClass)] = true;
      known = true;
    }
    if (!known) return badArguments("unknown class '" + name + "' in --keep (" + colorClassKeyList() + ", none, all)");
  }
  return Done{};
}

std::optional<PackedColor> colorOf(const std::string& text) {
  if (text.size() == 7 && text[0] == '#') {
    unsigned value = 0;
    const auto [stop, error] = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
    if (error != std::errc() || stop != text.data() + 7) return std::nullopt;
    return makeColor(static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 255u),
                     static_cast<int>(value & 255u));
  }
  const std::vector<std::string> parts = splitAtCommas(text);
  if (parts.size() != 3) return std::nullopt;
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const std::optional<int> value = wholeNumber(parts[static_cast<std::size_t>(i)], 0, 255);
    if (!value) return std::nullopt;
    channel[i] = *value;
  }
  return makeColor(channel[0], channel[1], channel[2]);
}

// As a right click on that color with "color correction" ticked.
Outcome setPick(BatchOptions& options, const std::string& value) {
  const std::optional<PackedColor> color = colorOf(value);
  if (!color) return badArguments("bad color '" + value + "' for --pick (use #RRGGBB or R,G,B with values 0 to 255)");
  options.filter.correction = true;
  options.filter.band = hueBandAround(*color);
  return Done{};
}

Outcome setQuality(BatchOptions& options, const std::string& value) {
  const std::optional<int> quality = wholeNumber(value, 1, 100);
  if (!quality) return badArguments("bad quality '" + value + "' for --quality (a whole number from 1 to 100)");
  options.quality = *quality;
  return Done{};
}

Outcome setJobs(BatchOptions& options, const std::string& value) {
  const std::optional<int> jobs = wholeNumber(value, 1, 4096);
  if (!jobs) return badArguments("bad count '" + value + "' for --jobs (a whole number from 1 to 4096)");
  options.jobs = *jobs;
  return Done{};
}

// A size in bytes with K, M or G (powers of 1024), at least a megabyte.
Outcome setMemory(BatchOptions& options, const std::string& value) {
  const Failure problem = badArguments("bad size '" + value + "' for --memory (as 500M or 2G, at least 1M)");
  std::uint64_t number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc() || end - stop > 1) return problem;
  int shift = 0;
  if (stop != end) {
    switch (*stop) {
      case 'k':
      case 'K': shift = 10; break;
      case 'm':
      case 'M': shift = 20; break;
      case 'g':
      case 'G': shift = 30; break;
      default: return problem;
    }
  }
  if (number > (std::uint64_t{1} << (62 - shift)) || (number << shift) < (std::uint64_t{1} << 20)) return problem;
  options.memoryBytes = number << shift;
  return Done{};
}

Outcome setOut(BatchOptions& options, const std::string& value) {
  if (value.empty()) return badArguments("--out needs a folder");
  options.outFolder = value;
  return Done{};
}

Outcome setOverwrite(BatchOptions& options, const std::string&) {
  options.overwrite = true;
  return Done{};
}

Outcome setQuiet(BatchOptions& options, const std::string&) {
  options.quiet = true;
  return Done{};
}

Outcome setFilesFrom(BatchOptions& options, const std::string& value) {
  if (value.empty()) return badArguments("--files-from needs a file (or - for standard input)");
  options.filesFrom = value;
  return Done{};
}

Outcome setNull(BatchOptions& options, const std::string&) {
  options.nullSeparated = true;
  return Done{};
}

struct OptionRule {
  const char* name;
  bool takesValue;
  Outcome (*set)(BatchOptions&, const std::string&);
};

constexpr OptionRule kOptionRules[] = {
    {"--keep", true, setKeep},       {"--pick", true, setPick},
    {"--quality", true, setQuality}, {"--jobs", true, setJobs},
    {"--out", true, setOut},         {"--overwrite", false, setOverwrite},
    {"--quiet", false, setQuiet},    {"--files-from", true, setFilesFrom},
    {"--null", false, setNull},      {"--memory", true, setMemory},
};

const OptionRule* ruleFor(const std::string& name) {
  for (const OptionRule& rule : kOptionRules)
    if (name == rule.name) return &rule;
  return nullptr;
}

// The option's name without an "=value" part.
std::string nameOf(const std::string& arg) { return arg.substr(0, arg.find('=')); }

}  // namespace

Result<BatchOptions> parseBatchOptions(std::span<const std::string> args) {
  BatchOptions options;
  bool keepGiven = false;
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    const std::string name = nameOf(arg);
    const OptionRule* rule = ruleFor(name);
    if (!rule) return badArguments("unknown option " + name);
    std::string value;
    if (name.size() < arg.size()) {
      if (!rule->takesValue) return badArguments(name + " takes no value");
      value = arg.substr(name.size() + 1);
    } else if (rule->takesValue) {
      if (i + 1 == args.size()) return badArguments(name + " needs a value");
      value = args[++i];
    }
    if (const Outcome set = rule->set(options, value); !set) return set.failure();
    keepGiven = keepGiven || name == "--keep";
  }
  if (!keepGiven) return badArguments("--keep is missing: say which classes keep their color");
  if (options.outFolder.empty()) return badArguments("--out is missing: say which folder to write to");
  if (options.nullSeparated && options.filesFrom.empty())
    return badArguments("--null is for the names of --files-from, which is missing");
  if (options.files.empty() && options.filesFrom.empty()) return badArguments("no files to filter");
  return options;
}

bool asksForBatch(std::span<const std::string> args) {
  bool batch = false;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    const std::string name = nameOf(arg);
    if (name == "--help" || name == "-h" || name == "--version") return false;
    batch = batch || ruleFor(name) != nullptr;
  }
  return batch;
}

std::optional<std::string> batchOptionWithoutKeep(std::span<const std::string> args) {
  std::optional<std::string> first;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    const std::string name = nameOf(arg);
    if (name == "--keep") return std::nullopt;
    if (!first && ruleFor(name)) first = name;
  }
  return first;
}

}  // namespace zelvane
