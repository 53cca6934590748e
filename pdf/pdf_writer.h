#ifndef VEKPAGE_PDF_PDF_WRITER_H_
#define VEKPAGE_PDF_PDF_WRITER_H_

// A PDF writer for listing pages: text in embedded, subsetted fonts, fills
// and filled polygons, nothing else. Pages are described in device units
// (pixels at a given resolution, y downwards from the page's top-left
// corner); their content streams are built and compressed on worker threads
// and written in order, so memory stays bounded by a few pages in flight.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vekpage {

// A failure of the writer itself (a font it cannot read or subset). Failures
// of the sink pass through unchanged.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the bytes of the PDF go. Write may raise anything; the writer then
// stops (see PdfWriter).
class PdfSink {
 public:
  virtual ~PdfSink() = default;
  virtual void Write(const unsigned char* data, std::size_t size) = 0;
};

// One glyph of a text run: its index in its font and the x of its origin.
// In the text layer it reads as the first character that the font's
// character map gives it, or U+FFFD.
struct PdfGlyph {
  std::uint16_t id = 0;
  double x = 0;
};

// The pages of one PDF at a time.
struct PdfPageSetup {
  double width_pt = 595.28;  // the page in points
  double height_pt = 841.89;
  int dpi = 600;  // device units per inch
};

struct PdfInfo {
  std::string title;  // UTF-8
  std::string creator = "vekpage";
  std::time_t created = 0;  // 0: now
};

// Writes complete PDFs to a sink, one after the other: Begin, then pages
// (text and shapes go to the open page; EndPage ends it, opening none), then
// Finish. Fonts are registered once per writer and embedded in each PDF that
// uses them, as subsets of the glyphs used there.
//
// Threads: `jobs` worker threads (1: none, everything on the caller's
// thread). Only the caller's thread calls the writer and the sink.
//
// Errors: a failure of the sink, a font, or a worker raises from the call
// that met it (EndPage, Finish, or a font call); the PDF under way is then
// broken and the caller must call Abandon before Begin again.
class PdfWriter {
 public:
  PdfWriter(PdfSink& sink, int jobs);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // The number of worker threads for the cores the process may use (1 on
  // one core).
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
  struct Font;
  struct Job;
  class Pool;
  class Deflater;

  void Emit(const char* data, std::size_t size);
  void Emit(const std::string& s) { Emit(s.data(), s.size()); }
  void FlushBuffer();
  int NewObject();
  void StartObject(int number);
  void WriteDone(bool wait_all);
  // Waits until `job` is built, building it here if no worker started it.
  void Await(Job& job);
  Deflater& OwnDeflater();
  void NewPageJob();
  void WriteStream(int number, const std::string& dict, const std::string& data);
  void WritePage(Job& job);
  void WriteFont(Font& font);
  void MarkUsed(std::size_t font, std::uint16_t glyph);
  void CommitPending();

  PdfSink& sink_;
  int jobs_;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<Deflater> deflater_;  // the writer's own, made when first needed
  std::vector<std::unique_ptr<Font>> fonts_;

  bool open_ = false;
  PdfPageSetup setup_;
  PdfInfo info_;
  std::string buffer_;
  std::uint64_t offset_ = 0;         // bytes of this PDF so far
  // In chunks, not one block: no copy of them all as they grow.
  std::deque<std::uint64_t> xref_;  // offset of every object, by number
  std::deque<int> kids_;            // the page objects
  int pages_ = 0;
  std::unique_ptr<Job> page_;  // the open page
  // Glyphs that the open page is the first to draw in this PDF.
  struct Pending {
    std::size_t font;
    std::uint16_t id;
  };
  std::vector<Pending> pending_;
  std::deque<std::unique_ptr<Job>> in_flight_;  // ended pages, oldest first
  std::vector<std::unique_ptr<Job>> spare_;
  std::uint32_t page_fill_ = 0;
  int page_font_ = -1;
  double page_size_ = 0;
  double page_scale_ = 0;
  int current_font_ = -1;
  double current_size_ = 0;
  double current_scale_ = 1;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_PDF_WRITER_H_
