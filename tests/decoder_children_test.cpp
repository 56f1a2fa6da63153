// Decoding in limited child processes: a picture decoded in a child equals
// the same decoder's picture in process, byte for byte, metadata and notes
// included; a decoder that crashes, hangs, allocates without end or reaches
// out of its sandbox costs its file one line, and the next file decodes in
// the same pool; a stop ends a hanging decode; children are reused, inherit
// no descriptor and leave no zombie. The child is the tests' own
// (decoder_child/), with decoders no program build has.
#include "formats/decoder_children.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/bmp_reader.h"
#include "codec/jpeg_decoder.h"
#include "formats/child_life.h"
#include "formats/child_messages.h"
#include "formats/descriptor_messages.h"
#include "support/bmp_writer.h"
#include "support/exif_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/open_descriptors.h"
#include "support/own_children.h"
#include "support/scratch_folder.h"
#include "support/test_decoders.h"

extern char** environ;

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;

DecoderChildren makePool(ChildLimits limits = {}) { return DecoderChildren(ZELVANE_TEST_DECODER_CHILD, limits); }

// A file holding `bytes`, open for reading.
class OpenFile {
 public:
  explicit OpenFile(const Bytes& bytes) {
    const std::string path = folder_.file("picture");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~OpenFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  ScratchFolder folder_;
  int fd_ = -1;
};

// A header that weighs a decode at `peakBytes` for a picture of at most
// `width` x `height` (the test decoders' pictures are 1 x 1, their JPEG and
// BMP files smaller than 64 x 64): the child's allowance is peakBytes, the
// margin and the picture's bytes.
PictureHeader weighing(std::uint64_t peakBytes, std::int32_t width = 64, std::int32_t height = 64) {
  return {{width, height}, false, 8, peakBytes};
}

Bytes rgbSamples(int width, int height) {
  Bytes samples(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 37 % 251);
  return samples;
}

Bytes jpegWithMetadata() {
  JpegRecipe recipe;
  recipe.width = 40;
  recipe.height = 24;
  const std::string xmpName = "http://ns.adobe.com/xap/1.0/";
  Bytes xmp(xmpName.begin(), xmpName.end());
  xmp.push_back(0);
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  xmp.insert(xmp.end(), packet.begin(), packet.end());
  recipe.markers = {{JPEG_APP0 + 1, buildExif({})}, {JPEG_APP0 + 1, xmp}};
  recipe.iccProfile = Bytes(3000, 0x5a);  // two APP2 chunks? one: still joined by the reader
  return makeJpeg(recipe, rgbSamples(recipe.width, recipe.height));
}

void expectSameOutcome(const Result<Picture>& contained, const Result<Picture>& inProcess) {
  ASSERT_EQ(contained.ok(), inProcess.ok()) << (contained ? "" : contained.failure().reason);
  if (!inProcess) {
    EXPECT_EQ(contained.failure().kind, inProcess.failure().kind);
    EXPECT_EQ(contained.failure().reason, inProcess.failure().reason);
    return;
  }
  const Picture& a = *contained;
  const Picture& b = *inProcess;
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.format(), b.format());
  EXPECT_EQ(Bytes(a.row(0), a.row(0) + a.byteCount()), Bytes(b.row(0), b.row(0) + b.byteCount()));
  ASSERT_EQ(a.metadata() != nullptr, b.metadata() != nullptr);
  if (b.metadata()) {
    EXPECT_EQ(a.metadata()->exif, b.metadata()->exif);
    EXPECT_EQ(a.metadata()->xmp, b.metadata()->xmp);
    EXPECT_EQ(a.metadata()->icc, b.metadata()->icc);
  }
  ASSERT_EQ(a.readNotes() != nullptr, b.readNotes() != nullptr);
  if (b.readNotes()) {
    EXPECT_EQ(a.readNotes()->damage, b.readNotes()->damage);
    EXPECT_EQ(a.readNotes()->warnings, b.readNotes()->warnings);
  }
}

