#include "pdf/pdf_writer.h"

#include <hb.h>
#include <libdeflate.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/child_run.h"
#include "test_support/expect_throw.h"
#include "test_support/pdf_json.h"
#include "test_support/pdf_tools.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using namespace std::string_literals;

using test_support::FontFile;
using test_support::PdfFonts;
using test_support::PdfInfoField;
using test_support::PdfPages;
using test_support::PdfText;
using test_support::RunCommand;
using test_support::ShellQuote;
using test_support::TempDir;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// What the writer sent, with a way to fail on demand.
class StringSink : public PdfSink {
 public:
  void Write(const unsigned char* data, std::size_t size) override {
    ++writes;
    if (fail) throw std::runtime_error("disk full");
    bytes.append(reinterpret_cast<const char*>(data), size);
  }
  std::string bytes;
  int writes = 0;
  bool fail = false;
};

// Glyphs of `text` in the font file, by the font's own character map, from
// `x` on at `advance` each.
std::vector<PdfGlyph> Glyphs(const std::string& file, const std::u32string& text,
                             double x = 0, double advance = 0) {
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  std::vector<PdfGlyph> glyphs;
  for (char32_t c : text) {
    hb_codepoint_t id = 0;
    hb_font_get_nominal_glyph(font, c, &id);
    glyphs.push_back(PdfGlyph{static_cast<std::uint16_t>(id), x});
    x += advance;
  }
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return glyphs;
}

void Save(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

PdfInfo Info(const std::string& title) {
  PdfInfo info;
  info.title = title;
  info.created = 1700000000;  // fixed, so that two runs give the same bytes
  return info;
}

// A page of text lines "line N of page P" at 7 pt and 600 dpi.
void WritePage(PdfWriter& writer, int font, const std::string& file, int page) {
  writer.SetFont(font, 58, 1.0);
  for (int line = 0; line < 40; ++line) {
    std::u32string text = U"line " + std::u32string(1, U'0' + line % 10) + U" of page ";
    for (char c : std::to_string(page)) text += static_cast<char32_t>(c);
    const std::vector<PdfGlyph> glyphs = Glyphs(file, text, 150, 35);
    writer.Text(200 + 70 * line, glyphs.data(), glyphs.size());
  }
  writer.EndPage();
}

std::string Document(int jobs, int pages) {
  StringSink sink;
  PdfWriter writer(sink, jobs);
  // Looked up once: a child that may start no process finds it known.
  static const std::string file = FontFile("Liberation Mono");
  const int font = writer.AddFont(file, 0);
  writer.Begin(PdfPageSetup{}, Info("pages"));
  for (int p = 1; p <= pages; ++p) WritePage(writer, font, file, p);
  writer.Finish();
  return sink.bytes;
}

TEST(PdfWriterTest, TextComesBackFromEachPage) {
  TempDir dir;
  const std::string pdf = dir.File("a.pdf");
  Save(pdf, Document(1, 3));
  EXPECT_EQ(PdfPages(pdf), 3);
  EXPECT_THAT(PdfText(pdf, 2), HasSubstr("line 7 of page 2"));
  EXPECT_THAT(PdfText(pdf, 3), HasSubstr("line 0 of page 3"));
  EXPECT_EQ(PdfInfoField(pdf, "Title"), "pages");
  EXPECT_EQ(PdfInfoField(pdf, "Creator"), "vekpage");
  EXPECT_EQ(PdfInfoField(pdf, "PDF version"), "1.7");
  EXPECT_EQ(PdfInfoField(pdf, "Page size"), "595.28 x 841.89 pts (A4)");
  EXPECT_FALSE(PdfInfoField(pdf, "CreationDate").empty());
}

TEST(PdfWriterTest, FontIsAnEmbeddedSubsetWithItsText) {
  TempDir dir;
  const std::string pdf = dir.File("a.pdf");
  Save(pdf, Document(1, 1));
  const std::string fonts = PdfFonts(pdf);
  // Its Encoding is a CMap of its own (the codes of one to three bytes).
  EXPECT_THAT(fonts, ContainsRegex("^[A-Z]{6}\\+LiberationMono +CID TrueType +Custom "
                                   "+yes yes yes "));
  // One font: once per document however many pages use it.
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 1);
}

TEST(PdfWriterTest, PagesOnWorkersGiveTheSameBytesInOrder) {
  const std::string one = Document(1, 40);
  EXPECT_EQ(Document(2, 40), one);
  EXPECT_EQ(Document(7, 40), one);
}

