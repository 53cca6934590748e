#ifndef VEKPAGE_APP_MAIN_WINDOW_H_
#define VEKPAGE_APP_MAIN_WINDOW_H_

// The main window: three buttons (Setup, Print, Quit) and three layout radio
// buttons ("Pages 1", "2", "3") in a small fixed window without a close box.

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog_components.h"
#include "app/dialogs.h"
#include "app/preview_dialog.h"
#include "device/printer_slot.h"
#include "print/print_run.h"

class QPushButton;
class QRadioButton;

namespace vekpage {

// The window's sizes are pixels at this resolution, scaled to the screen's.
inline constexpr int kDesignDpi = 96;

// `rect` laid out at kDesignDpi, scaled to `dpi` (each value rounded).
QRect ScaledRect(const QRect& rect, double dpi);

// Where `choice` prints, for people: the queue's name, "the default printer",
// or the PDF file's path.
QString DestinationName(const PrinterChoice& choice);
// The Setup button's tooltip: "Printer: NAME" or "PDF file: PATH".
QString DestinationToolTip(const PrinterChoice& choice);

// The print run as the window calls it: PrintListings on Printer().
using PrintRunFunction =
    std::function<RunOutcome(FileList&, const RunOptions&, PrintObserver&)>;
// The run that makes a preview for `destination`: PrintListings writing the
// PDF file `pdf_path`, for a PDF file on its paper, for a queue on the paper
// and margins of the queue's printer (Printer()), so that its pages break
// where the queue's will.
using PreviewRunFunction = std::function<RunOutcome(
    FileList&, const RunOptions&, PrintObserver&, const std::string& pdf_path,
    const PrinterChoice& destination)>;
// Shows the preview over `parent`; true for its Print.
using ShowPreviewFunction = std::function<bool(QWidget* parent, const PreviewRequest&)>;

// The options of the run that makes the preview of a run with `options`: the
// same, in reading order (by hand becomes kAuto: every file begins on a
// sheet of its own, as it prints), written to `pdf_path`.
RunOptions PreviewOptionsFor(const RunOptions& options, const std::string& pdf_path);

// The options of a print run: the Listing tab's choices of `setup` with
// `layout`; a PDF file has no sheets to put back, so it is written in reading
// order (kAuto) unless one-sided printing was chosen.
RunOptions RunOptionsFor(const PrinterChoice& setup, int layout);

class TfrmLumoPage : public QWidget {
  Q_OBJECT

 public:
  // What the window talks to; an empty member stands for the real thing
  // (Qt's dialogs and message boxes, PrintListings, MakeChosenPrinter,
  // CupsQueueNames, a PDF file printer for the preview, PreviewDialog, the
  // desktop's viewer through QDesktopServices).
  struct Seams {
    std::unique_ptr<OpenFileDialog> open_dialog;
    std::unique_ptr<PrinterSetupDialog> setup_dialog;
    std::unique_ptr<MessageBoxes> message_boxes;
    PrintRunFunction print_run;
    PrinterMaker make_printer;
    std::function<std::vector<std::string>()> queue_names;
    PreviewRunFunction preview_run;
    ShowPreviewFunction show_preview;
    std::function<void(const QString& path)> open_file;
    // How long the line naming a PDF file just written stays in view.
    int written_linger_ms = 6000;
  };

  // The window starts from the setup kept in SettingsFilePath() (settings.h)
  // when there is one: its destination becomes the printer, unopened, and a
  // remembered queue that the server no longer lists gives way to the
  // default destination, without a word (an error comes with Print, if at
  // all). Setup's OK stores the setup there again.
  explicit TfrmLumoPage(QWidget* parent = nullptr);
  explicit TfrmLumoPage(Seams seams, QWidget* parent = nullptr);
  ~TfrmLumoPage() override;

  QPushButton* btnClose() const { return btnClose_; }
  QPushButton* btnPrint() const { return btnPrint_; }
  QPushButton* btnPrntSetup() const { return btnPrntSetup_; }
  QRadioButton* rbtn1() const { return rbtn1_; }
  QRadioButton* rbtn2() const { return rbtn2_; }
  QRadioButton* rbtn3() const { return rbtn3_; }
  ListingOpenDialog& dlgOpen() { return *dlgOpen_; }
  ListingPrinterSetup& dlgPrntSetup() { return *dlgPrntSetup_; }

  // The number of the checked radio button.
  int Layout() const;
  // True from the start of a print request until it returns.
  bool Printing() const { return printing_; }

  // The click handlers. None lets an exception out: every failure is shown
  // in the error box, and the window goes on.
 public slots:
  // The print request: the open-file dialog, then the print run on the
  // picked files with the checked layout. Nothing after Cancel. Ignored
  // while a request is in progress. With the preview chosen in Setup, the
  // run first writes the document in reading order to a PDF file in a
  // private temporary folder and shows it (PreviewDialog); only the
  // preview's Print goes on to the print run, which prints to the chosen
  // destination as without a preview. The file goes with the request.
  // After a PDF file was written, the progress box names it for a moment,
  // with an Open button, and Setup's tooltip names it too.
  void BtnPrintClick();
  // The print request on `files` (full paths) as if they had been picked in
  // the open-file dialog: the run, its prompt and its errors as after Print.
  // Nothing for an empty list; ignored while a request is in progress.
  void PrintFiles(const FileList& files);
  // The same once the event loop runs (for files given at start).
  void PrintFilesLater(FileList files);
  // The printer-setup dialog; OK replaces the printer and stores the setup.
  void BtnPrintSetupClick();
  // Closes the window, which ends the program; during a print request, once
  // the request has returned.
  void BtnCloseClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateControls();
  void FixRadioTabStops();
  void ShowError(const std::string& message);
  void PrintRequest(const FileList* given);
  // The preview of the run on the picked files; true when its Print was
  // pressed.
  bool Previewed(const PrinterChoice& destination, const RunOptions& options);
  void RestoreSetup(const std::function<std::vector<std::string>()>& queue_names);
  void ShowDestination();
  template <typename Body>
  void Guarded(Body body);

  std::unique_ptr<ListingOpenDialog> dlgOpen_;
  std::unique_ptr<ListingPrinterSetup> dlgPrntSetup_;
  QPushButton* btnClose_ = nullptr;
  QPushButton* btnPrint_ = nullptr;
  QPushButton* btnPrntSetup_ = nullptr;
  QRadioButton* rbtn1_ = nullptr;
  QRadioButton* rbtn2_ = nullptr;
  QRadioButton* rbtn3_ = nullptr;

  std::unique_ptr<MessageBoxes> message_boxes_;
  PrintRunFunction print_run_;
  PreviewRunFunction preview_run_;
  ShowPreviewFunction show_preview_;
  std::function<void(const QString&)> open_file_;
  int written_linger_ms_ = 0;
  QString written_;  // the PDF file written last
  bool printing_ = false;
  bool quit_requested_ = false;
  bool shown_before_ = false;
};

}  // namespace vekpage

#endif  // VEKPAGE_APP_MAIN_WINDOW_H_
