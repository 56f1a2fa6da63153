#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTimer>

#include "platform/qt/arrow_while_modal.h"
#include "platform/qt/qt_dialogs.h"

namespace zelvane {
namespace {

// Room in a title bar beside the title: the window menu and the buttons.
constexpr int kTitleBarButtons = 140;

// The width at which a window manager's title bar shows the whole title, in
// the bold desktop font most title bars use.
int widthForTitle(const QString& title) {
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtons;
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QWidget* QtDialogs::owner() const {
  if (QWidget* window = mainWindow_ ? mainWindow_() : nullptr) return window;
  return QApplication::activeWindow();
}

void QtDialogs::messageBox(const std::string& title, const std::string& text, MessageIcon icon) {
  // Owned by the program's window, so that it opens centered over it; modal
  // to the whole program.
  QMessageBox box(qtIcon(icon), QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, owner());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // A box never narrower than its title: a spacer across the box's grid.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(widthForTitle(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  // Qt centers a box before it has its final size: center it again once shown.
  QWidget* over = box.parentWidget();
  QTimer::singleShot(0, &box, [&box, over] {
    if (!over) return;
    const QSize size = box.frameGeometry().size();
    box.move(over->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
  });
  ArrowWhileModal arrow;
  box.exec();
}

}  // namespace zelvane
