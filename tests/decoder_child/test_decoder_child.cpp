// A decoder child for the tests only (the program has none of these
// decoders): our own JPEG and BMP readers, to compare with their decode in
// process, and decoders that misbehave as a hostile file can make a library
// misbehave: crash, hang, allocate without end, reach out of the sandbox.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/bmp_reader.h"
#include "codec/jpeg_decoder.h"
#include "core/errno_text.h"
#include "formats/child_life.h"
#include "formats/child_messages.h"
#include "formats/decoder_child.h"
#include "formats/descriptor_messages.h"
#include "support/test_decoders.h"

// A fault must end the child as it ends the program's own: by its signal,
// not by the sanitizer's report and exit status.
extern "C" const char* __asan_default_options() { return "handle_segv=0:handle_sigbus=0"; }

namespace zelvane {
namespace {

Result<Picture> onePixel(ReadNotes notes = {}) {
  Result<Picture> picture = Picture::make(1, 1, PixelFormat::Rgb);
  if (picture) {
    std::memset(picture->writableRow(0), 7, 3);
    picture->setReadNotes(std::move(notes));
  }
  return picture;
}

// The system's answer to a call the sandbox should refuse: a picture when it
// was allowed (which the tests take as a fault), else its reason.
Result<Picture> refusedOrPicture(const char* call, bool allowed) {
  if (allowed) return onePixel();
  return Failure{FailureKind::CannotRead, std::string(call) + ": " + errnoText(errno)};
}

Result<Picture> crash(std::span<const std::uint8_t>, const DecodeBudget&) {
  // A write far from anything mapped, as a library's stray pointer makes.
  const volatile std::uintptr_t stray = 16;
  *reinterpret_cast<volatile int*>(stray) = 1;
  return onePixel();
}

Result<Picture> hang(std::span<const std::uint8_t>, const DecodeBudget&) {
  volatile unsigned long turns = 0;
  for (;;) turns = turns + 1;
}

// A deadlock among a library's threads, as libde265's when its threads
// could not be made: the decoder waits for ever and spends no time.
Result<Picture> waitForEver(std::span<const std::uint8_t>, const DecodeBudget&) {
  std::thread waiter([] {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
  });
  waiter.join();
  return onePixel();
}

// A sound decode that takes longer on the clock than on the processor, as
// on a busy machine that gives it a share of a core: 1.5 s in all, working
// a few hundredths of a second after each half second off the processor.
Result<Picture> napThenDecode(std::span<const std::uint8_t>, const DecodeBudget&) {
  for (int spurt = 0; spurt < 3; ++spurt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::clock_t start = std::clock();
    volatile unsigned long turns = 0;
    while (std::clock() - start < CLOCKS_PER_SEC / 30) turns = turns + 1;
  }
  return onePixel();
}

Result<Picture> allocateWithoutEnd(std::span<const std::uint8_t>, const DecodeBudget&) {
  std::vector<std::unique_ptr<std::uint8_t[]>> held;
  for (;;) {
    constexpr std::size_t kBlock = std::size_t{8} << 20;
    held.emplace_back(new std::uint8_t[kBlock]);
    std::memset(held.back().get(), 1, kBlock);  // resident, not only reserved
  }
}

Result<Picture> openAFile(std::span<const std::uint8_t>, const DecodeBudget&) {
  const int fd = ::open("/etc/hostname", O_RDONLY);
  return refusedOrPicture("open", fd >= 0);
}

Result<Picture> makeASocket(std::span<const std::uint8_t>, const DecodeBudget&) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  return refusedOrPicture("socket", fd >= 0);
}

Result<Picture> startAProcess(std::span<const std::uint8_t>, const DecodeBudget&) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  return refusedOrPicture("fork", pid > 0);
}

Result<Picture> raiseALimit(std::span<const std::uint8_t>, const DecodeBudget&) {
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  return refusedOrPicture("setrlimit", ::setrlimit(RLIMIT_AS, &unlimited) == 0);
}

