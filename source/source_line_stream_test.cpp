/*
 * Tests the line stream's reading rules, its memory bound, its states and its failures. One table
 * of inputs and expected lines is run through whole and short reads, through a reused string,
 * without end tests and from real files, so each rule holds whatever the buffer boundaries are.
 * Small byte sources defined here give very long lines or fail on release, and descriptor and lock
 * probes show whether a file is still held. The later tests cover UTF-16 input and byte 26, both
 * as the end of the data and as an ordinary byte.
 */
#include "source/source_line_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "source/source_errors.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using Lines = std::vector<std::string>;

// Kept equal by hand to the stream's private kChunk. The cases that put a line end or a byte 26 at
// the edge of a fill do so only while the two agree.
constexpr std::size_t kFill = 64 * 1024;  // the stream's read size

using ::vekpage::test_support::TempDir;

// Reads as the file pass does: an end test before every line.
Lines ReadAllLines(SourceLineStream& stream) {
  Lines lines;
  while (!stream.AtEnd()) lines.push_back(stream.ReadLine());
  return lines;
}

// Makes bytes readable in failure messages: printable ASCII stays, other bytes become their
// decimal value, so "A\r\n" shows as A<13><10>. Only the first 40 bytes are shown, with the full
// size added when there are more.
std::string Show(const std::string& bytes) {
  std::string out;
  // Taken as unsigned char, so that a byte such as 0xFF shows as 255 and not as a negative number
  // where char is signed.
  for (unsigned char c : bytes.substr(0, 40)) {
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "<" + std::to_string(c) + ">";
    }
  }
  if (bytes.size() > 40) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// One input and the lines it must give when a byte 26 ends the data. An empty `lines` means that
// the first end test is already true, which differs from one empty line, as a lone LF gives.
struct ReadCase {
  std::string name;
  std::string data;
  Lines lines;
};

std::vector<ReadCase> ReadingCases() {
  using std::string;
  // Joined on as its own string, because a hex escape in a literal takes in every hex digit after
  // it: "\x1aB" would be a single escape, not byte 26 and a B.
  const string z(1, '\x1a');
  const string long_line(100000, 'x');
  // With 65535 bytes before it, a CR is the last byte of the first 65536-byte fill and its LF the
  // first of the second. The stream must then remember the CR across the fill, or an extra empty
  // line would appear.
  const string a_to_fill_less_1(kFill - 1, 'a');
  const string a_to_fill(kFill, 'a');
  return {
      {"cr", "A\rB", {"A", "B"}},
      {"lf then crlf", "A\nB\r\n", {"A", "B"}},
      {"cr cr lf", "A\r\r\nB", {"A", "", "B"}},
      {"lf only", "one\ntwo\nthree\n", {"one", "two", "three"}},
      {"lone lf", "\n", {""}},
      {"lf lf", "\n\n", {"", ""}},
      {"lf cr is two ends", "A\n\rB", {"A", "", "B"}},
      {"cr cr lf alone", "\r\r\n", {"", ""}},
      {"crlf crlf", "\r\n\r\n", {"", ""}},
      {"ends in crlf", "A\r\nB\r\n", {"A", "B"}},
      {"ends in cr", "A\rB\r", {"A", "B"}},
      {"no end on last line", "A\r\nlast", {"A", "last"}},
      {"one line no end", "only", {"only"}},
      {"empty", "", {}},
      {"26 first", z + "A\r\nB", {}},
      {"26 alone", z, {}},
      {"26 inside a line", "A\r\nBC" + z + "D\r\nE", {"A", "BC"}},
      {"26 after cr", "A\r" + z + "\nB", {"A"}},
      {"26 after crlf", "A\r\n" + z, {"A"}},
      {"26 after lf", "A\n" + z + "B", {"A"}},
      {"26 then 26", "A" + z + z, {"A"}},
      {"long line", long_line + "\r\nend", {long_line, "end"}},
      {"long line no end", long_line, {long_line}},
      {"tab ff nul kept", string("a\tb\fc\0d\r\ne", 10), {string("a\tb\fc\0d", 7), "e"}},
      {"other bytes kept",
       "\x01\x1b\x7f\x80\xff\xc3\xa4\r\n",
       {"\x01\x1b\x7f\x80\xff\xc3\xa4"}},
      {"crlf split by a fill", a_to_fill_less_1 + "\r\nB", {a_to_fill_less_1, "B"}},
      {"cr last of data at a fill", a_to_fill_less_1 + "\r", {a_to_fill_less_1}},
      {"cr cr split by a fill", a_to_fill_less_1 + "\r\rB", {a_to_fill_less_1, "", "B"}},
      {"line across a fill", a_to_fill + "a\r\nB", {a_to_fill + "a", "B"}},
      {"26 first of a fill", a_to_fill + z + "B", {a_to_fill}},
      {"lf first of a fill", a_to_fill + "\nB", {a_to_fill, "B"}},
  };
}

