/*
 * Builds one PDF at a time as a run of bytes: a buffer gathers them, a running offset counts them,
 * and a table keeps where each object starts. Start comes first; objects may then be written in
 * any order, since only their recorded offsets matter. Finish turns those offsets into the
 * cross-reference table and the trailer.
 */
#include "pdf/object_writer.h"

#include <cstdio>

#include "pdf/pdf_syntax.h"

namespace vekpage {

void PdfObjectWriter::Start(int reserved) {
  offset_ = 0;
  xref_.Clear();
  xref_.Resize(static_cast<std::size_t>(reserved));
  buffer_.reserve(kBufferSize);
}

void PdfObjectWriter::Emit(const char* data, std::size_t size) {
  // Counts bytes as they are accepted, not as they leave, so an offset is right while its bytes
  // still wait in the buffer.
  offset_ += size;
  if (buffer_.size() + size > kBufferSize) {
    Flush();
    // The flush above comes first, so a piece that bypasses the buffer keeps its place in the
    // file.
    if (size >= kBufferSize) {
      sink_.Write(reinterpret_cast<const unsigned char*>(data), size);
      return;
    }
  }
  buffer_.append(data, size);
}

void PdfObjectWriter::Flush() {
  if (buffer_.empty()) return;
  // The buffer is emptied first: after a failing sink nothing is sent again.
  std::string out;
  out.swap(buffer_);
  buffer_.reserve(kBufferSize);
  sink_.Write(reinterpret_cast<const unsigned char*>(out.data()), out.size());
}

int PdfObjectWriter::NewObject() {
  xref_.PushBack(0);
  return static_cast<int>(xref_.size() - 1);
}

void PdfObjectWriter::StartObject(int number) {
  // 0 heads the free list, so it is refused like a number never handed out.
  if (number <= 0 || static_cast<std::size_t>(number) >= xref_.size()) {
    throw PdfError("No object " + std::to_string(number));
  }
  xref_.Set(static_cast<std::size_t>(number), offset_);
  std::string head;
  AppendInt(head, number);
  head += " 0 obj\n";
  Emit(head);
}

void PdfObjectWriter::WriteStream(int number, const std::string& dict,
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

void PdfObjectWriter::Finish(int root, int info, std::string_view id_seed) {
  // Taken before the table goes out, because the Emit calls below move the offset on.
  const std::uint64_t xref_at = offset_;
  std::string s = "xref\n0 ";
  AppendInt(s, static_cast<long long>(xref_.size()));
  s += "\n0000000000 65535 f \n";
  // "%010llu 00000 n \n", by hand: a document has an entry an object.
  char line[] = "0000000000 00000 n \n";
  for (std::size_t i = 1; i < xref_.size(); ++i) {
    std::uint64_t offset = xref_.Get(i);
    // Fills all ten digits from the right: 345 gives 0000000345, and nothing stays from the entry
    // before.
    for (int d = 9; d >= 0; --d) {
      line[d] = static_cast<char>('0' + offset % 10);
      offset /= 10;
    }
    s.append(line, sizeof line - 1);
    if (s.size() > kBufferSize / 2) {
      Emit(s);
      s.clear();
    }
  }
  std::uint32_t id = 2166136261u;
  for (char c : id_seed) id = (id ^ static_cast<unsigned char>(c)) * 16777619u;
  id ^= static_cast<std::uint32_t>(xref_at);
  std::string id_hex;
  for (int i = 0; i < 4; ++i) AppendHex4(id_hex, (id * (i + 1) * 2654435761u) >> 16);
  s += "trailer\n<</Size ";
  AppendInt(s, static_cast<long long>(xref_.size()));
  s += "/Root ";
  AppendInt(s, root);
  s += " 0 R/Info ";
  AppendInt(s, info);
  s += " 0 R/ID[<" + id_hex + "><" + id_hex + ">]>>\nstartxref\n";
  AppendInt(s, static_cast<long long>(xref_at));
  s += "\n%%EOF\n";
  Emit(s);
  Flush();
  xref_.Clear();
}

void PdfObjectWriter::Drop() noexcept {
  buffer_.clear();
  xref_.Clear();
}

}  // namespace vekpage
