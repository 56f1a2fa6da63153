// The batch mode's command line: what each good argument list asks for, the
// one-line reason for each bad one, which lists start a batch, and the output
// names with the clash found before anything is written.
#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "batch/batch_command.h"
#include "batch/output_names.h"
#include "batch/progress_line.h"
#include "color/hue_band.h"

namespace zelvane {
namespace {

using Args = std::vector<std::string>;

// Builds a keep mask with each listed class set and every other class clear. Listing a class twice
// changes nothing, and an empty list gives all false, which is the mask the "--keep none" case
// expects.
std::array<bool, kColorClassCount> keeping(std::initializer_list<ColorClass> kept) {
  std::array<bool, kColorClassCount> keep{};
  for (ColorClass c : kept) keep[static_cast<std::size_t>(c)] = true;
  return keep;
}

// One argument list and the options it must parse to. Cases that give no --quality expect 80, and
// cases that give no --jobs expect 0.
struct GoodCase {
  Args args;
  std::array<bool, kColorClassCount> keep;
  std::optional<PackedColor> pick;  // none: no correction band
  int quality;
  int jobs;
  bool overwrite;
  bool quiet;
  std::string out;
  Args files;
};

// Every one of the seven classes; "--keep all" and "--keep ALL" must give this mask.
const std::array<bool, kColorClassCount> kAll =
    keeping({ColorClass::Red, ColorClass::Orange, ColorClass::Yellow, ColorClass::Green, ColorClass::Cyan,
             ColorClass::Blue, ColorClass::Violet});

// The cases mix separate and "=" values, options after file names, class names in any letter case,
// and a class named twice.
TEST(BatchOptions, GoodArgumentsGiveTheirOptions) {
  const GoodCase cases[] = {
      {{"--keep", "red,Orange", "--out", "web", "a.jpg"},
       keeping({ColorClass::Red, ColorClass::Orange}),
       std::nullopt,
       80,
       0,
       false,
       false,
       "web",
       {"a.jpg"}},
      {{"--keep=RED", "--out=web/", "a.jpg", "b.png"},
       keeping({ColorClass::Red}),
       std::nullopt,
       80,
       0,
       false,
       false,
       "web/",
       {"a.jpg", "b.png"}},
      {{"a.bmp", "--keep", "none", "--out", "o", "--quality", "95", "--jobs", "3", "b.bmp"},
       {},
       std::nullopt,
       95,
       3,
       false,
       false,
       "o",
       {"a.bmp", "b.bmp"}},
      {{"--keep", "ALL", "--pick", "#FF0000", "--out", "o", "x"},
       kAll,
       makeColor(255, 0, 0),
       80,
       0,
       false,
       false,
       "o",
       {"x"}},
      {{"--keep", "blue", "--pick", "0,72,255", "--out", "o", "x"},
       keeping({ColorClass::Blue}),
       makeColor(0, 72, 255),
       80,
       0,
       false,
       false,
       "o",
       {"x"}},
      {{"--keep", "violet,violet", "--overwrite", "--quiet", "--quality", "1", "--out", "o", "x"},
       keeping({ColorClass::Violet}),
       std::nullopt,
       1,
       0,
       true,
       true,
       "o",
       {"x"}},
      // The last --keep counts; after "--" everything is a file.
      {{"--keep", "red", "--keep", "green", "--out", "o", "--", "--keep", "-x.jpg"},
       keeping({ColorClass::Green}),
       std::nullopt,
       80,
       0,
       false,
       false,
       "o",
       {"--keep", "-x.jpg"}},
      // "-" alone is a name, not an option.
      {{"--keep", "cyan", "--out", "o", "-", "--quality=100"},
       keeping({ColorClass::Cyan}),
       std::nullopt,
       100,
       0,
       false,
       false,
       "o",
       {"-"}},
  };
  // SCOPED_TRACE prints the argument list, so a failing expectation names the case it came from.
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result<BatchOptions> parsed = parseBatchOptions(c.args);
    // ASSERT returns from the whole test, not just this case, because reading *parsed after a
    // failed parse would not be valid.
    ASSERT_TRUE(parsed.ok()) << parsed.failure().reason;
    const BatchOptions& o = *parsed;
    EXPECT_EQ(o.filter.keep, c.keep);
    // The correction flag must be set exactly when a case gives --pick.
    EXPECT_EQ(o.filter.correction, c.pick.has_value());
    if (c.pick) {
      // The expected band comes from the same hueBandAround call the parser is meant to use, so
      // this only checks the two agree; the next test pins fixed numbers.
      const HueBand band = hueBandAround(*c.pick);
      EXPECT_EQ(o.filter.band.low, band.low);
      EXPECT_EQ(o.filter.band.high, band.high);
    }
    EXPECT_EQ(o.quality, c.quality);
    EXPECT_EQ(o.jobs, c.jobs);
    EXPECT_EQ(o.overwrite, c.overwrite);
    EXPECT_EQ(o.quiet, c.quiet);
    EXPECT_EQ(o.outFolder, c.out);
    EXPECT_EQ(o.files, c.files);
  }
}

// The picked color sets the band of a right click on it: (0, 72, 255) has hue 223.
TEST(BatchOptions, PickSetsTheBandAroundTheColorsHue) {
  // "#0048ff" is the same color as "0,72,255", since hex 48 is 72.
  const Result<BatchOptions> parsed = parseBatchOptions(Args{"--keep", "all", "--pick", "#0048ff", "--out", "o", "x"});
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed->filter.correction);
  // The band is the hue 223 minus and plus 20: 203 to 243.
  EXPECT_EQ(parsed->filter.band.low, 203);
  EXPECT_EQ(parsed->filter.band.high, 243);
}