TEST(DecoderChildren, PictureEqualsTheDecodeInProcess) {
  const Bytes jpeg = jpegWithMetadata();
  const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3));
  const Bytes bmpRows = rgbSamples(7, 5);
  Bytes notAJpeg = jpeg;
  notAJpeg[0] = 'x';
  const struct {
    const char* name;
    int reader;
    Bytes file;
    Result<Picture> (*inProcess)(std::span<const std::uint8_t>, const DecodeBudget&);
  } cases[] = {
      {"JPEG with EXIF, XMP and ICC", kJpegDecoder, jpeg, static_cast<DecodeFunction>(&decodeJpeg)},
      {"JPEG cut short: damage noted", kJpegDecoder, cut, static_cast<DecodeFunction>(&decodeJpeg)},
      {"BMP", kBmpDecoder, bmpFileOf(bmpRows.data(), 7, 5), &readBmp},
      {"not a JPEG: the reader's failure as it is", kJpegDecoder, notAJpeg, static_cast<DecodeFunction>(&decodeJpeg)},
  };
  DecoderChildren children = makePool();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenFile file(c.file);
    const DecodeBudget budget;
    expectSameOutcome(children.decode(c.reader, file.fd(), weighing(16 * kMegabyte), budget),
                      c.inProcess(c.file, budget));
  }
  // The budget goes along: a decode it refuses in process is refused there.
  DecodeBudget small;
  small.maxPixels = 100;
  const OpenFile file(jpeg);
  expectSameOutcome(children.decode(kJpegDecoder, file.fd(), weighing(16 * kMegabyte), small), decodeJpeg(jpeg, small));
}

TEST(DecoderChildren, FileGivenAsAPipeIsReadAsWell) {
  const Bytes jpeg = jpegWithMetadata();
  ASSERT_LT(jpeg.size(), 60000u) << "fits the pipe's buffer";
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::write(ends[1], jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
  ::close(ends[1]);
  DecoderChildren children = makePool();
  expectSameOutcome(children.decode(kJpegDecoder, ends[0], weighing(16 * kMegabyte), {}), decodeJpeg(jpeg));
  ::close(ends[0]);
}

// No child of ours is left ended and unreaped.
void expectNoZombie() {
  for (const OwnChild& child : ownChildren()) EXPECT_NE(child.state, 'Z') << "child " << child.pid << " not reaped";
}

TEST(DecoderChildren, FaultyDecoderCostsOneLineAndThePoolGoesOn) {
  // The allowance of these decodes: 16 MB weighed, a 1-pixel picture, 32 MB
  // margin, said rounded up to the megabyte; 1 s of processor time. The
  // clock's backstop is far: a busy machine may give a child a small share
  // of a core, and a decoder that waits for ever is ended as soon as it has
  // spent no time for a second.
  ChildLimits limits;
  limits.cpu = std::chrono::seconds(1);
  limits.wallPerCpu = 30;
  limits.marginBytes = 32 * kMegabyte;
  const struct {
    const char* name;
    int reader;
    FailureKind kind;
    // Any one of them: a decoder that spins is ended by a time limit, and
    // which one comes first depends on the share of a core it gets.
    std::vector<std::string> lines;
  } cases[] = {
      {"crash", kCrashingDecoder, FailureKind::Damaged, {"cannot be decoded: the decoder crashed (signal 11)"}},
      {"hang",
       kHangingDecoder,
       FailureKind::Damaged,
       {"cannot be decoded: the decoder took more than 1 s of processor time",
        "cannot be decoded: the decoder took longer than 30 s"}},
      {"deadlock", kWaitingDecoder, FailureKind::Damaged, {"cannot be decoded: the decoder stopped working"}},
      {"allocation without end",
       kAllocatingDecoder,
       FailureKind::TooLarge,
       {"cannot be decoded: the decoder needs more memory than 49 MB"}},
      {"execve",
       kExecutingDecoder,
       FailureKind::Damaged,
       {"cannot be decoded: the decoder made a system call it may not make"}},
      {"open", kOpeningDecoder, FailureKind::CannotRead, {"open: Operation not permitted"}},
      {"socket", kSocketDecoder, FailureKind::CannotRead, {"socket: Operation not permitted"}},
      {"fork", kForkingDecoder, FailureKind::CannotRead, {"fork: Operation not permitted"}},
      {"limit raised", kLimitRaisingDecoder, FailureKind::CannotRead, {"setrlimit: Operation not permitted"}},
      {"memory of its own", kOwnMemoryDecoder, FailureKind::CannotRead, {"memfd_create: Operation not permitted"}},
      {"the picture's memory grown",
       kGrowingMemoryDecoder,
       FailureKind::CannotRead,
       {"write: Operation not permitted"}},
      {"a picture larger than its header",
       kLargerPictureDecoder,
       FailureKind::Damaged,
       {"cannot be decoded: the decoder answered a picture other than its header"}},
      {"the picture's memory held for writing",
       kHeldMemoryDecoder,
       FailureKind::Damaged,
       {"cannot be decoded: the decoder's answer does not add up"}},
  };
  const Bytes jpeg = jpegWithMetadata();
  const OpenFile good(jpeg);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderChildren children = makePool(limits);
    const OpenFile file(Bytes(100, 1));
    const Result<Picture> faulty = children.decode(c.reader, file.fd(), weighing(16 * kMegabyte, 1, 1), {});
    ASSERT_FALSE(faulty.ok());
    EXPECT_EQ(faulty.failure().kind, c.kind);
    EXPECT_NE(std::find(c.lines.begin(), c.lines.end(), faulty.failure().reason), c.lines.end())
        << faulty.failure().reason;
    expectNoZombie();
    expectSameOutcome(children.decode(kJpegDecoder, good.fd(), weighing(16 * kMegabyte), {}), decodeJpeg(jpeg));
    EXPECT_EQ(ownChildren().size(), 1u) << "the one child that decoded is kept, none other lives";
  }
}

