#include "formats/decoder_children.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/file_owners.h"
#include "formats/child_messages.h"
#include "formats/decoder_process.h"
#include "formats/descriptor_messages.h"
#include "formats/sanitized_build.h"

namespace zelvane {
namespace {

using Clock = std::chrono::steady_clock;

// Where the address space is not limited (a sanitized build), the resident
// size is looked at this often while a decode runs.
constexpr std::chrono::milliseconds kMemoryLook{20};

// The room the program gives a child for a picture's packed metadata and
// notes beside its rows: more than any photo's ICC profile, EXIF and XMP
// together. Pages the child does not write cost nothing.
constexpr std::uint64_t kNotesRoom = std::uint64_t{16} << 20;

// A decoding child that has spent no processor time for this long, and is
// not running or waiting to run, waits for something that never comes.
constexpr std::chrono::milliseconds kMostIdle{1000};
// How often a decoding child's processor time is looked at.
constexpr std::chrono::milliseconds kWorkLook{100};

constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;

Failure stopped() { return {FailureKind::Stopped, "the decode was stopped"}; }

Failure tookTooLong(std::uint64_t wallSeconds) {
  return {FailureKind::Damaged,
          "cannot be decoded: the decoder took longer than " + std::to_string(wallSeconds) + " s"};
}

Failure spentItsTime(std::uint64_t cpuSeconds) {
  return {FailureKind::Damaged,
          "cannot be decoded: the decoder took more than " + std::to_string(cpuSeconds) + " s of processor time"};
}

// The processor time a decode of `pixels` may take, in whole seconds (the
// system limits a process's time by the second).
std::uint64_t cpuSecondsOf(const ChildLimits& limits, std::uint64_t pixels) {
  const auto perMegapixel = static_cast<std::uint64_t>(limits.cpuPerMegapixel.count());
  const std::uint64_t milliseconds =
      static_cast<std::uint64_t>(limits.cpu.count()) * 1000 + (pixels / 1000) * perMegapixel / 1000;
  return std::max<std::uint64_t>((milliseconds + 999) / 1000, 1);
}

Failure needsMoreMemory(std::uint64_t allowance) {
  return {FailureKind::TooLarge, "cannot be decoded: the decoder needs more memory than " +
                                     std::to_string((allowance + kMegabyte - 1) / kMegabyte) + " MB"};
}

Failure brokenAnswer() { return {FailureKind::Damaged, "cannot be decoded: the decoder's answer does not add up"}; }

Failure otherPicture() {
  return {FailureKind::Damaged, "cannot be decoded: the decoder answered a picture other than its header"};
}

Failure stoppedWorking() { return {FailureKind::Damaged, "cannot be decoded: the decoder stopped working"}; }

// Signals a decoder raises by its own fault; any other came from outside.
bool isFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT ||
         signal == SIGTRAP;
}

// The line for a child that ended before it answered.
Failure endedWithoutAnswer(int status, std::uint64_t cpuSeconds) {
  if (WIFSIGNALED(status)) {
    switch (const int signal = WTERMSIG(status)) {
      case SIGXCPU: return spentItsTime(cpuSeconds);
      case SIGSYS: return {FailureKind::Damaged, "cannot be decoded: the decoder made a system call it may not make"};
      default:
        // A kill from outside (a user, a supervisor, the kernel's
        // out-of-memory killer) is said as such: its limits were not met.
        return {FailureKind::Damaged, "cannot be decoded: the decoder " +
                                          std::string(isFault(signal) ? "crashed (signal " : "was ended by signal ") +
                                          std::to_string(signal) + (isFault(signal) ? ")" : "")};
    }
  }
  return {FailureKind::Damaged, "cannot be decoded: the decoder ended without an answer (exit status " +
                                    std::to_string(WEXITSTATUS(status)) + ")"};
}

// A poll wakes on this when the stop is asked for.
class StopWake {
 public:
  explicit StopWake(const std::stop_token& stop)
      : event_(stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1),
        callback_(stop, Ring{event_.get()}) {}
  int fd() const { return event_.get(); }

