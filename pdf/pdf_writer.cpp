#include "pdf/pdf_writer.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "text/utf8.h"

namespace vekpage {

namespace {

// The compression level: close to zlib's default in size, several times as
// fast.
constexpr int kDeflateLevel = 6;
// Output leaves for the sink in writes of this size.
constexpr std::size_t kBufferSize = 1 << 20;
// What the PDF under way does with a glyph.
constexpr std::uint8_t kUnused = 0;
constexpr std::uint8_t kPending = 1;  // drawn on the open page only
constexpr std::uint8_t kUsed = 2;     // drawn on an ended page

// Page operations, as words of a job's list.
enum Op : std::uint32_t { kOpFill, kOpFont, kOpText, kOpPolygon };

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A real number as PDF writes it: fixed point, at most `decimals` places,
// no trailing zeros, never an exponent.
void AppendReal(std::string& out, double v, int decimals = 3) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  char* end = r.ptr;
  if (std::find(buf, end, '.') != end) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
    out += '0';
    return;
  }
  out.append(buf, end);
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex4(std::string& out, std::uint32_t v) {
  const char h[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15],
                     kHex[v & 15]};
  out.append(h, 4);
}

void PushReal(std::vector<std::uint32_t>& ops, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  ops.push_back(static_cast<std::uint32_t>(bits));
  ops.push_back(static_cast<std::uint32_t>(bits >> 32));
}

double PopReal(const std::uint32_t* p) {
  const std::uint64_t bits = p[0] | (static_cast<std::uint64_t>(p[1]) << 32);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void AppendColor(std::string& out, std::uint32_t rgb) {
  const unsigned r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  if (r == g && g == b) {
    AppendReal(out, r / 255.0);
    out += " g\n";
    return;
  }
  AppendReal(out, r / 255.0);
  out += ' ';
  AppendReal(out, g / 255.0);
  out += ' ';
  AppendReal(out, b / 255.0);
  out += " rg\n";
}

// A text string of the info dictionary: ASCII as a literal string, anything
// else as UTF-16BE with its byte-order mark.
std::string TextString(const std::string& utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7f;
  std::string out;
  if (ascii) {
    out = "(";
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    return out + ")";
  }
  out = "<FEFF";
  // A byte that begins no valid sequence reads as U+FFFD.
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = DecodeUtf8At(utf8, i);
    char32_t cp = c.length == 0 ? kReplacementCharacter : c.code;
    i += c.length == 0 ? 1 : c.length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendHex4(out, 0xD800 + (cp >> 10));
      AppendHex4(out, 0xDC00 + (cp & 0x3FF));
    } else {
      AppendHex4(out, cp);
    }
  }
  return out + ">";
}

// The UTF-16BE code units of `cp` in hex, for a ToUnicode map.
void AppendUtf16Hex(std::string& out, char32_t cp) {
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    cp -= 0x10000;
    AppendHex4(out, 0xD800 + (cp >> 10));
    AppendHex4(out, 0xDC00 + (cp & 0x3FF));
  } else {
    AppendHex4(out, cp > 0x10FFFF ? 0xFFFD : cp);
  }
}

std::string DateString(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%S", &local);
  std::string out = buf;
  const long offset = local.tm_gmtoff / 60;
  if (offset == 0) return out + "Z";
  const long a = offset < 0 ? -offset : offset;
  std::snprintf(buf, sizeof buf, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', a / 60,
                a % 60);
  return out + buf;
}

// A PDF name from a font's PostScript name: delimiters and blanks dropped.
std::string NameToken(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7f && !std::strchr("()<>[]{}/%#", c))
      out += static_cast<char>(c);
  }
  return out.empty() ? "Font" : out;
}

std::uint16_t ReadU16(const char* p) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                    static_cast<unsigned char>(p[1]));
}

std::int16_t ReadS16(const char* p) { return static_cast<std::int16_t>(ReadU16(p)); }

std::uint32_t ReadU32(const char* p) {
  return (static_cast<std::uint32_t>(ReadU16(p)) << 16) | ReadU16(p + 2);
}

}  // namespace

