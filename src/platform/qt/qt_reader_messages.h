#pragma once
// What Qt's image readers say while they read a file (Qt's messages, and
// libtiff's, which the TIFF reader lets print), collected for that file
// rather than printed: files are read on several threads at once, so each
// thread collects its own.
#include <string>
#include <vector>

namespace zelvane {

class ReaderMessages {
 public:
  // Collects what is said on this thread from now until destroyed.
  ReaderMessages();
  ~ReaderMessages();
  ReaderMessages(const ReaderMessages&) = delete;
  ReaderMessages& operator=(const ReaderMessages&) = delete;

  // What was said so far, each text once, in order.
  const std::vector<std::string>& texts() const { return texts_; }
  void add(std::string text);

 private:
  std::vector<std::string> texts_;
  ReaderMessages* outer_;  // collecting on this thread before this one
};

// libtiff prints straight to standard error unless told otherwise; once its
// library is loaded (with Qt's TIFF reader), this tells it to say it to the
// thread's collection instead. Cheap after the first call that finds it.
void catchLibtiffMessages();

}  // namespace zelvane
