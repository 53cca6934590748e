#include "app/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "app/print_progress.h"
#include "app/settings.h"
#include "app/window_hints.h"
#include "device/printer_slot.h"
#include "device/printers.h"
#include "print/date_stamp.h"

namespace vekpage {

namespace {

// The window as laid out at kDesignDpi.
constexpr int kClientWidth = 137;
constexpr int kClientHeight = 97;
constexpr int kFontPixels = 11;

int Scale(int value, double dpi) {
  return static_cast<int>(std::lround(value * dpi / kDesignDpi));
}

double ScreenDpi(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->logicalDotsPerInchY() : kDesignDpi;
}

// The radio buttons of the stored window are only as wide as a 13-pixel
// circle, a small gap and the caption; the usual style wants more room and
// would cut "Pages 1".
class CompactRadioStyle : public QProxyStyle {
 public:
  explicit CompactRadioStyle(double dpi) : dpi_(dpi) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override {
    switch (metric) {
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
        return Scale(13, dpi_);
      case PM_RadioButtonLabelSpacing:
        return Scale(2, dpi_);
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

 private:
  double dpi_;
};

}  // namespace

QRect ScaledRect(const QRect& rect, double dpi) {
  return QRect(Scale(rect.x(), dpi), Scale(rect.y(), dpi), Scale(rect.width(), dpi),
               Scale(rect.height(), dpi));
}

QString DestinationName(const PrinterChoice& choice) {
  if (choice.name.empty() && choice.kind == PrinterChoice::Kind::kCupsQueue) {
    return QStringLiteral("the default printer");
  }
  return QString::fromStdString(choice.name);
}

QString DestinationToolTip(const PrinterChoice& choice) {
  return (choice.kind == PrinterChoice::Kind::kPdfFile ? QStringLiteral("PDF file: ")
                                                       : QStringLiteral("Printer: ")) +
         DestinationName(choice);
}

RunOptions RunOptionsFor(const PrinterChoice& setup, int layout) {
  RunOptions options = setup.listing;
  options.layout = layout;
  if (setup.kind == PrinterChoice::Kind::kPdfFile) {
    if (options.duplex == DuplexMode::kManual) options.duplex = DuplexMode::kAuto;
    // Checked again by the run against the files that a folder holds.
    options.output_file = setup.name;
  }
  return options;
}

RunOptions PreviewOptionsFor(const RunOptions& options, const std::string& pdf_path) {
  RunOptions preview = options;
  if (preview.duplex == DuplexMode::kManual) preview.duplex = DuplexMode::kAuto;
  preview.output_file = pdf_path;
  return preview;
}

TfrmLumoPage::TfrmLumoPage(QWidget* parent) : TfrmLumoPage(Seams{}, parent) {}

TfrmLumoPage::TfrmLumoPage(Seams seams, QWidget* parent)
    : QWidget(parent,
              // A fixed dialog frame with a title and nothing else in it: no
              // system menu, no close, minimise or maximise box.
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::MSWindowsFixedSizeDialogHint) {
  if (!seams.open_dialog) seams.open_dialog = MakeQtOpenFileDialog();
  if (!seams.setup_dialog) seams.setup_dialog = MakeQtPrinterSetupDialog();
  if (!seams.message_boxes) seams.message_boxes = MakeQtMessageBoxes();
  if (!seams.print_run) {
    seams.print_run = [](FileList& files, const RunOptions& options,
                         PrintObserver& observer) {
      return PrintListings(files, options, Printer(), observer);
    };
  }
  if (!seams.preview_run) {
    seams.preview_run = [](FileList& files, const RunOptions& options,
                           PrintObserver& observer, const std::string& pdf_path,
                           const PrinterChoice& destination) {
      const std::unique_ptr<PrinterDevice> pdf =
          destination.kind == PrinterChoice::Kind::kPdfFile
              ? MakePdfFilePrinter(pdf_path, destination.paper)
              : MakePdfFilePrinterLike(pdf_path, Printer());
      return PrintListings(files, options, *pdf, observer);
    };
  }
  if (!seams.show_preview) {
    seams.show_preview = [](QWidget* owner, const PreviewRequest& request) {
      PreviewDialog dialog(request, owner);
      return dialog.exec() == QDialog::Accepted;
    };
  }
  if (!seams.open_file) {
    seams.open_file = [](const QString& path) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
  }
  if (!seams.make_printer) seams.make_printer = &MakeChosenPrinter;
  if (!seams.queue_names) seams.queue_names = &CupsQueueNames;
  dlgOpen_ = std::make_unique<ListingOpenDialog>(std::move(seams.open_dialog));
  dlgPrntSetup_ = std::make_unique<ListingPrinterSetup>(std::move(seams.setup_dialog),
                                                        std::move(seams.make_printer));
  message_boxes_ = std::move(seams.message_boxes);
  print_run_ = std::move(seams.print_run);
  preview_run_ = std::move(seams.preview_run);
  show_preview_ = std::move(seams.show_preview);
  open_file_ = std::move(seams.open_file);
  written_linger_ms_ = seams.written_linger_ms;

  setObjectName(QStringLiteral("frmLumoPage"));
  setWindowTitle(QStringLiteral("Vek Page"));
  CreateControls();
  RestoreSetup(seams.queue_names);
  ShowDestination();
  // Qt's own hints leave the window manager its menu, icon and boxes.
  AskForTitleOnlyFrame(*this);
}

void TfrmLumoPage::RestoreSetup(
    const std::function<std::vector<std::string>()>& queue_names) {
  std::optional<PrinterChoice> remembered = LoadSetup(SettingsFilePath());
  if (!remembered) return;
  if (remembered->kind == PrinterChoice::Kind::kCupsQueue && !remembered->name.empty()) {
    const std::vector<std::string> queues = queue_names();
    if (std::find(queues.begin(), queues.end(), remembered->name) == queues.end()) {
      remembered->name.clear();
    }
  }
  try {
    dlgPrntSetup_->Restore(*remembered);
  } catch (const std::exception&) {
    // The window starts on the default printer, as with nothing kept.
  }
}

void TfrmLumoPage::ShowDestination() {
  const PrinterChoice& current = dlgPrntSetup_->Current();
  QString tip = DestinationToolTip(current);
  if (!written_.isEmpty() && current.kind == PrinterChoice::Kind::kPdfFile &&
      QString::fromStdString(current.name) == written_) {
    tip += QLatin1Char('\n') + WrittenText(written_);
  }
  btnPrntSetup_->setToolTip(tip);
}

TfrmLumoPage::~TfrmLumoPage() = default;

void TfrmLumoPage::CreateControls() {
  const double dpi = ScreenDpi(*this);

  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(Scale(kFontPixels, dpi));
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  setFont(font);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Qt::black);
  colours.setColor(QPalette::ButtonText, Qt::black);
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);