// Deflate in zlib's wrapping, as FlateDecode reads it.
class PdfWriter::Deflater {
 public:
  Deflater() : compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {
    if (compressor_ == nullptr) throw std::bad_alloc();
  }
  ~Deflater() { libdeflate_free_compressor(compressor_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Compress(const std::string& in, std::string& out) {
    out.resize(libdeflate_zlib_compress_bound(compressor_, in.size()));
    const std::size_t n = libdeflate_zlib_compress(compressor_, in.data(), in.size(),
                                                   out.data(), out.size());
    if (n == 0) throw PdfError("Cannot compress the page");
    out.resize(n);
  }

 private:
  libdeflate_compressor* compressor_;
};

// An embedded font: the face's data and the metrics the PDF needs, and
// which glyphs the PDF under way uses.
struct PdfWriter::Font {
  std::string file;
  int index = 0;
  hb_face_t* face = nullptr;
  bool cff = false;
  unsigned upem = 1000;
  std::vector<double> widths;  // per glyph, 1/1000 em
  std::string ps_name;
  int bbox[4] = {0, 0, 0, 0};
  int ascent = 0, descent = 0, cap_height = 0;
  double italic_angle = 0;
  bool fixed_pitch = false;
  // The PDF under way: what it does with every glyph.
  std::vector<std::uint8_t> state;
  bool touched = false;  // some entry of `state` is set
  // The character of every glyph, by the font's character map (0: none);
  // made when first needed.
  std::vector<char32_t> unicode;
  bool used = false;  // by an ended page
  int object = 0;     // the Type0 font's object number, once used

  ~Font() {
    if (face) hb_face_destroy(face);
  }
  double Scale(int v) const { return v * 1000.0 / upem; }
};

// A page handed to the workers: its operations, then its compressed content.
struct PdfWriter::Job {
  std::vector<std::uint32_t> ops;
  std::string content;
  std::string packed;
  std::exception_ptr error;
  bool done = false;
  double height_pt = 0;
  int dpi = 600;

  void Build(Deflater& deflater);
};

void PdfWriter::Job::Build(Deflater& deflater) {
  std::string& out = content;
  out.clear();
  out.reserve(ops.size() * 3 + 256);
  // Device units, y downwards, from the page's top-left corner.
  const double s = 72.0 / dpi;
  out += "q ";
  AppendReal(out, s, 6);
  out += " 0 0 ";
  AppendReal(out, -s, 6);
  out += " 0 ";
  AppendReal(out, height_pt, 4);
  out += " cm\n";
  bool in_text = false;
  bool font_pending = false;
  std::uint32_t font = 0;
  double size = 0, scale = 1, shown_scale = 1;
  double lx = 0, ly = 0;
  bool have_line = false;
  const std::uint32_t* p = ops.data();
  const std::uint32_t* end = p + ops.size();
  while (p < end) {
    switch (*p++) {
      case kOpFill:
        AppendColor(out, *p++);
        break;
      case kOpFont:
        font = p[0];
        size = PopReal(p + 1);
        scale = PopReal(p + 3);
        p += 5;
        font_pending = true;
        break;
      case kOpText: {
        const double x = PopReal(p), y = PopReal(p + 2);
        const std::uint32_t n = p[4];
        p += 5;
        if (!in_text) {
          out += "BT\n";
          in_text = true;
          have_line = false;
        }
        if (font_pending) {
          out += "/F";
          AppendInt(out, font);
          out += ' ';
          AppendReal(out, size, 4);
          out += " Tf\n";
          if (scale != shown_scale) {
            AppendReal(out, scale * 100, 6);
            out += " Tz\n";
            shown_scale = scale;
          }
          font_pending = false;
        }
        // The glyphs are drawn upright in the flipped page: text space has
        // y upwards, so a move down the page is a negative Td.
        if (!have_line) {
          out += "1 0 0 -1 ";
          AppendReal(out, x);
          out += ' ';
          AppendReal(out, y);
          out += " Tm\n";
          have_line = true;
        } else {
          AppendReal(out, x - lx);
          out += ' ';
          AppendReal(out, ly - y);
          out += " Td\n";
        }
        lx = x;
        ly = y;
        bool adjusted = false;
        for (std::uint32_t i = 0; i < n && !adjusted; ++i) adjusted = (p[i] >> 31) != 0;
        if (!adjusted) {
          out += '<';
          for (std::uint32_t i = 0; i < n; ++i) AppendHex4(out, p[i]);
          out += ">Tj\n";
          p += n;
        } else {
          out += "[<";
          for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t word = *p++;
            AppendHex4(out, word & 0xFFFF);
            if (word >> 31) {
              const auto adjust = static_cast<std::int32_t>(*p++);
              out += '>';
              AppendReal(out, adjust / 100.0, 2);
              out += '<';
            }
          }
          out += ">]TJ\n";
        }
        break;
      }
      case kOpPolygon: {
        if (in_text) {
          out += "ET\n";
          in_text = false;
          // A font set before this shape is still in force after it.
        }
        const std::uint32_t n = *p++;
        for (std::uint32_t i = 0; i < n; ++i) {
          AppendReal(out, PopReal(p), 2);
          out += ' ';
          AppendReal(out, PopReal(p + 2), 2);
          out += i == 0 ? " m\n" : " l\n";
          p += 4;
        }
        out += "h f\n";
        break;
      }
    }
  }
  if (in_text) out += "ET\n";
  out += "Q\n";
  deflater.Compress(out, packed);
  std::vector<std::uint32_t>().swap(ops);
  std::string().swap(content);
}

// Worker threads that build the content of queued pages, first come first
// served; the writer waits for each in order. A worker is started only when
// a page waits and none is idle, so that a short document does not pay for
// a thread per core.
class PdfWriter::Pool {
 public:
  explicit Pool(int threads) : most_(static_cast<std::size_t>(std::max(1, threads))) {}
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void Add(Job* job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(job);
      // One page alone is built by the writer when it needs it (TakeBack):
      // a document of one page starts no thread.
      if (queue_.size() >= 2 && idle_ < queue_.size() && threads_.size() < most_) {
        try {
          // A worker that starts counts as idle until it takes a page.
          threads_.emplace_back([this] { Run(); });
          ++idle_;
        } catch (const std::system_error&) {
          // No thread to be had: the workers there are, or the writer itself
          // (TakeBack), build the page.
        }
      }
    }
    work_.notify_one();
  }

