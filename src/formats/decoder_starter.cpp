/*
 * Passes start requests to one long-lived thread that spawns the children. A caller sets asked_
 * and waits, and the thread fills started_ and signals. Both happen under mutex_, with changed_
 * carrying the signals.
 */
#include "formats/decoder_starter.h"

#include <system_error>
#include <utility>

namespace zelvane {

Result<DecoderProcess> DecoderStarter::start() {
  // Held across the whole exchange, so a second caller cannot take the first caller's started_.
  const std::lock_guard one(oneAtATime_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::jthread([this](const std::stop_token& stop) { serve(stop); });
    } catch (const std::system_error& error) {
      return Failure{FailureKind::CannotRead, "the decoder cannot be started (" + error.code().message() + ")"};
    }
  }
  std::unique_lock lock(mutex_);
  asked_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return started_.has_value(); });
  Result<DecoderProcess> started = std::move(*started_);
  started_.reset();
  return started;
}

void DecoderStarter::serve(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // Returns false once stop is requested, which ends the thread. The jthread's destructor requests
  // stop and joins.
  while (changed_.wait(lock, stop, [this] { return asked_; })) {
    asked_ = false;
    started_.emplace(DecoderProcess::start(program_));
    changed_.notify_all();
  }
}

}  // namespace zelvane
