#ifndef VEKPAGE_PDF_PDF_WRITER_H_
#define VEKPAGE_PDF_PDF_WRITER_H_

// A PDF writer for listing pages: text in embedded, subsetted fonts, fills
// and filled polygons, nothing else. Pages are described in device units
// (pixels at a given resolution, y downwards from the page's top-left
// corner); their content streams are built and compressed on worker threads
// and written in order, so memory stays bounded by a few pages in flight.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/ascii_lines.h"
#include "pdf/page_ops.h"
#include "pdf/pdf_types.h"
#include "pdf/spill_array.h"

namespace vekpage {

class Deflater;
class EmbeddedFont;
class PagePool;
class PdfObjectWriter;
struct PageJob;

// Writes complete PDFs to a sink, one after the other: Begin, then pages
// (text and shapes go to the open page; EndPage ends it, opening none), then
// Finish. Fonts are registered once per writer and embedded in each PDF that
// uses them, as subsets of the glyphs used there.
//
// Threads: `jobs` worker threads (1: none, everything on the caller's
// thread). Only the caller's thread calls the writer and the sink.
//
// Memory: what a written page leaves behind (its object, for links to it,
// and the places of its objects) goes to temporary files past a few blocks
// (spill_array.h); its label stays only when it starts a range; the page
// tree and the outline are written as they grow, keeping only their open
// branches. A document of millions of pages takes no more memory than one
// of a few.
//
// Errors: a failure of the sink, a font, a worker or a temporary file raises
// from the call that met it (EndPage, Finish, or a font call); the PDF under
// way is then broken and the caller must call Abandon before Begin again.
class PdfWriter {
 public:
  PdfWriter(PdfSink& sink, int jobs);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // The number of worker threads by default: one per core the process may
  // use (1 on one core), at most kMostDefaultJobs. Measured (bench/), three
  // workers build the pages as fast as the main thread lays them out (four
  // threads in all, as --jobs 4); more only wait on it, and on a busy
  // machine they slow the run down.
  static constexpr int kMostDefaultJobs = 3;
  static int DefaultJobs();

  // Registers face `index` of the font file `file` (TrueType or OpenType
  // outlines) and returns its number; the same file and index give the same
  // number. Raises PdfError("Cannot load the font FILE") when it is no font
  // the writer can embed.
  int AddFont(const std::string& file, int index);
  // The glyph's advance in 1/1000 of the em, as the font has it.
  double GlyphWidth(int font, std::uint16_t glyph) const;
  int GlyphCount(int font) const;

  void Begin(const PdfPageSetup& setup, const PdfInfo& info);
  bool Open() const { return open_; }

