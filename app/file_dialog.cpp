#include "app/file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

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
