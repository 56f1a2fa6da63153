// What a run makes of a decoder library that fails, through the real
// program: a decoder that crashes, never returns or allocates without end
// costs its own file one line and nothing else; Ctrl+C in such a decode ends
// the run at once; and HEIC files, whose decoder starts threads, are all
// written under an address-space limit with eight jobs. The faults are asked
// for by the files themselves, which only the test build's program heeds.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "support/heif_fixtures.h"
#include "support/hostile_heif.h"
#include "support/jpeg_fixtures.h"
#include "support/png_files.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small, sound PNG whose comment asks the decoder for `fault` ("" for none).
std::vector<std::uint8_t> pngAsking(const std::string& fault) {
  PngRecipe recipe;
  recipe.width = 24;
  recipe.height = 16;
  if (!fault.empty()) {
    const std::string text = std::string("Comment") + '\0' + "zelvane-test-fault:" + fault;
    recipe.before.push_back({"tEXt", PngBytes(text.begin(), text.end())});
  }
  return pngFileOf(recipe);
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::is_directory(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A process of /proc: its parent, state and CPU time in ticks.
struct ChildCpu {
  pid_t pid = 0;
  long ticks = 0;
};
struct ProcessSeen {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';
  long ticks = 0;
  std::vector<std::string> arguments;
};
std::vector<ProcessSeen> processes() {
  std::vector<ProcessSeen> seen;
  DIR* proc = ::opendir("/proc");
  if (!proc) return seen;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    // After the name in parentheses: state, ppid, ... utime (14th), stime (15th).
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
    if (field.size() < 13) continue;
    ProcessSeen process{pid,
                        static_cast<pid_t>(std::atoi(field[1].c_str())),
                        field[0][0],
                        std::atol(field[11].c_str()) + std::atol(field[12].c_str()),
                        {}};
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    for (std::string argument; std::getline(cmdline, argument, '\0');) process.arguments.push_back(argument);
    seen.push_back(std::move(process));
  }
  ::closedir(proc);
  return seen;
}

// The processes whose parent is `parent`, with their CPU time in ticks.
std::vector<ChildCpu> childrenOf(pid_t parent) {
  std::vector<ChildCpu> children;
  for (const ProcessSeen& process : processes())
    if (process.parent == parent) children.push_back({process.pid, process.ticks});
  return children;
}

// The decoder children of `program` that have not ended: its children, and
// those whose command line names it as their program (a child that outlived
// its program has another parent).
std::vector<ChildCpu> decoderChildrenOf(pid_t program) {
  std::vector<ChildCpu> children;
  for (const ProcessSeen& process : processes()) {
    const std::vector<std::string>& a = process.arguments;
    const bool names = a.size() == 4 && a[1] == "--decoder-child" && a[3] == std::to_string(program);
    if ((process.parent == program || names) && process.state != 'Z') children.push_back({process.pid, process.ticks});
  }
  return children;
}

// Whether the process exists and has not ended (a zombie has ended).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return false;
  return line.substr(line.rfind(')') + 2, 1) != "Z";
}

bool ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

class BatchContainment : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  ScratchFolder scratch_;  // the program's own outputs

  std::string in(const std::string& name) const { return folder_.file(name); }

  // The program started on a file whose decoder child spins, once that
  // child has spent some processor time (it is in the decode): its pid, or
  // -1 when no child came to spin (the program is then ended).
  pid_t startSpinningDecode() {
    writeFile(in("hang.png"), pngAsking("hang"));
    const pid_t pid = testing_support::startProgram(ZELVANE_BINARY, {"--keep", "red", "--out", out(), in("hang.png")},
                                                    scratch_.path());
    if (pid <= 0) return -1;
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         !ended(pid) && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms))
      for (const ChildCpu& child : decoderChildrenOf(pid))
        if (child.ticks >= 5) return pid;
    ::kill(pid, SIGKILL);
    (void)testing_support::finishProgram(pid, scratch_.path());
    return -1;
  }
  std::string out() const { return folder_.file("out"); }
};

