#include "app/print_progress.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>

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
  QString text =
      QStringLiteral("%1: file %2 of %3\n%4")
          .arg(side)
          .arg(progress.file_index + 1)
          .arg(progress.file_count)
          .arg(QFileInfo(QString::fromStdString(progress.file_name)).fileName());
  if (progress.page > 0) text += QStringLiteral("\npage %1").arg(progress.page);
  return text;
}

QString ProgressHeading(const QString& destination) {
  return QStringLiteral("Printing on %1").arg(destination);
}

WindowPrintObserver::WindowPrintObserver(QWidget* parent, MessageBoxes& boxes,
                                         std::function<bool()> quit_requested,
                                         QString destination)
    : boxes_(boxes),
      heading_(ProgressHeading(destination)),
      quit_requested_(std::move(quit_requested)),
      dialog_(std::make_unique<QProgressDialog>(parent)) {
  dialog_->setWindowTitle(QString::fromLatin1(kApplicationName));
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->setLabelText(heading_ + QStringLiteral("\nPreparing the printer"));
  dialog_->setCancelButtonText(QStringLiteral("Cancel"));
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumDuration(0);
  dialog_->setRange(0, 0);  // busy until the first report gives a count
  dialog_->show();
  QApplication::processEvents();
}

WindowPrintObserver::~WindowPrintObserver() = default;

bool WindowPrintObserver::ConfirmSecondSide(const SecondSideRequest& request) {
  if (quit_requested_ && quit_requested_()) return false;
  if (dialog_->wasCanceled()) return false;
  return boxes_.ConfirmSecondSide(dialog_.get(), request);
}

bool WindowPrintObserver::Progress(const PrintProgress& progress) {
  const int count = progress.file_count > 0 ? progress.file_count : 1;
  // Every pass fills its share of one bar: by hand the first side its first
  // half.
  const int passes = progress.duplex == DuplexMode::kManual ? 2 : 1;
  if (dialog_->maximum() != passes * count) dialog_->setRange(0, passes * count);
  dialog_->setValue(progress.first_side ? progress.file_index
                                        : count + progress.file_index);
  dialog_->setLabelText(heading_ + QLatin1Char('\n') + ProgressText(progress) + notes_);
  QApplication::processEvents();
  return !dialog_->wasCanceled();
}

void WindowPrintObserver::Note(const std::string& text) {
  notes_ += QStringLiteral("\n\n") + QString::fromStdString(text);
  dialog_->setLabelText(dialog_->labelText() + QStringLiteral("\n\n") +
                        QString::fromStdString(text));
  QApplication::processEvents();
}

}  // namespace vekpage
