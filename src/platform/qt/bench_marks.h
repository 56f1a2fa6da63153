#pragma once
// Timing marks for the window's benchmark (bench/window_bench.sh). Built in
// only with ZELVANE_BENCH_MARKS (the bench build, ZELVANE_BENCH=ON), and there
// at work only when the environment names a file for them:
//   ZELVANE_BENCH_MARKS=FILE   "shown NS" once the window's first paint, with
//                              or without a picture, is on the X server;
//                              "painted NS" once the first preview is (NS:
//                              CLOCK_REALTIME nanoseconds, as `date +%s%N`);
//                              "save MS CPU_MS" after a Save
//                              (its wall time, and the process's CPU time)
//   ZELVANE_BENCH_SAVE=PATH    Save writes PATH without showing its dialog
//   ZELVANE_BENCH_EXIT=shown|painted|saved  the program ends at once after that mark
// Every other build compiles these to nothing.
#include <optional>
#include <string>

namespace zelvane::bench_marks {

#ifdef ZELVANE_BENCH_MARKS
// The window painted its view, a picture in it or none: the first time is
// marked once the X server has it.
void windowShown();
// The image view drew a picture: marked once the X server has it.
void previewPainted();
// The save dialog's answer when the benchmark gives one; starts the save's
// clock.
std::optional<std::string> saveAnswer();
// A command ended: a Save's time is marked.
void commandDone();
#else
inline void windowShown() {}
inline void previewPainted() {}
inline std::optional<std::string> saveAnswer() { return std::nullopt; }
inline void commandDone() {}
#endif

}  // namespace zelvane::bench_marks
