/*
 * Builds the strings that name and count a print preview, and the dialog that pages through a PDF.
 * The constructor loads the document first and throws before it makes any child widget if that
 * fails; then come the widgets, and the connections last. The current page is held by the view's
 * navigator, which counts from 0, while the dialog and its page box count from 1. The arrows, the
 * keys and the box go through ShowPage, which clamps the number, moves the navigator and brings
 * the box into step.
 */
#include "app/preview_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace vekpage {

namespace {

// Takes the singular for 1 alone, so a count of 0 reads "0 pages".
QString Plural(int count, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(count).arg(
      QString::fromLatin1(count == 1 ? one : many));
}

std::string LoadFailure(QPdfDocument::Error error) {
  // There is no default label, so a compiler can warn about an enumerator that is not listed.
  // Values without a reason of their own leave the switch for the general one below.
  switch (error) {
    case QPdfDocument::Error::FileNotFound:
      return "No such file";
    case QPdfDocument::Error::InvalidFileFormat:
      return "Not a PDF document";
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return "The document is locked";
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::Unknown:
    case QPdfDocument::Error::None:
      break;
  }
  return "The document cannot be read";
}

}  // namespace

QString PreviewName(const std::vector<std::string>& files) {
  // front() needs at least one element, so an empty list has to leave here.
  if (files.empty()) return {};
  const QString first = QFileInfo(QString::fromStdString(files.front())).fileName();
  if (files.size() == 1) return first;
  return QStringLiteral("%1 and %2 more").arg(first).arg(files.size() - 1);
}

QString PreviewTitle(const QString& name, int pages) {
  // Both values go in through one call of arg, so a name that itself holds "%2" is not taken for a
  // placeholder.
  return QStringLiteral("Preview: %1, %2").arg(name, Plural(pages, "page", "pages"));
}

QString PageAndSheetCount(int pages, bool one_sided) {
  // Two pages share a sheet and an odd last page takes one of its own: 5 pages give (5 + 1) / 2 =
  // 3 sheets.
  const int sheets = one_sided ? pages : (pages + 1) / 2;
  return Plural(pages, "page", "pages") + QStringLiteral(", ") +
         Plural(sheets, "sheet", "sheets");
}

