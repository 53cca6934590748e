#include "pdf/pdf_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

#include "os/cores.h"
#include "pdf/content_stream.h"
#include "pdf/deflater.h"
#include "pdf/embedded_font.h"
#include "pdf/object_writer.h"
#include "pdf/page_job.h"
#include "pdf/page_ops.h"
#include "pdf/page_pool.h"
#include "pdf/pdf_syntax.h"

namespace vekpage {

namespace {

// Objects every PDF has, written last: the catalog, the document's
// information, the resources all pages share.
constexpr int kCatalog = 1, kInfo = 2, kResources = 3;
constexpr int kReservedObjects = 4;

// Kids of a page tree node: a node that has them all is written at once.
constexpr std::size_t kPageTreeKids = 128;

// Ended pages kept for their memory, to be drawn again.
constexpr std::size_t kSparePages = 4;

}  // namespace

PdfWriter::PdfWriter(PdfSink& sink, int jobs)
    : jobs_(std::max(1, jobs)),
      objects_(std::make_unique<PdfObjectWriter>(sink)),
      deflater_(std::make_unique<Deflater>()) {}

PdfWriter::~PdfWriter() { Abandon(); }

int PdfWriter::DefaultJobs() { return std::min(UsableCores(), kMostDefaultJobs); }

int PdfWriter::AddFont(const std::string& file, int index) {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i]->file() == file && fonts_[i]->index() == index)
      return static_cast<int>(i);
  }
  fonts_.push_back(std::make_unique<EmbeddedFont>(file, index));
  code_tables_.push_back(fonts_.back()->codes());
  return static_cast<int>(fonts_.size() - 1);
}

double PdfWriter::GlyphWidth(int font, std::uint16_t glyph) const {
  const std::vector<double>& widths = fonts_.at(static_cast<std::size_t>(font))->widths();
  return glyph < widths.size() ? widths[glyph] : 0;
}

int PdfWriter::GlyphCount(int font) const {
  return static_cast<int>(fonts_.at(static_cast<std::size_t>(font))->widths().size());
}

void PdfWriter::Begin(const PdfPageSetup& setup, const PdfInfo& info) {
  if (open_) Abandon();
  // The page left open by Finish goes on in this PDF, with every glyph it
  // draws: their characters are read before the marks of the last PDF go.
  std::vector<Pending> carried;
  if (page_ && !page_->ops.Empty()) {
    PageOpReader reader(page_->ops.words());
    PageOp op;
    std::size_t font = 0;
    while (reader.Next(op)) {
      if (op.kind == PageOpKind::kFont) font = op.font;
      if (op.kind == PageOpKind::kAscii) {
        for (const char c : op.Bytes())
          carried.push_back(
              Pending{font, fonts_[font]->AsciiGlyph(static_cast<unsigned char>(c))});
      }
      if (op.kind != PageOpKind::kText) continue;
      const std::size_t glyph_count = fonts_[font]->widths().size();
      RunGlyphReader glyphs(op);
      RunGlyph glyph;
      while (glyphs.Next(glyph)) {
        if (glyph.id < glyph_count) carried.push_back(Pending{font, glyph.id});
      }
    }
  } else {
    page_.reset();
  }
  pending_.clear();
  setup_ = setup;
  info_ = info;
  if (info_.created == 0) info_.created = std::time(nullptr);
  objects_->Start(kReservedObjects);
  kids_.Clear();
  next_link_ = 0;
  labels_done_ = 0;
  blank_contents_ = 0;
  outline_.clear();
  tree_.clear();
  // What Finish carried (bookmarks of the page left open) or nothing.
  for (Mark& mark : bookmarks_) mark.page = 0;
  for (std::size_t i = 0; i < links_.size(); ++i) {
    LinkMark link = links_.Get(i);
    link.page = 0;
    links_.Set(i, link);
  }
  for (Label& label : labels_) label.page = 0;
  if (!page_) {
    bookmarks_.clear();
    links_.Clear();
    labels_.clear();
    label_text_.clear();
  }
  pages_ = 0;
  for (auto& font : fonts_) font->ResetUse();
  for (AsciiFace& face : ascii_faces_) face.marked.fill(0);
  for (const Pending& p : carried) MarkPending(p.font, p.id);
  if (jobs_ > 1 && !pool_) pool_ = std::make_unique<PagePool>(jobs_);
  open_ = true;
  objects_->Emit("%PDF-1.7\n%\xB5\xED\xAE\xFB\n");
  if (!page_) {
    NewPage();
    return;
  }
  page_->height_pt = setup_.height_pt;
  page_->dpi = setup_.dpi;
}

