/*
 * Builds the print dialog's tab of listing settings and translates between its widgets and a
 * RunOptions value. SetOptions loads a RunOptions into the widgets, and Options writes the
 * widgets' state over a base value handed in by the caller. Switching the destination to a PDF
 * file hides the by-hand choice, and a flag shared by SetPdfDestination, SetOptions and the button
 * handlers remembers whether to bring it back. The rows of the highlighting list are turned into
 * languages by index arithmetic, so the order in which the constructor adds them matters to both
 * directions.
 */
#include "app/listing_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace vekpage {

namespace {
// These bounds limit both the spin box and the clamp in SetOptions, so the two must go on sharing
// them.
constexpr int kMinTabSize = 1;
constexpr int kMaxTabSize = 16;

// Two captions for one radio button: SetPdfDestination swaps them, while the button means
// DuplexMode::kAuto under either.
constexpr char kByPrinterText[] = "By the printer (one job)";
constexpr char kReadingOrderText[] = "In reading order (a PDF file)";
}  // namespace

// Each name becomes both the label shown and the only name its entry answers to.
LanguageList PlainLanguages(const QStringList& names) {
  LanguageList languages;
  for (const QString& name : names) languages.push_back({name, {name}});
  return languages;
}

ListingTab::ListingTab(const LanguageList& languages, QWidget* parent)
    : QWidget(parent), languages_(languages) {
  setObjectName(QStringLiteral("listingTab"));
  // QPrintDialog names the tab after the widget's title.
  setWindowTitle(QStringLiteral("Listing"));

  // The three radio buttons share this group box as parent, which makes them exclusive: checking
  // one unchecks the others. SetOptions and SetPdfDestination rely on that and never uncheck a
  // button themselves.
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
  guide_ = new QCheckBox(
      QStringLiteral("Guide words (each column's function at its top)"), this);
  guide_->setObjectName(QStringLiteral("guideWords"));
  changes_ = new QLineEdit(this);
  changes_->setObjectName(QStringLiteral("changesSince"));
  changes_->setPlaceholderText(QStringLiteral("off, or a git revision: HEAD, main, v1.0"));
  changes_->setToolTip(
      QStringLiteral("Bars beside the lines that differ from this git revision "
                     "(HEAD: uncommitted work); empty: no bars"));
  // The form keeps fields at their size hint, so without this minimum the placeholder could be cut
  // off.
  changes_->setMinimumWidth(changes_->fontMetrics().horizontalAdvance(
                                changes_->placeholderText()) +
                            24);
  lower_case_header_ = new QCheckBox(QStringLiteral("Lower-case header"), this);
  lower_case_header_->setObjectName(QStringLiteral("lowerCaseHeader"));
  lower_case_header_->setToolTip(
      QStringLiteral("The path in each page's header in small letters, as the\n"
                     "rest of the header; off, it keeps the file's own letters."));
  highlighting_ = new QComboBox(this);
  highlighting_->setObjectName(QStringLiteral("highlighting"));
  // The two fixed rows come first and the languages follow in the order of languages_. SetOptions
  // and Options compute rows from this layout, so a new fixed row must be matched in their
  // arithmetic.
  highlighting_->addItem(QStringLiteral("Off"));
  highlighting_->addItem(QStringLiteral("By file name"));
  for (const HighlightLanguage& language : languages_) {
    highlighting_->addItem(language.label);
  }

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
  form->addRow(QStringLiteral("Mark changes since:"), changes_);
  form->addRow(line_numbers_);
  form->addRow(mark_cut_);
  form->addRow(guide_);
  form->addRow(lower_case_header_);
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
  // The clicked signal comes from the user's action and not from setChecked, so the setChecked
  // calls in SetOptions and SetPdfDestination do not clear the flag.
  connect(by_printer_, &QRadioButton::clicked, this,
          [this] { hand_before_pdf_ = false; });

  // Comes last because it writes to nearly all the widgets above, and checking a button can run
  // ShowRefusal, which needs its label.
  SetOptions(RunOptions{});
}