// A process that may start no more threads builds every page on the
// writer's thread.
TEST(PdfWriterTest, NoThreadToBeHadGivesTheSameBytes) {
  const std::string one = Document(1, 40);
  const test_support::ChildEnd end =
      test_support::RunWithoutThreads([&one] { return Document(8, 40) == one ? 0 : 1; });
  EXPECT_EQ(end.code, 0) << end.Describe();
}

// The compressor's memory, as libdeflate asks for it: none for the workers
// (a worker's compressor is made in the worker), or none at all.
std::thread::id g_writer_thread;
bool g_no_memory_at_all = false;
void* WorkersGetNoMemory(std::size_t size) {
  if (g_no_memory_at_all || std::this_thread::get_id() != g_writer_thread) return nullptr;
  return std::malloc(size);
}

class CompressorMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_writer_thread = std::this_thread::get_id();
    g_no_memory_at_all = false;
    libdeflate_set_memory_allocator(WorkersGetNoMemory, std::free);
  }
  void TearDown() override { libdeflate_set_memory_allocator(std::malloc, std::free); }
};

// A worker that cannot get memory hands its page back: the writer builds
// it, and the document comes out whole.
TEST_F(CompressorMemoryTest, AWorkerWithoutMemoryHandsItsPagesBack) {
  libdeflate_set_memory_allocator(std::malloc, std::free);
  const std::string one = Document(1, 40);
  libdeflate_set_memory_allocator(WorkersGetNoMemory, std::free);
  for (const int jobs : {2, 8}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(Document(jobs, 40), one);
  }
}

// Without memory for the writer's compressor either, the page fails with
// std::bad_alloc, for the run to say so; nothing ends the process.
TEST_F(CompressorMemoryTest, NoMemoryAtAllFailsThePage) {
  g_no_memory_at_all = true;
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    EXPECT_THROW(Document(jobs, 40), std::bad_alloc);
  }
}

TEST(PdfWriterTest, OutputLeavesInLargeWrites) {
  StringSink sink;
  {
    PdfWriter writer(sink, 3);
    const std::string file = FontFile("Liberation Mono");
    const int font = writer.AddFont(file, 0);
    writer.Begin(PdfPageSetup{}, Info("big"));
    for (int p = 1; p <= 300; ++p) WritePage(writer, font, file, p);
    writer.Finish();
  }
  ASSERT_GT(sink.bytes.size(), 100000u);
  // A write per megabyte, and one for the rest.
  EXPECT_LE(sink.writes, static_cast<int>(sink.bytes.size() >> 20) + 2);
}

TEST(PdfWriterTest, TitleInAnyScript) {
  TempDir dir;
  const std::string pdf = dir.File("a.pdf");
  StringSink sink;
  PdfWriter writer(sink, 1);
  writer.Begin(PdfPageSetup{}, Info("日本語 (a\\b)"));
  writer.EndPage();
  writer.Finish();
  Save(pdf, sink.bytes);
  EXPECT_EQ(PdfInfoField(pdf, "Title"), "日本語 (a\\b)");
  EXPECT_EQ(PdfPages(pdf), 1);
}

// A byte that begins no character (a Latin-1 name, a cut sequence) reads as
// U+FFFD, and takes none of the bytes after it.
TEST(PdfWriterTest, TitleBytesThatAreNoText) {
  TempDir dir;
  const std::string pdf = dir.File("a.pdf");
  StringSink sink;
  PdfWriter writer(sink, 1);
  writer.Begin(PdfPageSetup{}, Info("caf\xE9 ok \xF0\x9F\x98\x80 \xE2\x82"));
  writer.EndPage();
  writer.Finish();
  Save(pdf, sink.bytes);
  EXPECT_EQ(PdfInfoField(pdf, "Title"), "caf\uFFFD ok \U0001F600 \uFFFD\uFFFD");
}

TEST(PdfWriterTest, GlyphsKeepTheirAdjustedPlaces) {
  // Glyphs a whole em apart, where the font advances them by 0.6 em.
  TempDir dir;
  const std::string pdf = dir.File("a.pdf");
  StringSink sink;
  PdfWriter writer(sink, 1);
  const std::string file = FontFile("Liberation Mono");
  const int font = writer.AddFont(file, 0);
  writer.Begin(PdfPageSetup{}, Info("adjust"));
  writer.SetFont(font, 100, 1.0);
  std::vector<PdfGlyph> glyphs = Glyphs(file, U"W W", 600, 100);
  writer.Text(600, glyphs.data(), glyphs.size());
  writer.EndPage();
  writer.Finish();
  Save(pdf, sink.bytes);
  // At 600 dpi, 100 units are 12 points: the second W starts two cells of
  // 12 points after the first, at 72 + 24.
  EXPECT_THAT(
      test_support::PdfWordBoxes(pdf),
      ContainsRegex("xMin=\"72\\.[0-9]+\"[^>]*>W<.*\n.*xMin=\"9[56]\\.[0-9]+\"[^>]*>W<"));
}