void PdfWriter::NewPage() {
  if (!spare_.empty()) {
    page_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    page_ = std::make_unique<PageJob>();
  }
  page_->Reset(setup_.height_pt, setup_.dpi);
}

void PdfWriter::SetFill(std::uint32_t rgb) {
  if (page_) page_->ops.SetFill(rgb);
}

void PdfWriter::SetFont(int font, double size, double width_scale) {
  current_font_ = font;
  current_size_ = size;
  current_scale_ = width_scale;
}

void PdfWriter::Text(double y, const PdfGlyph* glyphs, std::size_t count) {
  if (!page_ || count == 0 || current_font_ < 0 ||
      static_cast<std::size_t>(current_font_) >= fonts_.size() || current_size_ <= 0 ||
      current_scale_ <= 0) {
    return;
  }
  const auto font_number = static_cast<std::size_t>(current_font_);
  EmbeddedFont& font = *fonts_[font_number];
  const std::size_t glyph_count = font.widths().size();
  // A number beyond the font's glyphs has no code: it is drawn as the
  // missing glyph, in its place.
  for (std::size_t i = 0; i < count; ++i) {
    if (glyphs[i].id < glyph_count) continue;
    known_glyphs_.assign(glyphs, glyphs + count);
    for (PdfGlyph& g : known_glyphs_) {
      if (g.id >= glyph_count) g.id = 0;
    }
    glyphs = known_glyphs_.data();
    break;
  }
  page_->ops.AddText(current_font_, current_size_, current_scale_, y, glyphs, count,
                     font.widths().data(), glyph_count);
  for (std::size_t i = 0; i < count; ++i) {
    if (font.Unused(glyphs[i].id)) MarkPending(font_number, glyphs[i].id);
  }
}

int PdfWriter::AddAsciiFace(int font, double size, double width_scale,
                            const std::uint16_t* glyphs, const double* dx,
                            const double* advance) {
  const EmbeddedFont& embedded = *fonts_.at(static_cast<std::size_t>(font));
  if (size <= 0 || width_scale <= 0) return -1;
  constexpr unsigned kFirst = 0x20, kEnd = 0x7F;
  // Each character's own glyph has the character's code, unless two share
  // one.
  std::array<std::uint16_t, kEnd - kFirst> sorted{};
  for (unsigned c = kFirst; c < kEnd; ++c) {
    if (glyphs[c] != embedded.AsciiGlyph(static_cast<unsigned char>(c))) return -1;
    sorted[c - kFirst] = glyphs[c];
  }
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return -1;
  // After character a the text is where a's advance puts it; the next
  // character b is drawn dx[b] further on, at an offset from there of
  // advance[a] - dx[a] - its width + dx[b]. Text moves a glyph when that is
  // more than the tolerance; kept clear of it by a margin far above the
  // rounding of these sums, so that Text would move none.
  const double unit = size * width_scale / 1000;
  const double lowest_dx = *std::min_element(dx + kFirst, dx + kEnd);
  const double highest_dx = *std::max_element(dx + kFirst, dx + kEnd);
  const double limit = (kGlyphPlaceTolerance - 1e-6) * unit;
  for (unsigned c = kFirst; c < kEnd; ++c) {
    const double off = advance[c] - dx[c] - embedded.widths()[glyphs[c]] * unit;
    if (std::abs(off + lowest_dx) > limit || std::abs(off + highest_dx) > limit)
      return -1;
  }
  AsciiFace face{font, size, width_scale, {}, {}, {}};
  std::copy(glyphs, glyphs + kEnd, face.glyphs.begin());
  std::copy(dx, dx + kEnd, face.dx.begin());
  ascii_faces_.push_back(face);
  // A page in flight may be reading the faces while more are added: each
  // stays where it was made.
  auto line_face = std::make_unique<AsciiLineFace>();
  line_face->font = font;
  line_face->size = size;
  line_face->width_scale = width_scale;
  line_face->dx = face.dx;
  line_face_list_.push_back(line_face.get());
  line_faces_.push_back(std::move(line_face));
  return static_cast<int>(ascii_faces_.size() - 1);
}