 private:
  struct Ring {
    int fd;
    void operator()() const {
      const std::uint64_t one = 1;
      if (fd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(fd, &one, sizeof one);
    }
  };
  FileDescriptor event_;
  std::stop_callback<Ring> callback_;
};

enum class Waited { Message, TimedOut, Stopped, OverMemory, Idle };

// What a child that is asked to work is seen doing, to tell a decoder that
// waits for ever from one that works, however slowly a busy machine lets
// it: its processor time grows, or it is running or ready to run.
class WorkWatch {
 public:
  explicit WorkWatch(const DecoderProcess& child) : child_(child), ticks_(child.cpuTicks()), since_(Clock::now()) {}
  bool idleTooLong() {
    const Clock::time_point now = Clock::now();
    const std::uint64_t ticks = child_.cpuTicks();
    if (ticks != ticks_ || child_.isRunnable()) {
      ticks_ = ticks;
      since_ = now;
    }
    return now - since_ >= kMostIdle;
  }

 private:
  const DecoderProcess& child_;
  std::uint64_t ticks_;
  Clock::time_point since_;
};

struct WaitRules {
  Clock::time_point deadline;
  std::uint64_t mostResident = 0;  // 0: not watched
  bool mustWork = false;           // a child that spends no time is ended
};

// Until the child says something (or ends), the stop is asked for, the
// deadline passes, its resident size passes `mostResident` or it stops
// working when it must work.
Waited waitForChild(const DecoderProcess& child, int stopWake, const WaitRules& rules) {
  std::optional<WorkWatch> work;
  if (rules.mustWork) work.emplace(child);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(rules.deadline - Clock::now());
    if (left.count() <= 0) return Waited::TimedOut;
    auto slice = left;
    if (rules.mostResident > 0) slice = std::min(slice, kMemoryLook);
    if (work) slice = std::min(slice, kWorkLook);
    pollfd watched[2] = {{stopWake, POLLIN, 0}, {child.socket(), POLLIN, 0}};
    const int ready = ::poll(watched, 2, static_cast<int>(slice.count()));
    if (ready < 0 && errno != EINTR) return Waited::Message;  // the receive that follows says what is wrong
    if (watched[0].revents != 0) return Waited::Stopped;
    if (watched[1].revents != 0) return Waited::Message;
    if (rules.mostResident > 0 && child.residentBytes() > rules.mostResident) return Waited::OverMemory;
    if (work && work->idleTooLong()) return Waited::Idle;
  }
}

struct Received {
  ssize_t length = 0;
  ChildReply reply;
};

Received receiveReply(const DecoderProcess& child) {
  Received received;
  FileDescriptor unasked;  // a child sends none: one it sends is closed
  received.length = receiveMessage(child.socket(), &received.reply, sizeof received.reply, unasked);
  return received;
}

bool wellFormed(const Received& received) {
  return received.length == static_cast<ssize_t>(sizeof(ChildReply)) && received.reply.protocol == kChildProtocol;
}

// Memory for a picture of `pixelRoom` bytes and its notes, made by the program for a child to write the picture in:
// sized here, sealed against growing and shrinking, so that nothing the
// child sends is sized by the child.
Result<FileDescriptor> pictureMemory(std::uint64_t pixelRoom) {
  FileDescriptor memory(::memfd_create("zelvane-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!memory.valid() || ::ftruncate(memory.get(), static_cast<off_t>(pixelRoom + kNotesRoom)) != 0 ||
      ::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)
    return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  return memory;
}

// Whether the picture fits the header the budget admitted: its sides those
// of the header, turned or not, or within them (a crop the file asks for).
bool fitsHeader(std::int32_t width, std::int32_t height, const PictureHeader& header) {
  const std::int32_t w = header.size.width;
  const std::int32_t h = header.size.height;
  return width > 0 && height > 0 && ((width <= w && height <= h) || (width <= h && height <= w));
}

// The picture a child wrote into the program's memory, mapped as the
// picture's own (copy on write: the program may change its rows). What the
// child says is checked against the header the budget admitted and the
// memory the program gave: it may have been taken over by the file it read.
// The memory is sealed against any write first, which fails while the child
// still holds it mapped for writing.
Result<Picture> pictureFrom(const ChildReply& reply, const PictureHeader& header, FileDescriptor memory) {
  if (reply.format != PixelFormat::Rgb && reply.format != PixelFormat::Rgba) return brokenAnswer();
  if (!fitsHeader(reply.width, reply.height, header)) return otherPicture();
  const std::uint64_t rasterBytes = static_cast<std::uint64_t>(reply.width) * static_cast<std::uint64_t>(reply.height) *
                                    (reply.format == PixelFormat::Rgba ? 4 : 3);
  struct stat status;
  if (::fstat(memory.get(), &status) != 0) return brokenAnswer();
  const auto room = static_cast<std::uint64_t>(status.st_size);
  if (reply.pixelBytes != rasterBytes || reply.pixelBytes > room || reply.notesBytes > room - reply.pixelBytes)
    return brokenAnswer();
  if (::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) != 0) return brokenAnswer();
  std::vector<std::uint8_t> packed(reply.notesBytes);
  if (!packed.empty() && ::pread(memory.get(), packed.data(), packed.size(), static_cast<off_t>(rasterBytes)) !=
                             static_cast<ssize_t>(packed.size()))
    return brokenAnswer();
  Result<PictureNotes> notes = unpackNotes(packed);
  if (!notes) return brokenAnswer();
  void* mapped = ::mmap(nullptr, rasterBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, memory.get(), 0);
  if (mapped == MAP_FAILED) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  PixelMemory pixels(static_cast<std::uint8_t*>(mapped), [rasterBytes](std::uint8_t* p) { ::munmap(p, rasterBytes); });
  Result<Picture> picture = Picture::over(reply.width, reply.height, reply.format, std::move(pixels), rasterBytes);
  if (!picture) return brokenAnswer();
  picture->setMetadata(std::move(notes->metadata));
  picture->setReadNotes(std::move(notes->notes));
  return picture;
}

// The size the limits bound: the address space, exact; or in a sanitized
// build, whose sanitizer holds terabytes of address space, the resident size.
std::uint64_t boundedSize(const DecoderProcess& child) {
  return kAddressSanitizerBuild ? child.residentBytes() : child.addressSpaceBytes();
}

std::uint64_t boundedSizeWhenReady(const DecoderProcess& child) {
  return kAddressSanitizerBuild ? child.residentWhenReady() : child.addressSpaceWhenReady();
}

std::uint64_t pixelCount(const PictureHeader& header) {
  return static_cast<std::uint64_t>(header.size.width) * static_cast<std::uint64_t>(header.size.height);
}

// The most a decode's picture can take (32-bit: a reader may add alpha).
std::uint64_t pictureBytes(const PictureHeader& header) { return pixelCount(header) * 4; }

}  // namespace

