#include "codec/jpeg_errors.h"

#include <cstdlib>
#include <cstring>

#include <jerror.h>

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

bool endsEarly(int code) { return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER; }

// libjpeg's words for data it had to skip or make up: every "Corrupt JPEG
// data: ..." and "Premature end of JPEG file".
bool isDamage(int code, const char* text) {
  return endsEarly(code) || code == JWRN_BOGUS_PROGRESSION || std::strncmp(text, "Corrupt JPEG data", 17) == 0;
}

// Level -1 is a warning; the others are traces, which are off.
void keepWarning(j_common_ptr codec, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<SilentJpegErrors*>(codec->err);
  ++errors->manager.num_warnings;
  char text[JMSG_LENGTH_MAX];
  (*codec->err->format_message)(codec, text);
  const bool damage = isDamage(errors->manager.msg_code, text);
  char* kept = damage ? errors->damage : errors->warning;
  if (kept[0] != '\0') return;
  std::memcpy(kept, text, sizeof text);
  if (damage) errors->endedEarly = endsEarly(errors->manager.msg_code);
}

}  // namespace

jpeg_error_mgr* useSilentErrors(SilentJpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->error_exit = leaveCodecStep;
  manager->output_message = sayNothing;
  manager->emit_message = keepWarning;
  manager->trace_level = -1;
  errors.armed = false;
  errors.message[0] = '\0';
  errors.damage[0] = '\0';
  errors.endedEarly = false;
  errors.warning[0] = '\0';
  return manager;
}

}  // namespace zelvane
