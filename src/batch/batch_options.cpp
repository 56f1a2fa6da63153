/*
 * Reads the batch mode's command line against one table of option rows, each giving a name, the
 * name of its value ("" for a switch), its help text and a setter that fills BatchOptions or says
 * what is wrong with the value. parseBatchOptions walks the arguments, finds each row through
 * ruleFor, takes the value from "=value" or from the next argument, calls the setter, and checks
 * the options that must come together only after the last argument. unknownBatchOption,
 * asksForBatch and batchOptionWithoutKeep read the same table up to "--", so the caller can decide
 * between batch mode and the window, and find the first mistake to report. The help text is built
 * from the same rows through batchOptionRows.
 */
#include "batch/batch_options.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "app/file_names.h"
#include "color/hue_band.h"

namespace zelvane {
namespace {

// The whole text as a number within [low, high], or nothing.
std::optional<int> wholeNumber(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts no leading blank or '+', and reports a value that overflows int as an
  // error.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // "12x" stops at 'x' and "" parses nothing, so both are refused. "-5" parses but falls below any
  // low bound of 0 or more.
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

// The names between commas, without the blanks around them ("red, blue").
std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each comma ends one part. "red,,blue" gives an empty middle part and "" gives one empty part,
  // so callers see every empty name.
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    parts.push_back(text.substr(start, comma - start));
  parts.push_back(text.substr(start));
  for (std::string& part : parts) {
    const std::size_t first = part.find_first_not_of(" \t");
    // A part made only of blanks becomes "". Otherwise the last non-blank character is at or after
    // the first, so the length is at least 1.
    part = first == std::string::npos ? "" : part.substr(first, part.find_last_not_of(" \t") - first + 1);
  }
  return parts;
}

Failure badArguments(std::string why) { return {FailureKind::BadArguments, std::move(why)}; }

// Each option sets its part of the options from its value, or says what is
// wrong with the value.
Outcome setKeep(BatchOptions& options, const std::string& value) {
  // Lowercased first, so "Red, BLUE" matches the keys.
  const std::string list = toLowerText(value);
  auto& keep = options.filter.keep;
  const std::vector<std::string> names = splitAtCommas(list);
  // "all" and "none" count only when they stand alone. In "red,all", "all" reaches the loop below
  // and is refused as an unknown class.
  if (names.size() == 1 && (names[0] == "all" || names[0] == "none")) {
    keep.fill(names[0] == "all");
    return Done{};
  }
  // Cleared first, so only the classes listed are kept, and a second --keep replaces the first
  // rather than adding to it.
  keep.fill(false);
  for (const std::string& name : names) {
    // Comes from a doubled or trailing comma, as in "red," or "red,,blue".
    if (name.empty()) return badArguments("--keep takes class names separated by commas, as in --keep red,orange");
    bool known = false;
    // The loop has no break, so a class named twice is simply set again.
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
  // "#FF8000" gives the value 0xFF8000. The shifts then give 255, 128 and 0. A sign or any other
  // character among the six digits makes stop fall short, so the color is refused.
  if (text.size() == 7 && text[0] == '#') {
    unsigned value = 0;
    const auto [stop, error] = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
    if (error != std::errc() || stop != text.data() + 7) return std::nullopt;
    return makeColor(static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 255u),
                     static_cast<int>(value & 255u));
  }
  // Any other text must be three whole numbers from 0 to 255 between commas, with blanks allowed
  // around them.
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
  // Sets correction and the band around the color's hue together, as the window's right click
  // does.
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
  // The number is read as an unsigned 64-bit count. At most one character may follow it, and it
  // must be a unit. A number without a unit is a count of bytes.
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
  // The upper bound keeps number << shift within 2^62, so it cannot overflow. The lower bound
  // refuses anything under 1 MiB. "500M" gives 500 << 20 = 524288000 bytes. "1023K" gives 1047552,
  // which is below 1048576 and so refused.
  if (number > (std::uint64_t{1} << (62 - shift)) || (number << shift) < (std::uint64_t{1} << 20)) return problem;
  options.memoryBytes = number << shift;
  return Done{};
}

Outcome setOut(BatchOptions& options, const std::string& value) {
  if (value.empty()) return badArguments("--out needs a folder");
  options.outFolder = value;
  return Done{};
}

// An option that takes no value and turns one switch on.
template <bool BatchOptions::*kSwitch>
Outcome turnOn(BatchOptions& options, const std::string&) {
  // One instance is made for each switch through its member pointer. The value is ignored:
  // parseBatchOptions refuses "=value" for a switch and never reads the next argument for one.
  options.*kSwitch = true;
  return Done{};
}

// Part of a file's name: no folder separator, no NUL.
Outcome setSuffix(BatchOptions& options, const std::string& value) {
  // A '/' would place the output in another folder, and an empty suffix would change nothing.
  if (value.empty() || value.find('/') != std::string::npos)
    return badArguments("bad suffix '" + value + "' for --suffix (some text without '/', as -gray)");
  options.suffix = value;
  return Done{};
}

Outcome setFilesFrom(BatchOptions& options, const std::string& value) {
  if (value.empty()) return badArguments("--files-from needs a file (or - for standard input)");
  options.filesFrom = value;
  return Done{};
}

// In the order of the help. "{classes}" in a help text stands for the class
// names.
constexpr BatchOptionRow kOptionRows[] = {
    {"--keep", "LIST", "classes that keep their color, separated by commas: {classes}; or none, or all", setKeep},
    {"--pick", "COLOR",
     "also gray the hues within 20 degrees of this color's hue, as a right click with \"color correction\" ticked "
     "(#RRGGBB or R,G,B)",
     setPick},
    {"--quality", "N", "JPEG quality from 1 to 100 (default 80, as Save)", setQuality},
    {"--jobs", "N", "pictures filtered at once (default: one per processor)", setJobs},
    {"--memory", "SIZE",
     "memory the pictures in progress may take together, as 500M or 2G; a picture waits for its share, and only one "
     "larger than SIZE is refused as too large. Default: three quarters of the least of the memory available "
     "(MemAvailable), what the process's cgroup may still take (its limit less its usage) and what its limits on "
     "address space and data (ulimit -v, -d) leave",
     setMemory},
    {"--out", "DIR", "the folder to write to (made when missing)", setOut},
    {"--recursive", "",
     "a FOLDER named gives every picture below it (other files are skipped and counted), "
     "written under its path below FOLDER (-r)",
     turnOn<&BatchOptions::recursive>},
    {"--keep-folders", "",
     "write each FILE under its own path below DIR, as rsync -R does (a/b.png -> DIR/a/b.png), "
     "rather than under its base name; an absolute name or .. never leads out of DIR",
     turnOn<&BatchOptions::keepFolders>},
    {"--suffix", "TEXT", "added to each output's name before .jpg (photo.png -> photo-gray.jpg)", setSuffix},
    {"--skip-existing", "",
     "skip outputs that exist and count them (exit 0 when the rest were written): a stopped "
     "run, run again, does the rest",
     turnOn<&BatchOptions::skipExisting>},
    {"--overwrite", "", "replace outputs that exist (never an input file)", turnOn<&BatchOptions::overwrite>},
    {"--quiet", "", "no progress bar, no summary and no readers' warnings", turnOn<&BatchOptions::quiet>},
    {"--files-from", "LIST",
     "also the files named in LIST, one a line (- for standard input), read as the run goes: "
     "any number of files",
     setFilesFrom},
    {"--null", "", "the names in LIST end with a NUL byte (find -print0)", turnOn<&BatchOptions::nullSeparated>},
};

// "-r" is --recursive, as in cp and rsync.
constexpr const char* kShortNames[][2] = {{"-r", "--recursive"}};

// "-r" is first turned into "--recursive", then the rows are searched by their exact long name.
// The result is null for anything unknown.
const BatchOptionRow* ruleFor(const std::string& name) {
  std::string full = name;
  for (const auto& [shortName, longName] : kShortNames)
    if (name == shortName) full = longName;
  for (const BatchOptionRow& row : kOptionRows)
    if (full == row.name) return &row;
  return nullptr;
}

bool takesValue(const BatchOptionRow& row) { return row.valueName[0] != '\0'; }

// A lone "-" is too short to count as an option, so it is taken as a file name.
bool looksLikeOption(const std::string& arg) { return arg.size() >= 2 && arg[0] == '-'; }

// The option's name without an "=value" part.
std::string nameOf(const std::string& arg) { return arg.substr(0, arg.find('=')); }

}  // namespace

Result<BatchOptions> parseBatchOptions(std::span<const std::string> args) {
  BatchOptions options;
  bool keepGiven = false;
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--", every argument is a file, even one that starts with '-'.
    if (onlyFiles || !looksLikeOption(arg)) {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    const std::string name = nameOf(arg);
    const BatchOptionRow* rule = ruleFor(name);
    if (!rule) return badArguments("unknown option " + name);
    std::string value;
    // In the "--quality=90" form, the value is the text after the first '='. That text may be
    // empty, and the setter then judges it.
    if (name.size() < arg.size()) {
      if (!takesValue(*rule)) return badArguments(name + " takes no value");
      value = arg.substr(name.size() + 1);
    } else if (takesValue(*rule)) {
      // The next argument is taken as the value whatever it looks like, so "--suffix -gray" works.
      if (i + 1 == args.size()) return badArguments(name + " needs a value");
      value = args[++i];
    }
    if (const Outcome set = rule->set(options, value); !set) return set.failure();
    // Any --keep counts, even "--keep none". What it lists is checked by setKeep.
    keepGiven = keepGiven || rule->name == std::string_view("--keep");
  }
  // These checks run after the whole loop, so the options may come in any order. A later value of
  // the same option replaces an earlier one.
  if (!keepGiven) return badArguments("--keep is missing: say which classes keep their color");
  if (options.outFolder.empty()) return badArguments("--out is missing: say which folder to write to");
  if (options.nullSeparated && options.filesFrom.empty())
    return badArguments("--null is for the names of --files-from, which is missing");
  if (options.files.empty() && options.filesFrom.empty()) return badArguments("no files to filter");
  if (options.overwrite && options.skipExisting)
    return badArguments("--overwrite and --skip-existing ask for opposite things; give one");
  return options;
}

std::span<const BatchOptionRow> batchOptionRows() { return kOptionRows; }

// Used before parseBatchOptions, so that an unknown option is reported before a missing --keep or
// --out.
std::optional<std::string> unknownBatchOption(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (!looksLikeOption(args[i])) continue;
    const std::string name = nameOf(args[i]);
    const BatchOptionRow* rule = ruleFor(name);
    if (!rule) return name;
    // The value after a value-taking option is skipped, so "--suffix -x" is not reported as an
    // unknown option "-x".
    if (takesValue(*rule) && name.size() == args[i].size()) ++i;  // its value, whatever it looks like
  }
  return std::nullopt;
}

// Batch mode is asked for when any known option appears before "--". A --help, -h or --version
// anywhere before "--" wins and returns false, whatever else was given.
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

// Returns the first known option name when no --keep appears before "--". It returns none as soon
// as --keep is seen, even when --keep comes after other options.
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
