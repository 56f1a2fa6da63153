#pragma once
// libjpeg's error manager made silent: an error leaves the running codec step
// by longjmp, and its message is kept for the user instead of printed.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace zelvane {

struct SilentJpegErrors {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is ours too
  std::jmp_buf exit;
  char message[JMSG_LENGTH_MAX];  // the error that ended the step, "" before one
};

// Fills `errors` and returns the manager to put into a codec object.
jpeg_error_mgr* useSilentErrors(SilentJpegErrors& errors);

}  // namespace zelvane