// Every case through short reads of 1, 2 and 3 bytes as well as whole
// fills, so that a line end or a byte 26 at any buffer boundary shows.
TEST(SourceLineStreamTest, ReadingRulesWithShortReads) {
  for (const ReadCase& c : ReadingCases()) {
    // 0 stands for whole fills. With reads of 1 byte, each CR LF is split between two fills, and
    // the look for a UTF-16 mark needs two reads.
    for (std::size_t max_chunk : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(c.name + " max_chunk " + std::to_string(max_chunk));
      SourceLineStream stream;
      stream.Open(std::make_unique<MemoryByteSource>(c.data, max_chunk));
      ASSERT_TRUE(stream.IsOpen());
      const Lines lines = ReadAllLines(stream);
      // Stops the test on a differing count, because the loop below indexes c.lines up to the
      // number of lines that were read.
      ASSERT_EQ(lines.size(), c.lines.size()) << Show(c.data);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], c.lines[i]) << "line " << i << " of " << Show(c.data);
      }
      // The end stays; a read at the end gives an empty line and consumes
      // nothing, not even a byte 26.
      EXPECT_TRUE(stream.AtEnd());
      EXPECT_EQ(stream.ReadLine(), "");
      EXPECT_TRUE(stream.AtEnd());
      EXPECT_EQ(stream.ReadLine(), "");
      EXPECT_TRUE(stream.AtEnd());
      stream.Close();
      EXPECT_FALSE(stream.IsOpen());
    }
  }
}

// ReadLineInto gives the lines that ReadLine gives, into one string that
// held something before, a line longer or shorter than the next.
TEST(SourceLineStreamTest, LinesIntoOneStringAsReadLineGivesThem) {
  for (const ReadCase& c : ReadingCases()) {
    for (std::size_t max_chunk : {0u, 3u}) {
      SCOPED_TRACE(c.name + " max_chunk " + std::to_string(max_chunk));
      SourceLineStream stream;
      stream.Open(std::make_unique<MemoryByteSource>(c.data, max_chunk));
      Lines lines;
      // Longer than the short lines of the table, so a ReadLineInto that left old text behind its
      // new line would show at the first of them.
      std::string line = "held before, longer than a short line";
      while (!stream.AtEnd()) {
        stream.ReadLineInto(line);
        lines.push_back(line);
      }
      EXPECT_EQ(lines, c.lines) << Show(c.data);
      // The string still holds the last line here, if there was one. At the end the read must
      // empty it, not leave it as it was.
      stream.ReadLineInto(line);
      EXPECT_EQ(line, "");
      EXPECT_TRUE(stream.AtEnd());
    }
  }
}

// The same lines come out when the reader never asks for the end, or asks
// several times: an end test consumes nothing.
TEST(SourceLineStreamTest, EndTestsConsumeNothing) {
  for (const ReadCase& c : ReadingCases()) {
    SCOPED_TRACE(c.name);
    SourceLineStream without_tests;
    without_tests.Open(std::make_unique<MemoryByteSource>(c.data, 3));
    // ReadLine makes its own end test to count lines, so a caller need not ask first. The AtEnd
    // after the loop shows that no line is left over.
    for (const std::string& want : c.lines) EXPECT_EQ(without_tests.ReadLine(), want);
    EXPECT_TRUE(without_tests.AtEnd());

    SourceLineStream repeated_tests;
    repeated_tests.Open(std::make_unique<MemoryByteSource>(c.data, 2));
    for (const std::string& want : c.lines) {
      // The first test may fill the buffer and drop the LF of a CR LF; the second must find the
      // same byte still waiting, and so must the read after it.
      EXPECT_FALSE(repeated_tests.AtEnd());
      EXPECT_FALSE(repeated_tests.AtEnd());
      EXPECT_EQ(repeated_tests.ReadLine(), want);
    }
    EXPECT_TRUE(repeated_tests.AtEnd());
  }
}

