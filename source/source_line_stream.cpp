#include "source/source_line_stream.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "source/file_names.h"
#include "source/source_errors.h"

namespace vekpage {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfData = 26;

// The result code of a stream operation on a stream that is not open.
constexpr int kFileNotOpen = 103;

bool EndsLine(char c) { return c == kCr || c == kLf || c == kEndOfData; }

}  // namespace

SourceLineStream::~SourceLineStream() = default;  // the source releases silently

void SourceLineStream::Reset() {
  pos_ = 0;
  end_ = 0;
  eof_ = false;
  skip_lf_ = false;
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

bool SourceLineStream::Fill() {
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
  // A byte 26 is never consumed, so once reached it answers every later test.
  return !Available() || buffer_[pos_] == kEndOfData;
}

std::string SourceLineStream::ReadLine() {
  RequireOpen();
  // Built in a member, so that HeldBytes sees it while the line is read.
  line_.clear();
  std::string line;
  while (Available()) {
    std::size_t stop = pos_;
    while (stop < end_ && !EndsLine(buffer_[stop])) ++stop;
    // Past the limit the bytes are only looked through for the line end.
    const std::size_t room = kLineLimit - line_.size();
    line_.append(buffer_, pos_, std::min(stop - pos_, room));
    if (stop == end_) {
      pos_ = end_;  // the line goes on in the next fill
      continue;
    }
    const char ender = buffer_[stop];
    if (ender == kEndOfData) {
      pos_ = stop;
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