// The characters of `ranges` that the face maps to glyphs of their own, at
// most `most`.
std::u32string CharactersOf(const std::string& file,
                            std::vector<std::pair<char32_t, char32_t>> ranges,
                            std::size_t most) {
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  std::u32string text;
  std::vector<hb_codepoint_t> seen;
  for (const auto& [first, last] : ranges) {
    for (char32_t c = first; c <= last && text.size() < most; ++c) {
      hb_codepoint_t id = 0;
      if (!hb_font_get_nominal_glyph(font, c, &id) || id == 0 ||
          std::find(seen.begin(), seen.end(), id) != seen.end()) {
        continue;
      }
      seen.push_back(id);
      text += c;
    }
  }
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return text;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A font's first 240 glyphs drawn take codes of one byte, the next 3,840
// two and the rest three, ( ) and \ among them escaped: every line reads
// back as its characters, in TrueType and CFF outlines alike.
TEST(PdfWriterTest, CodesOfEveryLengthReadBackAsTheirText) {
  struct Case {
    std::string font;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    std::size_t least;  // characters the face must have for the case
  };
  const Case cases[] = {
      // More glyphs than codes: both lengths and the second font object.
      {FontFile("WenQuanYi Micro Hei Mono"), {{0x4E00, 0x9FFF}}, 9000},
      // CFF outlines: codes of one and two bytes.
      {"/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf",
       {{0xC0, 0x24F}, {0x391, 0x3C9}, {0x410, 0x44F}},
       300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    std::u32string text = U"(\\)";
    text += CharactersOf(c.font, c.ranges, 9000);
    ASSERT_GE(text.size(), c.least);
    TempDir dir;
    const std::string pdf = dir.File("a.pdf");
    StringSink sink;
    PdfWriter writer(sink, 2);
    const int font = writer.AddFont(c.font, 0);
    writer.Begin(PdfPageSetup{}, Info("codes"));
    writer.SetFont(font, 58, 1.0);
    std::vector<std::string> lines;
    constexpr std::size_t kPerLine = 40, kLinesPerPage = 60;
    for (std::size_t at = 0; at < text.size(); at += kPerLine) {
      const std::u32string line = text.substr(at, kPerLine);
      lines.push_back(Utf8(line));
      std::vector<PdfGlyph> glyphs = Glyphs(c.font, line);
      double x = 150;
      for (PdfGlyph& g : glyphs) {
        g.x = x;
        x += writer.GlyphWidth(font, g.id) * 58 / 1000;
      }
      writer.Text(200 + 70 * static_cast<double>((lines.size() - 1) % kLinesPerPage),
                  glyphs.data(), glyphs.size());
      if (lines.size() % kLinesPerPage == 0) writer.EndPage();
    }
    writer.EndPage();
    writer.Finish();
    Save(pdf, sink.bytes);
    const std::string got = PdfText(pdf, 0, false);
    for (const std::string& line : lines) EXPECT_THAT(got, HasSubstr(line + "\n"));
  }
}

TEST(PdfWriterTest, ShapesAndColoursDraw) {
  TempDir dir;
  const std::string pdf = dir.File("a.pdf");
  StringSink sink;
  PdfWriter writer(sink, 1);
  PdfPageSetup setup;
  setup.width_pt = 72;
  setup.height_pt = 72;
  setup.dpi = 72;
  writer.Begin(setup, Info("shapes"));
  writer.SetFill(0xFF0000);
  // The left half of the page, y downwards.
  const double square[] = {0, 0, 36, 0, 36, 72, 0, 72};
  writer.FillPolygon(square, 4);
  writer.EndPage();
  writer.Finish();
  Save(pdf, sink.bytes);
  test_support::ExpectSoundPdf(pdf);
  const std::string ppm = RunCommand("pdftoppm -r 10 " + ShellQuote(pdf));
  // A 10 x 10 picture: the header, then rows of red and white pixels.
  ASSERT_GT(ppm.size(), 300u);
  const std::string pixels = ppm.substr(ppm.size() - 300);
  EXPECT_EQ(pixels.substr(0, 3), "\xFF\x00\x00"s);
  EXPECT_EQ(pixels.substr(27, 3), "\xFF\xFF\xFF"s);
  EXPECT_EQ(pixels.substr(297, 3), "\xFF\xFF\xFF"s);
}

TEST(PdfWriterTest, AFailingSinkStopsThePdfAndANewOneStartsClean) {
  StringSink sink;
  PdfWriter writer(sink, 2);
  const std::string file = FontFile("Liberation Mono");
  const int font = writer.AddFont(file, 0);
  writer.Begin(PdfPageSetup{}, Info("fails"));
  sink.fail = true;
  EXPECT_THROW(
      {
        for (int p = 1; p <= 400; ++p) WritePage(writer, font, file, p);
        writer.Finish();
      },
      std::runtime_error);
  writer.Abandon();
  sink.fail = false;
  sink.bytes.clear();
  writer.Begin(PdfPageSetup{}, Info("again"));
  WritePage(writer, font, file, 1);
  writer.Finish();
  TempDir dir;
  Save(dir.File("a.pdf"), sink.bytes);
  EXPECT_EQ(PdfPages(dir.File("a.pdf")), 1);
  EXPECT_THAT(PdfText(dir.File("a.pdf")), HasSubstr("line 3 of page 1"));
}

// The objects of `pdf` that are page tree nodes: their dictionaries, from
// "<</Type/Pages" to the end of the object.
std::vector<std::string> PageTreeNodes(const std::string& pdf) {
  std::vector<std::string> nodes;
  for (std::size_t at = pdf.find("<</Type/Pages"); at != std::string::npos;
       at = pdf.find("<</Type/Pages", at + 1)) {
    nodes.push_back(pdf.substr(at, pdf.find("endobj", at) - at));
  }
  return nodes;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1))
    ++count;
  return count;
}

