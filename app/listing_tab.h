#ifndef VEKPAGE_APP_LISTING_TAB_H_
#define VEKPAGE_APP_LISTING_TAB_H_

// The "Listing" tab of the printer-setup dialog: how the sides are printed,
// tab size, line numbers, cut marks, highlighting, and whether Print shows a
// preview first.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "print/run_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace vekpage {

// A language of the highlighting list: its name for people ("C++") and the
// names that the run takes for it (RunOptions::language), the first being
// the one a choice of it stores.
struct HighlightLanguage {
  QString label;
  QStringList names;
};
using LanguageList = std::vector<HighlightLanguage>;

// Each of `names` as a language of its own, labelled with its name.
LanguageList PlainLanguages(const QStringList& names);

// The highlighting list's first two entries; the languages follow.
inline constexpr int kHighlightOffIndex = 0;
inline constexpr int kHighlightByNameIndex = 1;

class ListingTab : public QWidget {
  Q_OBJECT

 public:
  // `languages` are offered by their labels after "Off" and "By file name",
  // in their order.
  explicit ListingTab(const LanguageList& languages, QWidget* parent = nullptr);

  // Shows the tab's fields of `options` (duplex, tab_size, line_numbers,
  // mark_cut, guide, highlight, language, changes); a tab size outside 1 to 16 is brought
  // into it, a language shows as the entry that has its name, and one that
  // no entry has as "By file name". Options() gives that name back while its
  // entry stays chosen, and another entry's first name once it changes.
  void SetOptions(const RunOptions& options);
  // `base` with the tab's fields replaced by what the tab shows.
  RunOptions Options(RunOptions base = {}) const;

  // Shows why the dialog cannot be confirmed as it stands (empty: nothing).
  void ShowRefusal(const QString& reason);

  // Whether the destination is a PDF file, which has no sheets to turn: the
  // two-sided group then offers "In reading order (a PDF file)" (kAuto) and
  // "One-sided", and "By hand" is hidden; a by-hand choice shows as reading
  // order meanwhile and comes back when a queue is chosen again, unless the
  // user chose otherwise in between. False at first.
  void SetPdfDestination(bool pdf);
  bool PdfDestination() const { return pdf_; }

  // "Show a preview before printing"; off at first.
  void SetPreview(bool preview);
  bool Preview() const;

  QRadioButton* byHand() const { return by_hand_; }
  QRadioButton* byPrinter() const { return by_printer_; }
  QRadioButton* oneSided() const { return one_sided_; }
  QSpinBox* tabSize() const { return tab_size_; }
  QCheckBox* lineNumbers() const { return line_numbers_; }
  QCheckBox* markCut() const { return mark_cut_; }
  QCheckBox* guideWords() const { return guide_; }
  // "Mark changes since": the git revision of the change bars
  // (RunOptions::changes), without the blanks around it; empty: none.
  QLineEdit* changesSince() const { return changes_; }
  QCheckBox* lowerCaseHeader() const { return lower_case_header_; }
  QComboBox* highlighting() const { return highlighting_; }
  QLabel* refusal() const { return refusal_; }
  QCheckBox* preview() const { return preview_; }

 private:
  QRadioButton* by_hand_ = nullptr;
  QRadioButton* by_printer_ = nullptr;
  QRadioButton* one_sided_ = nullptr;
  QSpinBox* tab_size_ = nullptr;
  QCheckBox* line_numbers_ = nullptr;
  QCheckBox* mark_cut_ = nullptr;
  QCheckBox* guide_ = nullptr;
  QLineEdit* changes_ = nullptr;
  QCheckBox* lower_case_header_ = nullptr;
  QComboBox* highlighting_ = nullptr;
  QLabel* refusal_ = nullptr;
  QCheckBox* preview_ = nullptr;
  LanguageList languages_;
  QString kept_language_;  // of SetOptions, while its entry is chosen
  bool pdf_ = false;
  // By hand was chosen when the PDF file was: it comes back with a queue.
  bool hand_before_pdf_ = false;
};

}  // namespace vekpage

#endif  // VEKPAGE_APP_LISTING_TAB_H_