DecoderChildren::DecoderChildren(std::string program, ChildLimits limits)
    : starter_(std::move(program)), limits_(limits) {}

DecoderChildren::~DecoderChildren() = default;  // each child killed and reaped by its owner

std::size_t DecoderChildren::idleCount() const {
  const std::lock_guard lock(mutex_);
  return idle_.size();
}

std::unique_ptr<DecoderProcess> DecoderChildren::takeIdle() {
  const std::lock_guard lock(mutex_);
  if (idle_.empty()) return nullptr;
  std::unique_ptr<DecoderProcess> child = std::move(idle_.back());
  idle_.pop_back();
  return child;
}

void DecoderChildren::keep(std::unique_ptr<DecoderProcess> child) {
  const std::lock_guard lock(mutex_);
  idle_.push_back(std::move(child));
}

Result<std::unique_ptr<DecoderProcess>> DecoderChildren::startChild(Clock::time_point deadline,
                                                                    std::uint64_t wallSeconds, int stopWake) {
  Result<DecoderProcess> started = starter_.start();
  if (!started) return started.failure();
  auto child = std::make_unique<DecoderProcess>(std::move(started).value());
  // Loading its libraries may wait on the disk: only the clock bounds it.
  switch (waitForChild(*child, stopWake, {deadline, 0, false})) {
    case Waited::Stopped: return stopped();
    case Waited::TimedOut:
    case Waited::OverMemory:
    case Waited::Idle: return tookTooLong(wallSeconds);
    case Waited::Message: break;
  }
  Received ready = receiveReply(*child);
  if (ready.length == 0) return endedWithoutAnswer(child->reap(false), 0);
  if (!wellFormed(ready)) return brokenAnswer();
  if (ready.reply.answer == ChildAnswer::Failure) return failureOf(ready.reply);
  if (ready.reply.answer != ChildAnswer::Ready) return brokenAnswer();
  child->markReady();
  return child;
}

