#pragma once
// libjpeg's error manager made silent: an error leaves the running codec step
// by longjmp, and its message is kept for the user instead of printed, as are
// its warnings.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace zelvane {

struct SilentJpegErrors {
  jpeg_error_mgr manager;         // first, so libjpeg's pointer to it is ours too
  std::jmp_buf exit;              // valid only while armed
  bool armed;                     // inside the step whose setjmp filled `exit`
  char message[JMSG_LENGTH_MAX];  // the error that ended the step, "" before one
  // The first warning that the data is cut short or corrupt, and the first
  // other warning; "" before one. Decoding goes on after both.
  char damage[JMSG_LENGTH_MAX];
  bool endedEarly;  // the damage is that the data ends before the picture
  char warning[JMSG_LENGTH_MAX];
};

// Fills `errors` and returns the manager to put into a codec object.
jpeg_error_mgr* useSilentErrors(SilentJpegErrors& errors);

// A step arms the jump right after its setjmp and disarms it before it
// returns, on both paths: a libjpeg error outside every step ends the program
// instead of jumping into a step that has returned. disarm gives false, for
// the failing path's return.
inline void arm(SilentJpegErrors& errors) { errors.armed = true; }
inline bool disarm(SilentJpegErrors& errors) {
  errors.armed = false;
  return false;
}

// Leaves the running step with libjpeg's message kept; what error_exit does.
[[noreturn]] void leaveCodecStep(j_common_ptr codec);

}  // namespace zelvane