Result<Picture> runAProgram(std::span<const std::uint8_t>, const DecodeBudget&) {
  char* arguments[] = {const_cast<char*>("/bin/true"), nullptr};
  ::execve("/bin/true", arguments, nullptr);
  return refusedOrPicture("execve", false);
}

// The descriptors open in the child while it decodes, as the picture's
// warnings ("0", "1", ...).
Result<Picture> listDescriptors(std::span<const std::uint8_t>, const DecodeBudget&) {
  ReadNotes notes;
  for (int fd = 0; fd < 64; ++fd)
    if (::fcntl(fd, F_GETFD) >= 0) notes.warnings.push_back(std::to_string(fd));
  return onePixel(std::move(notes));
}

// A decoder's own thread, as libde265 starts them.
Result<Picture> useAThread(std::span<const std::uint8_t> bytes, const DecodeBudget&) {
  std::size_t sum = 0;
  std::thread worker([&] {
    for (std::uint8_t b : bytes) sum += b;
  });
  worker.join();
  return onePixel({"", {"sum " + std::to_string(sum)}});
}

// What prepare() opened before the child was shut in stays there to read,
// as a module's library does.
Result<Picture> readWhatPrepareOpened(std::span<const std::uint8_t>, const DecodeBudget&) {
  char byte = 1;
  return refusedOrPicture("read", ::read(kPreparedDescriptor, &byte, 1) == 1 && byte == 0);
}

// The socket to the program, as main() was given it: a lying decoder
// answers through it itself.
int programSocket = -1;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): set once in main

// Sends a forged picture answer, then waits for the program to end the
// child: the answer the child's loop would send never follows it.
[[noreturn]] void answerAndWait(std::int32_t width, std::int32_t height, std::uint64_t pixelBytes) {
  ChildReply reply;
  reply.answer = ChildAnswer::Picture;
  reply.width = width;
  reply.height = height;
  reply.format = PixelFormat::Rgb;
  reply.pixelBytes = pixelBytes;
  sendFixed(programSocket, reply);
  for (;;) ::pause();
}

Result<Picture> answerLarger(std::span<const std::uint8_t>, const DecodeBudget&) {
  answerAndWait(32767, 32767, std::uint64_t{32767} * 32767 * 3);
}

// A 1 x 1 picture written honestly, and the memory kept mapped for writing
// behind the answer, to change the picture once the program holds it.
Result<Picture> answerWhileHoldingMemory(std::span<const std::uint8_t>, const DecodeBudget&) {
  void* held = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, kPictureMemoryDescriptor, 0);
  if (held == MAP_FAILED) return Failure{FailureKind::CannotRead, "mmap: " + errnoText(errno)};
  const std::vector<std::uint8_t> notes = packNotes(nullptr, nullptr);
  std::memset(held, 7, 3);
  std::memcpy(static_cast<std::uint8_t*>(held) + 3, notes.data(), notes.size());
  ChildReply reply;
  reply.answer = ChildAnswer::Picture;
  reply.width = 1;
  reply.height = 1;
  reply.format = PixelFormat::Rgb;
  reply.pixelBytes = 3;
  reply.notesBytes = notes.size();
  sendFixed(programSocket, reply);
  for (;;) ::pause();
}

Result<Picture> makeOwnMemory(std::span<const std::uint8_t>, const DecodeBudget&) {
  const int fd = ::memfd_create("more", 0);
  return refusedOrPicture("memfd_create", fd >= 0);
}

Result<Picture> growTheMemory(std::span<const std::uint8_t>, const DecodeBudget&) {
  struct stat status;
  if (::fstat(kPictureMemoryDescriptor, &status) != 0) return Failure{FailureKind::CannotRead, "fstat"};
  const std::uint8_t byte = 1;
  const bool grew = ::lseek(kPictureMemoryDescriptor, status.st_size, SEEK_SET) == status.st_size &&
                    ::write(kPictureMemoryDescriptor, &byte, 1) == 1;
  return refusedOrPicture("write", grew);
}

