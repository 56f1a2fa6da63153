#pragma once
// The outcome of an operation that can fail for a reason the user should
// hear: a value, or a failure kind with a human-readable reason.
#include <string>
#include <utility>
#include <variant>

namespace zelvane {

enum class FailureKind {
  NotAPicture,        // no reader takes the file's content
  CannotRead,         // the system refused to open or read it
  TooLarge,           // the picture cannot be held
  UnsupportedLayout,  // a known format in a layout Zelvane does not read
  Damaged,            // the data is broken
  CannotWrite,        // the system refused to create or write a file
  NameTaken,          // something appeared under a name that was to stay free
  Stopped,            // the user stopped the run before it was done
  BadArguments,       // the command line asks for something that cannot be done
};

struct Failure {
  FailureKind kind;
  std::string reason;  // lower case, no final stop: "it is not a BMP or JPEG picture"
  int error = 0;       // the system's errno where the system refused, else 0
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

struct Done {};

// An operation that gives nothing but can fail.
using Outcome = Result<Done>;

}  // namespace zelvane
