#include "source/source_line_stream.h"

#include <algorithm>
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
  if (buffer_.size() != kChunk) buffer_.resize(kChunk);
  pos_ = 0;
  end_ = 0;
  // The first fill, as any other; but the mark is two bytes, and a short
  // read may give one.
  while (end_ < kUtf16MarkSize) {
    const std::size_t got = source_->Read(buffer_.data() + end_, kChunk - end_);
    if (got == 0) {
      eof_ = true;
      break;
    }
    end_ += got;
  }
  const std::optional<Utf16Order> order =
      Utf16ByteOrderMark(std::string_view(buffer_.data(), end_));
  if (!order) return;
  std::string head(buffer_, kUtf16MarkSize, end_ - kUtf16MarkSize);
  pos_ = 0;
  end_ = 0;
  eof_ = false;
  source_ = std::make_unique<Utf16ByteSource>(std::move(source_), std::move(head), *order);
}

bool SourceLineStream::Fill() {
  if (!looked_) LookForUtf16();
  if (pos_ < end_) return true;
  if (eof_) return false;
  if (buffer_.size() != kChunk) buffer_.resize(kChunk);
  pos_ = 0;
  end_ = 0;
  const std::size_t got = source_->Read(buffer_.data(), kChunk);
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
  RequireOpen();
  // Built in a member, so that HeldBytes sees it while the line is read.
  line_.clear();
  std::string line;
  if (read_past_) return line;
  const char end_of_data = ctrl_z_ends_ ? kEndOfData : kLf;
  const auto ends_line = [end_of_data](char c) {
    return c == kCr || c == kLf || c == end_of_data;
  };
  if (!AtEnd()) ++lines_;
  line_ended_at_26_ = false;
  while (Available()) {
    std::size_t stop = pos_;
    while (stop < end_ && !ends_line(buffer_[stop])) ++stop;
    // Past the limit the bytes are only looked through for the line end.
    const std::size_t room = kLineLimit - line_.size();
    line_.append(buffer_, pos_, std::min(stop - pos_, room));
    if (stop == end_) {
      pos_ = end_;  // the line goes on in the next fill
      continue;
    }
    const char ender = buffer_[stop];
    if (ender == kEndOfData && ctrl_z_ends_) {
      pos_ = stop;
      line_ended_at_26_ = true;
    } else {
      pos_ = stop + 1;
      skip_lf_ = ender == kCr;
    }
    break;
  }
  line.swap(line_);
  return line;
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
