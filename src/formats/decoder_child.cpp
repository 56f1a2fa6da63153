#include "formats/decoder_child.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errno_text.h"
#include "core/file_owners.h"
#include "formats/child_messages.h"
#include "formats/descriptor_messages.h"
#include "formats/syscall_filter.h"

namespace zelvane {
namespace {

// Only the standard three (the program made them /dev/null) and the socket
// stay: nothing else the program held may reach a decoder.
void closeInherited(int socket) {
  if (socket > 3) ::close_range(3, static_cast<unsigned>(socket) - 1, 0);
  ::close_range(static_cast<unsigned>(socket) + 1, ~0U, 0);
}

// glibc gives each thread that allocates an arena of its own, each holding
// 64 MB of address space, which the program's limit on the child counts:
// two arenas serve a decoder's threads without eating its allowance.
void keepArenasFew() { ::mallopt(M_ARENA_MAX, 2); }  // NOLINT(concurrency-mt-unsafe): before any thread

// The bytes of the file the program sent: mapped, or read when the
// descriptor cannot be mapped (a pipe). The pages of the mapping behind the
// reader are given back as it reads on: the file is then held a band at a
// time, not whole beside the picture. Mapped private and read-only, a page
// given back reads the file again when touched.
class FileBytes final : public HeldBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() {
    if (mapped_) ::munmap(mapped_, size_);
  }

  // Fails with the system's reason; std::bad_alloc when memory is short.
  std::optional<Failure> load(int fd, std::uint64_t maxBytes) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return Failure{FailureKind::CannotRead, errnoText(errno)};
    if (S_ISREG(status.st_mode)) {
      size_ = static_cast<std::size_t>(status.st_size);
      if (size_ == 0) return std::nullopt;
      void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped == MAP_FAILED) {
        if (errno == ENOMEM) throw std::bad_alloc();
        return Failure{FailureKind::CannotRead, errnoText(errno)};
      }
      mapped_ = mapped;
      return std::nullopt;
    }
    std::uint8_t chunk[64 * 1024];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        return Failure{FailureKind::CannotRead, errnoText(errno)};
      }
      if (read_.size() + static_cast<std::size_t>(n) > maxBytes)
        return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
      read_.insert(read_.end(), chunk, chunk + n);
    }
    size_ = read_.size();
    return std::nullopt;
  }

  std::span<const std::uint8_t> bytes() const {
    return mapped_ ? std::span(static_cast<const std::uint8_t*>(mapped_), size_) : std::span(read_);
  }

  // Given back a megabyte at a time, aligned so: each call flushes the
  // TLB, which costs far more than the call itself in a virtual machine; and
  // a fault maps the file's pages around the one touched (the kernel's
  // fault-around, 64 KB aligned), so that pages given back before it in the
  // same aligned window would be mapped again and stay.
  void doneBefore(std::uint64_t offset) override {
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const std::size_t behind = static_cast<std::size_t>(std::min<std::uint64_t>(offset, size_)) / kStep * kStep;
    if (!mapped_ || behind <= givenBack_) return;
    ::madvise(static_cast<std::uint8_t*>(mapped_) + givenBack_, behind - givenBack_, MADV_DONTNEED);
    givenBack_ = behind;
  }

 private:
  void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::size_t givenBack_ = 0;  // the mapping's first bytes, whose pages are given back
  std::vector<std::uint8_t> read_;
};

struct Answer {
  ChildReply reply;
};

