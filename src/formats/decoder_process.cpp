/*
 * Starts a decoder child with posix_spawn over a socket pair, reads the child's size, processor
 * time and thread states from /proc, sets its soft limits with prlimit, and reaps it when it ends.
 * start returns a DecoderProcess that owns the child's pid and the program's end of the socket.
 * The destructor kills and reaps the child unless reap or hasEnded has already set the pid to -1.
 * The /proc readers give 0 or false when a file cannot be read, for example once the child is
 * gone.
 */
#include "formats/decoder_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errno_text.h"
#include "formats/child_life.h"
#include "formats/sanitized_build.h"

// Passed to posix_spawn, so the child gets the program's environment as it is when the child is
// spawned.
extern char** environ;

namespace zelvane {
namespace {

// The descriptor number at which the child finds its socket. It is also passed on the child's
// command line, and every descriptor above it is closed in the child.
constexpr int kChildSocket = 3;

// Reads a small file of /proc whole ("" when it cannot).
std::string procText(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return {};
  char buffer[1024];
  // A single read of at most 1023 bytes. Anything beyond that is not read, and a failed or empty
  // read gives "".
  const ssize_t n = ::read(file.get(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Field `index` (0: the first) of the page counts in /proc/PID/statm, in bytes.
std::uint64_t statmBytes(pid_t pid, int index) {
  const std::string text = procText(pid, "statm");
  unsigned long long pages[2] = {0, 0};
  // statm's first two fields are the total size and the resident size, both counted in pages, so
  // `index` must be 0 or 1. For example, 25600 pages at 4096 bytes each come to 100 MiB. Text that
  // does not parse gives 0.
  if (std::sscanf(text.c_str(), "%llu %llu", &pages[0], &pages[1]) != 2) return 0;
  return pages[index] * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Owns the posix_spawn file actions and attributes, so they are destroyed on every return from
// start, including a failed spawn.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<DecoderProcess> DecoderProcess::start(const std::string& program) {
  const auto cannot = [](int error) {
    return Failure{FailureKind::CannotRead, "the decoder cannot be started (" + errnoText(error) + ")"};
  };
  int ends[2];
  // Close-on-exec on both ends keeps them out of any other process the program spawns. The child's
  // copy made by dup2 at descriptor 3 does not carry that flag.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return cannot(errno);
  FileDescriptor ours(ends[0]);
  FileDescriptor theirs(ends[1]);

  SpawnSetup setup;
  // The socket first: should it sit at 0, 1 or 2, the opens below would
  // replace it.
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.get(), kChildSocket);
  // Opened after the dup2, so these three descriptors come from /dev/null and none of them is the
  // socket.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  if (!kAddressSanitizerBuild) posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  // A glibc extension that closes every descriptor from 4 upward in the child, so the child holds
  // only descriptors 0 to 3.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, kChildSocket + 1);
  sigset_t signals;
  sigemptyset(&signals);
  // An empty mask: the child starts with no signal blocked, whatever the spawning thread blocks.
  posix_spawnattr_setsigmask(&setup.attributes, &signals);
  sigfillset(&signals);
  // Every signal is set back to its default, so a signal the program ignores is not inherited as
  // ignored.
  posix_spawnattr_setsigdefault(&setup.attributes, &signals);
  // Group 0 means a new process group whose id is the child's own pid.
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  const std::vector<std::string> childArguments = decoderChildArguments(kChildSocket, ::getpid());
  std::vector<char*> arguments{const_cast<char*>(program.c_str())};
  for (const std::string& argument : childArguments) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t pid;
  // posix_spawn returns its error number rather than setting errno. `childArguments` outlives this
  // call, so the argument pointers stay valid throughout it.
  if (const int error =
          ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, arguments.data(), environ))
    return cannot(error);
  // `theirs` is closed on return, leaving the child's descriptor 3 as the only copy of that end.
  // The child's ending can then be seen on `ours`. On a failed spawn, both ends close.
  return DecoderProcess(pid, std::move(ours));
}

// The moved-from object gets pid -1, so its destructor neither kills nor waits for the child.
DecoderProcess::DecoderProcess(DecoderProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      socket_(std::move(other.socket_)),
      addressSpaceWhenReady_(other.addressSpaceWhenReady_),
      residentWhenReady_(other.residentWhenReady_) {}

DecoderProcess::~DecoderProcess() {
  // reap(true) sends SIGKILL and then waits, so no zombie is left behind.
  if (pid_ > 0) reap(true);
}

std::uint64_t DecoderProcess::addressSpaceBytes() const { return statmBytes(pid_, 0); }

std::uint64_t DecoderProcess::residentBytes() const { return statmBytes(pid_, 1); }

namespace {

// The fields of /proc/PID/stat after the name in parentheses (which may
// hold blanks and parentheses itself): its state first.
std::string statFields(pid_t pid) {
  const std::string text = procText(pid, "stat");
  // Searches from the end, because the name in parentheses may itself contain ')'.
  const std::size_t close = text.rfind(')');
  return close == std::string::npos ? std::string() : text.substr(close + 1);
}

}  // namespace

std::uint64_t DecoderProcess::cpuTicks() const {
  // utime and stime are the 12th and 13th fields after the name.
  unsigned long long user = 0, system = 0;
  // After the name come the state (%*c), then ppid, pgrp, session, tty_nr and tpgid (five %*d),
  // then flags, minflt, cminflt, majflt and cmajflt (five %*u). After those come utime and stime,
  // which cover all of the process's threads.
  if (std::sscanf(statFields(pid_).c_str(), " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) !=
      2)
    return 0;
  return user + system;
}

std::uint64_t DecoderProcess::cpuSeconds() const {
  const auto ticks = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  // Rounds up, so any part of a second counts as a whole second. At 100 ticks a second, 250 ticks
  // give 3.
  return (cpuTicks() + ticks - 1) / ticks;
}

bool DecoderProcess::isRunnable() const {
  // Any of its threads: a library's worker may run while the first waits.
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(tasks.c_str()), &::closedir);
  if (!folder) return false;
  while (const dirent* entry = ::readdir(folder.get())) {
    // Skips the "." and ".." entries.
    if (entry->d_name[0] == '.') continue;
    const std::string text = procText(pid_, ("task/" + std::string(entry->d_name) + "/stat").c_str());
    const std::size_t close = text.rfind(')');
    // The state letter is at close + 2, after ") ". A thread whose stat cannot be read, or whose
    // text is too short, is skipped.
    if (close == std::string::npos || close + 2 >= text.size()) continue;
    const char state = text[close + 2];
    // D is an uninterruptible sleep. A folder that cannot be opened, such as one whose process has
    // ended, gives false.
    if (state == 'R' || state == 'D') return true;
  }
  return false;
}

bool DecoderProcess::limit(std::uint64_t addressBytes, std::uint64_t cpuSeconds) const {
  const auto setSoft = [this](int resource, std::uint64_t value) {
    rlimit now;
    // Reads the current limits first, so the hard limit is written back unchanged.
    if (::prlimit(pid_, static_cast<__rlimit_resource>(resource), nullptr, &now) != 0) return false;
    // The soft limit may not exceed the hard one. With a hard limit of 10, asking for 20 sets 10.
    // Under an unlimited hard limit, the asked value is used as it is.
    now.rlim_cur = now.rlim_max == RLIM_INFINITY || value < now.rlim_max ? value : now.rlim_max;
    return ::prlimit(pid_, static_cast<__rlimit_resource>(resource), &now, nullptr) == 0;
  };
  // If the address limit fails, false is returned before the processor limit is set.
  if (addressBytes > 0 && !setSoft(RLIMIT_AS, addressBytes)) return false;
  // RLIMIT_CPU counts the process's processor time since it started, so `cpuSeconds` is a total
  // and not time added on top.
  return setSoft(RLIMIT_CPU, cpuSeconds);
}

int DecoderProcess::reap(bool kill) {
  if (pid_ <= 0) return 0;
  // Kills first; otherwise waitpid would block until the child ended on its own.
  if (kill) ::kill(pid_, SIGKILL);
  int status = 0;
  // Retried only on EINTR. Any other error leaves status 0.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  // A pid of -1 makes a second reap and the destructor do nothing. Resetting closes the program's
  // end of the socket.
  pid_ = -1;
  socket_.reset();
  return status;
}

bool DecoderProcess::hasEnded() {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t ended;
  // With WNOHANG, a child still running gives 0 and an error gives -1. Neither equals pid_, so
  // both are reported as not ended.
  while ((ended = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {}
  if (ended != pid_) return false;
  pid_ = -1;
  socket_.reset();
  return true;
}

}  // namespace zelvane
