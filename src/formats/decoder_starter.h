#pragma once
// Decoder children started from one thread that lives as long as the
// starter. A child is killed when the *thread* that started it ends, not the
// process (PR_SET_PDEATHSIG: child_life.h): started from a batch job's
// thread or the window's background work, a child kept for the next file
// would die with that thread, in the middle of another thread's decode. The
// starter's thread ends with the pool that owns it, whose children go then
// anyway. (Checking a kept child before each decode would not do: the
// thread that started it may still end while it decodes.)
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/result.h"
#include "formats/decoder_process.h"

namespace zelvane {

class DecoderStarter {
 public:
  explicit DecoderStarter(std::string program) : program_(std::move(program)) {}
  // The thread ended: every child it started is killed by the kernel.
  ~DecoderStarter() = default;
  DecoderStarter(const DecoderStarter&) = delete;
  DecoderStarter& operator=(const DecoderStarter&) = delete;

  // DecoderProcess::start(program), run on the starter's thread (made on
  // first need). Safe to call from several threads at once: starts are made
  // one at a time, each takes a millisecond or so (the child's loading is
  // waited for by the caller, after).
  [[nodiscard]] Result<DecoderProcess> start();

 private:
  void serve(const std::stop_token& stop);

  const std::string program_;
  std::mutex oneAtATime_;  // held by the caller whose start is under way
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool asked_ = false;
  std::optional<Result<DecoderProcess>> started_;
  std::jthread thread_;  // last: ended first, while the members it uses are there
};

}  // namespace zelvane