// An argument list and the exact one-line reason its parse must fail with.
struct BadCase {
  Args args;
  std::string problem;
};

// "none" is refused inside a list with other names, so it only works alone. An empty --keep value
// and a blank name between commas are both the comma-syntax error, not an unknown class. "--out"
// given last with nothing after it needs a value.
TEST(BatchOptions, UsageErrorsSayWhatIsWrongInOneLine) {
  const BadCase cases[] = {
      {{"--keep", "red,purple", "--out", "o", "x"},
       "unknown class 'purple' in --keep (red, orange, yellow, green, cyan, blue, violet, none, all)"},
      {{"--keep", "red,,blue", "--out", "o", "x"},
       "--keep takes class names separated by commas, as in --keep red,orange"},
      {{"--keep", "", "--out", "o", "x"}, "--keep takes class names separated by commas, as in --keep red,orange"},
      {{"--keep", "red,none", "--out", "o", "x"},
       "unknown class 'none' in --keep (red, orange, yellow, green, cyan, blue, violet, none, all)"},
      {{"--keep", "red", "--pick", "#ff00", "--out", "o", "x"},
       "bad color '#ff00' for --pick (use #RRGGBB or R,G,B with values 0 to 255)"},
      {{"--keep", "red", "--pick", "#gg0000", "--out", "o", "x"},
       "bad color '#gg0000' for --pick (use #RRGGBB or R,G,B with values 0 to 255)"},
      {{"--keep", "red", "--pick", "256,0,0", "--out", "o", "x"},
       "bad color '256,0,0' for --pick (use #RRGGBB or R,G,B with values 0 to 255)"},
      {{"--keep", "red", "--pick", "1,2", "--out", "o", "x"},
       "bad color '1,2' for --pick (use #RRGGBB or R,G,B with values 0 to 255)"},
      {{"--keep", "red", "--quality", "0", "--out", "o", "x"},
       "bad quality '0' for --quality (a whole number from 1 to 100)"},
      {{"--keep", "red", "--quality", "80%", "--out", "o", "x"},
       "bad quality '80%' for --quality (a whole number from 1 to 100)"},
      {{"--keep", "red", "--jobs", "0", "--out", "o", "x"}, "bad count '0' for --jobs (a whole number from 1 to 4096)"},
      {{"--keep", "red", "--jobs", "-2", "--out", "o", "x"},
       "bad count '-2' for --jobs (a whole number from 1 to 4096)"},
      {{"--keep", "red", "x"}, "--out is missing: say which folder to write to"},
      {{"--keep", "red", "--out", "", "x"}, "--out needs a folder"},
      {{"--keep", "red", "--out", "o"}, "no files to filter"},
      {{"--out", "o", "x"}, "--keep is missing: say which classes keep their color"},
      {{"--keep", "red", "--out", "o", "--colour", "x"}, "unknown option --colour"},
      {{"--keep", "red", "--out", "o", "-j", "2", "x"}, "unknown option -j"},
      {{"--keep", "red", "--out", "o", "--overwrite=yes", "x"}, "--overwrite takes no value"},
      {{"--keep", "red", "x", "--out"}, "--out needs a value"},
      {{"--keep", "red, ,blue", "--out", "o", "x"},
       "--keep takes class names separated by commas, as in --keep red,orange"},
      {{"--keep", "red", "--suffix", "a/b", "--out", "o", "x"},
       "bad suffix 'a/b' for --suffix (some text without '/', as -gray)"},
      {{"--keep", "red", "--suffix=", "--out", "o", "x"},
       "bad suffix '' for --suffix (some text without '/', as -gray)"},
      {{"--keep", "red", "--overwrite", "--skip-existing", "--out", "o", "x"},
       "--overwrite and --skip-existing ask for opposite things; give one"},
      {{"--keep", "red", "-r=1", "--out", "o", "x"}, "-r takes no value"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result<BatchOptions> parsed = parseBatchOptions(c.args);
    // If a bad list parsed, failure() would not be there to read, so this stops the test.
    ASSERT_FALSE(parsed.ok());
    // Every usage error, whatever its cause, has the BadArguments kind.
    EXPECT_EQ(parsed.failure().kind, FailureKind::BadArguments);
    EXPECT_EQ(parsed.failure().reason, c.problem);
  }
}

// asksForBatch decides whether the arguments start a batch, and batchOptionWithoutKeep names a
// batch option given without --keep.
TEST(BatchOptions, AnyBatchOptionAsksForABatchAndWithoutKeepIsNamed) {
  struct Case {
    Args args;
    bool batch;
    // This field holds the expected result of batchOptionWithoutKeep; nullopt means that function
    // names nothing.
    std::optional<std::string> withoutKeep;  // the option a batch without --keep names
  };
  // --help, -h and --version turn a batch off wherever they stand. Names after "--" are files, so
  // they start no batch.
  const Case cases[] = {
      {{"--keep", "red", "--out", "o", "x"}, true, std::nullopt},
      {{"x.jpg", "--keep=red"}, true, std::nullopt},
      {{"--keep"}, true, std::nullopt},  // a batch, whose usage error says what is missing
      {{}, false, std::nullopt},
      {{"photo.jpg"}, false, std::nullopt},
      {{"--out", "o", "x.jpg"}, true, "--out"},
      {{"x.jpg", "--quality=90", "--out", "o"}, true, "--quality"},
      {{"--jobs", "2", "--keep", "red"}, true, std::nullopt},
      {{"--", "--keep"}, false, std::nullopt},  // a file of that name for the window
      {{"--", "--out"}, false, std::nullopt},
      {{"--keep", "red", "--help"}, false, std::nullopt},
      {{"--keep", "red", "-h"}, false, std::nullopt},
      {{"--version", "--keep", "red"}, false, std::nullopt},
      {{"--out", "o", "--help"}, false, "--out"},  // --help answers first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The two calls are checked apart: in the last case, asksForBatch is false, yet --out is still
    // named.
    EXPECT_EQ(asksForBatch(c.args), c.batch);
    EXPECT_EQ(batchOptionWithoutKeep(c.args), c.withoutKeep);
  }
}

// Blanks around the names are the user's, not part of a name; the tree's
// options and the suffix are set.
TEST(BatchOptions, KeepNamesAreTrimmedAndTreeOptionsAreSet) {
  // The three lists spell the same two classes: with a space after the comma, with blanks around,
  // and in capitals with a tab.
  for (const std::string list : {"red, orange", " red ,orange ", "RED,\tOrange"}) {
    SCOPED_TRACE(list);
    const Result<BatchOptions> parsed = parseBatchOptions(Args{"--keep", list, "--out", "o", "x"});
    ASSERT_TRUE(parsed.ok()) << parsed.failure().reason;
    EXPECT_EQ(parsed->filter.keep, keeping({ColorClass::Red, ColorClass::Orange}));
  }
  // Blanks are trimmed from "all" as well as from class names.
  const Result<BatchOptions> all = parseBatchOptions(Args{"--keep", " all ", "--out", "o", "x"});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->filter.keep, kAll);

  // "DCIM" is taken as a file entry like any other name; the tree options decide how it is walked.
  const Result<BatchOptions> tree = parseBatchOptions(
      Args{"--keep", "red", "-r", "--keep-folders", "--suffix", "-gray", "--skip-existing", "--out", "o", "DCIM"});
  ASSERT_TRUE(tree.ok()) << tree.failure().reason;
  EXPECT_TRUE(tree->recursive);
  EXPECT_TRUE(tree->keepFolders);
  EXPECT_TRUE(tree->skipExisting);
  EXPECT_EQ(tree->suffix, "-gray");
  EXPECT_EQ(tree->files, Args{"DCIM"});
  const Result<BatchOptions> plain = parseBatchOptions(Args{"--keep", "red", "--out", "o", "x"});
  ASSERT_TRUE(plain.ok());
  // Without the tree options, all three flags stay false.
  EXPECT_FALSE(plain->recursive || plain->keepFolders || plain->skipExisting);
  // --recursive sets the same flag as -r.
  EXPECT_EQ(parseBatchOptions(Args{"--keep", "red", "--recursive", "--out", "o", "x"})->recursive, true);
}