// `pages` pages, most of them blank, with a bookmark every 1000 pages (in
// a folder every 10,000); `at_half` is called when half of them are written.
std::string ManyPages(int pages, const std::function<void()>& at_half = {}) {
  StringSink sink;
  PdfWriter writer(sink, 2);
  const std::string file = FontFile("Liberation Mono");
  const int font = writer.AddFont(file, 0);
  writer.Begin(PdfPageSetup{}, Info("many"));
  for (int p = 1; p <= pages; ++p) {
    if (p % 1000 == 1) {
      writer.Bookmark({"dir " + std::to_string(p / 10000), "file " + std::to_string(p)});
    }
    if (p == 1 || p == pages / 2 + 1 || p == pages) {
      WritePage(writer, font, file, p);
    } else {
      writer.EndPage();
    }
    if (p == pages / 2 && at_half) at_half();
  }
  writer.Finish();
  return sink.bytes;
}

// Every page tree node holds at most 128 kids, and one of them, the root,
// holds all `pages`.
void ExpectSmallNodes(const std::string& pdf, int pages) {
  const std::vector<std::string> nodes = PageTreeNodes(pdf);
  ASSERT_FALSE(nodes.empty());
  int roots = 0;
  for (const std::string& node : nodes) {
    const bool root = node.find("/Parent") == std::string::npos;
    EXPECT_LE(Occurrences(node, " 0 R") - (root ? 0 : 1), 128u) << node.substr(0, 80);
    if (!root) continue;
    ++roots;
    EXPECT_THAT(node, HasSubstr("/Count " + std::to_string(pages) + "/"));
  }
  EXPECT_EQ(roots, 1);
}

// Three levels of page tree nodes (more than 128 x 128 pages), as qpdf
// checks them: every node and page, each page's parent, and the outline.
TEST(PdfWriterTest, ManyPagesMakeATreeOfSmallNodes) {
  constexpr int kPages = 128 * 128 + 200;
  const std::string bytes = ManyPages(kPages);
  ExpectSmallNodes(bytes, kPages);
  TempDir dir;
  const std::string pdf = dir.File("many.pdf");
  Save(pdf, bytes);
  EXPECT_EQ(PdfPages(pdf), kPages);  // after qpdf --check
  for (const int p : {1, kPages / 2 + 1, kPages}) {
    EXPECT_THAT(RunCommand("pdftotext -f " + std::to_string(p) + " -l " +
                           std::to_string(p) + " " + ShellQuote(pdf) + " -"),
                HasSubstr("line 3 of page " + std::to_string(p)))
        << p;
  }
  // 17 files in 2 folders, each entry at its page.
  const std::string outline =
      RunCommand("qpdf --json --json-key=outlines " + ShellQuote(pdf));
  EXPECT_EQ(Occurrences(outline, "\"title\":"), 19u);
  for (const int p : {1, 9001, 10001, 16001}) {
    const std::string at = std::to_string(p);
    EXPECT_THAT(outline, ContainsRegex("\"destpageposfrom1\": " + at +
                                       ",[^}]*\"title\": \"file " + at + "\""));
  }
}

