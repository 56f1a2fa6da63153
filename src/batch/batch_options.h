#pragma once
// What a batch run is asked to do, read from the command line:
//   zelvane --keep LIST [OPTION]... --out DIR [FILE...]
// with the options that batchHelp() lists.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color/filter_pass.h"
#include "core/result.h"
#include "save/filtered_save.h"

namespace zelvane {

struct BatchOptions {
  FilterSettings filter;  // the kept classes; the picked color's band
  int quality = kSaveQuality;
  int jobs = 0;                   // pictures at once; 0: one per processor
  std::uint64_t memoryBytes = 0;  // for the pictures in progress together; 0: decided at the start
  bool overwrite = false;
  bool skipExisting = false;  // an output that exists is skipped, not refused
  bool quiet = false;
  bool recursive = false;    // a folder named gives every picture below it
  bool keepFolders = false;  // each name's own path is kept below the output folder
  std::string suffix;        // added to each output's name before ".jpg"
  std::string outFolder;
  std::vector<std::string> files;  // named on the command line
  std::string filesFrom;           // a list of more names ("-": standard input), or ""
  bool nullSeparated = false;      // the list's names end with NUL, not a new line
};

// The options, or a BadArguments failure whose reason says what is wrong
// with the arguments in one line ("unknown class 'purple' in --keep").
// `args` are the arguments after the program's name. Options take their value
// as the next argument or after "=" (--keep=red); "--" ends the options.
[[nodiscard]] Result<BatchOptions> parseBatchOptions(std::span<const std::string> args);

// One row of the batch's options: its name, the name of its value ("" when
// it takes none) and its entry in the help. The parser and the help read the
// same rows.
struct BatchOptionRow {
  const char* name;
  const char* valueName;
  const char* help;
  Outcome (*set)(BatchOptions&, const std::string&);
};
std::span<const BatchOptionRow> batchOptionRows();

// The first argument before "--" that looks like an option (a dash and more)
// but is none of the batch's, such as "-k"; values of options are skipped.
std::optional<std::string> unknownBatchOption(std::span<const std::string> args);

// Whether the arguments ask for a batch run (any batch option is given)
// rather than the window. --help and --version are the window's command
// line's to answer.
bool asksForBatch(std::span<const std::string> args);

// The first batch option given when --keep is not, as in `zelvane --out DIR
// photo.jpg`: "--out"; nothing when --keep is there or no batch option is.
std::optional<std::string> batchOptionWithoutKeep(std::span<const std::string> args);

}  // namespace zelvane
