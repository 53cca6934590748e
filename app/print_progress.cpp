/*
 * Shows a print run in a modal progress dialog and turns the run's callbacks into bar positions
 * and label text. Each report feeds the estimate, whose fraction sets the bar and whose rate is
 * added to the text; pending events are then handled so that Cancel can be noticed. The label is
 * put together from a heading, the current text and the notes gathered so far. At the end the same
 * dialog can be handed over as a modeless box that offers to open the written file.
 */
#include "app/print_progress.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <cmath>

namespace vekpage {

QString ProgressText(const PrintProgress& progress) {
  QString side;
  switch (progress.duplex) {
    case DuplexMode::kAuto:
      side = QStringLiteral("Both sides, by the printer");
      break;
    case DuplexMode::kOff:
      side = QStringLiteral("One side");
      break;
    case DuplexMode::kManual:
      side = progress.first_side ? QStringLiteral("First side")
                                 : QStringLiteral("Second side");
      break;
  }
  // The file name is filled in last, so a percent sign in it is not taken for a placeholder. The
  // second of three files gives "One side: file 2 of 3", then its name without the folder.
  QString text =
      QStringLiteral("%1: file %2 of %3\n%4")
          .arg(side)
          .arg(progress.file_index + 1)
          .arg(progress.file_count)
          .arg(QFileInfo(QString::fromStdString(progress.file_name)).fileName());
  // Page 0 means that no page has been reached yet, so the line is left out.
  if (progress.page > 0) text += QStringLiteral("\npage %1").arg(progress.page);
  return text;
}

QString WrittenText(const QString& path) {
  return QStringLiteral("Written: %1").arg(path);
}

QString ProgressHeading(const QString& destination) {
  return QStringLiteral("Printing on %1").arg(destination);
}

WindowPrintObserver::WindowPrintObserver(QWidget* parent, MessageBoxes& boxes,
                                         std::function<bool()> quit_requested,
                                         QString destination, const FileList* files)
    : boxes_(boxes),
      heading_(ProgressHeading(destination)),
      quit_requested_(std::move(quit_requested)),
      dialog_(std::make_unique<QProgressDialog>(parent)),
      files_(files),
      estimate_(&SizeOf, &CountLinesOf) {
  dialog_->setWindowTitle(QString::fromLatin1(kApplicationName));
  dialog_->setWindowModality(Qt::ApplicationModal);
  text_ = QStringLiteral("Preparing the printer");
  ShowText();
  dialog_->setCancelButtonText(QStringLiteral("Cancel"));
  // With these two on, the dialog would reset and hide itself as soon as the bar reached its
  // maximum, which can happen before the run has ended.
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  // Qt otherwise holds a progress dialog back for some seconds.
  dialog_->setMinimumDuration(0);
  dialog_->setRange(0, 0);  // busy until the first report gives a count
  dialog_->show();
  QApplication::processEvents();
}

WindowPrintObserver::~WindowPrintObserver() = default;

bool WindowPrintObserver::ConfirmSecondSide(const SecondSideRequest& request) {
  // A wish to quit or a Cancel already given answers the prompt, so no box opens. The call to
  // quit_requested_ is guarded because an empty std::function throws.
  if (quit_requested_ && quit_requested_()) return false;
  if (dialog_->wasCanceled()) return false;
  return boxes_.ConfirmSecondSide(dialog_.get(), request);
}

void WindowPrintObserver::GeometryReady(const ListingGeometry& geometry) {
  estimate_.SetGeometry(geometry);
}

bool WindowPrintObserver::Progress(const PrintProgress& progress) {
  // True for the first report, as the constructor left the range at 0 to 0; later reports skip the
  // measuring of the files.
  if (dialog_->maximum() != kBarMaximum) {
    // The run has listed its files by its first report.
    if (files_ != nullptr) estimate_.SetFiles(*files_);
    dialog_->setRange(0, kBarMaximum);
  }
  const auto now = ProgressEstimate::Clock::now();
  estimate_.Report(progress, now);
  // The fraction from 0 to 1 becomes a bar step: 0.4567 gives 457 of 1000.
  dialog_->setValue(static_cast<int>(std::lround(estimate_.Fraction() * kBarMaximum)));
  text_ = ProgressText(progress);
  const std::string rate = estimate_.RateText(now);
  if (!rate.empty()) text_ += QLatin1Char('\n') + QString::fromStdString(rate);
  ShowText();
  QApplication::processEvents();
  // The events just handled may have included a click on Cancel, so this is read last; false tells
  // the run of it.
  return !dialog_->wasCanceled();
}

void WindowPrintObserver::FilePrinted(const std::string&, bool, int) {
  estimate_.FilePrinted();
  dialog_->setValue(static_cast<int>(std::lround(estimate_.Fraction() * kBarMaximum)));
}

void WindowPrintObserver::ShowText() {
  // No line break is added before notes_, since each note brings its own blank line.
  dialog_->setLabelText(heading_ + QLatin1Char('\n') + text_ + notes_);
}

void WindowPrintObserver::SetHeading(const QString& heading) {
  heading_ = heading;
  ShowText();
}

void WindowPrintObserver::Finished() {
  estimate_.Finish();
  // A run that ended without a report still has the busy range of 0 to 0, in which a full bar
  // cannot be shown.
  dialog_->setRange(0, kBarMaximum);
  dialog_->setValue(kBarMaximum);
  QApplication::processEvents();
}

void WindowPrintObserver::ShowWritten(const QString& path,
                                      std::function<void(const QString&)> open,
                                      int linger_ms) {
  Finished();
  // The observer gives up the dialog here and dialog_ is null from now on, so this has to be the
  // last call that uses it. Finished() needs it and therefore comes first.
  QProgressDialog* box = dialog_.release();
  // Qt applies a change of modality only to a hidden window, so the box is hidden first and shown
  // again at the end.
  box->hide();
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setLabelText(WrittenText(path));
  // The box's one button now opens the file; Esc and the time only close.
  auto* button = new QPushButton(QStringLiteral("Open"));
  button->setObjectName(QStringLiteral("openWritten"));
  box->setCancelButton(button);
  // setCancelButton has connected the click to the dialog's canceled signal; that link must go, or
  // Open would count as a cancel too.
  QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
  // The path and the callback are copied into the handler, because the click may come after the
  // observer is gone.
  QObject::connect(button, &QPushButton::clicked, box, [box, path, open] {
    if (open) open(path);
    box->close();
  });
  QObject::connect(box, &QProgressDialog::canceled, box, &QWidget::close);
  // With the box as context the timer is dropped if the user has closed the box, and so deleted
  // it, earlier.
  QTimer::singleShot(linger_ms, box, &QWidget::close);
  box->show();
}

void WindowPrintObserver::Note(const std::string& text) {
  notes_ += QStringLiteral("\n\n") + QString::fromStdString(text);
  ShowText();
  QApplication::processEvents();
}

}  // namespace vekpage