  setFixedSize(Scale(kClientWidth, dpi), Scale(kClientHeight, dpi));

  const auto button = [&](const char* name, const char* caption, QRect rect) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(ScaledRect(rect, dpi));
    // No default button: Enter presses the focused button only (keyPressEvent).
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
  };
  const auto radio = [&](const char* name, const char* caption, QRect rect) {
    auto* r = new QRadioButton(QString::fromLatin1(caption), this);
    r->setObjectName(QString::fromLatin1(name));
    r->setGeometry(ScaledRect(rect, dpi));
    // The caption stands left of the circle, so "Pages 1", "2" and "3" read
    // as one label.
    r->setLayoutDirection(Qt::RightToLeft);
    return r;
  };
  btnPrntSetup_ = button("btnPrntSetup", "Setup", {8, 8, 57, 25});
  btnPrint_ = button("btnPrint", "Print", {72, 8, 57, 25});
  btnClose_ = button("btnClose", "Quit", {8, 64, 121, 25});
  rbtn1_ = radio("rbtn1", "Pages 1", {8, 40, 55, 17});
  rbtn2_ = radio("rbtn2", "2", {70, 40, 25, 17});
  rbtn3_ = radio("rbtn3", "3", {100, 40, 25, 17});
  rbtn2_->setChecked(true);
  // Made after the radio buttons, so that it is deleted after them.
  auto* radio_style = new CompactRadioStyle(dpi);
  radio_style->setParent(this);
  for (QRadioButton* r : {rbtn1_, rbtn2_, rbtn3_}) r->setStyle(radio_style);

  setTabOrder(btnPrntSetup_, btnPrint_);
  setTabOrder(btnPrint_, btnClose_);
  setTabOrder(btnClose_, rbtn1_);
  setTabOrder(rbtn1_, rbtn2_);
  setTabOrder(rbtn2_, rbtn3_);
  for (QRadioButton* r : {rbtn1_, rbtn2_, rbtn3_}) {
    connect(r, &QRadioButton::toggled, this, [this] { FixRadioTabStops(); });
  }
  FixRadioTabStops();

  connect(btnPrint_, &QPushButton::clicked, this, &TfrmLumoPage::BtnPrintClick);
  connect(btnPrntSetup_, &QPushButton::clicked, this, &TfrmLumoPage::BtnPrintSetupClick);
  connect(btnClose_, &QPushButton::clicked, this, &TfrmLumoPage::BtnCloseClick);

  btnPrint_->setFocus(Qt::OtherFocusReason);
}