void PdfWriter::TextAsciiLine(double x, double cell_width, std::string_view line,
                              int max_cells, int tab_size, const AsciiLineStyle* styles,
                              std::size_t style_count, const AsciiLineSpan* spans,
                              std::size_t span_count) {
  for (std::size_t i = 0; i < style_count; ++i) ascii_faces_.at(styles[i].face);
  if (!page_) return;
  page_->ops.AddAsciiLine(x, cell_width, max_cells, tab_size, styles, style_count, spans,
                          span_count, line);
}

// The glyphs that a written page's ascii lines drew belong to the PDF: the
// page has ended, and the fonts are written after every page.
void PdfWriter::MarkLineUse(const PageJob& job) {
  for (std::size_t f = 0; f < job.line_use.size(); ++f) {
    const std::array<std::uint64_t, 2>& drawn = job.line_use[f];
    if ((drawn[0] | drawn[1]) == 0) continue;
    AsciiFace& face = ascii_faces_[f];
    EmbeddedFont& font = *fonts_[static_cast<std::size_t>(face.font)];
    for (unsigned c = 0; c < 128; ++c) {
      if ((drawn[c >> 6] >> (c & 63) & 1) == 0) continue;
      const std::uint16_t glyph = face.glyphs[c];
      if (font.Unused(glyph)) font.MarkPending(glyph);
      font.MarkUsed(glyph);
      face.marked[c] = 1;
    }
  }
}

void PdfWriter::TextAscii(int face_number, double x, double y, std::string_view text) {
  AsciiFace& face = ascii_faces_.at(static_cast<std::size_t>(face_number));
  current_font_ = face.font;
  current_size_ = face.size;
  current_scale_ = face.width_scale;
  if (!page_ || text.empty()) return;
  page_->ops.AddAscii(face.font, face.size, face.width_scale,
                      x + face.dx[static_cast<unsigned char>(text.front())], y, text);
  const auto font_number = static_cast<std::size_t>(face.font);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint8_t* marked = face.marked.data();
  const auto mark = [&](unsigned char byte) {
    if (face.marked[byte]) return;
    face.marked[byte] = 1;
    MarkPending(font_number, face.glyphs[byte]);
  };
  // Eight bytes a test: a listing soon draws every character it has.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const unsigned char* b = bytes + i;
    if (marked[b[0]] & marked[b[1]] & marked[b[2]] & marked[b[3]] & marked[b[4]] &
        marked[b[5]] & marked[b[6]] & marked[b[7]])
      continue;
    for (int k = 0; k < 8; ++k) mark(b[k]);
  }
  for (; i < text.size(); ++i) mark(bytes[i]);
}

// A glyph first drawn on the open page belongs to the PDF once the page
// ends: a page that Finish leaves open takes its glyphs into the next PDF.
void PdfWriter::MarkPending(std::size_t font_number, std::uint16_t glyph) {
  EmbeddedFont& font = *fonts_[font_number];
  if (!font.Unused(glyph)) return;
  font.MarkPending(glyph);
  pending_.push_back(Pending{font_number, glyph});
}

void PdfWriter::CommitPending() {
  for (const Pending& p : pending_) fonts_[p.font]->MarkUsed(p.id);
  pending_.clear();
}

void PdfWriter::ReadAs(const char32_t* codes, std::size_t count) {
  if (!page_) return;
  page_->ops.AddReadAs(codes, count);
}

void PdfWriter::EndReadAs() {
  if (!page_) return;
  page_->ops.AddEndReadAs();
}

