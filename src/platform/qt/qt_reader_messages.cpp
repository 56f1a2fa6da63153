#include "platform/qt/qt_reader_messages.h"

#include <dlfcn.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zelvane {
namespace {

thread_local ReaderMessages* collecting = nullptr;
QtMessageHandler previousHandler = nullptr;  // set once, before any reader runs
std::once_flag handlerInstalled;

// "libpng warning: iCCP: ..." -> "libpng: iCCP: ...": the line already says
// it is a warning.
std::string plainText(const QString& message) {
  std::string text = message.toStdString();
  for (const char* prefix : {"libpng warning: ", "libpng error: "}) {
    const std::string start(prefix);
    if (text.rfind(start, 0) == 0) return "libpng: " + text.substr(start.size());
  }
  return text;
}

void collectOrPass(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (collecting && type != QtFatalMsg) {
    collecting->add(plainText(message));
    return;
  }
  if (previousHandler) previousHandler(type, context, message);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// libtiff's handlers: (module, printf format, arguments).
using TiffHandler = void (*)(const char*, const char*, va_list);
using SetTiffHandler = TiffHandler (*)(TiffHandler);

void collectTiffMessage(const char* module, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  const std::string said = std::string("libtiff: ") + (module ? std::string(module) + ": " : "") + text;
  if (collecting) collecting->add(said);
  else std::fprintf(stderr, "%s\n", said.c_str());
}

std::atomic<bool> tiffCaught{false};
std::mutex tiffMutex;

}  // namespace

ReaderMessages::ReaderMessages() : outer_(collecting) {
  std::call_once(handlerInstalled, [] { previousHandler = qInstallMessageHandler(collectOrPass); });
  collecting = this;
}

ReaderMessages::~ReaderMessages() { collecting = outer_; }

void ReaderMessages::add(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
  if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(std::move(text));
}

void catchLibtiffMessages() {
  if (tiffCaught.load()) return;
  const std::lock_guard lock(tiffMutex);
  if (tiffCaught.load()) return;
  // Only the copy Qt's reader loaded: never a second one of our own.
  void* library = ::dlopen("libtiff.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return;
  for (const char* name : {"TIFFSetWarningHandler", "TIFFSetErrorHandler"})
    if (auto set = reinterpret_cast<SetTiffHandler>(::dlsym(library, name))) set(collectTiffMessage);
  tiffCaught.store(true);
  // The handle is kept: the handlers must not outlive the library's mapping.
}

}  // namespace zelvane
