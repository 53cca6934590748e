#include "app/file_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vekpage {

ListingFileDialog::ListingFileDialog(QWidget* parent)
    : QFileDialog(parent), create_prompt_(&AskCreateFile) {
  // The same dialog on every desktop, and one whose behaviour can be changed.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  // Without QDir::CaseSensitive the name filters ignore letter case, as file
  // types did on the system these listings come from.
  setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
  // Qt disables Open whenever the typed name is no existing file, which
  // would leave the create prompt to the Enter key alone. Qt's own update
  // comes with every change of the name or of the selection; ours follows it.
  if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
    open_button_ = box->button(QDialogButtonBox::Open);
    if (open_button_) open_button_->installEventFilter(this);
    folder_button_ = box->addButton(QStringLiteral("Print folder\u2026"),
                                    QDialogButtonBox::ActionRole);
    connect(folder_button_, &QPushButton::clicked, this, [this] {
      chosen_folder_ = directory().absolutePath();
      QDialog::accept();
    });
  }
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    connect(edit, &QLineEdit::textChanged, this,
            &ListingFileDialog::EnableOpenForTypedName, Qt::QueuedConnection);
  }
}

bool ListingFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == open_button_ && event->type() == QEvent::EnabledChange &&
      !open_button_->isEnabled()) {
    // Not from inside Qt's own change of the button.
    QMetaObject::invokeMethod(
        this, [this] { EnableOpenForTypedName(); }, Qt::QueuedConnection);
  }
  return QFileDialog::eventFilter(watched, event);
}

void ListingFileDialog::EnableOpenForTypedName() {
  if (!open_button_ || open_button_->isEnabled()) return;
  const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (edit == nullptr || edit->text().isEmpty() || selectedFiles().isEmpty()) return;
  open_button_->setEnabled(true);
}

void ListingFileDialog::accept() {
  const QStringList files = selectedFiles();
  QStringList missing;
  for (const QString& file : files) {
    const QFileInfo info(file);
    // Folders (to be entered) and existing files are Qt's business.
    if (info.isDir()) return QFileDialog::accept();
    if (!info.exists()) missing.append(file);
  }
  if (missing.isEmpty() || files.isEmpty()) return QFileDialog::accept();
  for (const QString& file : missing) {
    if (!create_prompt_(this, file)) return;  // back to the dialog
  }
  // QFileDialog::accept would refuse the missing names; QDialog's accept
  // closes the dialog with the selection as it stands.
  QDialog::accept();
}

QStringList ListingFileDialog::Chosen() const {
  if (!chosen_folder_.isEmpty()) return {chosen_folder_};
  return selectedFiles();
}

bool AskCreateFile(QWidget* parent, const QString& path) {
  QMessageBox box(
      QMessageBox::Question, QStringLiteral("Confirm"),
      QStringLiteral("%1\nThis file does not exist.\nDo you want to create it?")
          .arg(QDir::toNativeSeparators(path)),
      QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace vekpage
