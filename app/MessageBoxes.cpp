#include "app/MessageBoxes.h"

#include <QCloseEvent>
#include <QPushButton>

namespace updater::app {
namespace {

QMessageBox::StandardButton StandardButtonOf(DialogButton button) {
  switch (button) {
    case DialogButton::Yes: return QMessageBox::Yes;
    case DialogButton::No: return QMessageBox::No;
    case DialogButton::Ok: break;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(const WindowDialog& dialog) {
  if (!dialog.withIcon) return QMessageBox::NoIcon;
  switch (dialog.request.kind) {
    case DialogKind::Warning: return QMessageBox::Warning;
    case DialogKind::Error: return QMessageBox::Critical;
    case DialogKind::Information: break;
  }
  return QMessageBox::Information;
}

// Messages break their lines with a lone CR, which a label does not break at.
QString DisplayText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QChar('\r'), QChar('\n'));
  return shown;
}

}  // namespace

UpdaterMessageBox::UpdaterMessageBox(const WindowDialog& dialog, QWidget* parent)
    : QMessageBox(parent), request_(dialog.request) {
  setWindowTitle(QString::fromStdString(dialog.caption));
  setText(DisplayText(dialog.request.text));
  setIcon(IconOf(dialog));
  for (DialogButton answer : request_.buttons) {
    buttons_[answer] = addButton(StandardButtonOf(answer));
  }
  if (QAbstractButton* enter = ButtonFor(request_.enterAnswer)) {
    setDefaultButton(qobject_cast<QPushButton*>(enter));
  }
  // Without an Esc button the standard box refuses to close at all.
  QAbstractButton* escape = ButtonFor(request_.escapeAnswer);
  setEscapeButton(escape != nullptr ? escape : ButtonFor(request_.enterAnswer));
}

QAbstractButton* UpdaterMessageBox::ButtonFor(DialogButton answer) const {
  auto found = buttons_.find(answer);
  return found == buttons_.end() ? nullptr : found->second;
}

DialogButton UpdaterMessageBox::Answer() const {
  if (closedByCloseBox_) return request_.closeAnswer;
  for (const auto& [answer, button] : buttons_) {
    if (button == clickedButton()) return answer;
  }
  return request_.closeAnswer;
}

void UpdaterMessageBox::closeEvent(QCloseEvent* event) {
  // Only the close box (or the system menu) closes a box this way; the
  // buttons and Esc end it through a click.
  const bool answered = clickedButton() != nullptr;
  QMessageBox::closeEvent(event);
  if (!answered && event->isAccepted()) closedByCloseBox_ = true;
}

DialogButton ShowWindowDialog(const WindowDialog& dialog, QWidget* parent) {
  UpdaterMessageBox box(dialog, parent);
  box.exec();
  return box.Answer();
}

}  // namespace updater::app
