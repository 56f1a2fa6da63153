// Every caption whole at the font sizes desktops ship (9 to 12 pt), whether the
// size comes as the application's font or from a qt6ct platform theme; at
// 14 pt a caption the layout cannot hold keeps its whole text in the tooltip.
// Whole means measured with the control's font metrics against the control's
// own rectangle, not by the code that chose the font. No control ever moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "gui_support.h"
#include "platform/qt/caption_fit.h"

namespace zelvane {
namespace {

QString captionOf(const QWidget* widget) {
  if (auto* frame = qobject_cast<const QGroupBox*>(widget)) return frame->title();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return {};
}

// Why the caption does not show whole in the control's rectangle at the
// control's font, or "" when it does.
QString whyCut(const QWidget* widget) {
  const QString caption = captionOf(widget);
  const QFontMetrics metrics(widget->font());
  const int textWidth = metrics.horizontalAdvance(caption);
  const QRect rect = widget->rect();
  QStyle* style = widget->style();
  auto tooNarrow = [&](int room) { return QString("%1 px of text in %2 px").arg(textWidth).arg(room); };
  if (auto* frame = qobject_cast<const QGroupBox*>(widget)) {
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = caption;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    if (label.left() < 0 || label.left() + textWidth > rect.width()) return tooNarrow(rect.width() - label.left());
    // The caption's line lies above the first check box, or the frame's top
    // line runs through it.
    const int firstBoxTop = 25 - 5;
    if (metrics.height() > firstBoxTop)
      return QString("%1 px high above a box %2 px down").arg(metrics.height()).arg(firstBoxTop);
    return {};
  }
  if (auto* box = qobject_cast<const QCheckBox*>(widget)) {
    const int room = rect.width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) -
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    if (textWidth > room) return tooNarrow(room);
    if (metrics.height() > rect.height())
      return QString("%1 px high in %2 px").arg(metrics.height()).arg(rect.height());
    return {};
  }
  if (auto* button = qobject_cast<const QPushButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = caption;
    const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    if (textWidth > room.width()) return tooNarrow(room.width());
    if (metrics.height() > room.height())
      return QString("%1 px high in %2 px").arg(metrics.height()).arg(room.height());
    return {};
  }
  return {};
}

// The control's font half a point larger.
QFont halfPointLarger(const QFont& font) {
  QFont larger = font;
  larger.setPointSizeF(font.pointSizeF() + 0.5);
  return larger;
}

// Checks the window at the desktop's font of `points`: every control in its
// place; every caption whole at the largest size that fits, not below the
// floor; a caption cut only where no legible size holds it, with its whole
// text in the tooltip. At 9 to 12 pt the only cut caption is the correction
// box's, which the swatch covers by design.
void expectCaptionsAt(double points, QWidget* window, const std::function<QWidget*(ControlId)>& control) {
  ASSERT_EQ(QApplication::font().pointSizeF(), points);
  EXPECT_EQ(window->font().pointSizeF(), points);
  std::printf("at %g pt the frame's caption is drawn at %g pt\n", points, control(ClassFrame)->font().pointSizeF());
  for (const ControlLayout& layout : mainWindowControls()) {
    SCOPED_TRACE(layout.name);
    QWidget* widget = control(layout.id);
    ASSERT_NE(widget, nullptr);
    if (layout.id != PreviewView) {
      EXPECT_EQ(widget->geometry(), QRect(layout.x, layout.y, layout.width, layout.height));
    }
    const QString caption = captionOf(widget);
    if (caption.trimmed().isEmpty()) continue;
    const QString cut = whyCut(widget);
    const double size = widget->font().pointSizeF();
    if (cut.isEmpty()) {
      EXPECT_LE(size, points);
      EXPECT_GE(size, kSmallestCaptionPoints);
      if (size < points) {
        // Smaller only as far as needed.
        const QFont original = widget->font();
        widget->setFont(halfPointLarger(original));
        EXPECT_FALSE(whyCut(widget).isEmpty()) << "half a point larger fits too, at " << size + 0.5;
        widget->setFont(original);
      }
      continue;
    }
    // Cut: at the desktop's size, and the tooltip shows the whole caption.
    EXPECT_EQ(size, points) << cut.toStdString();
    EXPECT_TRUE(widget->toolTip().startsWith(caption)) << "tooltip: " << widget->toolTip().toStdString();
    QFont smallest = widget->font();
    smallest.setPointSizeF(kSmallestCaptionPoints);
    widget->setFont(smallest);
    EXPECT_FALSE(whyCut(widget).isEmpty()) << "it fits at " << kSmallestCaptionPoints << " pt";
    widget->setFont(QApplication::font());
    if (points <= 12) {
      EXPECT_EQ(layout.id, CorrectionCheck) << cut.toStdString() << " at " << points << " pt";
    }
  }
}

// The application font for one test, the desktop's font given back after it.
class WithApplicationFont {
 public:
  explicit WithApplicationFont(const QFont& font) : saved_(QApplication::font()) { QApplication::setFont(font); }
  ~WithApplicationFont() { QApplication::setFont(saved_); }

 private:
  QFont saved_;
};

class CaptionSizesGuiTest : public QtMainWindowTest {};

TEST_F(CaptionSizesGuiTest, EveryCaptionWholeAtNineToTwelvePointsThroughTheApplicationFont) {
  for (double points : {9.0, 10.0, 11.0, 12.0, 14.0}) {
    SCOPED_TRACE(points);
    TearDown();
    const WithApplicationFont desktop(QFont("DejaVu Sans", static_cast<int>(points)));
    SetUp();
    ASSERT_EQ(QFontInfo(QApplication::font()).family(), QString("DejaVu Sans"));
    expectCaptionsAt(points, window(), [this](ControlId id) { return control(id); });
  }
}

// Run by the next test in a process of its own whose platform theme is qt6ct,
// with the size the theme's configuration gives in ZELVANE_DESKTOP_POINTS.
TEST_F(CaptionSizesGuiTest, DISABLED_EveryCaptionWholeAtTheThemesFont) {
  const double points = std::atof(std::getenv("ZELVANE_DESKTOP_POINTS") ? std::getenv("ZELVANE_DESKTOP_POINTS") : "0");
  ASSERT_GT(points, 0) << "run with ZELVANE_DESKTOP_POINTS by the test below";
  // Without the theme Qt's own default is "Sans Serif".
  ASSERT_EQ(QApplication::font().family(), QString("DejaVu Sans")) << "the theme's font was not taken";
  expectCaptionsAt(points, window(), [this](ControlId id) { return control(id); });
}

TEST(CaptionSizesThroughQt6ct, EveryCaptionWholeAtNineToTwelvePointsThroughAQt6ctConfiguration) {
  for (int points : {9, 10, 11, 12, 14}) {
    SCOPED_TRACE(points);
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(QDir(config.path()).mkpath("qt6ct"));
    QFile file(config.filePath("qt6ct/qt6ct.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString font = QFont("DejaVu Sans", points).toString();
    file.write(QString("[Appearance]\nstyle=Fusion\n\n[Fonts]\ngeneral=\"%1\"\nfixed=\"%1\"\n").arg(font).toUtf8());
    file.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("QT_QPA_PLATFORMTHEME", "qt6ct");
    environment.insert("ZELVANE_DESKTOP_POINTS", QString::number(points));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=CaptionSizesGuiTest.DISABLED_EveryCaptionWholeAtTheThemesFont"});
    ASSERT_TRUE(child.waitForFinished(90000)) << "the window at the theme's font did not finish";
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  }
}

}  // namespace
}  // namespace zelvane