PreviewDialog::PreviewDialog(const PreviewRequest& request, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("preview"));
  document_ = new QPdfDocument(this);
  const QPdfDocument::Error error = document_->load(request.pdf_path);
  if (error != QPdfDocument::Error::None) {
    // The QDialog base is complete by now, so its destructor runs on this throw and deletes
    // document_ as its child.
    throw std::runtime_error("Cannot show the preview of " +
                             request.pdf_path.toStdString() + ": " + LoadFailure(error));
  }
  const int pages = document_->pageCount();
  setWindowTitle(PreviewTitle(request.name, pages));

  view_ = new QPdfView(this);
  view_->setObjectName(QStringLiteral("pages"));
  view_->setDocument(document_);
  view_->setPageMode(QPdfView::PageMode::SinglePage);
  view_->setZoomMode(QPdfView::ZoomMode::FitInView);
  // The page on a grey desk, as paper lies.
  view_->setDocumentMargins(QMargins(12, 12, 12, 12));
  view_->setBackgroundRole(QPalette::Dark);

  auto* previous = new QToolButton(this);
  previous->setObjectName(QStringLiteral("previousPage"));
  previous->setArrowType(Qt::LeftArrow);
  previous->setToolTip(QStringLiteral("Previous page (Page Up)"));
  auto* next = new QToolButton(this);
  next->setObjectName(QStringLiteral("nextPage"));
  next->setArrowType(Qt::RightArrow);
  next->setToolTip(QStringLiteral("Next page (Page Down)"));
  page_box_ = new QSpinBox(this);
  page_box_->setObjectName(QStringLiteral("pageBox"));
  // A document of 0 pages still gets the valid range 1 to 1.
  page_box_->setRange(1, std::max(1, pages));
  page_box_->setPrefix(QStringLiteral("Page "));
  // Without this, typing "12" would go to page 1 on the way to page 12.
  page_box_->setKeyboardTracking(false);
  of_pages_ = new QLabel(QStringLiteral("of %1").arg(pages), this);
  counts_ = new QLabel(PageAndSheetCount(pages, request.one_sided), this);
  counts_->setObjectName(QStringLiteral("counts"));

  fit_width_ = new QToolButton(this);
  fit_width_->setObjectName(QStringLiteral("fitWidth"));
  fit_width_->setText(QStringLiteral("Fit width"));
  fit_width_->setCheckable(true);
  fit_page_ = new QToolButton(this);
  fit_page_->setObjectName(QStringLiteral("fitPage"));
  fit_page_->setText(QStringLiteral("Fit page"));
  fit_page_->setCheckable(true);
  // Checked before its signal is connected, so nothing acts on it here; it has to agree with the
  // FitInView mode set on the view above.
  fit_page_->setChecked(true);
  // The group is exclusive: checking one button unchecks the other. Both then emit toggled, which
  // is why the handlers act just when `on` is true.
  auto* fits = new QButtonGroup(this);
  fits->addButton(fit_width_);
  fits->addButton(fit_page_);

  auto* buttons = new QDialogButtonBox(this);
  print_ = buttons->addButton(QStringLiteral("Print"), QDialogButtonBox::AcceptRole);
  print_->setObjectName(QStringLiteral("print"));
  print_->setDefault(true);
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* bar = new QHBoxLayout;
  bar->addWidget(previous);
  bar->addWidget(page_box_);
  bar->addWidget(of_pages_);
  bar->addWidget(next);
  bar->addSpacing(16);
  bar->addWidget(fit_width_);
  bar->addWidget(fit_page_);
  bar->addStretch(1);
  bar->addWidget(counts_);
  bar->addSpacing(16);
  bar->addWidget(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(bar);

  // A change of the box moves the navigator, whose signal sets the box again. The round ends
  // there, because a spin box emits valueChanged only when its value differs.
  connect(page_box_, &QSpinBox::valueChanged, this, [this](int page) { ShowPage(page); });
  connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
          [this](int page) { page_box_->setValue(page + 1); });
  connect(previous, &QToolButton::clicked, this, [this] { ShowPage(CurrentPage() - 1); });
  connect(next, &QToolButton::clicked, this, [this] { ShowPage(CurrentPage() + 1); });
  connect(fit_width_, &QToolButton::toggled, this, [this](bool on) {
    if (on) view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  });
  connect(fit_page_, &QToolButton::toggled, this, [this](bool on) {
    if (on) view_->setZoomMode(QPdfView::ZoomMode::FitInView);
  });

  // Tall enough for a page to be read: most of the screen's height, with a
  // width that fits a portrait page beside nothing.
  const QScreen* target = screen();
  // Without a screen the fallback gives a height of 768 * 9 / 10 = 691 and a width of 691 * 3 / 4
  // + 120 = 638, in whole numbers.
  const QRect room =
      target != nullptr ? target->availableGeometry() : QRect(0, 0, 1024, 768);
  const int height = room.height() * 9 / 10;
  resize(std::min(room.width(), height * 3 / 4 + 120), height);
  // A push button leaves Page Up and Page Down alone, so they travel up to keyPressEvent; a spin
  // box with the focus would use them for its own steps.
  print_->setFocus(Qt::OtherFocusReason);
}

// Nothing is deleted by hand: the document and the widgets have the dialog as parent or ancestor,
// and Qt deletes them with it.
PreviewDialog::~PreviewDialog() = default;

int PreviewDialog::PageCount() const { return document_->pageCount(); }

int PreviewDialog::CurrentPage() const {
  return view_->pageNavigator()->currentPage() + 1;
}

void PreviewDialog::ShowPage(int page) {
  // std::clamp needs a lower bound no greater than the upper one, hence at least 1 even for an
  // empty document. Callers may thus pass CurrentPage() - 1 or + 1 at either end without a check.
  page = std::clamp(page, 1, std::max(1, PageCount()));
  if (page != CurrentPage()) view_->pageNavigator()->jump(page - 1, QPointF(), 0);
  page_box_->setValue(page);
}

void PreviewDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageUp) {
    ShowPage(CurrentPage() - 1);
    return;
  }
  if (event->key() == Qt::Key_PageDown) {
    ShowPage(CurrentPage() + 1);
    return;
  }
  // The base class gives Esc and Enter their meaning in a dialog, so other keys must go on to it.
  QDialog::keyPressEvent(event);
}

}  // namespace vekpage