  void Wait(Job& job) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return job.done; });
  }

  // Takes `job` out of the queue when no worker has started it, for the
  // caller to build; false when a worker has it or has built it.
  bool TakeBack(Job& job) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(queue_.begin(), queue_.end(), &job);
    if (it == queue_.end()) return false;
    queue_.erase(it);
    return true;
  }

  bool Done(Job& job) {
    std::lock_guard lock(mutex_);
    return job.done;
  }

  // Takes back the jobs no worker has started.
  void Cancel() {
    std::lock_guard lock(mutex_);
    for (Job* job : queue_) job->done = true;
    queue_.clear();
  }

 private:
  void Run() {
    Deflater deflater;
    for (bool first = true;; first = false) {
      Job* job = nullptr;
      {
        std::unique_lock lock(mutex_);
        if (!first) ++idle_;
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
      }
      try {
        job->Build(deflater);
      } catch (...) {
        job->error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        job->done = true;
      }
      done_.notify_all();
    }
  }

  const std::size_t most_;
  std::size_t idle_ = 0;  // workers waiting for a page
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

namespace {
// Pages in flight per worker: enough to keep every core busy while the
// writer waits for the oldest.
constexpr std::size_t kJobsPerWorker = 3;
}  // namespace

PdfWriter::PdfWriter(PdfSink& sink, int jobs) : sink_(sink), jobs_(std::max(1, jobs)) {}

PdfWriter::~PdfWriter() { Abandon(); }

