#include "pdf/pdf_writer.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "os/cores.h"
#include "pdf/deflater.h"
#include "pdf/embedded_font.h"
#include "pdf/object_writer.h"
#include "pdf/page_job.h"
#include "pdf/page_ops.h"
#include "pdf/page_pool.h"
#include "pdf/pdf_syntax.h"

namespace vekpage {

namespace {

// Objects every PDF has, written last: the page tree, the catalog, the
// document's information, the resources all pages share.
constexpr int kCatalog = 1, kPages = 2, kInfo = 3, kResources = 4;
constexpr int kReservedObjects = 5;

// Pages in flight per worker: enough to keep every core busy while the
// writer waits for the oldest.
constexpr std::size_t kJobsPerWorker = 3;
// Ended pages kept for their memory, to be drawn again.
constexpr std::size_t kSparePages = 4;

}  // namespace

PdfWriter::PdfWriter(PdfSink& sink, int jobs)
    : jobs_(std::max(1, jobs)),
      objects_(std::make_unique<PdfObjectWriter>(sink)),
      deflater_(std::make_unique<Deflater>()),
      document_deflater_(std::make_unique<Deflater>(Deflater::kDocumentLevel)) {}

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
  kids_.clear();
  // What Finish carried (bookmarks of the page left open) or nothing.
  for (Mark& mark : bookmarks_) mark.page = 0;
  for (LinkMark& link : links_) link.page = 0;
  for (Label& label : labels_) label.page = 0;
  if (!page_) {
    bookmarks_.clear();
    links_.clear();
    labels_.clear();
  }
  pages_ = 0;
  for (auto& font : fonts_) font->ResetUse();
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
  links_.push_back(link);
}

void PdfWriter::LabelPage(const std::string& prefix, int number) {
  if (!open_ || !page_) return;
  if (!labels_.empty() && labels_.back().page == pages_) labels_.pop_back();
  labels_.push_back(Label{pages_, prefix, std::max(0, number)});
}

void PdfWriter::WriteLinks() {
  auto ref = [](std::string& s, int object) {
    AppendInt(s, object);
    s += " 0 R";
  };
  const int written = static_cast<int>(kids_.size());
  for (std::size_t begin = 0; begin < links_.size();) {
    // A page's links are side by side, in the order the page was written.
    std::size_t end = begin;
    while (end < links_.size() && links_[end].page == links_[begin].page) ++end;
    if (links_[begin].annots == 0) break;  // the page left open and those after
    std::vector<int> objects;
    for (std::size_t i = begin; i < end; ++i) {
      objects.push_back(links_[i].target < written ? objects_->NewObject() : 0);
    }
    std::string s = "[";
    for (int object : objects) {
      if (object == 0) continue;
      ref(s, object);
      s += ' ';
    }
    s += "]\nendobj\n";
    objects_->StartObject(links_[begin].annots);
    objects_->Emit(s);
    for (std::size_t i = begin; i < end; ++i) {
      if (objects[i - begin] == 0) continue;
      const LinkMark& link = links_[i];
      s = "<</Type/Annot/Subtype/Link/Rect[";
      for (int k = 0; k < 4; ++k) {
        if (k > 0) s += ' ';
        AppendReal(s, link.rect[k], 3);
      }
      s += "]/Border[0 0 0]/P ";
      ref(s, kids_[static_cast<std::size_t>(link.page)]);
      s += "/Dest[";
      ref(s, kids_[static_cast<std::size_t>(link.target)]);
      s += "/XYZ null null null]>>\nendobj\n";
      objects_->StartObject(objects[i - begin]);
      objects_->Emit(s);
    }
    begin = end;
  }
}

std::string PdfWriter::PageLabels() const {
  std::string s;
  const Label* range = nullptr;  // the range the page before is in
  for (const Label& label : labels_) {
    if (label.page >= static_cast<int>(kids_.size())) break;
    // A label that goes on numbering the range before needs no entry.
    if (range != nullptr && range->number > 0 && label.prefix == range->prefix &&
        label.number == range->number + (label.page - range->page)) {
      continue;
    }
    if (s.empty()) {
      s = "/PageLabels<</Nums[";
      // The labels must begin at the first page: pages before the first
      // labelled one go by their numbers.
      if (label.page > 0) s += "0<</S/D>>\n";
    } else {
      s += "\n";
    }
    AppendInt(s, label.page);
    s += "<<";
    if (!label.prefix.empty()) s += "/P" + TextString(label.prefix);
    if (label.number > 0) {
      s += "/S/D";
      if (label.number != 1) {
        s += "/St ";
        AppendInt(s, label.number);
      }
    }
    s += ">>";
    range = &label;
  }
  if (!s.empty()) s += "]>>";
  return s;
}

namespace {

// One entry of the outline while it is written.
struct OutlineEntry {
  std::string title;
  int page = 0;  // the page object
  int parent = -1;
  std::vector<int> children;
  int object = 0;
  int count = 0;  // entries below it
  bool folder = false;  // made for a folder of a bookmark, not for the bookmark
};

}  // namespace

