// A file being written owns its descriptor and its temporary name: dropped
// before its commit it leaves nothing, and moving it hands both on once.
#include "save/replacement_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/open_descriptors.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

// Written before the commit and read back after it, to show the committed file holds what was
// written.
const std::vector<std::uint8_t> kContent = {'z', 'e', 'l', 'v', 'a', 'n', 'e'};

// An ASSERT in a helper ends only the helper, not the test that called it.
void put(const ReplacementFile& file) {
  ASSERT_NE(file.stream(), nullptr);
  ASSERT_EQ(std::fwrite(kContent.data(), 1, kContent.size(), file.stream()), kContent.size());
}

// Each test runs once with ExistingName::Keep and once with ExistingName::Replace.
class ReplacementFileTest : public ::testing::TestWithParam<ExistingName> {
 protected:
  ScratchFolder folder;
};

TEST_P(ReplacementFileTest, DroppedBeforeItsCommitLeavesNothing) {
  const std::string path = folder.file("out.jpg");
  // The count before begin. While the file is open, it holds exactly one more descriptor.
  const int descriptors = openDescriptorCount();
  {
    Result<ReplacementFile> file = ReplacementFile::begin(path, GetParam());
    ASSERT_TRUE(file.ok()) << file.failure().reason;
    put(*file);
    EXPECT_EQ(openDescriptorCount(), descriptors + 1);
  }
  EXPECT_EQ(openDescriptorCount(), descriptors);
  // No temporary name is left either: the folder is empty.
  EXPECT_TRUE(folder.names().empty());
}

TEST_P(ReplacementFileTest, AMovedFileIsCommittedOnceByItsNewOwner) {
  const std::string path = folder.file("out.jpg");
  const int descriptors = openDescriptorCount();
  {
    Result<ReplacementFile> begun = ReplacementFile::begin(path, GetParam());
    ASSERT_TRUE(begun.ok()) << begun.failure().reason;
    ReplacementFile moved = std::move(*begun);
    // The moved-from file gives up its stream, so it cannot close or remove what the new owner
    // holds.
    EXPECT_EQ(begun->stream(), nullptr);
    put(moved);
    // An assignment drops the file it replaces.
    Result<ReplacementFile> other = ReplacementFile::begin(folder.file("other.jpg"), GetParam());
    ASSERT_TRUE(other.ok()) << other.failure().reason;
    ReplacementFile assigned = std::move(*other);
    // The assignment drops other.jpg's file. The count checked next is back to one descriptor, and
    // other.jpg does not appear among the folder's names.
    assigned = std::move(moved);
    EXPECT_EQ(openDescriptorCount(), descriptors + 1);
    ASSERT_TRUE(assigned.commit().ok());
    EXPECT_EQ(assigned.stream(), nullptr);
    // After a commit the file holds no stream, so a second commit fails.
    EXPECT_FALSE(assigned.commit().ok()) << "committed twice";
  }
  EXPECT_EQ(openDescriptorCount(), descriptors);
  // Only the final name remains. The temporary was renamed to it, not copied beside it.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.jpg"});
  EXPECT_EQ(readFile(path), kContent);
}

INSTANTIATE_TEST_SUITE_P(Existing, ReplacementFileTest, ::testing::Values(ExistingName::Keep, ExistingName::Replace),
                         [](const auto& info) { return info.param == ExistingName::Keep ? "Keep" : "Replace"; });

}  // namespace
}  // namespace zelvane