// A decode is held to its processor time, not to the clock's: one that takes
// longer on the clock than its processor time allows, working in spurts as
// on a busy machine, gives its picture; the picture's pixels widen the
// allowance.
TEST(DecoderChildren, TimeIsCountedOnTheProcessorAndGrowsWithThePicture) {
  ChildLimits limits;
  limits.cpu = std::chrono::seconds(1);
  limits.cpuPerMegapixel = std::chrono::milliseconds(250);
  limits.wallPerCpu = 60;
  DecoderChildren children = makePool(limits);
  const OpenFile file(Bytes(10, 0));
  // A child started first: its start, slow on a busy machine, is not the nap's.
  ASSERT_TRUE(children.decode(kThreadDecoder, file.fd(), weighing(kMegabyte, 1, 1), {}).ok());
  const Result<Picture> napped = children.decode(kNappingDecoder, file.fd(), weighing(kMegabyte, 1, 1), {});
  ASSERT_TRUE(napped.ok()) << napped.failure().reason;

  // 1 s and 0.25 s a megapixel: a 4-megapixel header allows 2 s.
  const Result<Picture> spun = children.decode(kHangingDecoder, file.fd(), weighing(kMegabyte, 2000, 2000), {});
  ASSERT_FALSE(spun.ok());
  EXPECT_EQ(spun.failure().reason, "cannot be decoded: the decoder took more than 2 s of processor time");
}

// A decode asked for with its reader's own processor time per megapixel (the
// table of readers') is held to that, not to the pool's: a 4-megapixel
// header at 250 ms a megapixel allows 1 + 1 s, where the pool's 500 ms would
// allow 3 s. The clock's backstop is far, so that a busy machine changes
// nothing.
TEST(DecoderChildren, AReadersOwnTimePerMegapixelSetsItsAllowance) {
  ChildLimits limits;
  limits.cpu = std::chrono::seconds(1);
  limits.wallPerCpu = 30;
  DecoderChildren children = makePool(limits);
  const OpenFile file(Bytes(10, 0));
  PictureHeader large = weighing(kMegabyte);
  large.size = {2000, 2000};
  const Result<Picture> spun =
      children.decode(kHangingDecoder, file.fd(), large, {}, {}, std::chrono::milliseconds(250));
  ASSERT_FALSE(spun.ok());
  EXPECT_EQ(spun.failure().reason, "cannot be decoded: the decoder took more than 2 s of processor time");
}