  // The fill colour (0xRRGGBB) of later text and shapes on the open page;
  // each page starts black.
  void SetFill(std::uint32_t rgb);
  // The font of later text: `font` at an em of `size` device units, its
  // glyphs widened by `width_scale` (1: as designed).
  void SetFont(int font, double size, double width_scale);
  // Glyphs of the current font on the baseline `y`, each at its own x. The
  // text runs on by the glyphs' advances; where a glyph's place differs from
  // that by more than a thousandth of the em, the PDF moves it there.
  void Text(double y, const PdfGlyph* glyphs, std::size_t count);
  // How a caller draws the printable ASCII characters (U+0020 to U+007E)
  // of font `font` at an em of `size` device units widened by
  // `width_scale`: character c as glyph `glyphs[c]` at the pen plus `dx[c]`,
  // the pen moving on by `advance[c]` (each array indexed by the
  // character, from 0x20 to 0x7E). Returns the face's number for TextAscii,
  // or -1 when a text of them would not show as its own bytes: a glyph
  // other than the character's own by the font's character map (or shared
  // with another character), or a place that Text would move a glyph to.
  // Raises std::out_of_range for a font never added.
  int AddAsciiFace(int font, double size, double width_scale, const std::uint16_t* glyphs,
                   const double* dx, const double* advance);
  // The printable ASCII `text` in face `face` of AddAsciiFace, its first
  // cell's pen at `x`, on the baseline `y`: the page gets what SetFont and
  // Text with the face's glyphs and places would give it, without a glyph
  // of its own per character. The face's font is the current font after.
  void TextAscii(int face, double x, double y, std::string_view text);
  // The line `line` (printable ASCII and tabs) on the open page, laid out
  // when the page is built (text/ascii_line.h) in at most `max_cells` cells
  // with tabs of `tab_size`: each run drawn as TextAscii draws it, in the
  // face (a number of AddAsciiFace) and fill of its style, its first
  // cell's pen at x plus the run's cell times `cell_width`, on the style's
  // baseline y. styles[0] styles the bytes outside every span; the styles
  // differ from each other; `spans` are sorted, not overlapping. The line's
  // glyphs count as drawn once its page is written. The current font after
  // it is unknown: Text needs a SetFont first. Raises std::out_of_range for
  // a face never added.
  void TextAsciiLine(double x, double cell_width, std::string_view line, int max_cells,
                     int tab_size, const AsciiLineStyle* styles, std::size_t style_count,
                     const AsciiLineSpan* spans, std::size_t span_count);
  // The text of the open page up to EndReadAs reads as `codes` in the
  // PDF's text layer (marked content with an ActualText), whatever its
  // glyphs are: for glyphs in another order than the text is read, glyphs
  // that stand for several characters or for a character no font has. A
  // second ReadAs, a shape or the page's end ends the one before.
  void ReadAs(const char32_t* codes, std::size_t count);
  void EndReadAs();
  // A bookmark in the PDF's outline pointing at the open page. `titles` is
  // its place from the top (UTF-8; folders, then the file): a folder level
  // with the title of a folder entry made before under the same parent is
  // that entry (bookmarks in the order of their paths share their folders;
  // one that comes later joins its folder at the end), and an entry made for
  // a folder points at the page of its first bookmark. Empty: nothing. Bookmarks of a
  // page that Finish leaves open go with it into the next PDF.
  void Bookmark(const std::vector<std::string>& titles);
  // A link on the open page: a click in the rectangle between the corners
  // (x0, y0) and (x1, y1) (device units, in any order) shows page `target`
  // of this PDF (0 the first), which may be a page still to come; a link to
  // a page the PDF never gets is dropped at Finish. Links of a page that
  // Finish leaves open go with it into the next PDF, their targets counted
  // there.
  void Link(double x0, double y0, double x1, double y1, int target);
  // The label of the open page, as a viewer's page box shows it: `prefix`
  // and then `number` in decimal (0: the prefix alone, no number). A page
  // given none goes on numbering from the one before, as PDF's page labels
  // do; a PDF with no label at all has no page labels. A label of a page
  // that Finish leaves open goes with it into the next PDF.
  void LabelPage(const std::string& prefix, int number);
  // A filled polygon through `points` (x0, y0, x1, y1, ...).
  void FillPolygon(const double* points, std::size_t count);
  // Ends the open page.
  void EndPage();
  int PagesInPdf() const { return pages_; }
  // Writes the fonts, the page tree and the trailer: the PDF is complete.
  // The open page stays open: the next Begin carries it into the next PDF.
  void Finish();
  // Drops the PDF under way (nothing more reaches the sink). Never raises.
  void Abandon() noexcept;

 private:
  void NewPage();
  // Writes the ended pages that are built, oldest first; with `wait_all`
  // every one, waiting for it as needed.
  void WriteBuilt(bool wait_all);
  void WritePage(PageJob& job);
  // Writes the built page `job` and keeps a few such for pages to come.
  void WriteAndKeep(std::unique_ptr<PageJob> job);
  void MarkPending(std::size_t font, std::uint16_t glyph);
  // Marks what the ascii lines of the built page `job` drew as used.
  void MarkLineUse(const PageJob& job);
  struct Mark;
  struct OutlineFile;
  // Adds the bookmark `mark` on the page object `page` to the outline,
  // writing the file entry it follows in its folder.
  void AddToOutline(const Mark& mark, int page);
  // Writes the entry `file` of the folder entry `parent`, followed by `next`
  // (0: none).
  void WriteOutlineFile(const OutlineFile& file, int parent, int next);
  // Writes what is left of the outline; 0 when there is none, else its
  // object.
  int FinishOutline();
  // The page tree node that the next page goes in, made when needed.
  int PageParent();
  // Adds `kid` with `count` pages to the open node of `level`; a node that
  // fills goes out at once, in a node of the level above.
  void AddToTree(std::size_t level, int kid, long long count);
  // Writes the open node of `level` below `parent` (0: the root).
  void WriteTreeNode(std::size_t level, int parent);
  // Writes the open nodes; returns the root.
  int FinishTree();
  // Writes the annotations of the written pages' links.
  void WriteLinks();
  // Drops the label of the written page `page` when it goes on numbering the
  // range of the page before.
  void FinishLabel(int page);
  // Emits the catalog's page labels entry ("/PageLabels<<...>>") a piece at
  // a time; nothing when no written page has a label.
  void EmitPageLabels();
  // Keeps in label_text_ only the prefixes of labels_.
  void CompactLabelText();
  void CommitPending();

  int jobs_;
  std::unique_ptr<PdfObjectWriter> objects_;
  std::unique_ptr<Deflater> deflater_;  // the writer's own, for pages and fonts
  std::unique_ptr<PagePool> pool_;      // with more than one job
  std::vector<std::unique_ptr<EmbeddedFont>> fonts_;
  std::vector<const std::uint16_t*> code_tables_;  // each font's codes()

