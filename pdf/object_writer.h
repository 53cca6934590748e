#ifndef VEKPAGE_PDF_OBJECT_WRITER_H_
#define VEKPAGE_PDF_OBJECT_WRITER_H_

// The file structure of one PDF at a time: numbered objects, each one's
// place for the cross-reference table, and the trailer. Bytes leave for the
// sink in writes of about kBufferSize. Failures of the sink pass through,
// and a temporary file for the objects' places that cannot be made or
// written raises PdfError (spill_array.h); after either, Drop before Start
// again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/pdf_types.h"
#include "pdf/spill_array.h"

namespace vekpage {

class PdfObjectWriter {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;

  explicit PdfObjectWriter(PdfSink& sink) : sink_(sink) {}

  // A new file whose objects 1 to `reserved` - 1 are numbered ahead (0 is
  // the free list's head), before its first byte.
  void Start(int reserved);
  // Raw bytes of the file.
  void Emit(const char* data, std::size_t size);
  void Emit(const std::string& s) { Emit(s.data(), s.size()); }
  // The number of a new object, to be written later.
  int NewObject();
  // "N 0 obj": object `number` starts here.
  void StartObject(int number);
  // Object `number` as a stream of `data` with `dict`'s entries and its
  // length.
  void WriteStream(int number, const std::string& dict, const std::string& data);
  // The cross-reference table and the trailer with the catalog `root`, the
  // information dictionary `info` and a file identifier made of `id_seed`
  // and the table's place; then every byte goes to the sink.
  void Finish(int root, int info, std::string_view id_seed);
  // Forgets the file under way (nothing more reaches the sink). Never
  // raises.
  void Drop() noexcept;

 private:
  void Flush();

  PdfSink& sink_;
  std::string buffer_;
  std::uint64_t offset_ = 0;  // bytes of this file so far
  // The offset of every object, by number: past a few blocks of them in a
  // temporary file, so that a document of millions of objects keeps its
  // memory.
  SpillArray xref_;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_OBJECT_WRITER_H_