// A header whose library decodes contained is read in a child too: its
// answer comes back checked, a fault in it costs one line as a decode's does,
// and the child that read it is kept for the decode.
TEST(DecoderChildren, HeadersAreReadApartAndCheckedLikePictures) {
  ChildLimits limits;
  limits.cpu = std::chrono::seconds(1);
  limits.wallPerCpu = 60;  // a spinning header reader meets its processor time, however busy the machine
  const auto sizeFile = [](std::int32_t width, std::int32_t height) {
    Bytes bytes(8);
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &height, 4);
    return bytes;
  };
  const struct {
    const char* name;
    int reader;
    Bytes file;
    // Any one of them (a spinning reader is ended by whichever time limit
    // comes first); none for a header of 640 x 480.
    std::vector<std::string> failures;
  } cases[] = {
      {"sound", kBmpDecoder, sizeFile(640, 480), {}},
      {"the library's own failure", kBmpDecoder, Bytes(3, 0), {"its header ends early"}},
      {"a size no picture has",
       kBmpDecoder,
       sizeFile(-5, 480),
       {"cannot be decoded: the decoder's answer does not add up"}},
      {"crash", kCrashingDecoder, sizeFile(1, 1), {"cannot be decoded: the decoder crashed (signal 11)"}},
      {"hang",
       kHangingDecoder,
       sizeFile(1, 1),
       {"cannot be decoded: the decoder took more than 1 s of processor time",
        "cannot be decoded: the decoder took longer than 4 s"}},
      {"no header reader", kJpegDecoder, sizeFile(1, 1), {"no reader of the decoder takes it"}},
  };
  DecoderChildren children = makePool(limits);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenFile file(c.file);
    const Result<PictureHeader> header = children.header(c.reader, file.fd(), c.file.size(), {});
    if (c.failures.empty()) {
      ASSERT_TRUE(header.ok()) << header.failure().reason;
      EXPECT_EQ(header->size.width, 640);
      EXPECT_EQ(header->size.height, 480);
      EXPECT_EQ(children.idleCount(), 1u);
    } else {
      ASSERT_FALSE(header.ok());
      EXPECT_NE(std::find(c.failures.begin(), c.failures.end(), header.failure().reason), c.failures.end())
          << header.failure().reason;
    }
    expectNoZombie();
  }
}

TEST(DecoderChildren, DecodersThreadsAndWhatPrepareLoadedWork) {
  const Bytes bytes = {1, 2, 3, 250};
  const OpenFile file(bytes);
  DecoderChildren children = makePool();
  const Result<Picture> threaded = children.decode(kThreadDecoder, file.fd(), weighing(kMegabyte), {});
  ASSERT_TRUE(threaded.ok()) << threaded.failure().reason;
  ASSERT_NE(threaded->readNotes(), nullptr);
  EXPECT_EQ(threaded->readNotes()->warnings, std::vector<std::string>{"sum 256"});
  const Result<Picture> prepared = children.decode(kPreparedDecoder, file.fd(), weighing(kMegabyte), {});
  EXPECT_TRUE(prepared.ok()) << prepared.failure().reason;
}

TEST(DecoderChildren, ChildInheritsNoDescriptorAndTheProgramKeepsNone) {
  // Descriptors of the program's that a careless exec would hand on.
  int leaky[2];
  ASSERT_EQ(::pipe(leaky), 0);
  const int before = openDescriptorCount();
  {
    const OpenFile file(Bytes(10, 0));
    DecoderChildren children = makePool();
    for (int round = 0; round < 2; ++round) {
      const Result<Picture> listed = children.decode(kDescriptorListingDecoder, file.fd(), weighing(kMegabyte), {});
      ASSERT_TRUE(listed.ok()) << listed.failure().reason;
      ASSERT_NE(listed->readNotes(), nullptr);
      // The standard three (/dev/null), the socket, the file, the picture's
      // memory and what prepare() opened: nothing else, and nothing left of
      // a former file.
      EXPECT_EQ(listed->readNotes()->warnings,
                (std::vector<std::string>{"0", "1", "2", "3", "4", std::to_string(kPictureMemoryDescriptor), "10"}));
    }
  }
  EXPECT_EQ(openDescriptorCount(), before);
  ::close(leaky[0]);
  ::close(leaky[1]);
}

