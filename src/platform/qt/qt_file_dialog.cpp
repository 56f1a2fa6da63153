/*
 * Turns a FileDialogRequest into Qt's own non-native file dialog and returns the chosen path in
 * the file system's encoding, or none when it is cancelled; qtNameFilter writes the filters it
 * shows.
 */
#include "platform/qt/qt_file_dialog.h"

#include "platform/qt/arrow_while_modal.h"
#include "platform/qt/bench_marks.h"
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace zelvane {

// Example: description "PNG" with patterns "*.png" and "*.PNG" gives "PNG (*.png *.PNG)"; with no
// patterns it gives "PNG ()".
std::string qtNameFilter(const FileFilter& filter) {
  std::string patterns;
  for (const std::string& pattern : filter.patterns) {
    if (!patterns.empty()) patterns += ' ';
    patterns += pattern;
  }
  return filter.description + " (" + patterns + ")";
}

std::optional<std::string> QtDialogs::chooseFilePath(const FileDialogRequest& request) {
  // A save answer from bench_marks, when there is one, is returned without showing any dialog.
  if (request.mode == FileDialogMode::Save)
    if (std::optional<std::string> answer = bench_marks::saveAnswer()) return answer;
  QFileDialog dialog(owner(), QString::fromStdString(request.title));
  // Qt's own dialog behaves the same on every desktop: a typed name is taken
  // as it is, in open mode too, and an existing name is not questioned (the
  // save command does its own check).
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                    QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(request.mode == FileDialogMode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::ApplicationModal);

  QStringList nameFilters;
  for (const FileFilter& filter : request.filters) nameFilters << QString::fromStdString(qtNameFilter(filter));
  if (!nameFilters.isEmpty()) {
    dialog.setNameFilters(nameFilters);
    // The first filter in the request is the one selected at start.
    dialog.selectNameFilter(nameFilters.first());
  }
  if (!request.startFolder.empty())
    dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(request.startFolder)));
  if (!request.proposedName.empty())
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(request.proposedName)));

  ArrowWhileModal arrow;
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog that names no file still counts as no choice.
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return QFile::encodeName(chosen.first()).toStdString();
}

}  // namespace zelvane
