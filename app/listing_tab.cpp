#include "app/listing_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace vekpage {

namespace {
constexpr int kMinTabSize = 1;
constexpr int kMaxTabSize = 16;

constexpr char kByPrinterText[] = "By the printer (one job)";
constexpr char kReadingOrderText[] = "In reading order (a PDF file)";
}  // namespace

ListingTab::ListingTab(const QStringList& languages, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("listingTab"));
  // QPrintDialog names the tab after the widget's title.
  setWindowTitle(QStringLiteral("Listing"));

  auto* sides = new QGroupBox(QStringLiteral("Two-sided printing"), this);
  by_hand_ = new QRadioButton(QStringLiteral("By hand: prompt between the sides"), sides);
  by_hand_->setObjectName(QStringLiteral("byHand"));
  by_printer_ = new QRadioButton(QString::fromLatin1(kByPrinterText), sides);
  by_printer_->setObjectName(QStringLiteral("byPrinter"));
  one_sided_ = new QRadioButton(QStringLiteral("One-sided"), sides);
  one_sided_->setObjectName(QStringLiteral("oneSided"));
  auto* sides_layout = new QVBoxLayout(sides);
  for (QRadioButton* button : {by_hand_, by_printer_, one_sided_}) {
    sides_layout->addWidget(button);
  }

  tab_size_ = new QSpinBox(this);
  tab_size_->setObjectName(QStringLiteral("tabSize"));
  tab_size_->setRange(kMinTabSize, kMaxTabSize);
  line_numbers_ = new QCheckBox(QStringLiteral("Line numbers"), this);
  line_numbers_->setObjectName(QStringLiteral("lineNumbers"));
  mark_cut_ = new QCheckBox(QStringLiteral("Mark cut lines"), this);
  mark_cut_->setObjectName(QStringLiteral("markCut"));
  highlighting_ = new QComboBox(this);
  highlighting_->setObjectName(QStringLiteral("highlighting"));
  highlighting_->addItem(QStringLiteral("Off"));
  highlighting_->addItem(QStringLiteral("By file name"));
  highlighting_->addItems(languages);

  preview_ = new QCheckBox(QStringLiteral("Show a preview before printing"), this);
  preview_->setObjectName(QStringLiteral("preview"));

  refusal_ = new QLabel(this);
  refusal_->setObjectName(QStringLiteral("refusal"));
  refusal_->setWordWrap(true);
  refusal_->setStyleSheet(QStringLiteral("color: #b00000"));
  refusal_->hide();

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form->addRow(QStringLiteral("Tab size:"), tab_size_);
  form->addRow(QStringLiteral("Highlighting:"), highlighting_);
  form->addRow(line_numbers_);
  form->addRow(mark_cut_);
  form->addRow(preview_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sides);
  layout->addLayout(form);
  layout->addWidget(refusal_);
  layout->addStretch(1);

  // A changed choice answers the refusal; it is asked again at OK.
  connect(by_printer_, &QRadioButton::toggled, this, [this] { ShowRefusal({}); });
  // A choice made while the PDF file is chosen stands.
  connect(one_sided_, &QRadioButton::clicked, this, [this] { hand_before_pdf_ = false; });
  connect(by_printer_, &QRadioButton::clicked, this,
          [this] { hand_before_pdf_ = false; });

  SetOptions(RunOptions{});
}

void ListingTab::SetOptions(const RunOptions& options) {
  hand_before_pdf_ = false;
  switch (options.duplex) {
    case DuplexMode::kManual:
      if (pdf_) {
        hand_before_pdf_ = true;
        by_printer_->setChecked(true);
      } else {
        by_hand_->setChecked(true);
      }
      break;
    case DuplexMode::kAuto:
      by_printer_->setChecked(true);
      break;
    case DuplexMode::kOff:
      one_sided_->setChecked(true);
      break;
  }
  tab_size_->setValue(std::clamp(options.tab_size, kMinTabSize, kMaxTabSize));
  line_numbers_->setChecked(options.line_numbers);
  mark_cut_->setChecked(options.mark_cut);
  int index = kHighlightOffIndex;
  if (options.highlight == HighlightMode::kAuto) index = kHighlightByNameIndex;
  if (options.highlight == HighlightMode::kLanguage) {
    const int found =
        highlighting_->findText(QString::fromStdString(options.language),
                                Qt::MatchFixedString | Qt::MatchCaseSensitive);
    index = found > kHighlightByNameIndex ? found : kHighlightByNameIndex;
  }
  highlighting_->setCurrentIndex(index);
}

RunOptions ListingTab::Options(RunOptions base) const {
  base.duplex = by_printer_->isChecked()  ? DuplexMode::kAuto
                : one_sided_->isChecked() ? DuplexMode::kOff
                                          : DuplexMode::kManual;
  base.tab_size = tab_size_->value();
  base.line_numbers = line_numbers_->isChecked();
  base.mark_cut = mark_cut_->isChecked();
  const int index = highlighting_->currentIndex();
  base.language.clear();
  if (index <= kHighlightOffIndex) {
    base.highlight = HighlightMode::kOff;
  } else if (index == kHighlightByNameIndex) {
    base.highlight = HighlightMode::kAuto;
  } else {
    base.highlight = HighlightMode::kLanguage;
    base.language = highlighting_->currentText().toStdString();
  }
  return base;
}

void ListingTab::SetPdfDestination(bool pdf) {
  if (pdf == pdf_) return;
  pdf_ = pdf;
  by_printer_->setText(QString::fromLatin1(pdf ? kReadingOrderText : kByPrinterText));
  if (pdf) {
    hand_before_pdf_ = by_hand_->isChecked();
    if (hand_before_pdf_) by_printer_->setChecked(true);
  } else if (hand_before_pdf_) {
    by_hand_->setChecked(true);
    hand_before_pdf_ = false;
  }
  by_hand_->setVisible(!pdf);
  // A queue's refusal says nothing about a file, and the other way round.
  ShowRefusal({});
}

void ListingTab::SetPreview(bool preview) { preview_->setChecked(preview); }

bool ListingTab::Preview() const { return preview_->isChecked(); }

void ListingTab::ShowRefusal(const QString& reason) {
  refusal_->setText(reason);
  refusal_->setVisible(!reason.isEmpty());
}

}  // namespace vekpage