TEST(DecoderChildren, ChildIsReusedAndReapedWithThePool) {
  const Bytes jpeg = jpegWithMetadata();
  const OpenFile file(jpeg);
  std::vector<pid_t> seen;
  {
    DecoderChildren children = makePool();
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(children.decode(kJpegDecoder, file.fd(), weighing(16 * kMegabyte), {}).ok());
      const std::vector<OwnChild> now = ownChildren();
      ASSERT_EQ(now.size(), 1u);
      seen.push_back(now[0].pid);
    }
    EXPECT_EQ(children.idleCount(), 1u);
  }
  EXPECT_EQ(seen, std::vector<pid_t>(4, seen[0])) << "one child served every file";
  EXPECT_TRUE(ownChildren().empty()) << "the pool's end kills and reaps its children";
}

// The kernel kills a child as the thread that started it ends: a child kept
// after the job whose decode started it has ended still serves the next file.
TEST(DecoderChildren, AKeptChildOutlivesTheThreadOfTheDecodeThatStartedIt) {
  const Bytes jpeg = jpegWithMetadata();
  const OpenFile file(jpeg);
  DecoderChildren children = makePool();
  std::thread([&] { EXPECT_TRUE(children.decode(kJpegDecoder, file.fd(), weighing(16 * kMegabyte), {}).ok()); }).join();
  const std::vector<OwnChild> kept = ownChildren();
  ASSERT_EQ(kept.size(), 1u);
  expectSameOutcome(children.decode(kJpegDecoder, file.fd(), weighing(16 * kMegabyte), {}), decodeJpeg(jpeg));
  const std::vector<OwnChild> now = ownChildren();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].pid, kept[0].pid) << "the kept child served the file";
}

// A child checks that its parent is the program named on its command line:
// one whose program ended before it could tie its life to it (its parent is
// then another) ends at once and serves nothing.
TEST(DecoderChildren, AChildWhoseProgramIsGoneEndsAtOnce) {
  const struct {
    const char* name;
    pid_t named;
    bool serves;
  } cases[] = {
      {"started by the program it names", ::getpid(), true},
      {"its program gone: another parent", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const FileDescriptor ours(ends[0]);
    FileDescriptor theirs(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 3);
    std::vector<std::string> arguments = decoderChildArguments(3, c.named);
    arguments.insert(arguments.begin(), ZELVANE_TEST_DECODER_CHILD);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    theirs.reset();  // held by the child alone: its end ends the stream
    ChildReply reply;
    FileDescriptor none;
    const ssize_t received = receiveMessage(ours.get(), &reply, sizeof reply, none);
    if (c.serves) {
      ASSERT_EQ(received, static_cast<ssize_t>(sizeof reply));
      EXPECT_EQ(reply.answer, ChildAnswer::Ready);
      ::shutdown(ours.get(), SHUT_RDWR);  // the program leaves: the child ends
    } else {
      EXPECT_EQ(received, 0) << "the child said something";
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.serves ? 0 : 3);
  }
}

TEST(DecoderChildren, DecodesAtOnceTakeAChildEach) {
  const Bytes jpeg = jpegWithMetadata();
  const Result<Picture> expected = decodeJpeg(jpeg);
  DecoderChildren children = makePool();
  std::vector<std::thread> jobs;
  std::vector<int> matched(2, 0);
  for (int job = 0; job < 2; ++job)
    jobs.emplace_back([&, job] {
      const OpenFile file(jpeg);
      for (int round = 0; round < 5; ++round) {
        const Result<Picture> picture = children.decode(kJpegDecoder, file.fd(), weighing(16 * kMegabyte), {});
        if (picture && Bytes(picture->row(0), picture->row(0) + picture->byteCount()) ==
                           Bytes(expected->row(0), expected->row(0) + expected->byteCount()))
          ++matched[static_cast<std::size_t>(job)];
      }
    });
  for (std::thread& job : jobs) job.join();
  EXPECT_EQ(matched, std::vector<int>(2, 5));
  EXPECT_LE(children.idleCount(), 2u);
  EXPECT_GE(children.idleCount(), 1u);
}

TEST(DecoderChildren, StopEndsAHangingDecodeAndItsChild) {
  ChildLimits limits;
  limits.cpu = std::chrono::seconds(600);
  DecoderChildren children = makePool(limits);
  const OpenFile file(Bytes(10, 0));
  ASSERT_TRUE(children.decode(kThreadDecoder, file.fd(), weighing(kMegabyte), {}).ok()) << "a child started";
  const std::vector<OwnChild> started = ownChildren();
  ASSERT_EQ(started.size(), 1u);

  std::stop_source stop;
  std::optional<Result<Picture>> outcome;
  std::thread job(
      [&] { outcome = children.decode(kHangingDecoder, file.fd(), weighing(kMegabyte), {}, stop.get_token()); });
  // Until the child runs the hanging decoder (an idle child sleeps).
  for (;;) {
    const std::vector<OwnChild> now = ownChildren();
    if (children.idleCount() == 0 && now.size() == 1 && now[0].state == 'R') break;
    std::this_thread::yield();
  }
  stop.request_stop();
  job.join();
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->failure().kind, FailureKind::Stopped);
  EXPECT_TRUE(ownChildren().empty()) << "the child is killed and reaped";
  EXPECT_EQ(children.idleCount(), 0u);
}