int PdfWriter::DefaultJobs() {
  // The cores this process may run on (taskset, a container's share), not
  // all the machine's.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return CPU_COUNT(&set);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

int PdfWriter::AddFont(const std::string& file, int index) {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i]->file == file && fonts_[i]->index == index) return static_cast<int>(i);
  }
  auto font = std::make_unique<Font>();
  font->file = file;
  font->index = index;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
  if (blob == nullptr) throw PdfError("Cannot load the font " + file);
  font->face = hb_face_create(blob, static_cast<unsigned>(index));
  hb_blob_destroy(blob);
  const unsigned glyphs = hb_face_get_glyph_count(font->face);
  hb_blob_t* glyf = hb_face_reference_table(font->face, HB_TAG('g', 'l', 'y', 'f'));
  hb_blob_t* cff = hb_face_reference_table(font->face, HB_TAG('C', 'F', 'F', ' '));
  const bool has_glyf = hb_blob_get_length(glyf) > 0;
  font->cff = !has_glyf && hb_blob_get_length(cff) > 0;
  hb_blob_destroy(glyf);
  hb_blob_destroy(cff);
  if (glyphs == 0 || glyphs > 0xFFFF || (!has_glyf && !font->cff)) {
    throw PdfError("Cannot load the font " + file);
  }
  font->upem = hb_face_get_upem(font->face);
  hb_font_t* hb_font = hb_font_create(font->face);
  hb_font_set_scale(hb_font, static_cast<int>(font->upem), static_cast<int>(font->upem));
  font->widths.resize(glyphs);
  for (unsigned g = 0; g < glyphs; ++g) {
    font->widths[g] = font->Scale(hb_font_get_glyph_h_advance(hb_font, g));
  }
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(hb_font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
    font->ascent = static_cast<int>(std::lround(font->Scale(v)));
  if (hb_ot_metrics_get_position(hb_font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
    font->descent = static_cast<int>(std::lround(font->Scale(v)));
  font->cap_height = font->ascent;
  if (hb_ot_metrics_get_position(hb_font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0)
    font->cap_height = static_cast<int>(std::lround(font->Scale(v)));
  hb_font_destroy(hb_font);

  hb_blob_t* head = hb_face_reference_table(font->face, HB_TAG('h', 'e', 'a', 'd'));
  unsigned length = 0;
  const char* data = hb_blob_get_data(head, &length);
  if (length >= 44) {
    for (int i = 0; i < 4; ++i)
      font->bbox[i] =
          static_cast<int>(std::lround(font->Scale(ReadS16(data + 36 + 2 * i))));
  }
  hb_blob_destroy(head);
  hb_blob_t* post = hb_face_reference_table(font->face, HB_TAG('p', 'o', 's', 't'));
  data = hb_blob_get_data(post, &length);
  if (length >= 16) {
    font->italic_angle = static_cast<std::int32_t>(ReadU32(data + 4)) / 65536.0;
    font->fixed_pitch = ReadU32(data + 12) != 0;
  }
  hb_blob_destroy(post);
  char name[128];
  unsigned name_size = sizeof name;
  if (hb_ot_name_get_utf8(font->face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID,
                          &name_size, name) > 0) {
    font->ps_name = name;
  }
  font->ps_name = NameToken(font->ps_name);
  font->state.assign(glyphs, kUnused);
  fonts_.push_back(std::move(font));
  return static_cast<int>(fonts_.size() - 1);
}

double PdfWriter::GlyphWidth(int font, std::uint16_t glyph) const {
  const Font& f = *fonts_.at(static_cast<std::size_t>(font));
  return glyph < f.widths.size() ? f.widths[glyph] : 0;
}

int PdfWriter::GlyphCount(int font) const {
  return static_cast<int>(fonts_.at(static_cast<std::size_t>(font))->widths.size());
}

void PdfWriter::Emit(const char* data, std::size_t size) {
  offset_ += size;
  if (buffer_.size() + size > kBufferSize) {
    FlushBuffer();
    if (size >= kBufferSize) {
      sink_.Write(reinterpret_cast<const unsigned char*>(data), size);
      return;
    }
  }
  buffer_.append(data, size);
}

void PdfWriter::FlushBuffer() {
  if (buffer_.empty()) return;
  // The buffer is emptied first: after a failing sink nothing is sent again.
  std::string out;
  out.swap(buffer_);
  buffer_.reserve(kBufferSize);
  sink_.Write(reinterpret_cast<const unsigned char*>(out.data()), out.size());
}

int PdfWriter::NewObject() {
  xref_.push_back(0);
  return static_cast<int>(xref_.size() - 1);
}

void PdfWriter::StartObject(int number) {
  xref_.at(static_cast<std::size_t>(number)) = offset_;
  std::string head;
  AppendInt(head, number);
  head += " 0 obj\n";
  Emit(head);
}

void PdfWriter::WriteStream(int number, const std::string& dict,
                            const std::string& data) {
  StartObject(number);
  std::string head = "<<";
  head += dict;
  head += "/Length ";
  AppendInt(head, static_cast<long long>(data.size()));
  head += ">>\nstream\n";
  Emit(head);
  Emit(data);
  Emit("\nendstream\nendobj\n");
}

namespace {
// Objects every PDF has, written last: the page tree, the catalog, the
// document's information, the resources all pages share.
constexpr int kCatalog = 1, kPages = 2, kInfo = 3, kResources = 4;
}  // namespace

void PdfWriter::Begin(const PdfPageSetup& setup, const PdfInfo& info) {
  if (open_) Abandon();
  // The page left open by Finish goes on in this PDF, with every glyph it
  // draws: their characters are read before the marks of the last PDF go.
  std::vector<Pending> carried;
  if (page_ && !page_->ops.empty()) {
    const std::uint32_t* p = page_->ops.data();
    const std::uint32_t* end = p + page_->ops.size();
    std::size_t font = 0;
    while (p < end) {
      switch (*p++) {
        case kOpFill:
          ++p;
          break;
        case kOpFont:
          font = *p;
          p += 5;
          break;
        case kOpText: {
          const std::uint32_t n = p[4];
          p += 5;
          const Font& f = *fonts_[font];
          for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t word = *p++;
            if (word >> 31) ++p;
            const auto id = static_cast<std::uint16_t>(word & 0xFFFF);
            if (id < f.state.size()) carried.push_back(Pending{font, id});
          }
          break;
        }
        case kOpPolygon:
          p += 1 + 4 * *p;
          break;
      }
    }
  } else {
    page_.reset();
  }
  pending_.clear();
  setup_ = setup;
  info_ = info;
  if (info_.created == 0) info_.created = std::time(nullptr);
  offset_ = 0;
  xref_.assign(5, 0);
  kids_.clear();
  pages_ = 0;
  for (auto& font : fonts_) {
    if (font->touched) std::fill(font->state.begin(), font->state.end(), kUnused);
    font->touched = false;
    font->used = false;
    font->object = 0;
  }
  for (const Pending& p : carried) MarkUsed(p.font, p.id);
  if (jobs_ > 1 && !pool_) pool_ = std::make_unique<Pool>(jobs_);
  if (jobs_ == 1 && !deflater_) deflater_ = std::make_unique<Deflater>();
  buffer_.reserve(kBufferSize);
  open_ = true;
  Emit("%PDF-1.7\n%\xB5\xED\xAE\xFB\n");
  if (!page_) {
    NewPageJob();
    return;
  }
  page_->height_pt = setup_.height_pt;
  page_->dpi = setup_.dpi;
}

void PdfWriter::NewPageJob() {
  if (!spare_.empty()) {
    page_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    page_ = std::make_unique<Job>();
  }
  page_->ops.clear();
  page_->packed.clear();
  page_->error = nullptr;
  page_->done = false;
  page_->height_pt = setup_.height_pt;
  page_->dpi = setup_.dpi;
  page_fill_ = 0;
  page_font_ = -1;
}

void PdfWriter::SetFill(std::uint32_t rgb) {
  if (!page_ || rgb == page_fill_) return;
  page_->ops.push_back(kOpFill);
  page_->ops.push_back(rgb & 0xFFFFFF);
  page_fill_ = rgb;
}

void PdfWriter::SetFont(int font, double size, double width_scale) {
  current_font_ = font;
  current_size_ = size;
  current_scale_ = width_scale;
}

namespace {
// Glyph places closer than this to where the text runs on (in 1/1000 of
// the em) need no move of their own; moves beyond ten ems are a new text
// position rather than a kerning-sized adjustment.
constexpr double kPlaceTolerance = 1;
constexpr double kLongestAdjust = 10000;
}  // namespace

void PdfWriter::Text(double y, const PdfGlyph* glyphs, std::size_t count) {
  if (!page_ || count == 0 || current_font_ < 0 ||
      static_cast<std::size_t>(current_font_) >= fonts_.size() || current_size_ <= 0 ||
      current_scale_ <= 0) {
    return;
  }
  const auto font_number = static_cast<std::size_t>(current_font_);
  Font& font = *fonts_[font_number];
  std::vector<std::uint32_t>& ops = page_->ops;
  if (current_font_ != page_font_ || current_size_ != page_size_ ||
      current_scale_ != page_scale_) {
    ops.push_back(kOpFont);
    ops.push_back(static_cast<std::uint32_t>(current_font_));
    PushReal(ops, current_size_);
    PushReal(ops, current_scale_);
    page_font_ = current_font_;
    page_size_ = current_size_;
    page_scale_ = current_scale_;
  }
  // Device units per 1/1000 of the em, across.
  const double unit = current_size_ * current_scale_ / 1000;
  const double per_unit = 1 / unit;
  const double* widths = font.widths.data();
  const std::size_t glyph_count = font.widths.size();
  // Words are written in place: at most seven a glyph (a new text position,
  // the glyph), cut back at the end.
  const std::size_t base = ops.size();
  ops.resize(base + 7 * count);
  std::uint32_t* out = ops.data() + base;
  std::uint32_t* count_at = nullptr;  // the op's glyph count
  std::uint32_t* last_glyph = nullptr;
  double pen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const PdfGlyph& g = glyphs[i];
    const double move = (g.x - pen) * per_unit;
    if (i == 0 || std::abs(move) > kLongestAdjust) {
      *out++ = kOpText;
      std::uint64_t bits;
      std::memcpy(&bits, &g.x, sizeof bits);
      *out++ = static_cast<std::uint32_t>(bits);
      *out++ = static_cast<std::uint32_t>(bits >> 32);
      std::memcpy(&bits, &y, sizeof bits);
      *out++ = static_cast<std::uint32_t>(bits);
      *out++ = static_cast<std::uint32_t>(bits >> 32);
      count_at = out++;
      *count_at = 0;
    } else if (std::abs(move) > kPlaceTolerance) {
      *last_glyph |= 0x80000000u;
      *out++ =
          static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(-move * 100)));
    }
    const bool known = g.id < glyph_count;
    pen = g.x + (known ? widths[g.id] : 0) * unit;
    last_glyph = out;
    *out++ = g.id;
    ++*count_at;
    if (known && font.state[g.id] == kUnused) MarkUsed(font_number, g.id);
  }
  ops.resize(static_cast<std::size_t>(out - ops.data()));
}

