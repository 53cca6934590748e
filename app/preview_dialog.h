#ifndef VEKPAGE_APP_PREVIEW_DIALOG_H_
#define VEKPAGE_APP_PREVIEW_DIALOG_H_

// The preview: a listing's PDF document page by page, before it prints.

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace vekpage {

// What the preview shows.
struct PreviewRequest {
  QString pdf_path;        // the document, in reading order
  QString name;            // what it lists, for the title: "main.c", "a.c and 2 more"
  bool one_sided = false;  // a sheet per page; else two pages per sheet
};

// "main.c" for one file, "a.c and 2 more" for several (file names without
// their folders); empty for none.
QString PreviewName(const std::vector<std::string>& files);
// "Preview: NAME, 12 pages" ("1 page").
QString PreviewTitle(const QString& name, int pages);
// "12 pages, 6 sheets" ("1 page, 1 sheet").
QString PageAndSheetCount(int pages, bool one_sided);

// A modal dialog showing the document of `request`: one page at a time,
// fitted to the window's width or to the whole page, a page box ("Page 1 of
// 12") to go to any page (Page Up and Page Down go a page back and on), the
// count of pages and sheets, and Print (the default button) and Cancel.
// exec() returns Accepted only for Print. Raises std::runtime_error("Cannot
// show the preview of PATH: REASON") when the document cannot be read.
class PreviewDialog : public QDialog {
  Q_OBJECT

 public:
  PreviewDialog(const PreviewRequest& request, QWidget* parent = nullptr);
  ~PreviewDialog() override;

  int PageCount() const;
  // The page shown, from 1.
  int CurrentPage() const;
  void ShowPage(int page);

  QPdfView* view() const { return view_; }
  QSpinBox* pageBox() const { return page_box_; }
  QLabel* counts() const { return counts_; }
  QToolButton* fitWidth() const { return fit_width_; }
  QToolButton* fitPage() const { return fit_page_; }
  QPushButton* printButton() const { return print_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPdfDocument* document_ = nullptr;
  QPdfView* view_ = nullptr;
  QSpinBox* page_box_ = nullptr;
  QLabel* of_pages_ = nullptr;
  QLabel* counts_ = nullptr;
  QToolButton* fit_width_ = nullptr;
  QToolButton* fit_page_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vekpage

#endif  // VEKPAGE_APP_PREVIEW_DIALOG_H_