TEST(SourceLineStreamTest, ReadingRulesFromAFile) {
  TempDir dir;
  int n = 0;
  for (const ReadCase& c : ReadingCases()) {
    SCOPED_TRACE(c.name);
    // The counter gives each case a file of its own, since the case names hold spaces and are no
    // help as file names.
    const std::string path = dir.Write("case" + std::to_string(n++) + ".txt", c.data);
    SourceLineStream stream;
    stream.Open(path);
    EXPECT_EQ(ReadAllLines(stream), c.lines);
    stream.Close();
  }
}

TEST(SourceLineStreamTest, ManyLinesOverManyFills) {
  // Line ends of all three kinds falling on every offset of several fills.
  std::string data;
  Lines want;
  const char* const ends[] = {"\r\n", "\r", "\n"};
  for (int i = 0; data.size() < 5 * kFill; ++i) {
    // Line i is i % 97 copies of a letter followed by the digits of i: i = 100 gives "www100",
    // ended by a lone CR. The digits make each line unique, so a lost or doubled one shows, and
    // keep it from being empty; an empty line ended by LF after a line ended by CR would be read
    // as one CR LF.
    std::string line(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    line += std::to_string(i);
    data += line + ends[i % 3];
    want.push_back(line);
  }
  // 4093 is odd and does not divide the fill size, so the edges of the reads fall at changing
  // places in the lines.
  for (std::size_t max_chunk : {0u, 3u, 4093u}) {
    SourceLineStream stream;
    stream.Open(std::make_unique<MemoryByteSource>(data, max_chunk));
    EXPECT_EQ(ReadAllLines(stream), want) << max_chunk;
  }
}

// `length` bytes of 'x' (without end when `length` is kEndless, as
// /dev/zero gives), then "\r\nnext\r\n"; every read notes what the stream
// that reads it holds.
class LongLineSource : public ByteSource {
 public:
  // The largest 64-bit value, a count that given_ does not reach in practice. It serves as a
  // length without end and, as the default of fail_after, as no failure at all.
  static constexpr std::uint64_t kEndless = ~std::uint64_t{0};

  // `reader` is a plain pointer back to the stream that will own this source. The stream must be
  // declared before the source is made and must stay where it is, because each Read asks it for
  // its held bytes.
  LongLineSource(std::uint64_t length, const SourceLineStream* reader,
                 std::uint64_t fail_after = kEndless)
      : length_(length), reader_(reader), fail_after_(fail_after) {}

  std::size_t Read(char* buffer, std::size_t n) override {
    // Measured on entry, so it sees the buffer and what the earlier fills added to the line.
    // Growth after the last read is not seen here; a test that wants it asks HeldBytes itself.
    most_held_ = std::max(most_held_, reader_->HeldBytes());
    // Tested before a read, not within it: a read that starts below fail_after is given in full,
    // so the total can pass the limit by part of a read.
    if (given_ >= fail_after_) throw EInOutError(kReadFaultCode);
    std::size_t count = 0;
    if (given_ < length_) {
      count = static_cast<std::size_t>(std::min<std::uint64_t>(n, length_ - given_));
      std::memset(buffer, 'x', count);
    } else {
      static constexpr char kTail[] = "\r\nnext\r\n";
      // Offset into the tail. A read never mixes the two parts: the one that uses up the 'x' bytes
      // comes back short, and the next starts at offset 0. After the 8 tail bytes the count stays
      // 0, which is the end of the data.
      const std::uint64_t at = given_ - length_;
      // sizeof counts the literal's closing NUL, which is not part of the data, hence the 1 taken
      // off.
      if (at < sizeof kTail - 1) {
        count =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof kTail - 1 - at));
        std::memcpy(buffer, kTail + at, count);
      }
    }
    given_ += count;
    return count;
  }

  std::size_t MostHeld() const { return most_held_; }
  std::uint64_t Given() const { return given_; }

 private:
  std::uint64_t length_;
  const SourceLineStream* reader_;
  std::uint64_t fail_after_;
  std::uint64_t given_ = 0;
  std::size_t most_held_ = 0;
};