// A glyph first drawn on the open page belongs to the PDF once the page
// ends: a page that Finish leaves open takes its glyphs into the next PDF.
void PdfWriter::MarkUsed(std::size_t font_number, std::uint16_t glyph) {
  Font& font = *fonts_[font_number];
  if (glyph >= font.state.size() || font.state[glyph] != kUnused) return;
  font.state[glyph] = kPending;
  font.touched = true;
  pending_.push_back(Pending{font_number, glyph});
}

void PdfWriter::CommitPending() {
  for (const Pending& p : pending_) {
    Font& font = *fonts_[p.font];
    font.state[p.id] = kUsed;
    font.used = true;
  }
  pending_.clear();
}

void PdfWriter::FillPolygon(const double* points, std::size_t count) {
  if (!page_ || count < 3) return;
  std::vector<std::uint32_t>& ops = page_->ops;
  ops.push_back(kOpPolygon);
  ops.push_back(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < 2 * count; ++i) PushReal(ops, points[i]);
}

void PdfWriter::EndPage() {
  if (!open_ || !page_) return;
  ++pages_;
  CommitPending();
  if (!pool_) {
    std::unique_ptr<Job> job = std::move(page_);
    NewPageJob();
    job->Build(*deflater_);
    WritePage(*job);
    spare_.push_back(std::move(job));
    return;
  }
  pool_->Add(page_.get());
  in_flight_.push_back(std::move(page_));
  NewPageJob();
  WriteDone(false);
  while (in_flight_.size() > kJobsPerWorker * static_cast<std::size_t>(jobs_)) {
    Await(*in_flight_.front());
    WriteDone(false);
  }
}

