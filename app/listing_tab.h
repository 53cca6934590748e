#ifndef VEKPAGE_APP_LISTING_TAB_H_
#define VEKPAGE_APP_LISTING_TAB_H_

// The "Listing" tab of the printer-setup dialog: how the sides are printed,
// tab size, line numbers, cut marks and highlighting.

#include <QStringList>
#include <QWidget>

#include "print/run_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace vekpage {

// The highlighting list's first two entries; the languages follow.
inline constexpr int kHighlightOffIndex = 0;
inline constexpr int kHighlightByNameIndex = 1;

class ListingTab : public QWidget {
  Q_OBJECT

 public:
  // `languages` are offered after "Off" and "By file name", in their order.
  explicit ListingTab(const QStringList& languages, QWidget* parent = nullptr);

  // Shows the tab's fields of `options` (duplex, tab_size, line_numbers,
  // mark_cut, highlight, language); a tab size outside 1 to 16 is brought
  // into it, a language that is not offered shows as "By file name".
  void SetOptions(const RunOptions& options);
  // `base` with the tab's fields replaced by what the tab shows.
  RunOptions Options(RunOptions base = {}) const;

  // Shows why the dialog cannot be confirmed as it stands (empty: nothing).
  void ShowRefusal(const QString& reason);

  QRadioButton* byHand() const { return by_hand_; }
  QRadioButton* byPrinter() const { return by_printer_; }
  QRadioButton* oneSided() const { return one_sided_; }
  QSpinBox* tabSize() const { return tab_size_; }
  QCheckBox* lineNumbers() const { return line_numbers_; }
  QCheckBox* markCut() const { return mark_cut_; }
  QComboBox* highlighting() const { return highlighting_; }
  QLabel* refusal() const { return refusal_; }

 private:
  QRadioButton* by_hand_ = nullptr;
  QRadioButton* by_printer_ = nullptr;
  QRadioButton* one_sided_ = nullptr;
  QSpinBox* tab_size_ = nullptr;
  QCheckBox* line_numbers_ = nullptr;
  QCheckBox* mark_cut_ = nullptr;
  QComboBox* highlighting_ = nullptr;
  QLabel* refusal_ = nullptr;
};

}  // namespace vekpage

#endif  // VEKPAGE_APP_LISTING_TAB_H_