TEST(SourceLineStreamTest, ALongLineKeepsItsFirstBytesOnly) {
  const std::size_t limit = SourceLineStream::kLineLimit;
  // The limit is 262144 bytes, four whole fills. One byte below it and exactly at it nothing is
  // dropped; one above drops a single byte; the last case has 798777 bytes and drops 536633, over
  // several fills with no room left in the line.
  const struct {
    std::uint64_t length;
    std::size_t kept;
  } cases[] = {
      {limit - 1, limit - 1},
      {limit, limit},
      {limit + 1, limit},
      {3 * limit + 12345, limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SourceLineStream stream;
    auto owned = std::make_unique<LongLineSource>(c.length, &stream);
    stream.Open(std::move(owned));
    EXPECT_EQ(stream.ReadLine(), std::string(c.kept, 'x'));
    // The line end after the dropped bytes still ends the line.
    EXPECT_EQ(ReadAllLines(stream), Lines{"next"});
  }
}

// A gigabyte without a line end, and a line that never ends (a read failure
// stops it), are read in the same memory as a short line.
TEST(SourceLineStreamTest, MemoryStaysFlatWhateverTheLineLength) {
  constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;
  // 65536 + 2 * 262144 = 589824 bytes. The line counts twice because HeldBytes adds the string's
  // capacity, which may grow beyond the size it needs.
  const std::size_t bound = kFill + 2 * SourceLineStream::kLineLimit;
  {
    SourceLineStream stream;
    auto owned = std::make_unique<LongLineSource>(kGigabyte, &stream);
    // Taken before the pointer is moved into the stream. The move hands over ownership but leaves
    // the object in place, so the reference holds for as long as the stream keeps the source.
    const LongLineSource& source = *owned;
    stream.Open(std::move(owned));
    EXPECT_EQ(stream.ReadLine().size(), SourceLineStream::kLineLimit);
    EXPECT_EQ(stream.ReadLine(), "next");
    EXPECT_TRUE(stream.AtEnd());
    // Shows that the source did measure the stream; without it the upper bound below would also
    // pass for a value that was never set.
    EXPECT_GT(source.MostHeld(), 0u);
    EXPECT_LE(source.MostHeld(), bound);
    EXPECT_LE(stream.HeldBytes(), bound);
  }
  {
    SourceLineStream stream;
    auto owned = std::make_unique<LongLineSource>(LongLineSource::kEndless, &stream,
                                                  kGigabyte / 4);
    const LongLineSource& source = *owned;
    stream.Open(std::move(owned));
    EXPECT_THROW(stream.ReadLine(), EInOutError);
    // Exact because 2^28 is a whole number of 65536-byte reads: 4096 full reads end right at the
    // limit and the next one raises. Another fail_after could be overshot.
    EXPECT_EQ(source.Given(), kGigabyte / 4);
    EXPECT_LE(source.MostHeld(), bound);
  }
}

TEST(SourceLineStreamTest, ClosedStreamRaisesFileNotOpen) {
  SourceLineStream stream;
  EXPECT_FALSE(stream.IsOpen());
  for (int op = 0; op < 2; ++op) {
    // Both arms are cast to void because a bool and a string have no common type for the
    // conditional operator.
    EXPECT_THROW_CODE_MSG(op == 0 ? (void)stream.AtEnd() : (void)stream.ReadLine(),
                          EInOutError, 103, "I/O error 103")
        << "op " << op;
  }
  stream.Close();  // closing a closed stream does nothing
  // A stream that was open and then closed must refuse in the same way as one that was never
  // opened.
  stream.Open(std::make_unique<MemoryByteSource>("A"));
  stream.Close();
  EXPECT_THROW(stream.AtEnd(), EInOutError);
  EXPECT_THROW(stream.ReadLine(), EInOutError);
}

TEST(SourceLineStreamTest, NullSourceLeavesTheStreamClosed) {
  SourceLineStream stream;
  // A typed null pointer, since a bare nullptr would fit both the path and the source overload of
  // Open.
  stream.Open(std::unique_ptr<ByteSource>());
  EXPECT_FALSE(stream.IsOpen());
}

TEST(SourceLineStreamTest, ReadFailureRaisesItsCode) {
  const struct {
    std::size_t fail_after;
    int code;
    const char* message;
    Lines before;  // lines read before the failure
  } cases[] = {
      {0, 5, "File access denied", {}},
      {9, 101, "Disk full", {"line1"}},
      {7, 6, "I/O error 6", {"line1"}},
      {14, 100, "Read beyond end of file", {"line1", "line2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_after);
    SourceLineStream stream;
    stream.Open(std::make_unique<MemoryByteSource>("line1\r\nline2\r\nline3", 0,
                                                   c.fail_after, c.code));
    Lines lines;
    EXPECT_THROW_CODE_MSG(while (!stream.AtEnd()) lines.push_back(stream.ReadLine()),
                          EInOutError, c.code, c.message);
    EXPECT_EQ(lines, c.before);
    // The stream stays open after a failed read and closes as usual.
    EXPECT_TRUE(stream.IsOpen());
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
  }
}

// A source whose release fails, to see that the stream is closed anyway.
class FailingCloseSource : public ByteSource {
 public:
  // Counts through a pointer into the test, because the source itself is destroyed when its
  // failing Close leaves the stream.
  explicit FailingCloseSource(int* closes) : closes_(closes) {}
  std::size_t Read(char*, std::size_t) override { return 0; }
  void Close() override {
    ++*closes_;
    throw EInOutError(5);
  }

 private:
  int* closes_;
};

TEST(SourceLineStreamTest, FailedCloseLeavesTheStreamClosed) {
  int closes = 0;
  SourceLineStream stream;
  stream.Open(std::make_unique<FailingCloseSource>(&closes));
  EXPECT_THROW_MSG(stream.Close(), EInOutError, "File access denied");
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(closes, 1);
  // The stream let go of its source before the failed release, so this second Close has nothing to
  // release and the count stays at 1.
  stream.Close();
  EXPECT_EQ(closes, 1);
  // Opening again over a source whose release fails raises that failure and
  // opens nothing.
  stream.Open(std::make_unique<FailingCloseSource>(&closes));
  // The failure comes from releasing the old source, which brings the count to 2. The new one is
  // never taken, so the stream ends up closed rather than open on "A".
  EXPECT_THROW(stream.Open(std::make_unique<MemoryByteSource>("A")), EInOutError);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(closes, 2);
}

TEST(SourceLineStreamTest, DestructorReleasesWithoutRaising) {
  int closes = 0;
  {
    SourceLineStream stream;
    stream.Open(std::make_unique<FailingCloseSource>(&closes));
  }
  EXPECT_EQ(closes, 0);  // released by the source's destructor, silently
}

// The lowest free descriptor number, as open always gives that one. Equal results before and after
// an operation mean that it left no descriptor open, provided nothing else in the process opens or
// closes files meanwhile.
int FreeFd() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

// True when another open file can take the writer's lock on `path`.
bool WritableByOthers(const std::string& path) {
  // A flock lock belongs to the open file and not to the process, so a separate open here
  // conflicts with the stream's lock as another program would. LOCK_NB makes a conflict fail at
  // once instead of waiting, and closing the descriptor drops the lock again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

TEST(SourceLineStreamTest, FailedOpenLeavesTheStreamClosed) {
  TempDir dir;
  const std::string file = dir.Write("a.pas", "A\r\n");
  const int locker = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(locker, 0);
  // This exclusive lock is what the last case below runs into, expected as code 32. It has to be
  // held until all cases are done.
  ASSERT_EQ(::flock(locker, LOCK_EX | LOCK_NB), 0);
  // The first two differ in the folder: a missing file in a folder that exists is code 2, a
  // missing folder code 3. The third opens the folder itself, and code 32 has no text of its own,
  // so its message is the number.
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {dir.path() + "/deleted.pas", "File not found"},
      {dir.path() + "/gone/a.pas", "Invalid filename"},
      {dir.path(), "File access denied"},
      {file, "I/O error 32"},
  };
  // Taken while the locker is open, so the number already allows for its descriptor and the checks
  // in the loop can compare with it directly.
  const int free_fd = FreeFd();
  for (const auto& c : cases) {
    SourceLineStream stream;
    EXPECT_THROW_MSG(stream.Open(c.path), EInOutError, c.message) << c.path;
    EXPECT_FALSE(stream.IsOpen()) << c.path;
    EXPECT_THROW(stream.AtEnd(), EInOutError);
    EXPECT_EQ(FreeFd(), free_fd);
  }
  ::close(locker);
}

TEST(SourceLineStreamTest, FileStaysReadableNotWritableWhileOpen) {
  TempDir dir;
  const std::string file = dir.Write("a.pas", "A\r\nB\r\n");
  SourceLineStream stream;
  stream.Open(file);
  // An exclusive lock is refused while the stream is open, yet a second stream can open the same
  // file and read it through.
  EXPECT_FALSE(WritableByOthers(file));
  SourceLineStream other_reader;
  other_reader.Open(file);
  EXPECT_EQ(ReadAllLines(other_reader), (Lines{"A", "B"}));
  other_reader.Close();
  EXPECT_EQ(ReadAllLines(stream), (Lines{"A", "B"}));
  EXPECT_FALSE(WritableByOthers(file));  // at its end, still open
  stream.Close();
  EXPECT_TRUE(WritableByOthers(file));
}

TEST(SourceLineStreamTest, OpeningAnOpenStreamReleasesTheFirstFile) {
  TempDir dir;
  const std::string first = dir.Write("first.pas", "1\r\n");
  const std::string second = dir.Write("second.pas", "2\r\n");
  const int free_fd = FreeFd();
  SourceLineStream stream;
  stream.Open(first);
  // Reading one line leaves the first file's buffer and end-of-line state in use. Opening the
  // second must discard both, or the next lines would not be just "2".
  EXPECT_EQ(stream.ReadLine(), "1");
  stream.Open(second);
  EXPECT_TRUE(WritableByOthers(first));
  EXPECT_FALSE(WritableByOthers(second));
  EXPECT_EQ(ReadAllLines(stream), Lines{"2"});
  stream.Close();
  // Both files are released by now: the first by the second Open, the other by Close.
  EXPECT_EQ(FreeFd(), free_fd);
}

}  // namespace
}  // namespace vekpage

namespace vekpage {
namespace {

// Little-endian UTF-16 of `text` (ASCII and the escapes given), after a mark.
std::string Utf16Le(std::u16string text, bool mark = true) {
  std::string bytes = mark ? "\xFF\xFE" : "";
  for (char16_t unit : text) {
    // Added one char at a time, low byte first, so zero bytes are kept: 'a' becomes 0x61 0x00. A
    // character outside the basic plane is already two units in the text and needs no care here.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string Utf16Be(std::u16string text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

TEST(SourceLineStreamTest, Utf16IsReadAsTheUtf8OfItsText) {
  // U+1F600 is the pair D83D DE00 and must come out as the four bytes F0 9F 98 80, while half a
  // pair or an odd last byte becomes U+FFFD, EF BF BD. Without a mark nothing is converted: the
  // four bytes of "ab" stay one line, zeros included.
  const struct {
    std::string name;
    std::string data;
    Lines lines;
  } cases[] = {
      {"le crlf", Utf16Le(u"int a;\r\n\u00e9t\u00e9\r\n"), {"int a;", "\xC3\xA9t\xC3\xA9"}},
      {"be lf", Utf16Be(u"one\ntwo"), {"one", "two"}},
      {"mark alone", "\xFF\xFE", {}},
      {"a pair", Utf16Le(u"\U0001F600!"), {"\xF0\x9F\x98\x80!"}},
      {"odd last byte", Utf16Le(u"ab") + "c", {"ab\xEF\xBF\xBD"}},
      {"lone low half", Utf16Le(std::u16string{u'a', char16_t{0xDE00}, u'\n'}),
       {"a\xEF\xBF\xBD"}},
      {"high half at the end", Utf16Le(std::u16string{u'a', char16_t{0xD83D}}),
       {"a\xEF\xBF\xBD"}},
      {"ctrl-z ends it too", Utf16Le(u"a\r\nb\x1a" u"c"), {"a", "b"}},
      {"a NUL is a character", Utf16Le(std::u16string(1, u'\0')), {std::string(1, '\0')}},
      // One byte of a mark, or none, is no UTF-16.
      {"ff alone", "\xFF", {"\xFF"}},
      {"utf-8 mark", "\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}},
      {"no mark", Utf16Le(u"ab", false), {std::string("a\0b\0", 4)}},
  };
  for (const auto& c : cases) {
    // Reads of 1 byte split the mark itself, and reads of 3 split the two-byte units after it.
    for (std::size_t max_chunk : {0u, 1u, 3u}) {
      SCOPED_TRACE(c.name + " max_chunk " + std::to_string(max_chunk));
      SourceLineStream stream;
      stream.Open(std::make_unique<MemoryByteSource>(c.data, max_chunk));
      EXPECT_EQ(ReadAllLines(stream), c.lines);
      EXPECT_TRUE(stream.AtEnd());
      stream.Close();
    }
  }
}

TEST(SourceLineStreamTest, Utf16FromAFileAcrossManyFills) {
  TempDir dir;
  std::u16string text;
  Lines want;
  // About 650 KB of UTF-16, some ten fills. The growing digits shift the two-byte and four-byte
  // characters against the fill edges, so a character cut by one must be joined again.
  for (int i = 0; i < 20000; ++i) {
    text += u"line \u00e9 \U0001F600 ";
    // Decimal digits are ASCII, whose values are the same as UTF-16 units, so a cast is enough.
    for (char c : std::to_string(i)) text += static_cast<char16_t>(c);
    text += u"\r\n";
    want.push_back("line \xC3\xA9 \xF0\x9F\x98\x80 " + std::to_string(i));
  }
  const std::string path = dir.Write("wide.txt", Utf16Le(text));
  SourceLineStream stream;
  stream.Open(path);
  EXPECT_EQ(ReadAllLines(stream), want);
  stream.Close();
}

TEST(SourceLineStreamTest, ShownCtrlZIsAByteOfItsLine) {
  const std::string z(1, '\x1a');
  const struct {
    std::string data;
    Lines lines;
  } cases[] = {
      {"A" + z + "B\r\nC", {"A" + z + "B", "C"}},
      {z, {z}},
      {z + "\r\n" + z + z, {z, z + z}},
      {"A\r\n" + z + "\r\n", {"A", z}},
  };
  for (const auto& c : cases) {
    for (std::size_t max_chunk : {0u, 1u}) {
      SCOPED_TRACE(Show(c.data));
      SourceLineStream stream(/*ctrl_z_ends=*/false);
      stream.Open(std::make_unique<MemoryByteSource>(c.data, max_chunk));
      EXPECT_EQ(ReadAllLines(stream), c.lines);
      // A byte 26 ended nothing here, so there is no place to report even though the data holds
      // some.
      EXPECT_EQ(stream.ReadPastCtrlZ(), std::nullopt);
    }
  }
}

TEST(SourceLineStreamTest, ReadPastCtrlZSaysWhereAndHowMuchIsLeft) {
  using Stop = SourceLineStream::CtrlZStop;
  const std::string z(1, '\x1a');
  // 131077 bytes, more than two fills, so the count must add up over several reads.
  const std::string big(kFill * 2 + 5, 'x');
  const struct {
    std::string name;
    std::string data;
    std::optional<Stop> stop;
  } cases[] = {
      {"inside line 2", "line 1\nline 2 " + z + " and more\nline 3\n", Stop{2, 17}},
      {"first byte", z + "x", Stop{1, 1}},
      {"after a line end", "a\r\n" + z + "tail", Stop{2, 4}},
      {"after a lone cr", "a\r" + z + "\nb", Stop{2, 2}},
      {"only line ends after it", "a\r\n" + z + "\r\n\n\r", std::nullopt},
      {"nothing after it", "a" + z, std::nullopt},
      {"no ctrl-z", "a\r\nb", std::nullopt},
      {"a second ctrl-z counts", "a" + z + z, Stop{1, 1}},
      {"over many fills", "a\n" + z + big, Stop{2, big.size()}},
      {"utf-16: its text", Utf16Le(u"a\r\n\x1a\u00e9"), Stop{2, 2}},
  };
  for (const auto& c : cases) {
    for (std::size_t max_chunk : {0u, 1u, 7u}) {
      SCOPED_TRACE(c.name + " max_chunk " + std::to_string(max_chunk));
      SourceLineStream stream;
      stream.Open(std::make_unique<MemoryByteSource>(c.data, max_chunk));
      // The lines are read only to bring the stream to its end, since ReadPastCtrlZ reports
      // nothing before that.
      ReadAllLines(stream);
      EXPECT_EQ(stream.ReadPastCtrlZ(), c.stop);
      // The end stays, and the rest is read only once.
      EXPECT_TRUE(stream.AtEnd());
      EXPECT_EQ(stream.ReadLine(), "");
      EXPECT_EQ(stream.ReadPastCtrlZ(), std::nullopt);
      stream.Close();
    }
  }
  // Asked before the end: nothing is read past.
  SourceLineStream early;
  early.Open(std::make_unique<MemoryByteSource>("a\r\nb" + z + "c"));
  EXPECT_EQ(early.ReadPastCtrlZ(), std::nullopt);
  EXPECT_EQ(ReadAllLines(early), (Lines{"a", "b"}));
  EXPECT_EQ(early.ReadPastCtrlZ(), (Stop{2, 1}));
}

}  // namespace
}  // namespace vekpage
