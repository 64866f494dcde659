/*
 * Shows the questions as modal Qt dialogs and returns what the user chose. The Message overload
 * with separate arguments packs them into a request and passes it to the virtual overload, so a
 * derived class overrides only that one. Opening and saving share RunFileDialog and differ only in
 * the accept mode they pass.
 */
#include "UserDialogs.h"

#include <QDialog>
#include <QFileDialog>

#include "FileDialogColumns.h"
#include "WidgetMetrics.h"

QMessageBox::StandardButton TUserDialogs::Message(QWidget* parent, const QString& text,
                                                  const QString& caption, QMessageBox::Icon icon,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
  TMessageRequest request;
  request.text = text;
  request.caption = caption;
  request.icon = icon;
  request.buttons = buttons;
  request.defaultButton = defaultButton;
  return Message(parent, request);
}

QMessageBox::StandardButton TQtUserDialogs::Message(QWidget* parent, const TMessageRequest& request) {
  QMessageBox box(request.icon, request.caption, request.text, request.buttons, parent);
  // With NoButton the choice of default is left to QMessageBox.
  if (request.defaultButton != QMessageBox::NoButton) box.setDefaultButton(request.defaultButton);
  // Has to come before exec, which shows the box and returns only once it is closed.
  okb::WidenForCaption(box);
  const int result = box.exec();
  return static_cast<QMessageBox::StandardButton>(result);
}

namespace {

QString RunFileDialog(QWidget* parent, const TFileRequest& request, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, request.caption, request.directory, request.filter);
  // Qt wants this option set before other properties are changed or the dialog is shown.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  okb::ShowFileColumnsInLocale(dialog);
  dialog.setAcceptMode(mode);
  // Opening needs a file that exists; saving may name a new one.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.selectedFile.isEmpty()) dialog.selectFile(request.selectedFile);
  // Cancelling and an empty selection both give an empty string, so callers have one case to test.
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString TQtUserDialogs::OpenFileName(QWidget* parent, const TFileRequest& request) {
  return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
}

QString TQtUserDialogs::SaveFileName(QWidget* parent, const TFileRequest& request) {
  return RunFileDialog(parent, request, QFileDialog::AcceptSave);
}

int TQtUserDialogs::Exec(QDialog* dialog) { return dialog->exec(); }