void PdfWriter::WriteDone(bool wait_all) {
  while (!in_flight_.empty()) {
    Job& job = *in_flight_.front();
    if (wait_all) {
      Await(job);
    } else if (!pool_->Done(job)) {
      return;
    }
    std::unique_ptr<Job> done = std::move(in_flight_.front());
    in_flight_.pop_front();
    WritePage(*done);
    if (spare_.size() < 4) spare_.push_back(std::move(done));
  }
}

// Rather than wait for a page that no worker has started, the writer builds
// it itself.
void PdfWriter::Await(Job& job) {
  if (!pool_->TakeBack(job)) {
    pool_->Wait(job);
    return;
  }
  try {
    job.Build(OwnDeflater());
  } catch (...) {
    job.error = std::current_exception();
  }
  job.done = true;
}

PdfWriter::Deflater& PdfWriter::OwnDeflater() {
  if (!deflater_) deflater_ = std::make_unique<Deflater>();
  return *deflater_;
}

void PdfWriter::WritePage(Job& job) {
  if (job.error) std::rethrow_exception(job.error);
  const int contents = NewObject();
  WriteStream(contents, "/Filter/FlateDecode", job.packed);
  job.packed.clear();
  const int page = NewObject();
  StartObject(page);
  std::string dict = "<</Type/Page/Parent 2 0 R/Resources 4 0 R/Contents ";
  AppendInt(dict, contents);
  dict += " 0 R>>\nendobj\n";
  Emit(dict);
  kids_.push_back(page);
}

