// The on-demand module loader: a module opened once whichever thread asks
// first, and each way it can be missing said with its reason.
#include "platform/on_demand_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "modules/test_module_table.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

// The three fields are the module's file name, the name of its entry point, and what the refusal
// says this installation cannot do; every reason for this description starts with kCannot.
const ModuleDescription kDescription{"zelvane_test_module.so", "zelvane_test_module", "run the test module"};
constexpr const char* kCannot = "this installation cannot run the test module: the module zelvane_test_module.so ";

TEST(OnDemandModule, OpensOnceForAllThreadsAndGivesItsTable) {
  // The first folder does not exist, so the module is found only after the search passes over it
  // to ZELVANE_TEST_MODULE_DIR.
  const OnDemandModule module(kDescription, {"/nonexistent", ZELVANE_TEST_MODULE_DIR});
  EXPECT_FALSE(module.isOpen());
  // Each of the eight threads writes only its own slot, so the test needs no lock of its own.
  std::vector<const TestModuleTable*> tables(8);
  std::vector<std::thread> threads;
  for (auto& table : tables)
    threads.emplace_back([&] {
      const Result<const TestModuleTable*> got = module.table<TestModuleTable>();
      // A failure is kept as null, so the ASSERT below reports it instead of the thread.
      table = got ? *got : nullptr;
    });
  for (auto& thread : threads) thread.join();
  ASSERT_NE(tables[0], nullptr);
  // Every thread must hold the same table address, the one kTable of the loaded module.
  for (const TestModuleTable* table : tables) EXPECT_EQ(table, tables[0]);
  // The 42 comes from testModuleDependencyAnswer in the module's own library, so this also shows
  // that library was found.
  EXPECT_EQ(tables[0]->answer(), 42);
  EXPECT_TRUE(module.isOpen());
}

TEST(OnDemandModule, EachWayOfMissingIsSaidWithItsReason) {
  ScratchFolder scratch;
  // "text" gets a file with the module's name that is plain text, "empty" gets nothing, and "gone"
  // is never created.
  const std::string notShared = scratch.file("text"), empty = scratch.file("empty");
  for (const std::string& folder : {notShared, empty}) std::filesystem::create_directory(folder);
  writeText(notShared + "/zelvane_test_module.so", "not a shared object");
  struct Case {
    const char* name;
    ModuleDescription description;
    std::vector<std::string> folders;
    bool otherVersion;
    std::string reason;
  };
  // The "not a shared object" reason gives only the start, because the rest is the system loader's
  // own words.
  const Case cases[] = {
      {"in no folder",
       kDescription,
       {empty, scratch.file("gone")},
       false,
       std::string(kCannot) + "is missing (not in " + empty + ", " + scratch.file("gone") + ")"},
      {"without its library",
       {"zelvane_test_module_lacking.so", "zelvane_test_module", "run the test module"},
       {ZELVANE_TEST_MODULE_DIR},
       false,
       "this installation cannot run the test module: the module zelvane_test_module_lacking.so is missing a "
       "library it needs (libzelvane_test_absent.so: cannot open shared object file: No such file or directory)"},
      {"not a shared object",
       kDescription,
       {notShared},
       false,
       std::string(kCannot) + "is missing a library it needs ("},
      {"without the entry point",
       {"zelvane_test_module.so", "zelvane_other_entry", "run the test module"},
       {ZELVANE_TEST_MODULE_DIR},
       false,
       std::string(kCannot) + "at " + ZELVANE_TEST_MODULE_DIR +
           "/zelvane_test_module.so is not a module of this program (it has no zelvane_other_entry)"},
      {"of another version",
       kDescription,
       {ZELVANE_TEST_MODULE_DIR},
       true,
       std::string(kCannot) + "at " + ZELVANE_TEST_MODULE_DIR +
           "/zelvane_test_module.so is of another version of this program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh module, so no answer remembered from an earlier case can leak in.
    const OnDemandModule module(c.description, c.folders);
    // The table of version 2 is asked for, and the module's entry point returns null for any
    // version but 1.
    const std::string reason = c.otherVersion ? module.table<TestModuleTableOfAnotherVersion>().failure().reason
                                              : module.table<TestModuleTable>().failure().reason;
    // Only the first c.reason.size() characters are compared, so a reason may stop before the
    // system's part.
    EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
    // isOpen stays false after every kind of failure.
    EXPECT_FALSE(module.isOpen());
    // The second ask gives the same answer without trying again.
    EXPECT_EQ(module.table<TestModuleTable>().failure().reason, reason);
  }
}

// /proc/self/exe names the running test binary. For /opt/z/bin/test the folders are
// {"/opt/z/lib/zelvane", "/opt/z/bin"}.
TEST(OnDemandModule, ProgramFoldersAreLibZelvaneBesideItsBinFolderThenItsOwn) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  const std::string parent = std::filesystem::path(self).parent_path().string();
  EXPECT_EQ(programModuleFolders(), (std::vector<std::string>{parent + "/lib/zelvane", self}));
}

}  // namespace
}  // namespace zelvane