// Each faulty decode ends as one line for its file, within the child's limits;
// the sound files around them are written; the run says 1.
TEST_F(BatchContainment, ADecoderThatCrashesHangsOrAllocatesWithoutEndCostsItsFileOneLine) {
#ifndef ZELVANE_TEST_FAULTS
  GTEST_SKIP() << "the program under test is built without ZELVANE_TEST_FAULTS (make test builds it with)";
#else
  for (const char* name : {"a.png", "z.png"}) writeFile(in(name), pngAsking(""));
  writeFile(in("crash.png"), pngAsking("crash"));
  writeFile(in("hang.png"), pngAsking("hang"));
  writeFile(in("allocate.png"), pngAsking("allocate"));
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = testing_support::runProgram(ZELVANE_BINARY,
                                                     {"--keep", "red", "--jobs", "2", "--out", out(), in("a.png"),
                                                      in("crash.png"), in("hang.png"), in("allocate.png"), in("z.png")},
                                                     scratch_.path());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitStatus, 1) << "signal " << run.signal << "\n" << run.err;
  const std::string said = run.err;
  EXPECT_NE(
      said.find("zelvane: cannot open " + in("crash.png") + ": cannot be decoded: the decoder crashed (signal 11)\n"),
      std::string::npos)
      << said;
  // Ended by a time limit: its processor time's, or the clock's on a machine
  // too busy to give it 3 s of a core within 12.
  const std::string hang = "zelvane: cannot open " + in("hang.png") + ": cannot be decoded: the decoder took ";
  EXPECT_TRUE(said.find(hang + "more than 3 s of processor time\n") != std::string::npos ||
              said.find(hang + "longer than 12 s\n") != std::string::npos)
      << said;
  EXPECT_NE(said.find("zelvane: cannot open " + in("allocate.png") +
                      ": cannot be decoded: the decoder needs more memory than "),
            std::string::npos)
      << said;
  // Nothing else: no library's or sanitizer's text, one line a file.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
  EXPECT_EQ(run.out, "2 written, 0 refused, 3 failed\n");
  EXPECT_EQ(namesIn(out()), (std::vector<std::string>{"a.jpg", "z.jpg"}));
  // The hanging decode is ended by its time limit, not waited for.
  EXPECT_LT(took, 60s);
#endif
}

// Ctrl+C while a decoder child spins: the child is killed and the run ends
// as stopped, before the child's own time limit would have ended the decode.
TEST_F(BatchContainment, CtrlCInAHangingDecodeStopsTheRunAtOnce) {
#ifndef ZELVANE_TEST_FAULTS
  GTEST_SKIP() << "the program under test is built without ZELVANE_TEST_FAULTS (make test builds it with)";
#else
  const pid_t pid = startSpinningDecode();
  ASSERT_GT(pid, 0) << "no decoder child came to spin";
  const std::vector<ChildCpu> children = childrenOf(pid);
  ::kill(pid, SIGINT);
  const auto stopBy = std::chrono::steady_clock::now() + 30s;
  while (!ended(pid) && std::chrono::steady_clock::now() < stopBy) std::this_thread::sleep_for(5ms);
  if (!ended(pid)) ::kill(pid, SIGKILL);
  const ProgramRun run = testing_support::finishProgram(pid, scratch_.path());
  EXPECT_EQ(run.exitStatus, 128 + SIGINT) << "signal " << run.signal;
  // Had the decode run to its time limit, the file's own line would be here.
  EXPECT_EQ(run.err, "zelvane: stopped; the files finished before are kept\n");
  EXPECT_TRUE(namesIn(out()).empty());
  for (const ChildCpu& child : children) EXPECT_FALSE(running(child.pid)) << "decoder child " << child.pid;
#endif
}

// The program killed outright (SIGKILL: an out-of-memory kill, a supervisor)
// in the middle of a decode leaves no decoder child behind: the kernel ends
// each with its program. A spinning child ended so spends hardly more
// processor time after the kill; left alone, it would have spun to its limit
// of 3 s.
TEST_F(BatchContainment, AProgramKilledInTheMiddleOfADecodeLeavesNoDecoderChild) {
#ifndef ZELVANE_TEST_FAULTS
  GTEST_SKIP() << "the program under test is built without ZELVANE_TEST_FAULTS (make test builds it with)";
#else
  const pid_t pid = startSpinningDecode();
  ASSERT_GT(pid, 0) << "no decoder child came to spin";
  std::map<pid_t, long> ticksAtKill;
  for (const ChildCpu& child : decoderChildrenOf(pid)) ticksAtKill[child.pid] = child.ticks;
  ::kill(pid, SIGKILL);
  const ProgramRun run = testing_support::finishProgram(pid, scratch_.path());
  EXPECT_EQ(run.signal, SIGKILL);

  std::map<pid_t, long> ticksLastSeen = ticksAtKill;
  std::vector<ChildCpu> left = decoderChildrenOf(pid);
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       !left.empty() && std::chrono::steady_clock::now() < until; left = decoderChildrenOf(pid)) {
    for (const ChildCpu& child : left) ticksLastSeen[child.pid] = child.ticks;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " decoder children outlived their program";
  for (const ChildCpu& child : left) ::kill(child.pid, SIGKILL);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  for (const auto& [child, ticks] : ticksLastSeen)
    EXPECT_LT(ticks - ticksAtKill[child], ticksPerSecond)
        << "decoder child " << child << " spun on after its program was killed";
#endif
}