void PdfWriter::FillPolygon(const double* points, std::size_t count) {
  if (!page_ || count < 3) return;
  page_->ops.AddPolygon(points, count);
}

void PdfWriter::Bookmark(const std::vector<std::string>& titles) {
  if (!open_ || titles.empty()) return;
  bookmarks_.push_back(Mark{titles, pages_});
}

void PdfWriter::Link(double x0, double y0, double x1, double y1, int target) {
  if (!open_ || !page_ || target < 0) return;
  // Device units run down from the page's top; PDF's run up from its bottom.
  const double scale = 72.0 / setup_.dpi;
  LinkMark link{pages_,
                {std::min(x0, x1) * scale, setup_.height_pt - std::max(y0, y1) * scale,
                 std::max(x0, x1) * scale, setup_.height_pt - std::min(y0, y1) * scale},
                target};
  links_.PushBack(link);
}

void PdfWriter::LabelPage(const std::string& prefix, int number) {
  if (!open_ || !page_) return;
  if (!labels_.empty() && labels_.back().page == pages_) {
    // Its bytes go too when no label before shares them.
    const Label dropped = labels_.back();
    labels_.pop_back();
    if (dropped.prefix_at + dropped.prefix_size == label_text_.size() &&
        (labels_.empty() || labels_.back().prefix_at != dropped.prefix_at)) {
      label_text_.resize(dropped.prefix_at);
    }
  }
  Label label{pages_, 0, static_cast<std::uint32_t>(prefix.size()), std::max(0, number)};
  if (!labels_.empty() && PrefixOf(labels_.back()) == prefix) {
    label.prefix_at = labels_.back().prefix_at;
  } else {
    label.prefix_at = static_cast<std::uint32_t>(label_text_.size());
    label_text_ += prefix;
  }
  labels_.push_back(label);
}

PdfWriter::LinkMark PdfWriter::LinkMarks::Get(std::size_t i) {
  LinkMark link{};
  const std::uint64_t first = words_.Get(i * kWords);
  link.page = static_cast<int>(static_cast<std::uint32_t>(first));
  link.target = static_cast<int>(static_cast<std::uint32_t>(first >> 32));
  link.annots = static_cast<int>(words_.Get(i * kWords + 1));
  for (std::size_t k = 0; k < 4; ++k) {
    link.rect[k] = std::bit_cast<double>(words_.Get(i * kWords + 2 + k));
  }
  return link;
}

void PdfWriter::LinkMarks::Set(std::size_t i, const LinkMark& link) {
  words_.Set(i * kWords,
             static_cast<std::uint32_t>(link.page) |
                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(link.target))
                     << 32);
  words_.Set(i * kWords + 1, static_cast<std::uint32_t>(link.annots));
  for (std::size_t k = 0; k < 4; ++k) {
    words_.Set(i * kWords + 2 + k, std::bit_cast<std::uint64_t>(link.rect[k]));
  }
}

void PdfWriter::LinkMarks::PushBack(const LinkMark& link) {
  words_.Resize((count_ + 1) * kWords);
  Set(count_++, link);
}

