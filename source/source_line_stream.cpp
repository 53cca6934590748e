#include "source/source_line_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "source/file_names.h"
#include "source/source_errors.h"
#include "source/utf16_byte_source.h"
#include "text/utf16.h"

namespace vekpage {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfData = 26;

// The first `c` in [from, to), else `to`.
const char* Find(const char* from, const char* to, char c) {
  const void* found = std::memchr(from, c, static_cast<std::size_t>(to - from));
  return found != nullptr ? static_cast<const char*>(found) : to;
}

// The result code of a stream operation on a stream that is not open.
constexpr int kFileNotOpen = 103;

}  // namespace

SourceLineStream::~SourceLineStream() = default;  // the source releases silently

void SourceLineStream::Reset() {
  pos_ = 0;
  end_ = 0;
  eof_ = false;
  skip_lf_ = false;
  looked_ = false;
  read_past_ = false;
  lines_ = 0;
  line_ended_at_26_ = false;
}

void SourceLineStream::Open(const std::string& path) {
  Close();
  // The source is made before the stream takes it, so a failed open leaves
  // the stream closed.
  source_ = std::make_unique<FileByteSource>(path);
  Reset();
}

void SourceLineStream::Open(std::unique_ptr<ByteSource> source) {
  Close();
  source_ = std::move(source);
  Reset();
}

void SourceLineStream::RequireOpen() const {
  if (!source_) throw EInOutError(kFileNotOpen);
}

void SourceLineStream::LookForUtf16() {
  looked_ = true;
  // Not cleared: a short file's read writes a page of it, no more.
  if (!buffer_) buffer_.reset(new char[kChunk]);
  pos_ = 0;
  end_ = 0;
  // The first fill, as any other; but the mark is two bytes, and a short
  // read may give one.
  while (end_ < kUtf16MarkSize) {
    const std::size_t got = source_->Read(buffer_.get() + end_, kChunk - end_);
    if (got == 0) {
      eof_ = true;
      break;
    }
    end_ += got;
  }
  const std::optional<Utf16Order> order =
      Utf16ByteOrderMark(std::string_view(buffer_.get(), end_));
  if (!order) return;
  std::string head(buffer_.get() + kUtf16MarkSize, end_ - kUtf16MarkSize);
  pos_ = 0;
  end_ = 0;
  eof_ = false;
  source_ =
      std::make_unique<Utf16ByteSource>(std::move(source_), std::move(head), *order);
}

bool SourceLineStream::Fill() {
  if (!looked_) LookForUtf16();
  if (pos_ < end_) return true;
  if (eof_) return false;
  if (!buffer_) buffer_.reset(new char[kChunk]);
  pos_ = 0;
  end_ = 0;
  const std::size_t got = source_->Read(buffer_.get(), kChunk);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ = got;
  return true;
}

bool SourceLineStream::Available() {
  // The LF of a CR LF is dropped only when the next byte is wanted, so a line
  // that ends at the last byte of a fill is given without reading ahead.
  while (Fill()) {
    if (!skip_lf_) return true;
    skip_lf_ = false;
    if (buffer_[pos_] != kLf) return true;
    ++pos_;
  }
  skip_lf_ = false;
  return false;
}

bool SourceLineStream::AtEnd() {
  RequireOpen();
  if (read_past_) return true;
  // A byte 26 is never consumed, so once reached it answers every later test.
  return !Available() || (ctrl_z_ends_ && buffer_[pos_] == kEndOfData);
}

std::optional<SourceLineStream::CtrlZStop> SourceLineStream::ReadPastCtrlZ() {
  if (!AtEnd() || read_past_ || !ctrl_z_ends_ || pos_ >= end_) return std::nullopt;
  // At a byte 26 (AtEnd with data left): the rest is counted, never kept.
  CtrlZStop stop;
  stop.line = line_ended_at_26_ ? lines_ : lines_ + 1;
  read_past_ = true;
  ++pos_;
  bool more_than_line_ends = false;
  while (Fill()) {
    stop.bytes_after += end_ - pos_;
    for (std::size_t i = pos_; i < end_ && !more_than_line_ends; ++i) {
      more_than_line_ends = buffer_[i] != kCr && buffer_[i] != kLf;
    }
    pos_ = end_;
  }
  if (!more_than_line_ends) return std::nullopt;
  return stop;
}

std::string SourceLineStream::ReadLine() {
  std::string line;
  if (ReadInto()) line.swap(line_);
  return line;
}

void SourceLineStream::ReadLineInto(std::string& line) {
  // Copied, so that the member keeps its memory for the next line.
  if (ReadInto()) {
    line.assign(line_);
  } else {
    line.clear();
  }
}

bool SourceLineStream::ReadInto() {
  RequireOpen();
  // Built in a member, so that HeldBytes sees it while the line is read.
  line_.clear();
  if (read_past_) return false;
  if (!AtEnd()) ++lines_;
  line_ended_at_26_ = false;
  while (Available()) {
    // The line's end: the first LF, or a CR or byte 26 before it, each
    // found by memchr, which looks at many bytes a step.
    const char* const from = buffer_.get() + pos_;
    const char* stop = Find(from, buffer_.get() + end_, kLf);
    stop = Find(from, stop, kCr);
    if (ctrl_z_ends_) stop = Find(from, stop, kEndOfData);
    const auto length = static_cast<std::size_t>(stop - from);
    // Past the limit the bytes are only looked through for the line end.
    const std::size_t room = kLineLimit - line_.size();
    line_.append(from, std::min(length, room));
    if (pos_ + length == end_) {
      pos_ = end_;  // the line goes on in the next fill
      continue;
    }
    const char ender = *stop;
    if (ender == kEndOfData && ctrl_z_ends_) {
      pos_ += length;
      line_ended_at_26_ = true;
    } else {
      pos_ += length + 1;
      skip_lf_ = ender == kCr;
    }
    break;
  }
  return true;
}

void SourceLineStream::Close() {
  if (!source_) return;
  // The stream counts as closed before the source is released, so a failed
  // release still leaves it closed.
  std::unique_ptr<ByteSource> source = std::move(source_);
  Reset();
  source->Close();
}

}  // namespace vekpage