// libde265 starts threads of its own in each decoder child; under an address
// space limit for the whole program, eight jobs still write all ten files.
// Only the release build can run under such a limit (AddressSanitizer
// reserves terabytes of address space at start).
TEST_F(BatchContainment, TenHeicsUnderAnAddressSpaceLimitWithEightJobsAreAllWritten) {
#ifndef ZELVANE_RELEASE_PROGRAM
  GTEST_SKIP() << "needs the release build beside the tests (make test)";
#else
  const HeifBytes heic = heifEncode(heifSourcePng({640, 480, 8, false}), "-q 60", scratch_);
  ASSERT_FALSE(heic.empty()) << "heif-enc wrote nothing";
  Args args = {"--as=600000000", "--", ZELVANE_RELEASE_PROGRAM, "--keep", "red", "--jobs", "8", "--out", out()};
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "photo" + std::to_string(i);
    writeFile(in(name + ".heic"), heic);
    args.push_back(in(name + ".heic"));
    expected.push_back(name + ".jpg");
  }
  const pid_t pid = testing_support::startProgram("/usr/bin/prlimit", args, scratch_.path());
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!ended(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  const bool inTime = ended(pid);
  if (!inTime) ::kill(pid, SIGKILL);
  const ProgramRun run = testing_support::finishProgram(pid, scratch_.path());
  ASSERT_TRUE(inTime) << "the run hung";
  EXPECT_EQ(run.exitStatus, 0) << "signal " << run.signal << "\n" << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(namesIn(out()), expected);
#endif
}

// A phone's photos are grids of tiles (2 x 2 tiles of 512 x 512 cropped to
// 1008 x 756). libheif once decoded the tiles on threads of its own, each
// tile's HEVC decoder on one more, whose stacks the child's address-space
// limit did not count: as the threads happened to overlap, sound photos were
// refused at random ("too large to hold in memory", or a crash, or a wait).
// A tree of such HEICs and JPEGs, run again and again at 1, 2 and 8 jobs, is
// written whole every time. The release build: only it limits a child's
// address space (AddressSanitizer reserves terabytes of it).
TEST_F(BatchContainment, PhoneTreeOfTiledHeicsAndJpegsIsWrittenWholeEveryRun) {
#ifndef ZELVANE_RELEASE_PROGRAM
  GTEST_SKIP() << "needs the release build beside the tests (make test)";
#else
  GridRecipe phone;
  phone.tileWidth = phone.tileHeight = 512;
  phone.cropWidth = 1008;
  phone.cropHeight = 756;
  const HeifFile heic = gridOf(hevcTile(512, 512), phone);
  JpegRecipe recipe;
  recipe.width = 1008;
  recipe.height = 756;
  std::vector<std::uint8_t> samples(std::size_t{1008} * 756 * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const std::vector<std::uint8_t> jpeg = makeJpeg(recipe, samples);
  Args files;
  for (int i = 0; i < 240; ++i) {
    const bool isJpeg = i % 5 == 4;
    const std::string name = "IMG_" + std::to_string(1000 + i) + (isJpeg ? ".JPG" : ".HEIC");
    writeFile(in(name), isJpeg ? jpeg : heic);
    files.push_back(in(name));
  }
  for (const char* jobs : {"1", "2", "8", "1", "2", "8"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    Args args = {"--keep", "red", "--overwrite", "--jobs", jobs, "--out", out()};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun run = testing_support::runProgram(ZELVANE_RELEASE_PROGRAM, args, scratch_.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::to_string(files.size()) + " written, 0 refused, 0 failed\n");
    EXPECT_EQ(namesIn(out()).size(), files.size());
  }
#endif
}

// A JPEG XL header that libjxl refuses, which its library would explain on
// standard error were it read in the program: read in a decoder child (whose
// standard error is nothing in the release build), only the program's own
// line reaches the terminal.
TEST_F(BatchContainment, AHeaderTheLibraryRefusesGivesOnlyTheProgramsLine) {
#ifndef ZELVANE_RELEASE_PROGRAM
  GTEST_SKIP() << "needs the release build beside the tests (make test)";
#else
  std::string ppm = "P6 64 48 255\n";
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64 * 3; ++x) ppm += static_cast<char>((x * 3 + y) % 256);
  std::ofstream(in("source.ppm"), std::ios::binary) << ppm;
  ASSERT_EQ(std::system(("cjxl -q 90 " + in("source.ppm") + " " + in("sound.jxl") + " >/dev/null 2>&1").c_str()), 0);
  std::ifstream sound(in("sound.jxl"), std::ios::binary);
  std::vector<std::uint8_t> broken{std::istreambuf_iterator<char>(sound), {}};
  ASSERT_GT(broken.size(), 12u);
  // The codestream's size and metadata: libjxl reads a sample depth of 32
  // bits, which it refuses, and says so on standard error.
  for (std::size_t i = 2; i < 12; ++i) broken[i] ^= 0xFF;
  writeFile(in("broken.jxl"), broken);
  const ProgramRun run = testing_support::runProgram(
      ZELVANE_RELEASE_PROGRAM, {"--keep", "red", "--out", out(), in("sound.jxl"), in("broken.jxl")}, scratch_.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "zelvane: cannot open " + in("broken.jxl") + ": its header cannot be read\n");
  EXPECT_EQ(namesIn(out()), (std::vector<std::string>{"sound.jpg"}));
#endif
}

}  // namespace
}  // namespace zelvane