// A mistyped option is named before anything else is said of the arguments;
// an option's value and the names after "--" are never options.
TEST(BatchOptions, TheFirstUnknownOptionIsFound) {
  // Each case pairs an argument list with the first unknown option it holds, or nullopt when it
  // holds none. Values such as "-o" and "-gray" begin with "-" but are not options.
  const std::pair<Args, std::optional<std::string>> cases[] = {
      {{"-k", "red", "--out", "o", "x.jpg"}, "-k"},
      {{"--keep", "red", "--out", "o", "--kep=blue", "x.jpg"}, "--kep"},
      {{"--keep", "red", "--out", "-o", "x.jpg"}, std::nullopt},  // the value of --out
      {{"--keep", "red", "--suffix", "-gray", "--out", "o", "x.jpg"}, std::nullopt},
      {{"--keep", "red", "--out", "o", "--", "-k"}, std::nullopt},
      {{"--keep", "red", "-r", "--out", "o", "DCIM"}, std::nullopt},
      {{"--keep=red", "--out=o", "-", "x.jpg"}, std::nullopt},  // "-" is a name
  };
  // unknownBatchOption is checked by itself, apart from the full parse, so each case tests only
  // the search for a mistyped option.
  for (const auto& [args, unknown] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(unknownBatchOption(args), unknown);
  }
}

