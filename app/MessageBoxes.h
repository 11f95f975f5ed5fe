#pragma once
// The window's message boxes: the engine's dialogs, the warnings and the
// error box, each answering Enter, Esc and the close box as it was asked.

#include <QMessageBox>
#include <map>
#include <string>

#include "update/UpdateHost.h"
#include "window/WindowDialog.h"

namespace updater::app {

using window::WindowDialog;

// A modal box whose close box gives its own answer (the standard box would
// give the Esc answer).
class UpdaterMessageBox : public QMessageBox {
  Q_OBJECT
 public:
  UpdaterMessageBox(const WindowDialog& dialog, QWidget* parent);

  // The answer of the way the box was left; the close answer until then.
  DialogButton Answer() const;
  QAbstractButton* ButtonFor(DialogButton answer) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  DialogRequest request_;
  std::map<DialogButton, QAbstractButton*> buttons_;
  bool closedByCloseBox_ = false;
};

// Shows the box modally and returns its answer.
DialogButton ShowWindowDialog(const WindowDialog& dialog, QWidget* parent);

}  // namespace updater::app