TEST(DecoderChildren, StopAskedBeforeTheDecodeStartsNoChild) {
  DecoderChildren children = makePool();
  std::stop_source stop;
  stop.request_stop();
  const OpenFile file(Bytes(10, 0));
  const Result<Picture> outcome = children.decode(kJpegDecoder, file.fd(), weighing(kMegabyte), {}, stop.get_token());
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.failure().kind, FailureKind::Stopped);
  EXPECT_TRUE(ownChildren().empty());
}

TEST(DecoderChildren, ProgramThatCannotStartGivesItsReason) {
  DecoderChildren children("/nonexistent/zelvane-child");
  const OpenFile file(Bytes(10, 0));
  const Result<Picture> outcome = children.decode(kJpegDecoder, file.fd(), weighing(kMegabyte), {});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.failure().kind, FailureKind::CannotRead);
  EXPECT_EQ(outcome.failure().reason, "the decoder cannot be started (No such file or directory)");
  expectNoZombie();
}

// What a child says for its file reaches the user bounded and as plain
// lines: a flood of warnings is a few dozen lines and a count, a warning
// with a line break or a terminal escape is one escaped line.
TEST(DecoderChildren, ChildWordsAreBoundedAndEscaped) {
  DecoderChildren children = makePool();
  const OpenFile file(Bytes(10, 0));
  const Result<Picture> flooded = children.decode(kNoteFloodDecoder, file.fd(), weighing(kMegabyte, 1, 1), {});
  ASSERT_TRUE(flooded.ok()) << flooded.failure().reason;
  ASSERT_NE(flooded->readNotes(), nullptr);
  const std::vector<std::string>& warnings = flooded->readNotes()->warnings;
  ASSERT_EQ(warnings.size(), kMostChildNotes + 1);
  EXPECT_EQ(warnings.front(), "a library's warning");
  EXPECT_EQ(warnings.back(), "and " + std::to_string(100000 - kMostChildNotes) + " more warnings");

  const Result<Picture> escaped = children.decode(kEscapingNoteDecoder, file.fd(), weighing(kMegabyte, 1, 1), {});
  ASSERT_TRUE(escaped.ok()) << escaped.failure().reason;
  ASSERT_EQ(escaped->readNotes()->warnings.size(), 1u);
  const std::string& line = escaped->readNotes()->warnings[0];
  EXPECT_EQ(line.find("second line"), std::string::npos) << line;
  for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << "a control character in " << line;
  EXPECT_NE(line.find("first line"), std::string::npos) << line;
}