void PdfWriter::WriteLinks() {
  auto ref = [](std::string& s, int object) {
    AppendInt(s, object);
    s += " 0 R";
  };
  const int written = static_cast<int>(kids_.size());
  // A page's links, each read once: an index has thousands.
  std::vector<LinkMark> page;
  std::vector<int> objects;
  std::string s;
  LinkMark next{};
  bool have_next = links_.size() > 0;
  if (have_next) next = links_.Get(0);
  for (std::size_t i = 0; have_next;) {
    // A page's links are side by side, in the order the page was written.
    page.clear();
    const int page_index = next.page;
    while (have_next && next.page == page_index) {
      page.push_back(next);
      have_next = ++i < links_.size();
      if (have_next) next = links_.Get(i);
    }
    if (page.front().annots == 0) break;  // the page left open and those after
    objects.clear();
    for (const LinkMark& link : page)
      objects.push_back(link.target < written ? objects_->NewObject() : 0);
    s = "[";
    for (int object : objects) {
      if (object == 0) continue;
      ref(s, object);
      s += ' ';
    }
    s += "]\nendobj\n";
    objects_->StartObject(page.front().annots);
    objects_->Emit(s);
    const int page_object =
        static_cast<int>(kids_.Get(static_cast<std::size_t>(page_index)));
    for (std::size_t k = 0; k < page.size(); ++k) {
      if (objects[k] == 0) continue;
      const LinkMark& link = page[k];
      s = "<</Type/Annot/Subtype/Link/Rect[";
      for (int r = 0; r < 4; ++r) {
        if (r > 0) s += ' ';
        AppendReal(s, link.rect[r], 3);
      }
      s += "]/Border[0 0 0]/P ";
      ref(s, page_object);
      s += "/Dest[";
      ref(s, static_cast<int>(kids_.Get(static_cast<std::size_t>(link.target))));
      s += "/XYZ null null null]>>\nendobj\n";
      objects_->StartObject(objects[k]);
      objects_->Emit(s);
    }
  }
}

// Every page has a label, mostly one that goes on numbering the range of the
// page before: once the page is written, such a label is dropped, so that
// only the first page of each range keeps one.
void PdfWriter::FinishLabel(int page) {
  if (labels_done_ >= labels_.size() || labels_[labels_done_].page != page) return;
  const Label& label = labels_[labels_done_];
  if (labels_done_ > 0) {
    const Label& range = labels_[labels_done_ - 1];
    if (GoesOnNumbering(range, label)) {
      labels_.erase(labels_.begin() + static_cast<std::ptrdiff_t>(labels_done_));
      return;
    }
  }
  ++labels_done_;
}

void PdfWriter::EmitPageLabels() {
  std::string s;
  bool any = false;
  const Label* range = nullptr;  // the range the page before is in
  for (const Label& label : labels_) {
    if (label.page >= static_cast<int>(kids_.size())) break;
    // A label that goes on numbering the range before needs no entry.
    if (range != nullptr && GoesOnNumbering(*range, label)) continue;
    if (!any) {
      s = "/PageLabels<</Nums[";
      // The labels must begin at the first page: pages before the first
      // labelled one go by their numbers.
      if (label.page > 0) s += "0<</S/D>>\n";
      any = true;
    } else {
      s += "\n";
    }
    AppendInt(s, label.page);
    s += "<<";
    if (label.prefix_size > 0) s += "/P" + TextString(std::string(PrefixOf(label)));
    if (label.number > 0) {
      s += "/S/D";
      if (label.number != 1) {
        s += "/St ";
        AppendInt(s, label.number);
      }
    }
    s += ">>";
    range = &label;
    // A document of many files has a label each: out in pieces, not held.
    if (s.size() >= 64 * 1024) {
      objects_->Emit(s);
      s.clear();
    }
  }
  if (any) s += "]>>";
  objects_->Emit(s);
}

void PdfWriter::CompactLabelText() {
  std::string text;
  std::string_view last;  // the label before's prefix, in the old text
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    Label& label = labels_[i];
    const std::string_view prefix = PrefixOf(label);
    if (i > 0 && last == prefix) {
      label.prefix_at = labels_[i - 1].prefix_at;
      continue;
    }
    last = prefix;
    label.prefix_at = static_cast<std::uint32_t>(text.size());
    text += prefix;
  }
  label_text_ = std::move(text);
}

namespace {

std::string Ref(int object) {
  std::string s;
  AppendInt(s, object);
  return s + " 0 R";
}

}  // namespace