TEST(BatchHelp, TheSynopsisNamesEveryOptionAndEveryLineFitsATerminal) {
  const std::string help = batchHelp();
  // The usage lines are all the text before the first description paragraph, so the first check
  // below looks only at them.
  const std::string synopsis = help.substr(0, help.find("  Filters each FILE"));
  for (const char* option :
       {"--keep", "--pick", "--quality", "--jobs", "--memory", "--overwrite", "--quiet", "--files-from", "--null",
        "--out", "--recursive", "--keep-folders", "--suffix", "--skip-existing"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(synopsis.find(option), std::string::npos) << "not in the usage lines";
    // Each option must also start a line of its own, indented two spaces and followed by a space.
    EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << "no line of its own";
  }
  // Lines from both the general help and the batch help must fit 80 columns.
  std::istringstream lines(helpText() + "\n" + help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // How the default budget is found is said where --memory is.
  const std::string memory = help.substr(help.find("\n  --memory "));
  for (const char* part : {"MemAvailable", "cgroup", "ulimit -v"})
    EXPECT_NE(memory.substr(0, memory.find("\n  --", 1)).find(part), std::string::npos) << part;
}

// A tree keeps each input's path below the output folder, and no name leads
// out of it: not an absolute one, not one with "..".
TEST(BatchOutputNames, ATreeKeepsPathsInsideTheFolder) {
  // Leading and doubled slashes and "." go away. Each ".." drops the folder before it, and one
  // with nothing to drop is itself dropped, so "a/../../b" keeps only "b". ".." alone gives an
  // empty path.
  const std::pair<std::string, std::string> inside[] = {
      {"DCIM/100APPLE/IMG_0001.jpg", "DCIM/100APPLE/IMG_0001.jpg"},
      {"/home/me/DCIM/a.png", "home/me/DCIM/a.png"},
      {"../../etc/a.png", "etc/a.png"},
      {"a/../../b/./c.png", "b/c.png"},
      {"/a/b/../c.png", "a/c.png"},
      {"//a//b.png", "a/b.png"},
      {"..", ""},
  };
  for (const auto& [path, kept] : inside) EXPECT_EQ(pathInside(path), kept) << path;

  // A JPEG's extension becomes .jpg; any other stays in the name, so that
  // pictures of one stem never share an output.
  const OutputNaming naming{"web", ""}, suffixed{"web/", "-gray"};
  // ".JPG" and ".jpeg" both become ".jpg"; ".HEIC" and ".png" stay and get ".jpg" added. A newline
  // in a name is kept as it is.
  const std::tuple<std::string, std::string, std::string> kept[] = {
      {"2024/06/IMG_0001.JPG", "web/2024/06/IMG_0001.jpg", "web/2024/06/IMG_0001-gray.jpg"},
      {"2024/06/IMG_0001.jpeg", "web/2024/06/IMG_0001.jpg", "web/2024/06/IMG_0001-gray.jpg"},
      {"2024/06/IMG_0001.HEIC", "web/2024/06/IMG_0001.HEIC.jpg", "web/2024/06/IMG_0001.HEIC-gray.jpg"},
      {"IMG_0001.png", "web/IMG_0001.png.jpg", "web/IMG_0001.png-gray.jpg"},
      {"scan", "web/scan.jpg", "web/scan-gray.jpg"},
      {"a b/new\nline.jpg", "web/a b/new\nline.jpg", "web/a b/new\nline-gray.jpg"},
  };
  for (const auto& [path, output, withSuffix] : kept) {
    EXPECT_EQ(keptOutputPathFor(naming, path), output);
    EXPECT_EQ(keptOutputPathFor(suffixed, path), withSuffix);
  }
  // By base name, the suffix too.
  EXPECT_EQ(outputPathFor(suffixed, "a/photo.png"), "web/photo-gray.jpg");

  // Names of one base name in different folders clash only by base name.
  const std::vector<std::string> twins = {"/x/100APPLE/IMG_0001.jpg", "../101APPLE/IMG_0001.jpg"};
  // With true the folders are kept below "web", so the twins differ; with false both would be
  // web/IMG_0001.jpg.
  const Result<std::vector<std::string>> folders = outputNamesFor(naming, twins, true);
  ASSERT_TRUE(folders.ok()) << folders.failure().reason;
  EXPECT_EQ(*folders, (std::vector<std::string>{"web/x/100APPLE/IMG_0001.jpg", "web/101APPLE/IMG_0001.jpg"}));
  EXPECT_FALSE(outputNamesFor(naming, twins, false).ok());
  // ".." dropped can make two names one: still a clash, found before anything is written.
  EXPECT_FALSE(outputNamesFor(naming, {"a.png", "../a.png"}, true).ok());
}

// Only the last extension is dropped: "archive.tar.bmp" keeps ".tar". A dot in a folder name, or a
// leading dot as in ".hidden", counts as no extension.
TEST(BatchOutputNames, EachInputGoesToTheFolderAsJpg) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/photo.png", "out/photo.jpg"},
      {"photo.JPG", "out/photo.jpg"},
      {"photo", "out/photo.jpg"},
      {"/x/my photo.tiff", "out/my photo.jpg"},
      {"pics.old/photo", "out/photo.jpg"},
      {"a/.hidden", "out/.hidden.jpg"},
      {"a/archive.tar.bmp", "out/archive.tar.jpg"},
  };
  for (const auto& [input, output] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(outputPathFor("out", input), output);
    // A trailing slash on the folder must not double the separator.
    EXPECT_EQ(outputPathFor("out/", input), output);
  }
}