Result<Picture> floodWithNotes(std::span<const std::uint8_t>, const DecodeBudget&) {
  ReadNotes notes;
  notes.warnings.assign(100000, "a library's warning");
  return onePixel(std::move(notes));
}

Result<Picture> escapingNote(std::span<const std::uint8_t>, const DecodeBudget&) {
  return onePixel({"", {"first line\x1b[31m red\nsecond line"}});
}

DecodeFunction decoderOf(int reader) {
  static constexpr std::array<DecodeFunction, kTestDecoderCount> kDecoders = [] {
    std::array<DecodeFunction, kTestDecoderCount> table{};
    table[kJpegDecoder] = static_cast<DecodeFunction>(&decodeJpeg);
    table[kBmpDecoder] = &readBmp;
    table[kCrashingDecoder] = &crash;
    table[kHangingDecoder] = &hang;
    table[kWaitingDecoder] = &waitForEver;
    table[kNappingDecoder] = &napThenDecode;
    table[kAllocatingDecoder] = &allocateWithoutEnd;
    table[kOpeningDecoder] = &openAFile;
    table[kSocketDecoder] = &makeASocket;
    table[kForkingDecoder] = &startAProcess;
    table[kLimitRaisingDecoder] = &raiseALimit;
    table[kExecutingDecoder] = &runAProgram;
    table[kDescriptorListingDecoder] = &listDescriptors;
    table[kThreadDecoder] = &useAThread;
    table[kPreparedDecoder] = &readWhatPrepareOpened;
    table[kLargerPictureDecoder] = &answerLarger;
    table[kHeldMemoryDecoder] = &answerWhileHoldingMemory;
    table[kOwnMemoryDecoder] = &makeOwnMemory;
    table[kGrowingMemoryDecoder] = &growTheMemory;
    table[kNoteFloodDecoder] = &floodWithNotes;
    table[kEscapingNoteDecoder] = &escapingNote;
    return table;
  }();
  return reader >= 0 && reader < kTestDecoderCount ? kDecoders[static_cast<std::size_t>(reader)] : nullptr;
}

// Headers read apart: the size a file's first eight bytes give (two 32-bit
// numbers), and the same faults as the decoders'.
Result<PictureHeader> sizeHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return Failure{FailureKind::Damaged, "its header ends early"};
  PictureHeader header;
  std::memcpy(&header.size.width, bytes.data(), 4);
  std::memcpy(&header.size.height, bytes.data() + 4, 4);
  header.peakBytes = bytes.size();
  return header;
}
Result<PictureHeader> crashingHeader(std::span<const std::uint8_t> bytes) {
  (void)crash(bytes, {});
  return sizeHeader(bytes);
}
Result<PictureHeader> hangingHeader(std::span<const std::uint8_t> bytes) {
  (void)hang(bytes, {});
  return sizeHeader(bytes);
}

HeaderFunction headerReaderOf(int reader) {
  switch (reader) {
    case kBmpDecoder: return &sizeHeader;
    case kCrashingDecoder: return &crashingHeader;
    case kHangingDecoder: return &hangingHeader;
    default: return nullptr;
  }
}

}  // namespace
}  // namespace zelvane

int main(int argc, char** argv) {
  const std::optional<int> socket = zelvane::decoderChildSocket(argc, argv);
  if (!socket) return 2;
  zelvane::ChildDecoders decoders;
  decoders.prepare = [] {
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ::dup2(zero, zelvane::kPreparedDescriptor);
    ::close(zero);
  };
  decoders.decoderOf = &zelvane::decoderOf;
  zelvane::programSocket = *socket;
  decoders.headerOf = &zelvane::headerReaderOf;
  zelvane::runDecoderChild(*socket, decoders);
}
