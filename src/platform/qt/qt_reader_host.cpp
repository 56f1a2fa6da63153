/*
 * Makes a QCoreApplication only when none exists, and keeps it until the host is destroyed.
 */
#include "platform/qt/qt_reader_host.h"

#include <QCoreApplication>

namespace zelvane {

QtReaderHost::QtReaderHost() {
  if (!QCoreApplication::instance()) application_ = std::make_unique<QCoreApplication>(argc_, argv_);
}

QtReaderHost::~QtReaderHost() = default;

}  // namespace zelvane
