#ifndef VEKPAGE_SOURCE_SOURCE_LINE_STREAM_H_
#define VEKPAGE_SOURCE_SOURCE_LINE_STREAM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "source/byte_source.h"

namespace vekpage {

// A file read one line at a time, buffered (no system call per byte), one line
// held at a time.
//
// Reading rules: CR LF, a lone CR and a lone LF each end a line, and the line
// end is consumed. A byte 26 ends the data and is never consumed: every later
// AtEnd() is true (unless the stream was made with ctrl_z_ends false: then
// it is a byte of its line like any other). Tab, form feed, NUL and every
// other byte belong to their line. Data that begins with a UTF-16 byte-order
// mark (FF FE or FE FF) is read as the UTF-8 of its text, the mark left out
// (Utf16ByteSource), and the rules apply to that text. A final line end gives no empty
// last line. A line keeps its first kLineLimit bytes only, far more than a column can
// show: the rest is read past and dropped, so the memory held stays the same however long
// a line is (HeldBytes).
//
// States: closed -> open (Open) -> closed (Close). Errors are EInOutError with
// the code of the failure; after a failed Open the stream stays closed. AtEnd
// and ReadLine on a closed stream raise EInOutError(103) ("I/O error 103",
// file not open). A failed read leaves the stream open; the bytes of the line
// read so far are lost. The destructor closes an open stream without raising.
class SourceLineStream {
 public:
  explicit SourceLineStream(bool ctrl_z_ends = true) : ctrl_z_ends_(ctrl_z_ends) {}
  ~SourceLineStream();
  SourceLineStream(const SourceLineStream&) = delete;
  SourceLineStream& operator=(const SourceLineStream&) = delete;

  // Opens `path` (a FileByteSource). A stream that is still open is closed
  // first (Close, which may raise; nothing is opened then).
  void Open(const std::string& path);
  // Reads from `source`, which the stream then owns; as above for a stream
  // still open. A null source leaves the stream closed.
  void Open(std::unique_ptr<ByteSource> source);
  bool IsOpen() const { return source_ != nullptr; }

  // True when no line is left. May read ahead, and so raise EInOutError.
  bool AtEnd();
  // The next line without its line end. At the end: an empty line.
  std::string ReadLine();
  // The same into `line`, whose memory serves again for a line as long.
  void ReadLineInto(std::string& line);
  // Where a byte 26 ended the data and what it left unread.
  struct CtrlZStop {
    long long line = 0;             // the line it stands in, counted from 1
    std::uint64_t bytes_after = 0;  // of the data after it (its text, for UTF-16)

    friend bool operator==(const CtrlZStop&, const CtrlZStop&) = default;
  };
  // Once AtEnd() is true: when a byte 26 ended the data and anything but line
  // ends (CR, LF) follows it, where, having read the rest of the data to
  // count it; nullopt otherwise (the data ran out, or only line ends or
  // nothing follow). AtEnd() stays true. Raises what reading raises.
  std::optional<CtrlZStop> ReadPastCtrlZ();

  // Closes the stream; raises EInOutError if releasing the file fails, but
  // the stream is closed afterwards in every case. Closing a closed stream
  // does nothing.
  void Close();

  // The bytes of a line that ReadLine and ReadLineInto keep.
  static constexpr std::size_t kLineLimit = 256 * 1024;
  // The memory the stream holds for its data: the read buffer and the line
  // being read. Never more than the read size plus twice kLineLimit.
  std::size_t HeldBytes() const { return (buffer_ ? kChunk : 0) + line_.capacity(); }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;

  bool Fill();  // false at the end of the data
  // Reads the next line into line_; false (line_ empty) once the data
  // after a byte 26 has been read past.
  bool ReadInto();
  // Before the first fill: a UTF-16 byte-order mark makes the source the
  // UTF-8 of its text.
  void LookForUtf16();
  bool Available();  // Fill, and drop the LF of a CR LF split by a fill
  void RequireOpen() const;
  void Reset();

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> buffer_;  // kChunk bytes once the first fill is done
  std::string line_;                // the line being read, at most kLineLimit bytes
  std::size_t pos_ = 0;             // next unread byte of buffer_
  std::size_t end_ = 0;             // bytes of buffer_ that hold data
  bool eof_ = false;                // the source has reported its end
  bool skip_lf_ = false;            // the last line ended at a CR: an LF next is its
                                    // line end too
  bool ctrl_z_ends_ = true;
  bool looked_ = false;            // LookForUtf16 has run
  bool read_past_ = false;         // ReadPastCtrlZ has read the rest
  long long lines_ = 0;            // lines given since Open
  bool line_ended_at_26_ = false;  // the last line given ended at a byte 26
};

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_SOURCE_LINE_STREAM_H_