void PdfWriter::WriteFont(Font& font) {
  std::vector<unsigned> glyphs;
  for (std::size_t g = 0; g < font.state.size(); ++g) {
    if (font.state[g] == kUsed || g == 0) glyphs.push_back(static_cast<unsigned>(g));
  }
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) throw std::bad_alloc();
  hb_set_t* set = hb_subset_input_glyph_set(input);
  for (unsigned g : glyphs) hb_set_add(set, g);
  // CFF outlines keep their glyph numbers: their CIDs are glyph numbers.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NOTDEF_OUTLINE |
                                       (font.cff ? HB_SUBSET_FLAGS_RETAIN_GIDS : 0));
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(font.face, input);
  hb_subset_input_destroy(input);
  if (plan == nullptr) throw PdfError("Cannot embed the font " + font.file);
  std::vector<std::uint16_t> new_ids(glyphs.size(), 0);
  const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const hb_codepoint_t n = hb_map_get(map, glyphs[i]);
    new_ids[i] = n == HB_MAP_VALUE_INVALID ? 0 : static_cast<std::uint16_t>(n);
  }
  hb_face_t* subset = hb_subset_plan_execute_or_fail(plan);
  hb_subset_plan_destroy(plan);
  if (subset == nullptr) throw PdfError("Cannot embed the font " + font.file);
  hb_blob_t* blob = hb_face_reference_blob(subset);
  hb_face_destroy(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  const std::string program(data, length);
  hb_blob_destroy(blob);
  if (program.empty()) throw PdfError("Cannot embed the font " + font.file);

  // A subset's name starts with a tag of six capitals that differs between
  // subsets of one font.
  std::uint32_t hash = 2166136261u;
  for (unsigned g : glyphs) hash = (hash ^ g) * 16777619u;
  std::string name;
  for (int i = 0; i < 6; ++i) {
    name += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  name += '+';
  name += font.ps_name;

  const int cid_font = NewObject(), descriptor = NewObject(), file = NewObject(),
            to_unicode = NewObject();
  const int cid_map = font.cff ? 0 : NewObject();
  std::string s;
  StartObject(font.object);
  s = "<</Type/Font/Subtype/Type0/BaseFont/" + name +
      "/Encoding/Identity-H/DescendantFonts[";
  AppendInt(s, cid_font);
  s += " 0 R]/ToUnicode ";
  AppendInt(s, to_unicode);
  s += " 0 R>>\nendobj\n";
  Emit(s);

  StartObject(cid_font);
  s = font.cff ? "<</Type/Font/Subtype/CIDFontType0/BaseFont/"
               : "<</Type/Font/Subtype/CIDFontType2/BaseFont/";
  s += name;
  s += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement "
       "0>>/FontDescriptor ";
  AppendInt(s, descriptor);
  s += " 0 R";
  if (!font.cff) {
    s += "/CIDToGIDMap ";
    AppendInt(s, cid_map);
    s += " 0 R";
  }
  // Widths by runs of consecutive glyph numbers: c [w1 w2 ...].
  s += "/W[";
  for (std::size_t i = 0; i < glyphs.size();) {
    std::size_t j = i;
    AppendInt(s, glyphs[i]);
    s += '[';
    while (j < glyphs.size() && glyphs[j] == glyphs[i] + (j - i)) {
      if (j > i) s += ' ';
      // Whole units, as PDF producers write them: text is placed by the
      // exact advances, so a line drifts by less than a pixel at most.
      AppendInt(s, std::lround(font.widths[glyphs[j]]));
      ++j;
    }
    s += ']';
    i = j;
  }
  s += "]>>\nendobj\n";
  Emit(s);

  StartObject(descriptor);
  s = "<</Type/FontDescriptor/FontName/" + name + "/Flags ";
  AppendInt(s, 4 | (font.fixed_pitch ? 1 : 0) | (font.italic_angle != 0 ? 64 : 0));
  s += "/FontBBox[";
  for (int i = 0; i < 4; ++i) {
    if (i) s += ' ';
    AppendInt(s, font.bbox[i]);
  }
  s += "]/ItalicAngle ";
  AppendReal(s, font.italic_angle);
  s += "/Ascent ";
  AppendInt(s, font.ascent);
  s += "/Descent ";
  AppendInt(s, font.descent);
  s += "/CapHeight ";
  AppendInt(s, font.cap_height);
  s += "/StemV 80";
  s += font.cff ? "/FontFile3 " : "/FontFile2 ";
  AppendInt(s, file);
  s += " 0 R>>\nendobj\n";
  Emit(s);

  Deflater& deflater = OwnDeflater();
  std::string packed;
  deflater.Compress(program, packed);
  s = "/Filter/FlateDecode";
  if (font.cff) {
    s += "/Subtype/OpenType";
  } else {
    s += "/Length1 ";
    AppendInt(s, static_cast<long long>(program.size()));
  }
  WriteStream(file, s, packed);

  if (!font.cff) {
    // CIDs are the glyph numbers of the whole font; the map finds each in
    // the subset.
    std::string map_bytes(2 * (glyphs.back() + 1), '\0');
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      map_bytes[2 * glyphs[i]] = static_cast<char>(new_ids[i] >> 8);
      map_bytes[2 * glyphs[i] + 1] = static_cast<char>(new_ids[i] & 0xFF);
    }
    deflater.Compress(map_bytes, packed);
    WriteStream(cid_map, "/Filter/FlateDecode", packed);
  }

  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  // Every glyph reads as the first character that the font's map gives it;
  // one that no character has (the missing-glyph box) as U+FFFD.
  if (font.unicode.empty()) {
    font.unicode.assign(font.state.size(), 0);
    hb_set_t* codes = hb_set_create();
    hb_face_collect_unicodes(font.face, codes);
    hb_font_t* hb_font = hb_font_create(font.face);
    for (hb_codepoint_t code = HB_SET_VALUE_INVALID; hb_set_next(codes, &code);) {
      hb_codepoint_t glyph = 0;
      if (hb_font_get_nominal_glyph(hb_font, code, &glyph) &&
          glyph < font.unicode.size() && font.unicode[glyph] == 0) {
        font.unicode[glyph] = code;
      }
    }
    hb_font_destroy(hb_font);
    hb_set_destroy(codes);
  }
  std::vector<std::pair<unsigned, char32_t>> entries;
  for (unsigned g : glyphs) {
    if (font.state[g] != kUsed) continue;
    entries.emplace_back(g, font.unicode[g] == 0 ? 0xFFFD : font.unicode[g]);
  }
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
    AppendInt(cmap, static_cast<long long>(n));
    cmap += " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      cmap += '<';
      AppendHex4(cmap, entries[k].first);
      cmap += "><";
      AppendUtf16Hex(cmap, entries[k].second);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  deflater.Compress(cmap, packed);
  WriteStream(to_unicode, "/Filter/FlateDecode", packed);
}