// The outline is written as the bookmarks come, but for its folders: a
// bookmark that comes late (a unit's companion form, printed after every
// file) still joins its folder, so a folder's entry stays in memory until
// Finish. A file's entry goes out as soon as the entry after it in its
// folder comes; only the last one of each folder waits.
void PdfWriter::AddToOutline(const Mark& mark, int page) {
  if (outline_.empty()) {
    outline_.emplace_back();
    outline_[0].object = objects_->NewObject();
  }
  std::size_t at = 0;
  for (std::size_t level = 0; level < mark.titles.size(); ++level) {
    const std::string& title = mark.titles[level];
    const bool file = level + 1 == mark.titles.size();
    if (!file) {
      const auto same = outline_[at].folders.find(title);
      if (same != outline_[at].folders.end()) {
        at = same->second;
        continue;
      }
    }
    const int object = objects_->NewObject();
    OutlineFolder& parent = outline_[at];
    const int prev = parent.last;
    // The entry before it in its parent learns its next one.
    if (parent.file.object != 0) {
      WriteOutlineFile(parent.file, parent.object, object);
      parent.file = OutlineFile{};
    } else if (parent.last_folder != 0) {
      outline_[parent.last_folder].next = object;
    }
    if (parent.first == 0) parent.first = object;
    parent.last = object;
    // Every entry is open: each one above it counts it.
    for (std::size_t up = at;; up = outline_[up].parent) {
      ++outline_[up].count;
      if (up == 0) break;
    }
    if (file) {
      outline_[at].file = OutlineFile{title, object, page, prev};
      outline_[at].last_folder = 0;
      break;
    }
    OutlineFolder folder;
    folder.title = title;
    folder.object = object;
    folder.page = page;
    folder.prev = prev;
    folder.parent = at;
    const std::size_t added = outline_.size();
    outline_.push_back(std::move(folder));
    outline_[at].folders.emplace(title, added);
    outline_[at].last_folder = added;
    at = added;
  }
}

namespace {

// An outline entry's links: its folder, its neighbours, the page it shows.
void AppendOutlineLinks(std::string& s, int parent, int prev, int next, int page) {
  s += "/Parent " + Ref(parent);
  if (prev != 0) s += "/Prev " + Ref(prev);
  if (next != 0) s += "/Next " + Ref(next);
  s += "/Dest[" + Ref(page) + "/XYZ null null null]";
}

}  // namespace

void PdfWriter::WriteOutlineFile(const OutlineFile& file, int parent, int next) {
  std::string s = "<</Title" + TextString(file.title);
  AppendOutlineLinks(s, parent, file.prev, next, file.page);
  s += ">>\nendobj\n";
  objects_->StartObject(file.object);
  objects_->Emit(s);
}

int PdfWriter::FinishOutline() {
  if (outline_.empty()) return 0;
  for (const OutlineFolder& folder : outline_) {
    if (folder.file.object != 0) WriteOutlineFile(folder.file, folder.object, 0);
  }
  for (std::size_t i = 0; i < outline_.size(); ++i) {
    const OutlineFolder& folder = outline_[i];
    std::string s;
    if (i == 0) {
      s = "<</Type/Outlines";
    } else {
      s = "<</Title" + TextString(folder.title);
      AppendOutlineLinks(s, outline_[folder.parent].object, folder.prev, folder.next,
                         folder.page);
    }
    s += "/First " + Ref(folder.first) + "/Last " + Ref(folder.last) + "/Count ";
    AppendInt(s, folder.count);
    s += ">>\nendobj\n";
    objects_->StartObject(folder.object);
    objects_->Emit(s);
  }
  const int object = outline_[0].object;
  outline_.clear();
  return object;
}

// The page tree grows from its leaves: a node of kPageTreeKids goes out as
// soon as it is full, under a node of the level above that is still open;
// Finish writes the open nodes, the top one as the root.
int PdfWriter::PageParent() {
  if (tree_.empty()) tree_.emplace_back();
  if (tree_[0].object == 0) tree_[0].object = objects_->NewObject();
  return tree_[0].object;
}

void PdfWriter::AddToTree(std::size_t level, int kid, long long count) {
  tree_[level].kids.push_back(kid);
  tree_[level].count += count;
  if (tree_[level].kids.size() < kPageTreeKids) return;
  if (tree_.size() == level + 1) tree_.emplace_back();
  if (tree_[level + 1].object == 0) tree_[level + 1].object = objects_->NewObject();
  WriteTreeNode(level, tree_[level + 1].object);
  const TreeNode full = std::move(tree_[level]);
  tree_[level] = TreeNode{};
  AddToTree(level + 1, full.object, full.count);
}

