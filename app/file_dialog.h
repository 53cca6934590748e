#ifndef VEKPAGE_APP_FILE_DIALOG_H_
#define VEKPAGE_APP_FILE_DIALOG_H_

#include <QFileDialog>
#include <QString>
#include <functional>

namespace vekpage {

// Qt's own (non-native) open-file dialog for several existing files of one
// folder, with one difference: a typed name of a file that does not exist
// asks whether to create it, and if the user agrees the dialog is accepted
// with that name, without creating anything. Name filters match in any
// letter case.
class ListingFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  // Asked with the full path of a missing file; true to accept it.
  using CreatePrompt = std::function<bool(QWidget* parent, const QString& path)>;

  explicit ListingFileDialog(QWidget* parent = nullptr);

  // Replaces the "Confirm" box (tests).
  void SetCreatePrompt(CreatePrompt prompt) { create_prompt_ = std::move(prompt); }

  void accept() override;

 private:
  CreatePrompt create_prompt_;
};

// The "Confirm" box asking whether to create `path`; true for Yes.
bool AskCreateFile(QWidget* parent, const QString& path);

}  // namespace vekpage

#endif  // VEKPAGE_APP_FILE_DIALOG_H_
