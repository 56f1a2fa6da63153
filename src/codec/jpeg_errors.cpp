#include "codec/jpeg_errors.h"

#include <cstdlib>

namespace zelvane {

void leaveCodecStep(j_common_ptr codec) {
  auto* errors = reinterpret_cast<SilentJpegErrors*>(codec->err);
  if (!errors->armed) std::abort();
  (*codec->err->format_message)(codec, errors->message);
  errors->armed = false;
  std::longjmp(errors->exit, 1);
}

namespace {

// Warnings (corrupt or missing data) only let decoding go on.
void sayNothing(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* useSilentErrors(SilentJpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->error_exit = leaveCodecStep;
  manager->output_message = sayNothing;
  manager->trace_level = -1;
  errors.armed = false;
  errors.message[0] = '\0';
  return manager;
}

}  // namespace zelvane