// A hundred thousand pages: the objects' places and the pages' objects go
// to temporary files in $TMPDIR that leave nothing behind, and the page
// tree that qpdf reads has every page.
TEST(PdfWriterTest, AHundredThousandPagesLeaveNoTemporaryFile) {
  TempDir scratch;
  test_support::ScopedEnv tmpdir("TMPDIR", scratch.path());
  constexpr int kPages = 100000;
  int spilled = -1;
  const std::string bytes = ManyPages(kPages, [&] {
    spilled = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
      if (!error && target.rfind(scratch.path() + "/", 0) == 0) ++spilled;
    }
  });
  EXPECT_EQ(spilled, 2);  // the places of the objects, the pages' objects
  EXPECT_TRUE(scratch.Entries().empty());
  ExpectSmallNodes(bytes, kPages);
  TempDir dir;
  const std::string pdf = dir.File("many.pdf");
  Save(pdf, bytes);
  const test_support::CommandResult pages =
      test_support::RunShell("qpdf --show-npages " + ShellQuote(pdf) + " 2>&1");
  EXPECT_EQ(pages.status, 0) << pages.out;
  EXPECT_EQ(pages.out, "100000\n");
  EXPECT_THAT(RunCommand("pdfinfo " + ShellQuote(pdf)),
              ContainsRegex("\nPages: +100000\n"));
  EXPECT_THAT(RunCommand("pdftotext -f 100000 -l 100000 " + ShellQuote(pdf) + " -"),
              HasSubstr("line 3 of page 100000"));
}

TEST(PdfWriterTest, NoFontIsRefused) {
  TempDir dir;
  Save(dir.File("x.ttf"), "not a font at all");
  StringSink sink;
  PdfWriter writer(sink, 1);
  EXPECT_THROW_MSG(writer.AddFont(dir.File("x.ttf"), 0), PdfError,
                   "Cannot load the font " + dir.File("x.ttf"));
  EXPECT_THROW(writer.AddFont(dir.File("missing.ttf"), 0), PdfError);
}

TEST(PdfWriterTest, OneWorkerPerCoreTheProcessMayUseUpToTheMost) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(PdfWriter::DefaultJobs(),
            std::min(CPU_COUNT(&all), PdfWriter::kMostDefaultJobs));
  EXPECT_EQ(PdfWriter::kMostDefaultJobs, 3);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int jobs = PdfWriter::DefaultJobs();
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_EQ(jobs, 1);
}

TEST(PdfWriterTest, OneFontNumberPerFace) {
  StringSink sink;
  PdfWriter writer(sink, 1);
  const std::string file = FontFile("Liberation Mono");
  const int a = writer.AddFont(file, 0);
  EXPECT_EQ(writer.AddFont(file, 0), a);
  EXPECT_NE(writer.AddFont(FontFile("Liberation Mono:bold"), 0), a);
  // Liberation Mono's advance is 1229 of 2048 units.
  EXPECT_DOUBLE_EQ(writer.GlyphWidth(a, Glyphs(file, U"A")[0].id), 1229 * 1000 / 2048.0);
}

}  // namespace
}  // namespace vekpage