int PdfWriter::WriteOutline() {
  std::vector<OutlineEntry> entries(1);  // [0]: the outline itself
  for (const Mark& mark : bookmarks_) {
    if (mark.page >= static_cast<int>(kids_.size())) continue;
    int at = 0;
    for (std::size_t level = 0; level < mark.titles.size(); ++level) {
      const bool leaf = level + 1 == mark.titles.size();
      std::vector<int>& children = entries[static_cast<std::size_t>(at)].children;
      if (!leaf) {
        // A folder's entry is the same wherever its bookmarks come: a file
        // printed after the others (a unit's companion form) joins its folder.
        const auto same = std::find_if(children.begin(), children.end(), [&](int child) {
          const OutlineEntry& e = entries[static_cast<std::size_t>(child)];
          return e.folder && e.title == mark.titles[level];
        });
        if (same != children.end()) {
          at = *same;
          continue;
        }
      }
      OutlineEntry entry;
      entry.folder = !leaf;
      entry.title = mark.titles[level];
      entry.page = kids_[static_cast<std::size_t>(mark.page)];
      entry.parent = at;
      entries.push_back(std::move(entry));
      const int added = static_cast<int>(entries.size()) - 1;
      entries[static_cast<std::size_t>(at)].children.push_back(added);
      at = added;
    }
  }
  if (entries.size() == 1) return 0;
  for (OutlineEntry& entry : entries) entry.object = objects_->NewObject();
  // Every entry is open: its count is all the entries below it. Children
  // come after their parents, so counting from the end sees them first.
  for (std::size_t i = entries.size() - 1; i > 0; --i) {
    OutlineEntry& parent = entries[static_cast<std::size_t>(entries[i].parent)];
    parent.count += 1 + entries[i].count;
  }
  auto ref = [&](int index) {
    std::string r;
    AppendInt(r, entries[static_cast<std::size_t>(index)].object);
    return r + " 0 R";
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const OutlineEntry& entry = entries[i];
    std::string s = i == 0 ? "<</Type/Outlines" : "<</Title" + TextString(entry.title);
    if (i > 0) {
      s += "/Parent " + ref(entry.parent);
      const std::vector<int>& siblings =
          entries[static_cast<std::size_t>(entry.parent)].children;
      const auto self = std::find(siblings.begin(), siblings.end(), static_cast<int>(i));
      if (self != siblings.begin()) s += "/Prev " + ref(*(self - 1));
      if (self + 1 != siblings.end()) s += "/Next " + ref(*(self + 1));
      s += "/Dest[";
      AppendInt(s, entry.page);
      s += " 0 R/XYZ null null null]";
    }
    if (!entry.children.empty()) {
      s += "/First " + ref(entry.children.front()) + "/Last " +
           ref(entry.children.back()) + "/Count ";
      AppendInt(s, entry.count);
    }
    s += ">>\nendobj\n";
    objects_->StartObject(entry.object);
    objects_->Emit(s);
  }
  return entries[0].object;
}

void PdfWriter::EndPage() {
  if (!open_ || !page_) return;
  ++pages_;
  CommitPending();
  page_->codes = code_tables_;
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
  while (pool_->InFlight() > kJobsPerWorker * static_cast<std::size_t>(jobs_)) {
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
  const int contents = objects_->NewObject();
  objects_->WriteStream(contents, "/Filter/FlateDecode", job.packed);
  job.packed.clear();
  const int page = objects_->NewObject();
  objects_->StartObject(page);
  std::string dict = "<</Type/Page/Parent 2 0 R/Resources 4 0 R/Contents ";
  AppendInt(dict, contents);
  dict += " 0 R";
  // The annotations wait for Finish, when every page a link may point at has
  // its object.
  const int index = static_cast<int>(kids_.size());
  int annots = 0;
  for (LinkMark& link : links_) {
    if (link.page != index) continue;
    if (annots == 0) annots = objects_->NewObject();
    link.annots = annots;
  }
  if (annots != 0) {
    dict += "/Annots ";
    AppendInt(dict, annots);
    dict += " 0 R";
  }
  dict += ">>\nendobj\n";
  objects_->Emit(dict);
  kids_.push_back(page);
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
      fonts_[i]->Write(font_objects[i], overflow_objects[i], *objects_,
                       *document_deflater_);
    }
  }
  objects_->StartObject(kResources);
  objects_->Emit(resources);

  objects_->StartObject(kPages);
  std::string s = "<</Type/Pages/MediaBox[0 0 ";
  AppendReal(s, setup_.width_pt, 4);
  s += ' ';
  AppendReal(s, setup_.height_pt, 4);
  s += "]/Count ";
  AppendInt(s, static_cast<long long>(kids_.size()));
  s += "/Kids[";
  for (std::size_t i = 0; i < kids_.size(); ++i) {
    if (i % 16 == 15) s += '\n';
    AppendInt(s, kids_[i]);
    s += " 0 R ";
    if (s.size() > PdfObjectWriter::kBufferSize / 2) {
      objects_->Emit(s);
      s.clear();
    }
  }
  s += "]>>\nendobj\n";
  objects_->Emit(s);

  WriteLinks();
  const int outline = WriteOutline();
  objects_->StartObject(kCatalog);
  s = "<</Type/Catalog/Pages 2 0 R" + PageLabels();
  if (outline != 0) {
    s += "/Outlines ";
    AppendInt(s, outline);
    s += " 0 R/PageMode/UseOutlines";
  }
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
  kids_.clear();
  // The page left open takes its bookmarks into the next PDF.
  std::erase_if(bookmarks_, [&](const Mark& mark) { return mark.page < pages_; });
  std::erase_if(links_, [&](const LinkMark& link) { return link.page < pages_; });
  std::erase_if(labels_, [&](const Label& label) { return label.page < pages_; });
}

void PdfWriter::Abandon() noexcept {
  if (pool_) pool_->Cancel();
  page_.reset();
  pending_.clear();
  objects_->Drop();
  kids_.clear();
  bookmarks_.clear();
  links_.clear();
  labels_.clear();
  open_ = false;
}

}  // namespace vekpage