void PdfWriter::WriteTreeNode(std::size_t level, int parent) {
  const TreeNode& node = tree_[level];
  std::string s = "<</Type/Pages";
  if (parent != 0) {
    s += "/Parent " + Ref(parent);
  } else {
    // Every page inherits its size from the root.
    s += "/MediaBox[0 0 ";
    AppendReal(s, setup_.width_pt, 4);
    s += ' ';
    AppendReal(s, setup_.height_pt, 4);
    s += ']';
  }
  s += "/Count ";
  AppendInt(s, node.count);
  s += "/Kids[";
  for (std::size_t i = 0; i < node.kids.size(); ++i) {
    if (i % 16 == 15) s += '\n';
    s += Ref(node.kids[i]) + ' ';
  }
  s += "]>>\nendobj\n";
  objects_->StartObject(node.object);
  objects_->Emit(s);
}

int PdfWriter::FinishTree() {
  std::size_t top = tree_.size();
  while (top > 0 && tree_[top - 1].object == 0) --top;
  if (top == 0) {
    tree_.assign(1, TreeNode{});
    tree_[0].object = objects_->NewObject();
    top = 1;
  }
  for (std::size_t level = 0; level + 1 < top; ++level) {
    if (tree_[level].object == 0) continue;
    if (tree_[level + 1].object == 0) tree_[level + 1].object = objects_->NewObject();
    WriteTreeNode(level, tree_[level + 1].object);
    // The node above has room: a full one went out when it filled.
    tree_[level + 1].kids.push_back(tree_[level].object);
    tree_[level + 1].count += tree_[level].count;
  }
  WriteTreeNode(top - 1, 0);
  const int root = tree_[top - 1].object;
  tree_.clear();
  return root;
}

void PdfWriter::EndPage() {
  if (!open_ || !page_) return;
  ++pages_;
  CommitPending();
  page_->codes = code_tables_;
  page_->line_faces = line_face_list_;
  if (!pool_) {
    std::unique_ptr<PageJob> job = std::move(page_);
    NewPage();
    job->Build(*deflater_);
    WritePage(*job);
    spare_.push_back(std::move(job));
    return;
  }
  pool_->Add(std::move(page_));
  NewPage();
  WriteBuilt(false);
  while (pool_->Backlogged()) {
    WriteAndKeep(pool_->Next(true, *deflater_));
    WriteBuilt(false);
  }
}

void PdfWriter::WriteBuilt(bool wait_all) {
  while (std::unique_ptr<PageJob> job = pool_->Next(wait_all, *deflater_))
    WriteAndKeep(std::move(job));
}

void PdfWriter::WriteAndKeep(std::unique_ptr<PageJob> job) {
  WritePage(*job);
  if (spare_.size() < kSparePages) spare_.push_back(std::move(job));
}

void PdfWriter::WritePage(PageJob& job) {
  if (job.error) std::rethrow_exception(job.error);
  MarkLineUse(job);
  int contents = 0;
  if (job.blank) {
    // Every empty page of the document shows the one empty stream: a run of
    // many short files has an empty back after each.
    if (blank_contents_ == 0 || blank_height_pt_ != job.height_pt ||
        blank_dpi_ != job.dpi) {
      std::string content, packed;
      BuildContentStream(PageOps{}, job.codes, job.height_pt, job.dpi, content);
      deflater_->Compress(content, packed);
      blank_contents_ = objects_->NewObject();
      blank_height_pt_ = job.height_pt;
      blank_dpi_ = job.dpi;
      objects_->WriteStream(blank_contents_, "/Filter/FlateDecode", packed);
    }
    contents = blank_contents_;
  } else {
    contents = objects_->NewObject();
    objects_->WriteStream(contents, "/Filter/FlateDecode", job.packed);
  }
  job.packed.clear();
  const int parent = PageParent();
  const int page = objects_->NewObject();
  objects_->StartObject(page);
  std::string dict = "<</Type/Page/Parent " + Ref(parent) + "/Resources " +
                     Ref(kResources) + "/Contents " + Ref(contents);
  // The annotations wait for Finish, when every page a link may point at has
  // its object. A page's links are side by side, in the order of the pages.
  const int index = static_cast<int>(kids_.size());
  int annots = 0;
  for (; next_link_ < links_.size(); ++next_link_) {
    LinkMark link = links_.Get(next_link_);
    if (link.page != index) break;
    if (annots == 0) annots = objects_->NewObject();
    link.annots = annots;
    links_.Set(next_link_, link);
  }
  if (annots != 0) dict += "/Annots " + Ref(annots);
  dict += ">>\nendobj\n";
  objects_->Emit(dict);
  kids_.PushBack(static_cast<std::uint64_t>(page));
  AddToTree(0, page, 1);
  FinishLabel(index);
  while (!bookmarks_.empty() && bookmarks_.front().page == index) {
    AddToOutline(bookmarks_.front(), page);
    bookmarks_.pop_front();
  }
}

