#include "formats/syscall_filter.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "core/errno_text.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace zelvane {
namespace {

struct ReleaseFilter {
  void operator()(void* context) const { seccomp_release(context); }
};
using FilterContext = std::unique_ptr<void, ReleaseFilter>;

// Calls every decode may make whatever their arguments: the descriptors a
// child holds are only its socket, the file and the memory the program made
// for the picture. It makes no memory that outlives its limits: no memfd of
// its own, no file it could grow (the program's memory is sealed against
// growing).
constexpr int kAllowed[] = {
    // reading the file, answering through the socket
    SCMP_SYS(read),
    SCMP_SYS(readv),
    SCMP_SYS(pread64),
    SCMP_SYS(write),
    SCMP_SYS(writev),
    SCMP_SYS(lseek),
    SCMP_SYS(fstat),
    SCMP_SYS(close),
    SCMP_SYS(recvmsg),
    SCMP_SYS(sendmsg),
    // memory (anonymous memory counts towards the address-space limit)
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mprotect),
    SCMP_SYS(mremap),
    SCMP_SYS(brk),
    SCMP_SYS(madvise),
    // a decoder's threads (libde265 runs its own) and their waits
    SCMP_SYS(futex),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(sched_yield),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(restart_syscall),
    // the process's own state
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getrandom),
    SCMP_SYS(getrusage),
    SCMP_SYS(getrlimit),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    // a pipe reaches nothing outside the process; the sanitizers test
    // whether memory is readable by writing it into one
    SCMP_SYS(pipe2),
};

// Calls no decoder makes unless it has been taken over: the process ends.
constexpr int kFatal[] = {
    SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
};

struct ArgumentRule {
  int call;
  scmp_arg_cmp condition;
};

Outcome failed(const char* step, int negativeErrno) {
  return Failure{FailureKind::CannotRead, std::string("the decoder's sandbox cannot be set up (") + step + ": " +
                                              errnoText(-negativeErrno) + ")"};
}

}  // namespace

Outcome shutInDecoder() {
#if __has_include(<valgrind/valgrind.h>)
  // A child run by valgrind (--trace-children=yes) is a developer's
  // debugging run: valgrind has no seccomp(2), and a filter would refuse its
  // own calls too. It goes on without one, and says so in valgrind's log.
  if (RUNNING_ON_VALGRIND) {
    VALGRIND_PRINTF("zelvane: a decoder child under valgrind runs without its system call filter\n");
    return Done{};
  }
#endif
  FilterContext filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
  if (!filter) return failed("seccomp_init", -ENOMEM);
  // Every thread, those a library started while it was loaded too.
  if (int e = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1); e < 0) return failed("TSYNC", e);

  for (const int call : kAllowed)
    if (int e = seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 0); e < 0) return failed("allow", e);
  for (const int call : kFatal)
    if (int e = seccomp_rule_add(filter.get(), SCMP_ACT_KILL_PROCESS, call, 0); e < 0) return failed("deny", e);

  // Calls allowed only in a harmless form. Several rules for one call: any
  // one of them allows it.
  const ArgumentRule rules[] = {
      // threads, never processes
      {SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)},
      // fstat of a descriptor held (glibc's fstat is newfstatat with an empty path)
      {SCMP_SYS(newfstatat), SCMP_A3(SCMP_CMP_EQ, AT_EMPTY_PATH)},
      // descriptor flags read
      {SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_EQ, F_GETFD)},
      {SCMP_SYS(fcntl), SCMP_A1(SCMP_CMP_EQ, F_GETFL)},
      // a thread's name
      {SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)},
      {SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME)},
      // limits read, never raised (glibc's getrlimit is prlimit64 with no new limit)
      {SCMP_SYS(prlimit64), SCMP_A2(SCMP_CMP_EQ, 0)},
      // a signal to itself only (abort)
      {SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))},
  };
  for (const ArgumentRule& rule : rules)
    if (int e = seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, rule.call, 1, rule.condition); e < 0)
      return failed("allow", e);
  // clone3 takes its flags in memory, where no filter can read them: ENOSYS
  // sends glibc back to clone, whose flags the rule above reads.
  if (int e = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0); e < 0)
    return failed("clone3", e);

  if (int e = seccomp_load(filter.get()); e < 0) return failed("seccomp_load", e);
  return Done{};
}

}  // namespace zelvane