// Copies the rows (packed, top first) a few megabytes at a time into `to`
// (page-aligned), and gives
// the pages of the picture already copied back to the system as it goes: the
// picture is dropped right after, and the child never holds it twice. Only
// whole pages inside the rows are given back, never memory beside them.
void copyAndLetGo(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
  constexpr std::size_t kStep = std::size_t{4} << 20;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Offsets from `from`: the first whole page, and how far pages are given back.
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(from) % page;
  std::size_t given = misalignment == 0 ? 0 : page - misalignment;
  for (std::size_t done = 0; done < bytes;) {
    const std::size_t step = std::min(kStep, bytes - done);
    // The step's pages made in one call rather than one fault a page (a
    // system without the advice faults them in as the copy goes).
    ::madvise(to + done, step, MADV_POPULATE_WRITE);
    std::memcpy(to + done, from + done, step);
    done += step;
    const std::size_t copied = done < given ? given : given + (done - given) / page * page;
    if (copied > given) {
      ::madvise(const_cast<std::uint8_t*>(from) + given, copied - given, MADV_DONTNEED);
      given = copied;
    }
  }
}

Answer outOfMemory() {
  Answer answer;
  answer.reply.answer = ChildAnswer::OutOfMemory;
  return answer;
}

Answer failureAnswer(const Failure& failure) { return {failureReply(failure)}; }

// The notes as the program takes them: a flood of warnings is cut here
// already, so that it never takes the room the program gave.
ReadNotes fewNotes(const ReadNotes* notes) {
  if (!notes) return {};
  ReadNotes few = *notes;
  const std::size_t count = few.warnings.size();
  const auto kept = static_cast<std::size_t>(warningsKept(count));
  if (kept < count) {
    few.warnings.resize(kept);
    few.warnings.push_back(moreWarnings(count - kept));
  }
  return few;
}

// The picture's rows, then its packed notes, written into the memory the
// program made for it (`memory`, sized by the header the program admitted;
// the child cannot make it grow). Metadata that leaves the rows no room is
// dropped, and said. The picture is used up: its pages are given back as
// they are copied. std::bad_alloc when memory is short.
Answer pictureAnswer(Picture&& picture, int memory) {
  struct stat status;
  if (::fstat(memory, &status) != 0) return failureAnswer({FailureKind::CannotRead, errnoText(errno)});
  const auto room = static_cast<std::size_t>(status.st_size);
  const std::size_t pixelBytes = picture.byteCount();
  if (pixelBytes > room) return failureAnswer({FailureKind::Damaged, "its picture is larger than its header says"});
  ReadNotes notes = fewNotes(picture.readNotes());
  std::vector<std::uint8_t> packed = packNotes(picture.metadata(), &notes);
  if (packed.size() > room - pixelBytes) {
    notes.warnings.emplace_back("its metadata is larger than Zelvane keeps; it is left out");
    packed = packNotes(nullptr, &notes);
    if (packed.size() > room - pixelBytes) packed = packNotes(nullptr, nullptr);
  }
  const std::size_t total = pixelBytes + packed.size();
  void* mapped = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* out = static_cast<std::uint8_t*>(mapped);
  copyAndLetGo(out, picture.row(0), pixelBytes);
  if (!packed.empty()) std::memcpy(out + pixelBytes, packed.data(), packed.size());
  // Unmapped before the answer: the program seals the memory against any
  // write once it has it, which a mapping left writable here would prevent.
  ::munmap(mapped, total);

  Answer answer;
  answer.reply.answer = ChildAnswer::Picture;
  answer.reply.width = picture.width();
  answer.reply.height = picture.height();
  answer.reply.format = picture.format();
  answer.reply.pixelBytes = pixelBytes;
  answer.reply.notesBytes = packed.size();
  return answer;
}

#ifdef ZELVANE_TEST_FAULTS
// Test builds only (the release build has no such switch): a file that holds
// "zelvane-test-fault:crash", ":hang" or ":allocate" makes its decoder crash,
// never return, or allocate without end, as a faulty decoder library would,
// so that tests of the whole program see what a run makes of it.
void actOutTestFault(std::span<const std::uint8_t> bytes) {
  const auto holds = [bytes](std::string_view fault) {
    const std::string mark = "zelvane-test-fault:" + std::string(fault);
    return std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end()) != bytes.end();
  };
  if (holds("crash")) {  // as the release build dies of it: no sanitizer's handler between
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
  }
  if (holds("hang")) {
    volatile unsigned spin = 0;
    for (;;) spin = spin + 1;
  }
  if (holds("allocate"))
    for (std::size_t block = std::size_t{8} << 20;;) {
      void* more = std::malloc(block);
      if (!more) throw std::bad_alloc();
      std::memset(more, 1, block);
    }
}
#endif

