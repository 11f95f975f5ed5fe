/*
 * Supplies the colours, fonts and text conversions that the window's controls share. The colour
 * setters change a copy of the widget's palette and put it back, so its other colours stay as they
 * were.
 */
#include "app/WindowLook.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace updater::app {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QColor SystemWindowColour() { return QApplication::palette().color(QPalette::Base); }
QColor SystemWindowTextColour() { return QApplication::palette().color(QPalette::WindowText); }
QColor SystemButtonFaceColour() { return QApplication::palette().color(QPalette::Button); }
QColor SystemCaptionTextColour() { return QColor(255, 255, 255); }

void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  // Without this a child widget does not paint its Window colour and its parent shows through.
  widget->setAutoFillBackground(true);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  // Labels draw with WindowText and text edits with Text, so both are set.
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

QFont WindowFont(bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

QFont CaptionFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

QString DisplayLines(const std::string& text) {
  QString shown = Text(text);
  // CR LF pairs go first; otherwise each would turn into two line breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QChar('\r'), QChar('\n'));
  return shown;
}

}  // namespace updater::app