// A child killed from outside while it decodes, or one that waits for ever,
// costs its file one true line at once, not a wait for the clock's
// backstop.
TEST(DecoderChildren, ChildKilledOrSilentEndsItsFileAtOnce) {
  ChildLimits limits;
  limits.cpu = std::chrono::seconds(600);
  DecoderChildren children = makePool(limits);
  const OpenFile file(Bytes(10, 0));
  ASSERT_TRUE(children.decode(kThreadDecoder, file.fd(), weighing(kMegabyte, 1, 1), {}).ok()) << "a child started";

  std::optional<Result<Picture>> outcome;
  std::thread job([&] { outcome = children.decode(kHangingDecoder, file.fd(), weighing(kMegabyte, 1, 1), {}); });
  pid_t decoding = 0;
  while (decoding == 0) {
    const std::vector<OwnChild> now = ownChildren();
    if (children.idleCount() == 0 && now.size() == 1 && now[0].state == 'R') decoding = now[0].pid;
    std::this_thread::yield();
  }
  const auto killed = std::chrono::steady_clock::now();
  ::kill(decoding, SIGKILL);
  job.join();
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(1));
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->failure().reason, "cannot be decoded: the decoder was ended by signal 9");
  expectNoZombie();

  // A kept child killed while it waits for a file is replaced: the next
  // file is decoded.
  const Bytes jpeg = jpegWithMetadata();
  const OpenFile good(jpeg);
  expectSameOutcome(children.decode(kJpegDecoder, good.fd(), weighing(16 * kMegabyte), {}), decodeJpeg(jpeg));
  const std::vector<OwnChild> idle = ownChildren();
  ASSERT_EQ(idle.size(), 1u);
  ::kill(idle[0].pid, SIGKILL);
  while (!ownChildren().empty() && ownChildren()[0].state != 'Z') std::this_thread::yield();
  expectSameOutcome(children.decode(kJpegDecoder, good.fd(), weighing(16 * kMegabyte), {}), decodeJpeg(jpeg));
  expectNoZombie();

  // One second without work, a tenth more to see it; the rest is a busy
  // machine's slack, far from the 600 s of processor time allowed.
  const auto asked = std::chrono::steady_clock::now();
  const Result<Picture> silent = children.decode(kWaitingDecoder, file.fd(), weighing(kMegabyte, 1, 1), {});
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.failure().reason, "cannot be decoded: the decoder stopped working");
  expectNoZombie();
}

// The metadata and notes a child packs come back whole, and any cut of them,
// or a count of parts that lies, is refused instead of read past its end.
TEST(ChildMessages, PackedNotesComeBackWholeAndNoCutIsRead) {
  PhotoMetadata metadata{{'E', 'x', 'i', 'f', 0, 0, 1}, {'x'}, Bytes(300, 9)};
  ReadNotes notes{"its data ends before the picture does", {"a profile dropped", ""}};
  const Bytes packed = packNotes(&metadata, &notes);
  const Result<PictureNotes> back = unpackNotes(packed);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->metadata.exif, metadata.exif);
  EXPECT_EQ(back->metadata.xmp, metadata.xmp);
  EXPECT_EQ(back->metadata.icc, metadata.icc);
  EXPECT_EQ(back->notes.damage, notes.damage);
  EXPECT_EQ(back->notes.warnings, notes.warnings);

  for (std::size_t length = 0; length < packed.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    EXPECT_FALSE(unpackNotes(std::span(packed).first(length)).ok());
  }
  Bytes lying = packed;
  lying[0] = 200;  // 200 parts
  EXPECT_FALSE(unpackNotes(lying).ok());

  // However many warnings were packed, a few dozen come back, and a count.
  const ReadNotes many{"", std::vector<std::string>(1000, "again")};
  const Result<PictureNotes> bounded = unpackNotes(packNotes(nullptr, &many));
  ASSERT_TRUE(bounded.ok());
  ASSERT_EQ(bounded->notes.warnings.size(), kMostChildNotes + 1);
  EXPECT_EQ(bounded->notes.warnings.back(), "and " + std::to_string(1000 - kMostChildNotes) + " more warnings");

  const Result<PictureNotes> none = unpackNotes(packNotes(nullptr, nullptr));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->metadata.empty());
  EXPECT_TRUE(none->notes.empty());
}

}  // namespace
}  // namespace zelvane