TEST(BatchOutputNames, TwoInputsForOneNameAreAClash) {
  // "x.png.bmp" loses only ".bmp", so it gives o/x.png.jpg and does not clash with a/x.png, which
  // gives o/x.jpg.
  const Result<std::vector<std::string>> fine = outputNamesFor("o", {"a/x.png", "b/y.png", "x.png.bmp"});
  ASSERT_TRUE(fine.ok()) << fine.failure().reason;
  EXPECT_EQ(*fine, (std::vector<std::string>{"o/x.jpg", "o/y.jpg", "o/x.png.jpg"}));

  // The reason names the first input and the later one that lands on the same output, even with
  // another file between them. A file given twice is a clash as well.
  const std::pair<std::vector<std::string>, std::string> clashes[] = {
      {{"a/photo.png", "c.bmp", "b/photo.jpg"}, "a/photo.png and b/photo.jpg would both be written as o/photo.jpg"},
      {{"same.bmp", "same.bmp"}, "same.bmp and same.bmp would both be written as o/same.jpg"},
  };
  for (const auto& [inputs, clash] : clashes) {
    const Result<std::vector<std::string>> names = outputNamesFor("o", inputs);
    ASSERT_FALSE(names.ok());
    EXPECT_EQ(names.failure().reason, clash);
  }
}

