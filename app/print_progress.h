#ifndef VEKPAGE_APP_PRINT_PROGRESS_H_
#define VEKPAGE_APP_PRINT_PROGRESS_H_

#include <QString>
#include <functional>
#include <memory>

#include "app/dialogs.h"
#include "print/print_run.h"

class QProgressDialog;
class QWidget;

namespace vekpage {

// The text of the progress dialog for one report of the run.
QString ProgressText(const PrintProgress& progress);
// The progress dialog's first line: "Printing on DESTINATION".
QString ProgressHeading(const QString& destination);

// The window's side of one print run. While it exists a modal progress
// dialog is shown over `parent`: it keeps the main window from taking a
// second request, and its Cancel discards the document. Every report lets
// the application handle its pending events.
class WindowPrintObserver : public PrintObserver {
 public:
  // `quit_requested` says whether the user has asked to quit meanwhile; the
  // second-side prompt is then answered Cancel without being shown. `boxes`
  // must outlive the observer. `destination` names where the run prints
  // (DestinationName); the dialog shows it above the progress.
  WindowPrintObserver(QWidget* parent, MessageBoxes& boxes,
                      std::function<bool()> quit_requested, QString destination);
  ~WindowPrintObserver() override;

  bool ConfirmSecondSide(const SecondSideRequest& request) override;
  bool Progress(const PrintProgress& progress) override;
  // Shown under the progress text for the rest of the run.
  void Note(const std::string& text) override;

  // The dialog, for tests.
  QProgressDialog& Dialog() { return *dialog_; }

 private:
  MessageBoxes& boxes_;
  QString heading_;
  std::function<bool()> quit_requested_;
  std::unique_ptr<QProgressDialog> dialog_;
  QString notes_;
};

}  // namespace vekpage

#endif  // VEKPAGE_APP_PRINT_PROGRESS_H_
