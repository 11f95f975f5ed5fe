#pragma once
// The window's looks shared by its layout and its displays: the design's
// colours and fonts, and the text conversions of its controls.

#include <QColor>
#include <QFont>
#include <QString>
#include <string>

class QWidget;

namespace updater::app {

inline const QColor kMaroon(128, 0, 0);
inline const QColor kGreen(0, 128, 0);

QString Text(const std::string& utf8);
// Messages break their lines with a lone CR.
QString DisplayLines(const std::string& text);

// The system colours of the design, as this platform's palette has them.
QColor SystemWindowColour();
QColor SystemWindowTextColour();
QColor SystemButtonFaceColour();
// A palette has no caption text colour: the classic white it has on Windows.
QColor SystemCaptionTextColour();

void SetBackground(QWidget* widget, const QColor& colour);
// Sets the colour for every state, so that a disabled control keeps it.
void SetTextColour(QWidget* widget, const QColor& colour);

QFont WindowFont(bool bold);
QFont CaptionFont();

}  // namespace updater::app