// The last two values act as megapixels and seconds: 180 / 6 gives 30.0 MP/s. Ten files in 6 s
// leave 30 files at 0.6 s each, so 0:18. With 1 of 3 done in 1900 s, 3800 s are left, shown as
// 1:03:20. The 24-cell bar fills in proportion: 10/40 is 6 cells. With nothing done, the time left
// is "-:--".
TEST(BatchProgressLine, ShowsFilesRateAndTimeLeft) {
  EXPECT_EQ(progressLine({0, 40, 0, 0}), "[------------------------]  0/40 files  0.0 MP/s  -:-- left");
  EXPECT_EQ(progressLine({10, 40, 180, 6}), "[######------------------]  10/40 files  30.0 MP/s  0:18 left");
  EXPECT_EQ(progressLine({1, 3, 18, 1900}), "[########----------------]  1/3 files  0.0 MP/s  1:03:20 left");
  EXPECT_EQ(progressLine({40, 40, 720, 24}), "[########################]  40/40 files  30.0 MP/s  0:00 left");
}

// The line never reaches a terminal's last column, where it could wrap:
// narrower terminals get a shorter bar, then fewer words.
TEST(ProgressLine, FitsAnyWidthWithTheMostThatFits) {
  // Shrinking goes bar first (24, 12, 19 with "files" and "MP/s" dropped, then 8), then no bar,
  // then no time, then a plain cut. Each form stays shorter than its width: at 17 columns the
  // 16-character line fits, and at 4 columns the line is "10/".
  const std::pair<int, std::string> forms[] = {
      {100, "[######------------------]  10/40 files  30.0 MP/s  0:18 left"},
      {50, "[###---------]  10/40 files  30.0 MP/s  0:18 left"},
      {40, "[####---------------]  10/40  0:18 left"},
      {29, "[##------]  10/40  0:18 left"},
      {28, "10/40  0:18 left"},
      {17, "10/40  0:18 left"},
      {16, "10/40"},
      {4, "10/"},
  };
  for (const auto& [columns, line] : forms) EXPECT_EQ(progressLine({10, 40, 180, 6}, columns), line) << columns;
  // With a total of -1 there is no bar and no time left, only a count and a rate.
  EXPECT_EQ(progressLine({10, -1, 180, 6}, 80), "10 files  30.0 MP/s");  // a list of unknown length
  EXPECT_EQ(progressLine({10, -1, 180, 6}, 12), "10");
  // Every width from 1 to 120 is checked against an empty start, very large numbers and an unknown
  // total, and the line must stay strictly shorter than the width.
  for (int columns = 1; columns <= 120; ++columns)
    for (const BatchProgress& progress :
         {BatchProgress{0, 40, 0, 0}, BatchProgress{12345, 99999, 1e6, 99999}, BatchProgress{3, -1, 5, 1}})
      EXPECT_LT(progressLine(progress, columns).size(), static_cast<std::size_t>(columns)) << columns;
}

}  // namespace
}  // namespace zelvane