// Why the child has no reader for a request: the module that should have
// held it could not be opened, or the program asked for one it has not.
Answer noReader(const ChildRequest& request, const ChildDecoders& decoders) {
  if (decoders.whyNone) return failureAnswer(decoders.whyNone(request.reader));
  return failureAnswer({FailureKind::NotAPicture, "no reader of the decoder takes it"});
}

Answer headerOne(const ChildRequest& request, int file, const ChildDecoders& decoders) {
  const HeaderFunction header = decoders.headerOf ? decoders.headerOf(request.reader) : nullptr;
  if (!header) return noReader(request, decoders);
  try {
    FileBytes bytes;
    if (std::optional<Failure> failed = bytes.load(file, request.budget.maxFileBytes())) return failureAnswer(*failed);
    const Result<PictureHeader> read = header(bytes.bytes());
    return {read ? headerReply(*read) : failureReply(read.failure())};
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

Answer decodeOne(const ChildRequest& request, int file, int memory, const ChildDecoders& decoders) {
  const DecodeFunction decode = decoders.decoderOf ? decoders.decoderOf(request.reader) : nullptr;
  if (!decode) return noReader(request, decoders);
  try {
    FileBytes bytes;
    if (std::optional<Failure> failed = bytes.load(file, request.budget.maxFileBytes())) return failureAnswer(*failed);
#ifdef ZELVANE_TEST_FAULTS
    actOutTestFault(bytes.bytes());
#endif
    DecodeBudget budget = request.budget;
    budget.held = &bytes;
    Result<Picture> picture = decode(bytes.bytes(), budget);
    if (!picture) return failureAnswer(picture.failure());
    return pictureAnswer(std::move(picture).value(), memory);
  } catch (const std::bad_alloc&) {
    // Whatever the decode held is freed by now: the answer needs little.
    return outOfMemory();
  }
}

}  // namespace

void runDecoderChild(int socket, const ChildDecoders& decoders) {
  closeInherited(socket);
  keepArenasFew();
  if (decoders.prepare) decoders.prepare();
  if (const Outcome shut = shutInDecoder(); !shut) {
    const ChildReply reply = failureReply(shut.failure());
    sendFixed(socket, reply);
    ::_exit(1);
  }
  ChildReply ready;
  ready.answer = ChildAnswer::Ready;
  if (!sendFixed(socket, ready)) ::_exit(0);

  for (;;) {
    ChildRequest request;
    FileDescriptor descriptors[kMostMessageDescriptors];
    const ssize_t received = receiveMessage(socket, &request, sizeof request, descriptors);
    if (received == 0) ::_exit(0);
    FileDescriptor& file = descriptors[0];
    FileDescriptor& memory = descriptors[1];
    const bool wellFormed =
        received == static_cast<ssize_t>(sizeof request) && request.protocol == kChildProtocol && file.valid() &&
        ((request.task == ChildTask::Decode && memory.valid()) || request.task == ChildTask::Header);
    if (!wellFormed) ::_exit(2);
    request.budget.claim = nullptr;  // a pointer into the program means nothing here
    request.budget.stop = nullptr;
    request.budget.held = nullptr;
    Answer answer = request.task == ChildTask::Header ? headerOne(request, file.get(), decoders)
                                                      : decodeOne(request, file.get(), memory.get(), decoders);
    file.reset();
    memory.reset();
    if (!sendFixed(socket, answer.reply)) ::_exit(0);
  }
}

}  // namespace zelvane