Result<DecoderChildren::Exchange> DecoderChildren::ask(ChildRequest request, int file, int memory,
                                                       std::uint64_t allowance, std::uint64_t cpuSeconds,
                                                       const std::stop_token& stop) {
  if (stop.stop_requested()) return stopped();
  const StopWake wake(stop);
  const std::uint64_t wallSeconds = cpuSeconds * static_cast<std::uint64_t>(std::max(limits_.wallPerCpu, 1));
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(wallSeconds);

  std::unique_ptr<DecoderProcess> child = takeIdle();
  // A kept child killed from outside while it waited costs no file its line.
  if (child && child->hasEnded()) child.reset();
  std::uint64_t size = child ? boundedSize(*child) : 0;
  if (child && size > boundedSizeWhenReady(*child) + limits_.mostGrowthBytes) child.reset();
  if (!child) {
    Result<std::unique_ptr<DecoderProcess>> started = startChild(deadline, wallSeconds, wake.fd());
    if (!started) return started.failure();
    child = std::move(started).value();
    size = boundedSizeWhenReady(*child);
  }

  // The address space is limited by the system; the resident size of a
  // sanitized build's child is watched while it works.
  const std::uint64_t mostAddressSpace = kAddressSanitizerBuild ? 0 : size + allowance;
  const std::uint64_t mostResident = kAddressSanitizerBuild ? size + allowance : 0;
  // The child's seconds so far are rounded up: it gets at least its own.
  if (!child->limit(mostAddressSpace, child->cpuSeconds() + cpuSeconds))
    return Failure{FailureKind::CannotRead, "cannot be decoded: the decoder's limits cannot be set"};

  request.budget.claim = nullptr;
  request.budget.stop = nullptr;
  request.budget.held = nullptr;
  const int descriptors[] = {file, memory};
  if (!sendFixed(child->socket(), request, std::span<const int>(descriptors, memory >= 0 ? 2 : 1)))
    return endedWithoutAnswer(child->reap(true), cpuSeconds);

  switch (waitForChild(*child, wake.fd(), {deadline, mostResident, true})) {
    case Waited::Stopped: return stopped();  // the child is killed and reaped as it is dropped
    case Waited::TimedOut: return tookTooLong(wallSeconds);
    case Waited::OverMemory: return needsMoreMemory(allowance);
    case Waited::Idle: return stoppedWorking();
    case Waited::Message: break;
  }
  Received answer = receiveReply(*child);
  if (answer.length == 0) return endedWithoutAnswer(child->reap(false), cpuSeconds);
  if (!wellFormed(answer)) return brokenAnswer();
  switch (answer.reply.answer) {
    case ChildAnswer::Failure: keep(std::move(child)); return failureOf(answer.reply);
    case ChildAnswer::OutOfMemory: keep(std::move(child)); return needsMoreMemory(allowance);
    default: return Exchange{std::move(child), answer.reply};
  }
}

Result<PictureHeader> DecoderChildren::header(int reader, int file, std::uint64_t fileBytes, const DecodeBudget& budget,
                                              const std::stop_token& stop) {
  ChildRequest request;
  request.task = ChildTask::Header;
  request.reader = reader;
  request.budget = budget;
  // A header is read from the file's bytes, mapped whole.
  Result<Exchange> asked = ask(request, file, -1, fileBytes + limits_.marginBytes, cpuSecondsOf(limits_, 0), stop);
  if (!asked) return asked.failure();
  if (asked->reply.answer != ChildAnswer::Header) return brokenAnswer();
  Result<PictureHeader> header = headerOf(asked->reply);
  if (header) keep(std::move(asked->child));
  return header;
}

Result<Picture> DecoderChildren::decode(int reader, int file, const PictureHeader& header, const DecodeBudget& budget,
                                        const std::stop_token& stop, std::chrono::milliseconds cpuPerMegapixel) {
  Result<FileDescriptor> memory = pictureMemory(pictureBytes(header));
  if (!memory) return memory.failure();
  ChildRequest request;
  request.reader = reader;
  request.budget = budget;
  ChildLimits limits = limits_;
  if (cpuPerMegapixel.count() > 0) limits.cpuPerMegapixel = cpuPerMegapixel;
  Result<Exchange> asked =
      ask(request, file, memory->get(), header.peakBytes + pictureBytes(header) + limits_.marginBytes,
          cpuSecondsOf(limits, pixelCount(header)), stop);
  if (!asked) return asked.failure();
  if (asked->reply.answer != ChildAnswer::Picture) return brokenAnswer();
  Result<Picture> picture = pictureFrom(asked->reply, header, std::move(memory).value());
  if (picture) keep(std::move(asked->child));
  return picture;
}

}  // namespace zelvane