void ListingTab::SetOptions(const RunOptions& options) {
  hand_before_pdf_ = false;
  switch (options.duplex) {
    case DuplexMode::kManual:
      // The by-hand button is hidden for a PDF file, so the wish is kept in the flag and the
      // by-printer button stands in until the destination changes back.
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
  // A value out of range is pulled to the nearest bound: 0 becomes 1 and 40 becomes 16, and
  // Options then returns the adjusted number.
  tab_size_->setValue(std::clamp(options.tab_size, kMinTabSize, kMaxTabSize));
  line_numbers_->setChecked(options.line_numbers);
  mark_cut_->setChecked(options.mark_cut);
  guide_->setChecked(options.guide);
  changes_->setText(QString::fromStdString(options.changes));
  lower_case_header_->setChecked(options.header_case == HeaderCase::kLower);
  int index = kHighlightOffIndex;
  if (options.highlight == HighlightMode::kAuto) index = kHighlightByNameIndex;
  kept_language_.clear();
  if (options.highlight == HighlightMode::kLanguage) {
    // Letter case counts: "C" is another language than "c".
    const QString wanted = QString::fromStdString(options.language);
    // A language found in no entry stays at this row, so Options later reports kAuto with an empty
    // language.
    index = kHighlightByNameIndex;
    for (std::size_t i = 0; i < languages_.size(); ++i) {
      if (languages_[i].names.contains(wanted, Qt::CaseSensitive)) {
        // The second language (i = 1) lands two rows below "By file name"; Options subtracts the
        // same offset to get 1 back.
        index = kHighlightByNameIndex + 1 + static_cast<int>(i);
        kept_language_ = wanted;
        break;
      }
    }
  }
  highlighting_->setCurrentIndex(index);
}

// Fields of base that have no widget here pass through unchanged. While a PDF file is the
// destination, a remembered by-hand choice is reported as kAuto, since the by-printer button is
// the one checked.
RunOptions ListingTab::Options(RunOptions base) const {
  base.duplex = by_printer_->isChecked()  ? DuplexMode::kAuto
                : one_sided_->isChecked() ? DuplexMode::kOff
                                          : DuplexMode::kManual;
  base.tab_size = tab_size_->value();
  base.line_numbers = line_numbers_->isChecked();
  base.mark_cut = mark_cut_->isChecked();
  base.guide = guide_->isChecked();
  // Text of blanks alone becomes empty, which means no bars.
  base.changes = changes_->text().trimmed().toStdString();
  base.header_case =
      lower_case_header_->isChecked() ? HeaderCase::kLower : HeaderCase::kAsGiven;
  const int index = highlighting_->currentIndex();
  base.language.clear();
  // The comparison also takes in -1, Qt's index for a combo box without a current item.
  if (index <= kHighlightOffIndex) {
    base.highlight = HighlightMode::kOff;
  } else if (index == kHighlightByNameIndex) {
    base.highlight = HighlightMode::kAuto;
  } else {
    base.highlight = HighlightMode::kLanguage;
    const QStringList& names =
        languages_[static_cast<std::size_t>(index - kHighlightByNameIndex - 1)].names;
    // An entry may have several names. The one given to SetOptions is returned as long as its
    // entry is still selected; after a switch to another language, that entry's first name is
    // used.
    const QString name = names.contains(kept_language_, Qt::CaseSensitive)
                             ? kept_language_
                         : names.isEmpty() ? QString()
                                           : names.front();
    base.language = name.toStdString();
  }
  return base;
}

void ListingTab::SetPdfDestination(bool pdf) {
  // A repeated call must stop here: with the by-printer button already standing in, a second pass
  // would find by-hand unchecked and lose the remembered choice.
  if (pdf == pdf_) return;
  pdf_ = pdf;
  by_printer_->setText(QString::fromLatin1(pdf ? kReadingOrderText : kByPrinterText));
  if (pdf) {
    // Read before the next line checks the other button, which unchecks this one.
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

// The preview choice travels apart from RunOptions: neither SetOptions nor Options touches it.
void ListingTab::SetPreview(bool preview) { preview_->setChecked(preview); }

bool ListingTab::Preview() const { return preview_->isChecked(); }

// An empty reason hides the label, which is how the other methods clear an old message.
void ListingTab::ShowRefusal(const QString& reason) {
  refusal_->setText(reason);
  refusal_->setVisible(!reason.isEmpty());
}

}  // namespace vekpage
