#ifndef VEKPAGE_APP_PRINT_PROGRESS_H_
#define VEKPAGE_APP_PRINT_PROGRESS_H_

#include <QString>
#include <functional>
#include <memory>

#include "app/dialogs.h"
#include "app/progress_estimate.h"
#include "print/print_run.h"

class QProgressDialog;
class QWidget;

namespace vekpage {

// The text of the progress dialog for one report of the run.
QString ProgressText(const PrintProgress& progress);
// "Written: PATH": the line that names the PDF file written.
QString WrittenText(const QString& path);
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
  //
  // `files` is the run's file list, which the run completes (folders,
  // companions) before its first report; the bar shares each pass out by
  // the files' sizes and each file by its pages (ProgressEstimate), so that
  // it moves with every page. The list must outlive the observer.
  WindowPrintObserver(QWidget* parent, MessageBoxes& boxes,
                      std::function<bool()> quit_requested, QString destination,
                      const FileList* files = nullptr);
  ~WindowPrintObserver() override;

  bool ConfirmSecondSide(const SecondSideRequest& request) override;
  void GeometryReady(const ListingGeometry& geometry) override;
  bool Progress(const PrintProgress& progress) override;
  void FilePrinted(const std::string& file_name, bool first_side, int pages) override;
  // Shown under the progress text for the rest of the run.
  void Note(const std::string& text) override;

  // Replaces the first line ("Printing on DESTINATION").
  void SetHeading(const QString& heading);
  // The run has ended with its document done: the bar full.
  void Finished();
  // After a PDF file `path` was written: the box says so in a line of its
  // own, with an "Open" button that calls `open` and closes the box; the box
  // no longer blocks the window and closes by itself after `linger` (or with
  // Esc). The box then belongs to its parent, which deletes it when it
  // closes.
  void ShowWritten(const QString& path, std::function<void(const QString&)> open,
                   int linger_ms);

  // The dialog, for tests.
  QProgressDialog& Dialog() { return *dialog_; }
  // The bar's full value.
  static constexpr int kBarMaximum = 1000;

 private:
  void ShowText();

  MessageBoxes& boxes_;
  QString heading_;
  std::function<bool()> quit_requested_;
  std::unique_ptr<QProgressDialog> dialog_;
  QString notes_;
  QString text_;
  const FileList* files_;
  ProgressEstimate estimate_;
};

}  // namespace vekpage

#endif  // VEKPAGE_APP_PRINT_PROGRESS_H_