void PdfWriter::Finish() {
  if (!open_) throw PdfError("No PDF is open");
  if (pool_) WriteBuilt(true);
  std::string resources = "<</ProcSet[/PDF/Text]/Font<<";
  std::vector<int> font_objects(fonts_.size(), 0), overflow_objects(fonts_.size(), 0);
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (!fonts_[i]->AnyUsed()) continue;
    font_objects[i] = objects_->NewObject();
    resources += "/F";
    AppendInt(resources, static_cast<long long>(i));
    resources += ' ';
    AppendInt(resources, font_objects[i]);
    resources += " 0 R";
    if (!fonts_[i]->AnyOverflowUsed()) continue;
    // The glyphs of the font beyond its codes, as content streams name them.
    overflow_objects[i] = objects_->NewObject();
    resources += "/F";
    AppendInt(resources, static_cast<long long>(i));
    resources += "w ";
    AppendInt(resources, overflow_objects[i]);
    resources += " 0 R";
  }
  resources += ">>>>\nendobj\n";
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i]->AnyUsed()) {
      fonts_[i]->Write(font_objects[i], overflow_objects[i], *objects_, *deflater_);
    }
  }
  objects_->StartObject(kResources);
  objects_->Emit(resources);

  const int root = FinishTree();
  WriteLinks();
  const int outline = FinishOutline();
  objects_->StartObject(kCatalog);
  objects_->Emit("<</Type/Catalog/Pages " + Ref(root));
  EmitPageLabels();
  std::string s;
  if (outline != 0) s += "/Outlines " + Ref(outline) + "/PageMode/UseOutlines";
  s += ">>\nendobj\n";
  objects_->Emit(s);

  objects_->StartObject(kInfo);
  const std::string date = DateString(info_.created);
  s = "<</Title" + TextString(info_.title) + "/Creator" + TextString(info_.creator) +
      "/Producer" + TextString(info_.creator) + "/CreationDate(" + date + ")";
  if (!info_.subject.empty()) s += "/Subject" + TextString(info_.subject);
  s += ">>\nendobj\n";
  objects_->Emit(s);

  objects_->Finish(kCatalog, kInfo, info_.title + date);
  open_ = false;
  kids_.Clear();
  // What is left of the bookmarks, links and labels is on the page left
  // open: they go with it into the next PDF.
  // In page order: most often none is on the page left open.
  if (links_.size() > 0 && links_.Get(links_.size() - 1).page < pages_) {
    links_.Clear();
  } else {
    links_.KeepIf([&](const LinkMark& link) { return link.page >= pages_; });
  }
  std::erase_if(labels_, [&](const Label& label) { return label.page < pages_; });
  CompactLabelText();
  next_link_ = 0;
  labels_done_ = 0;
}

void PdfWriter::Abandon() noexcept {
  if (pool_) pool_->Cancel();
  page_.reset();
  pending_.clear();
  objects_->Drop();
  kids_.Clear();
  bookmarks_.clear();
  links_.Clear();
  labels_.clear();
  label_text_.clear();
  next_link_ = 0;
  labels_done_ = 0;
  outline_.clear();
  tree_.clear();
  open_ = false;
}

}  // namespace vekpage