namespace vekpage {
namespace {

using test_support::PdfLink;
using test_support::PdfLinks;
using test_support::PdfPageLabels;

// A link a line: its page, its rectangle and the page it shows.
std::string LinkLines(const std::vector<PdfLink>& links) {
  std::string out;
  for (const PdfLink& link : links) {
    std::string line = std::to_string(link.page) + ":";
    for (double v : link.rect) {
      char number[32];
      std::snprintf(number, sizeof number, " %.2f", v);
      line += number;
    }
    out += line + " -> " + std::to_string(link.target) + "\n";
  }
  return out;
}

TEST(PdfWriterTest, LinksShowTheirPagesAndLabelsNameThem) {
  static const std::string file = FontFile("Liberation Mono");
  for (const int jobs : {1, 3}) {
    StringSink sink;
    PdfWriter writer(sink, jobs);
    const int font = writer.AddFont(file, 0);
    writer.Begin(PdfPageSetup{}, Info("links"));
    // At 600 dpi a device unit is 0.12 pt; y runs down from the top.
    writer.Link(1200, 720, 600, 600, 2);  // corners in any order
    writer.Link(0, 0, 10, 10, 9);         // past the PDF's end: dropped
    writer.LabelPage("contents ", 1);
    WritePage(writer, font, file, 1);
    writer.Link(0, 0, 100, 50, 0);
    writer.Link(0, 100, 100, 150, 3);
    writer.LabelPage("a.c ", 1);
    WritePage(writer, font, file, 2);
    writer.LabelPage("a.c ", 2);  // goes on numbering: no range of its own
    WritePage(writer, font, file, 3);
    writer.LabelPage("a.c", 0);
    WritePage(writer, font, file, 4);
    writer.LabelPage("b.c ", 7);
    WritePage(writer, font, file, 5);
    WritePage(writer, font, file, 6);
    writer.Finish();
    TempDir dir;
    const std::string pdf = dir.File("a.pdf");
    Save(pdf, sink.bytes);
    EXPECT_EQ(LinkLines(PdfLinks(pdf)),
              "1: 72.00 755.49 144.00 769.89 -> 3\n"
              "2: 0.00 835.89 12.00 841.89 -> 1\n"
              "2: 0.00 823.89 12.00 829.89 -> 4\n")
        << jobs;
    EXPECT_EQ(PdfPageLabels(pdf), "contents 1\na.c 1\na.c 2\na.c\nb.c 7\nb.c 8\n")
        << jobs;
    EXPECT_NE(
        sink.bytes.find("/PageLabels<</Nums[0<</P(contents )/S/D>>\n"
                        "1<</P(a.c )/S/D>>\n3<</P(a.c)>>\n4<</P(b.c )/S/D/St 7>>]>>"),
        std::string::npos);
  }
}

TEST(PdfWriterTest, APageLeftOpenTakesItsLinksAndLabelIntoTheNextPdf) {
  static const std::string file = FontFile("Liberation Mono");
  StringSink sink;
  PdfWriter writer(sink, 1);
  const int font = writer.AddFont(file, 0);
  writer.Begin(PdfPageSetup{}, Info("first"));
  writer.LabelPage("a.c ", 1);
  WritePage(writer, font, file, 1);
  writer.LabelPage("a.c ", 3);
  writer.Link(0, 0, 100, 50, 1);
  // Something drawn: an empty page would not go on.
  const std::vector<PdfGlyph> glyphs = Glyphs(file, U"open", 150, 35);
  writer.SetFont(font, 58, 1.0);
  writer.Text(100, glyphs.data(), glyphs.size());
  writer.Finish();
  TempDir dir;
  const std::string first = dir.File("first.pdf");
  Save(first, sink.bytes);
  EXPECT_EQ(LinkLines(PdfLinks(first)), "");
  EXPECT_EQ(PdfPageLabels(first), "a.c 1\n");
  sink.bytes.clear();
  writer.Begin(PdfPageSetup{}, Info("second"));
  WritePage(writer, font, file, 3);
  WritePage(writer, font, file, 4);
  writer.Finish();
  const std::string second = dir.File("second.pdf");
  Save(second, sink.bytes);
  EXPECT_EQ(LinkLines(PdfLinks(second)), "1: 0.00 835.89 12.00 841.89 -> 2\n");
  EXPECT_EQ(PdfPageLabels(second), "a.c 3\na.c 4\n");
  EXPECT_THAT(PdfText(second, 1), HasSubstr("open"));
}

// The empty backs of a document share one content stream; a drawn page has
// its own, and the empty pages still read as empty pages.
TEST(PdfWriterTest, EmptyPagesShareOneContentStream) {
  static const std::string file = FontFile("Liberation Mono");
  for (const int jobs : {1, 3}) {
    StringSink sink;
    PdfWriter writer(sink, jobs);
    const int font = writer.AddFont(file, 0);
    writer.Begin(PdfPageSetup{}, Info("backs"));
    for (int f = 1; f <= 3; ++f) {
      WritePage(writer, font, file, f);
      writer.EndPage();  // its empty back
    }
    writer.Finish();
    std::set<std::string> drawn, empty;
    std::size_t at = 0;
    int page = 0;
    while ((at = sink.bytes.find("/Type/Page/", at)) != std::string::npos) {
      const std::size_t contents = sink.bytes.find("/Contents ", at) + 10;
      const std::string ref = sink.bytes.substr(contents, sink.bytes.find(" 0 R", contents) - contents);
      (page++ % 2 == 0 ? drawn : empty).insert(ref);
      at = contents;
    }
    EXPECT_EQ(page, 6) << jobs;
    EXPECT_EQ(drawn.size(), 3u) << jobs;
    EXPECT_EQ(empty.size(), 1u) << jobs;
    EXPECT_EQ(drawn.count(*empty.begin()), 0u) << jobs;
    TempDir dir;
    const std::string pdf = dir.File("backs.pdf");
    Save(pdf, sink.bytes);
    EXPECT_THAT(PdfText(pdf, 3), HasSubstr("of page 2")) << jobs;
    EXPECT_EQ(PdfText(pdf, 4).find_first_not_of(" \n\f"), std::string::npos) << jobs;
  }
}

// A label a file, for more files than one piece of the catalog holds, each
// page first labelled with a name it then loses: every page keeps the label
// it was given last.
TEST(PdfWriterTest, ALabelForEachOfThousandsOfFiles) {
  static const std::string file = FontFile("Liberation Mono");
  StringSink sink;
  PdfWriter writer(sink, 2);
  const int font = writer.AddFont(file, 0);
  writer.Begin(PdfPageSetup{}, Info("many"));
  std::string expected;
  constexpr int kFiles = 1200;
  for (int f = 0; f < kFiles; ++f) {
    const std::string name = "a/folder/of/the/project/some/file" + std::to_string(f) + ".c";
    writer.LabelPage("dropped" + std::to_string(f) + " ", 1);
    writer.LabelPage(name + " ", 1);
    WritePage(writer, font, file, 2 * f + 1);
    writer.LabelPage(name + " ", 2);
    WritePage(writer, font, file, 2 * f + 2);
    expected += name + " 1\n" + name + " 2\n";
  }
  writer.Finish();
  TempDir dir;
  const std::string pdf = dir.File("many.pdf");
  Save(pdf, sink.bytes);
  EXPECT_EQ(PdfPageLabels(pdf), expected);
  EXPECT_EQ(sink.bytes.find("dropped"), std::string::npos);
}

// More links than the few blocks of them kept in memory, as a contents of
// thousands of files has: each comes back with its page, box and target.
TEST(PdfWriterTest, ThousandsOfLinksComeBackFromTheirFile) {
  static const std::string file = FontFile("Liberation Mono");
  StringSink sink;
  PdfWriter writer(sink, 1);
  const int font = writer.AddFont(file, 0);
  writer.Begin(PdfPageSetup{}, Info("links"));
  constexpr int kPerPage = 2500;
  std::string expected;
  for (int page = 1; page <= 3; ++page) {
    for (int i = 0; i < kPerPage; ++i) {
      writer.Link(0, 2 * i, 100, 2 * i + 1, (page + i) % 3);
    }
    WritePage(writer, font, file, page);
  }
  writer.Finish();
  TempDir dir;
  const std::string pdf = dir.File("links.pdf");
  Save(pdf, sink.bytes);
  const std::vector<PdfLink> links = PdfLinks(pdf);
  ASSERT_EQ(links.size(), 3u * kPerPage);
  for (std::size_t k = 0; k < links.size(); ++k) {
    const int page = static_cast<int>(k / kPerPage) + 1;
    const int i = static_cast<int>(k % kPerPage);
    ASSERT_EQ(links[k].page, page) << k;
    ASSERT_EQ(links[k].target, (page + i) % 3 + 1) << k;
    // 600 dpi: 0.12 pt a unit, from the top of an A4 page 841.89 pt high.
    ASSERT_NEAR(links[k].rect[3], 841.89 - 0.24 * i, 0.001) << k;
  }
}

TEST(PdfWriterTest, NoLabelsNoLinksNoEntries) {
  const std::string bytes = Document(1, 2);
  EXPECT_EQ(bytes.find("/PageLabels"), std::string::npos);
  EXPECT_EQ(bytes.find("/Annots"), std::string::npos);
}

// The printable ASCII of Liberation Mono at an em of 58 units, each
// character its own glyph at the pen, the pen moving on by its width.
struct AsciiTables {
  explicit AsciiTables(PdfWriter& writer, int font, const std::string& file) {
    std::u32string all;
    for (char32_t c = 0x20; c < 0x7F; ++c) all += c;
    const std::vector<PdfGlyph> found = Glyphs(file, all);
    for (unsigned c = 0x20; c < 0x7F; ++c) {
      glyphs[c] = found[c - 0x20].id;
      advance[c] = writer.GlyphWidth(font, glyphs[c]) * 58 / 1000;
    }
  }
  int Add(PdfWriter& writer, int font) const {
    return writer.AddAsciiFace(font, 58, 1.0, glyphs.data(), dx.data(), advance.data());
  }
  std::array<std::uint16_t, 128> glyphs{};
  std::array<double, 128> dx{};
  std::array<double, 128> advance{};
};

// Text of ASCII bytes gives the PDF that its glyphs at their places give,
// a page left open by Finish taking its glyphs into the next PDF alike.
TEST(PdfWriterTest, AsciiTextIsTheTextOfItsGlyphs) {
  const std::string file = FontFile("Liberation Mono");
  const std::string lines[] = {"int main(void) {", "  return a[1] \\ (b);", "}",
                               "~!@#$%^&*_+=-`'\"<>?,./;:|"};
  std::string bytes[2];
  for (const bool ascii : {false, true}) {
    SCOPED_TRACE(ascii);
    StringSink sink;
    PdfWriter writer(sink, 2);
    const int font = writer.AddFont(file, 0);
    const AsciiTables tables(writer, font, file);
    const int face = tables.Add(writer, font);
    ASSERT_GE(face, 0);
    const auto draw = [&](const std::string& line, double y) {
      if (ascii) {
        writer.TextAscii(face, 150, y, line);
        return;
      }
      std::vector<PdfGlyph> run;
      double x = 150;
      for (const char c : line) {
        run.push_back(PdfGlyph{tables.glyphs[static_cast<unsigned char>(c)], x});
        x += tables.advance[static_cast<unsigned char>(c)];
      }
      writer.SetFont(font, 58, 1.0);
      writer.Text(y, run.data(), run.size());
    };
    writer.Begin(PdfPageSetup{}, Info("ascii"));
    for (int page = 0; page < 3; ++page) {
      for (int i = 0; i < 40; ++i) draw(lines[i % 4], 200 + 70 * i);
      writer.EndPage();
    }
    draw("left open", 200);
    writer.Finish();
    writer.Begin(PdfPageSetup{}, Info("next"));
    draw("next", 270);
    writer.EndPage();
    writer.Finish();
    bytes[ascii] = sink.bytes;
  }
  EXPECT_EQ(bytes[true], bytes[false]);
  TempDir dir;
  const std::string both = bytes[true];
  const std::size_t second = both.find("%PDF", 1);
  ASSERT_NE(second, std::string::npos);
  Save(dir.File("a.pdf"), both.substr(0, second));
  Save(dir.File("b.pdf"), both.substr(second));
  EXPECT_THAT(PdfText(dir.File("a.pdf"), 2), HasSubstr("return a[1] \\ (b);"));
  EXPECT_THAT(PdfText(dir.File("a.pdf"), 3), HasSubstr("~!@#$%^&*_+=-`'\"<>?,./;:|"));
  const std::string next = PdfText(dir.File("b.pdf"), 1);
  EXPECT_THAT(next, HasSubstr("left open"));
  EXPECT_THAT(next, HasSubstr("next"));
}

// A face is refused where its bytes would not show as they are: a
// character drawn with another's glyph, two characters sharing a glyph, a
// glyph off its place by more than a thousandth of the em, a size of 0.
TEST(PdfWriterTest, AsciiFacesThatTextWouldMoveAreRefused) {
  StringSink sink;
  PdfWriter writer(sink, 1);
  const std::string file = FontFile("Liberation Mono");
  const int font = writer.AddFont(file, 0);
  const AsciiTables good(writer, font, file);
  EXPECT_GE(good.Add(writer, font), 0);
  struct Case {
    const char* what;
    std::function<void(AsciiTables&)> change;
  };
  // A thousandth of the em of 58 units is 0.058 units.
  const Case cases[] = {
      {"another glyph", [](AsciiTables& t) { t.glyphs['a'] = t.glyphs['@']; }},
      {"swapped", [](AsciiTables& t) { std::swap(t.glyphs['a'], t.glyphs['b']); }},
      {"advance", [](AsciiTables& t) { t.advance['x'] += 0.06; }},
      {"place", [](AsciiTables& t) { t.dx['q'] = -0.06; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AsciiTables changed = good;
    c.change(changed);
    EXPECT_EQ(changed.Add(writer, font), -1);
  }
  // Within the tolerance, all moved alike: accepted.
  AsciiTables near = good;
  near.advance['x'] += 0.05;
  EXPECT_GE(near.Add(writer, font), 0);
  AsciiTables shifted = good;
  shifted.dx.fill(3);
  EXPECT_GE(shifted.Add(writer, font), 0);
  EXPECT_EQ(writer.AddAsciiFace(font, 0, 1.0, good.glyphs.data(), good.dx.data(),
                                good.advance.data()),
            -1);
}

}  // namespace
}  // namespace vekpage
