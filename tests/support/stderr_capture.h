#pragma once
// What the process writes on standard error (descriptor 2, where a C library
// prints) while an object of this class lives: it goes to a scratch file,
// read back by text(), and the old descriptor comes back afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zelvane {

class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    file_ = std::tmpfile();
    if (saved_ >= 0 && file_) ::dup2(::fileno(file_), 2);
  }
  ~StderrCapture() {
    restore();
    if (file_) std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written so far; standard error is its own again from here.
  std::string text() {
    restore();
    if (!file_) return "(standard error could not be captured)";
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }

  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace zelvane