void TfrmLumoPage::FixRadioTabStops() {
  // Only the checked radio button is a tab stop; the others keep click focus
  // and are reached with the arrow keys.
  for (QRadioButton* r : {rbtn1_, rbtn2_, rbtn3_}) {
    r->setFocusPolicy(r->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

int TfrmLumoPage::Layout() const {
  if (rbtn1_->isChecked()) return 1;
  if (rbtn2_->isChecked()) return 2;
  return 3;
}

void TfrmLumoPage::ShowError(const std::string& message) {
  message_boxes_->ShowError(this, ErrorBoxText(message));
}

template <typename Body>
void TfrmLumoPage::Guarded(Body body) {
  // The boundary between the event loop and the program: Qt cannot carry an
  // exception through its dispatch, and the program goes on after a failure.
  try {
    body();
  } catch (const EInputFile& e) {
    ShowError(e.CannotOpenText());
  } catch (const EBrokenForm& e) {
    // The converter's own words, and on a line of their own the file they
    // are about: a folder run has many forms.
    message_boxes_->ShowError(this, ErrorBoxText(e.reason()) + QLatin1Char('\n') +
                                        QString::fromStdString(e.file()));
  } catch (const std::bad_alloc&) {
    // Whatever ran out of memory, the box says so in words, as the command
    // line does.
    ShowError("Out of memory.");
  } catch (const std::exception& e) {
    ShowError(e.what());
  } catch (...) {
    ShowError("Unknown error");
  }
}

void TfrmLumoPage::BtnPrintClick() { PrintRequest(nullptr); }

void TfrmLumoPage::PrintFiles(const FileList& files) {
  if (files.empty()) return;
  PrintRequest(&files);
}

void TfrmLumoPage::PrintFilesLater(FileList files) {
  QTimer::singleShot(0, this, [this, files = std::move(files)] { PrintFiles(files); });
}

void TfrmLumoPage::PrintRequest(const FileList* given) {
  // A request that arrives while another one runs (its progress dialog is
  // modal, so only a direct call can) would empty the list being printed.
  if (printing_) return;
  printing_ = true;
  Guarded([this, given] {
    if (given != nullptr) {
      dlgOpen_->Choose(*given);
    } else if (!dlgOpen_->Execute(this)) {
      return;
    }
    // The PDF file chosen in Setup replaces whatever has its name.
    const PrinterChoice destination = dlgPrntSetup_->Current();
    const bool pdf = destination.kind == PrinterChoice::Kind::kPdfFile;
    if (pdf) CheckOutputIsNoInput(destination.name, dlgOpen_->Files());
    const RunOptions options = RunOptionsFor(destination, Layout());
    if (destination.preview && !Previewed(destination, options)) return;
    WindowPrintObserver observer(
        this, *message_boxes_, [this] { return quit_requested_; },
        DestinationName(destination), &dlgOpen_->Files());
    if (print_run_(dlgOpen_->Files(), options, observer) != RunOutcome::kEnded) return;
    if (pdf && !quit_requested_) {
      written_ = QString::fromStdString(destination.name);
      ShowDestination();
      observer.ShowWritten(written_, open_file_, written_linger_ms_);
    } else {
      observer.Finished();
    }
  });
  printing_ = false;
  if (quit_requested_) close();
}

bool TfrmLumoPage::Previewed(const PrinterChoice& destination,
                             const RunOptions& options) {
  // A folder of the user's alone, removed with what is in it once the
  // preview has closed.
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vekpage-preview-XXXXXX"));
  if (!folder.isValid()) {
    throw std::runtime_error("Cannot make a folder for the preview: " +
                             folder.errorString().toStdString());
  }
  const std::string pdf_path =
      folder.filePath(QStringLiteral("preview.pdf")).toStdString();
  // The run lists a folder's files and adds companions in the list it is
  // given; the print run that may follow starts again from the picked files.
  FileList files = dlgOpen_->Files();
  const RunOptions preview = PreviewOptionsFor(options, pdf_path);
  {
    WindowPrintObserver observer(
        this, *message_boxes_, [this] { return quit_requested_; }, QString(), &files);
    observer.SetHeading(QStringLiteral("Making the preview"));
    if (preview_run_(files, preview, observer, pdf_path, destination) !=
        RunOutcome::kEnded) {
      return false;
    }
    observer.Finished();
  }
  if (quit_requested_) return false;
  PreviewRequest request;
  request.pdf_path = QString::fromStdString(pdf_path);
  request.name = PreviewName(dlgOpen_->Files());
  request.one_sided = preview.duplex == DuplexMode::kOff;
  return show_preview_(this, request) && !quit_requested_;
}

void TfrmLumoPage::BtnPrintSetupClick() {
  if (printing_) return;
  Guarded([this] {
    if (!dlgPrntSetup_->Execute(this)) return;
    ShowDestination();
    SaveSetup(SettingsFilePath(), dlgPrntSetup_->Current());
  });
}

void TfrmLumoPage::BtnCloseClick() { close(); }

void TfrmLumoPage::keyPressEvent(QKeyEvent* event) {
  // Keys that the focused control leaves alone arrive here.
  const Qt::KeyboardModifiers held =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (event->key() == Qt::Key_Escape && held == Qt::NoModifier) {
    // Quit is the window's cancel button.
    btnClose_->click();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter presses the focused button; on a radio button it does nothing.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused != nullptr && focused->window() == this) {
      focused->click();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmLumoPage::closeEvent(QCloseEvent* event) {
  if (printing_) {
    // The request ends first; BtnPrintClick closes the window afterwards.
    quit_requested_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void TfrmLumoPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_before_) return;
  shown_before_ = true;
  // Centred on the screen the first time only; afterwards it stays where
  // the user put it.
  const QScreen* target =
      screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (target == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(target->availableGeometry().center());
  move(frame.topLeft());
}

void TfrmLumoPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) ReloadDateSettings();
  QWidget::changeEvent(event);
}

}  // namespace vekpage
