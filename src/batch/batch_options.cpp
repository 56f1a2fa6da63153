#include "batch/batch_options.h"

#include <charconv>

#include "app/file_names.h"
#include "color/hue_band.h"

namespace zelvane {
namespace {

struct ClassName {
  const char* name;
  ColorClass colorClass;
};

constexpr ClassName kClassNames[] = {
    {"red", ColorClass::Red},       {"orange", ColorClass::Orange}, {"yellow", ColorClass::Yellow},
    {"green", ColorClass::Green},   {"cyan", ColorClass::Cyan},     {"blue", ColorClass::Blue},
    {"violet", ColorClass::Violet},
};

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

// Each option sets its part of the options from its value, or says what is
// wrong with the value.
std::string setKeep(BatchOptions& options, const std::string& value) {
  const std::string list = toLowerText(value);
  auto& keep = options.filter.keep;
  if (list == "all" || list == "none") {
    keep.fill(list == "all");
    return "";
  }
  keep.fill(false);
  for (const std::string& name : splitAtCommas(list)) {
    if (name.empty()) return "--keep takes class names separated by commas, as in --keep red,orange";
    bool known = false;
    for (const ClassName& c : kClassNames) {
      if (name != c.name) continue;
      keep[static_cast<int>(c.colorClass)] = true;
      known = true;
    }
    if (!known)
      return "unknown class '" + name + "' in --keep (red, orange, yellow, green, cyan, blue, violet, none, all)";
  }
  return "";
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
std::string setPick(BatchOptions& options, const std::string& value) {
  const std::optional<PackedColor> color = colorOf(value);
  if (!color) return "bad color '" + value + "' for --pick (use #RRGGBB or R,G,B with values 0 to 255)";
  options.filter.correction = true;
  options.filter.band = hueBandAround(*color);
  return "";
}

std::string setQuality(BatchOptions& options, const std::string& value) {
  const std::optional<int> quality = wholeNumber(value, 1, 100);
  if (!quality) return "bad quality '" + value + "' for --quality (a whole number from 1 to 100)";
  options.quality = *quality;
  return "";
}

std::string setJobs(BatchOptions& options, const std::string& value) {
  const std::optional<int> jobs = wholeNumber(value, 1, 4096);
  if (!jobs) return "bad count '" + value + "' for --jobs (a whole number from 1 to 4096)";
  options.jobs = *jobs;
  return "";
}

// A size in bytes with K, M or G (powers of 1024), at least a megabyte.
std::string setMemory(BatchOptions& options, const std::string& value) {
  std::string problem = "bad size '" + value + "' for --memory (as 500M or 2G, at least 1M)";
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
  return "";
}

std::string setOut(BatchOptions& options, const std::string& value) {
  if (value.empty()) return "--out needs a folder";
  options.outFolder = value;
  return "";
}

std::string setOverwrite(BatchOptions& options, const std::string&) {
  options.overwrite = true;
  return "";
}

std::string setQuiet(BatchOptions& options, const std::string&) {
  options.quiet = true;
  return "";
}

std::string setFilesFrom(BatchOptions& options, const std::string& value) {
  if (value.empty()) return "--files-from needs a file (or - for standard input)";
  options.filesFrom = value;
  return "";
}

std::string setNull(BatchOptions& options, const std::string&) {
  options.nullSeparated = true;
  return "";
}

struct OptionRule {
  const char* name;
  bool takesValue;
  std::string (*set)(BatchOptions&, const std::string&);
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

ParsedBatchOptions parseBatchOptions(std::span<const std::string> args) {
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
    if (!rule) return {std::nullopt, "unknown option " + name};
    std::string value;
    if (name.size() < arg.size()) {
      if (!rule->takesValue) return {std::nullopt, name + " takes no value"};
      value = arg.substr(name.size() + 1);
    } else if (rule->takesValue) {
      if (i + 1 == args.size()) return {std::nullopt, name + " needs a value"};
      value = args[++i];
    }
    if (std::string problem = rule->set(options, value); !problem.empty()) return {std::nullopt, problem};
    keepGiven = keepGiven || name == "--keep";
  }
  if (!keepGiven) return {std::nullopt, "--keep is missing: say which classes keep their color"};
  if (options.outFolder.empty()) return {std::nullopt, "--out is missing: say which folder to write to"};
  if (options.nullSeparated && options.filesFrom.empty())
    return {std::nullopt, "--null is for the names of --files-from, which is missing"};
  if (options.files.empty() && options.filesFrom.empty()) return {std::nullopt, "no files to filter"};
  return {std::move(options), ""};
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

std::string batchOptionWithoutKeep(std::span<const std::string> args) {
  std::string first;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    const std::string name = nameOf(arg);
    if (name == "--keep") return "";
    if (first.empty() && ruleFor(name)) first = name;
  }
  return first;
}

}  // namespace zelvane
