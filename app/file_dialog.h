#ifndef VEKPAGE_APP_FILE_DIALOG_H_
#define VEKPAGE_APP_FILE_DIALOG_H_

#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>

namespace vekpage {

// Qt's own (non-native) open-file dialog for several existing files of one
// folder, with one difference: a typed name of a file that does not exist
// asks whether to create it, and if the user agrees the dialog is accepted
// with that name, without creating anything; the Open button stays enabled
// for such a name. Name filters match in any letter case. A "Print folder…"
// button accepts the dialog with the folder it shows, to be printed whole.
class ListingFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  // Asked with the full path of a missing file; true to accept it.
  using CreatePrompt = std::function<bool(QWidget* parent, const QString& path)>;

  explicit ListingFileDialog(QWidget* parent = nullptr);

  // Replaces the "Confirm" box (tests).
  void SetCreatePrompt(CreatePrompt prompt) { create_prompt_ = std::move(prompt); }

  void accept() override;

  // What the dialog was accepted with: the folder alone after "Print
  // folder…", else the selected files.
  QStringList Chosen() const;
  // The "Print folder…" button.
  QPushButton* FolderButton() const { return folder_button_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnableOpenForTypedName();

  CreatePrompt create_prompt_;
  QPointer<QPushButton> open_button_;
  QPointer<QPushButton> folder_button_;
  QString chosen_folder_;
};

// The "Confirm" box asking whether to create `path`; true for Yes.
bool AskCreateFile(QWidget* parent, const QString& path);

}  // namespace vekpage

#endif  // VEKPAGE_APP_FILE_DIALOG_H_
