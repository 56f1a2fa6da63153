#include "platform/qt/program_icon.h"

#include <QDirIterator>

namespace zelvane {

QIcon programIcon() {
  QIcon icon;
  // The resources mirror the icon theme's folders: NxN/apps/zelvane.png.
  QDirIterator sizes(":/zelvane", {"zelvane.png"}, QDir::Files, QDirIterator::Subdirectories);
  while (sizes.hasNext()) icon.addFile(sizes.next());
  return icon;
}

}  // namespace zelvane