void PdfWriter::Finish() {
  if (!open_) throw PdfError("No PDF is open");
  if (pool_) WriteDone(true);
  std::string resources = "<</ProcSet[/PDF/Text]/Font<<";
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    Font& font = *fonts_[i];
    if (!font.used) continue;
    font.object = NewObject();
    resources += "/F";
    AppendInt(resources, static_cast<long long>(i));
    resources += ' ';
    AppendInt(resources, font.object);
    resources += " 0 R";
  }
  resources += ">>>>\nendobj\n";
  for (auto& font : fonts_) {
    if (font->used) WriteFont(*font);
  }
  StartObject(kResources);
  Emit(resources);

  StartObject(kPages);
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
    if (s.size() > kBufferSize / 2) {
      Emit(s);
      s.clear();
    }
  }
  s += "]>>\nendobj\n";
  Emit(s);

  StartObject(kCatalog);
  Emit("<</Type/Catalog/Pages 2 0 R>>\nendobj\n");

  StartObject(kInfo);
  const std::string date = DateString(info_.created);
  s = "<</Title" + TextString(info_.title) + "/Creator" + TextString(info_.creator) +
      "/Producer" + TextString(info_.creator) + "/CreationDate(" + date + ")>>\nendobj\n";
  Emit(s);

  const std::uint64_t xref_at = offset_;
  s = "xref\n0 ";
  AppendInt(s, static_cast<long long>(xref_.size()));
  s += "\n0000000000 65535 f \n";
  char line[24];
  for (std::size_t i = 1; i < xref_.size(); ++i) {
    std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(xref_[i]));
    s += line;
    if (s.size() > kBufferSize / 2) {
      Emit(s);
      s.clear();
    }
  }
  std::uint32_t id = 2166136261u;
  for (char c : info_.title + date) id = (id ^ static_cast<unsigned char>(c)) * 16777619u;
  id ^= static_cast<std::uint32_t>(xref_at);
  std::string id_hex;
  for (int i = 0; i < 4; ++i) AppendHex4(id_hex, (id * (i + 1) * 2654435761u) >> 16);
  s += "trailer\n<</Size ";
  AppendInt(s, static_cast<long long>(xref_.size()));
  s += "/Root 1 0 R/Info 3 0 R/ID[<" + id_hex + "><" + id_hex + ">]>>\nstartxref\n";
  AppendInt(s, static_cast<long long>(xref_at));
  s += "\n%%EOF\n";
  Emit(s);
  FlushBuffer();
  open_ = false;
  xref_.clear();
  kids_.clear();
}

void PdfWriter::Abandon() noexcept {
  if (pool_) {
    pool_->Cancel();
    for (auto& job : in_flight_) pool_->Wait(*job);
  }
  in_flight_.clear();
  page_.reset();
  pending_.clear();
  buffer_.clear();
  xref_.clear();
  kids_.clear();
  open_ = false;
}

}  // namespace vekpage