  bool open_ = false;
  PdfPageSetup setup_;
  PdfInfo info_;
  SpillArray kids_;  // the written pages' objects, by page
  struct Mark {
    std::vector<std::string> titles;
    int page;  // 0-based in this PDF
  };
  std::deque<Mark> bookmarks_;  // on pages not yet written
  // A file's entry in the outline, until the entry after it comes.
  struct OutlineFile {
    std::string title;
    int object = 0;  // 0: none
    int page = 0;    // the page object it shows
    int prev = 0;    // the entry before it in its folder; 0: none
  };
  // The outline's folder entries, [0] the outline itself; each one has its
  // folders by title and its last entry when that is a file's.
  struct OutlineFolder {
    std::string title;
    int object = 0;
    int page = 0;
    int prev = 0, next = 0;   // its neighbours in its folder; 0: none
    std::size_t parent = 0;   // its folder
    int first = 0, last = 0;  // its entries
    long long count = 0;      // entries below it
    std::map<std::string, std::size_t> folders;
    std::size_t last_folder = 0;  // its last entry when a folder's; 0: none
    OutlineFile file;             // its last entry when a file's
  };
  std::vector<OutlineFolder> outline_;
  // The page tree's open node of each level, the pages' own first.
  struct TreeNode {
    int object = 0;  // 0: none open
    std::vector<int> kids;
    long long count = 0;  // pages below it
  };
  std::vector<TreeNode> tree_;
  struct LinkMark {
    int page;        // 0-based in this PDF
    double rect[4];  // in points, PDF's way up
    int target;
    int annots = 0;  // its page's annotation array, once the page is written
  };
  // The links, kept as kids_ is: a contents of many files has one a file,
  // all written at the end.
  class LinkMarks {
   public:
    std::size_t size() const { return count_; }
    LinkMark Get(std::size_t i);
    void Set(std::size_t i, const LinkMark& link);
    void PushBack(const LinkMark& link);
    // Keeps those for which `keep` is true, in order.
    template <typename Keep>
    void KeepIf(Keep keep) {
      std::size_t kept = 0;
      for (std::size_t i = 0; i < count_; ++i) {
        const LinkMark link = Get(i);
        if (keep(link)) Set(kept++, link);
      }
      count_ = kept;
      words_.Resize(count_ * kWords);
    }
    void Clear() noexcept {
      count_ = 0;
      words_.Clear();
    }

   private:
    static constexpr std::size_t kWords = 6;
    SpillArray words_;
    std::size_t count_ = 0;
  };
  LinkMarks links_;
  std::size_t next_link_ = 0;  // the first link of a page not yet written
  // A label's prefix lies in label_text_, so that a document of many files
  // keeps a few bytes a file, not a string each; a label with the prefix of
  // the one before shares its bytes.
  struct Label {
    int page;  // 0-based in this PDF
    std::uint32_t prefix_at;
    std::uint32_t prefix_size;
    int number;
  };
  std::string_view PrefixOf(const Label& label) const {
    return std::string_view(label_text_).substr(label.prefix_at, label.prefix_size);
  }
  // Whether `label` goes on numbering the range that `range` begins.
  bool GoesOnNumbering(const Label& range, const Label& label) const {
    return range.number > 0 && PrefixOf(label) == PrefixOf(range) &&
           label.number == range.number + (label.page - range.page);
  }
  // The first label of each range of the written pages, then those of the
  // pages still to be written.
  std::deque<Label> labels_;  // no copy of them all as they grow
  std::string label_text_;
  std::size_t labels_done_ = 0;  // labels of written pages
  int pages_ = 0;
  // The document's one stream of an empty page (0: none yet), for pages of
  // this height and resolution.
  int blank_contents_ = 0;
  double blank_height_pt_ = 0;
  int blank_dpi_ = 0;
  std::unique_ptr<PageJob> page_;  // the open page
  // Glyphs that the open page is the first to draw in this PDF.
  struct Pending {
    std::size_t font;
    std::uint16_t id;
  };
  std::vector<Pending> pending_;
  std::vector<std::unique_ptr<PageJob>> spare_;
  std::vector<PdfGlyph> known_glyphs_;  // scratch of Text
  struct AsciiFace {
    int font;
    double size, width_scale;
    std::array<std::uint16_t, 128> glyphs;
    std::array<double, 128> dx;
    // The characters whose glyphs are pending or used in this PDF (1).
    std::array<std::uint8_t, 128> marked;
  };
  std::vector<AsciiFace> ascii_faces_;
  // The same faces as ascii lines are laid out in, by number.
  std::vector<std::unique_ptr<AsciiLineFace>> line_faces_;
  std::vector<const AsciiLineFace*> line_face_list_;
  int current_font_ = -1;
  double current_size_ = 0;
  double current_scale_ = 1;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_PDF_WRITER_H_
