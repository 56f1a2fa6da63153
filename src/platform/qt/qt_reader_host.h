#pragma once
// A home for Qt's image readers in a run without a window. Qt loads a plugin
// for each format and keeps it in tables of its own; without an application
// object those plugins are torn down by the C library's exit handlers in an
// order that frees memory one plugin still points to (a heap corruption after
// the last file). A QCoreApplication, made here for the run and destroyed
// before main returns, owns them and unloads them in order. It needs no
// display. Where an application exists already (the window's), nothing is
// made.
#include <memory>

class QCoreApplication;

namespace zelvane {

class QtReaderHost {
 public:
  QtReaderHost();
  ~QtReaderHost();
  QtReaderHost(const QtReaderHost&) = delete;
  QtReaderHost& operator=(const QtReaderHost&) = delete;

 private:
  // Qt keeps argc and argv for the application's whole life.
  int argc_ = 1;
  char name_[8] = "zelvane";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> application_;
};

}  // namespace zelvane
