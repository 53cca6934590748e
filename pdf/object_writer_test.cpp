/*
 * Checks the writer through a sink that keeps the bytes in a string and counts the writes. The
 * finished file is read back: offsets in the table must lead to their objects, and the identifier
 * must change with the seed. The count of writes shows when bytes leave the buffer and what is
 * held back.
 */
#include "pdf/object_writer.h"

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace vekpage {
namespace {

class StringSink : public PdfSink {
 public:
  void Write(const unsigned char* data, std::size_t size) override {
    ++writes;
    bytes.append(reinterpret_cast<const char*>(data), size);
  }
  std::string bytes;
  int writes = 0;
};

TEST(PdfObjectWriterTest, TheTableFindsEveryObject) {
  StringSink sink;
  PdfObjectWriter objects(sink);
  objects.Start(3);
  objects.Emit("%PDF-1.7\n");
  const int stream = objects.NewObject();
  EXPECT_EQ(stream, 3);
  // Objects go out as 3, 2, 1, so a table in the order of writing instead of by number would fail
  // below.
  objects.WriteStream(stream, "/Filter/X", "abc");
  objects.StartObject(2);
  objects.Emit("<<>>\nendobj\n");
  objects.StartObject(1);
  objects.Emit("<</Type/Catalog>>\nendobj\n");
  EXPECT_EQ(sink.writes, 0);  // all in the buffer so far
  objects.Finish(1, 2, "seed");
  const std::string& pdf = sink.bytes;
  EXPECT_EQ(pdf.substr(0, pdf.find("xref")),
            "%PDF-1.7\n"
            "3 0 obj\n<</Filter/X/Length 3>>\nstream\nabc\nendstream\nendobj\n"
            "2 0 obj\n<<>>\nendobj\n"
            "1 0 obj\n<</Type/Catalog>>\nendobj\n");
  const std::size_t xref = pdf.find("xref\n");
  const std::size_t table = pdf.find("0000000000 65535 f \n", xref);
  ASSERT_EQ(table, xref + 9);  // "xref\n0 4\n"
  EXPECT_EQ(pdf.substr(xref, 9), "xref\n0 4\n");
  for (int n = 1; n <= 3; ++n) {
    // An entry takes 20 bytes and entry 0 is the free one at the table's start, so object n is 20
    // * n further on.
    const std::string entry = pdf.substr(table + 20 * n, 20);
    ASSERT_EQ(entry.substr(10), " 00000 n \n") << entry;
    const std::size_t at = std::strtoull(entry.c_str(), nullptr, 10);
    EXPECT_EQ(pdf.substr(at, 8), std::to_string(n) + " 0 obj\n") << n;
  }
  // Four entries of 20 bytes, 0 to 3, end here.
  const std::string trailer = pdf.substr(table + 80);
  ASSERT_EQ(trailer.substr(0, 44), "trailer\n<</Size 4/Root 1 0 R/Info 2 0 R/ID[<");
  const std::string id = trailer.substr(44, 16);
  EXPECT_EQ(trailer.substr(60),
            "><" + id + ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
  EXPECT_EQ(sink.writes, 1);
}

TEST(PdfObjectWriterTest, TheIdentifierDependsOnTheSeed) {
  std::string ids[2];
  for (int i = 0; i < 2; ++i) {
    StringSink sink;
    PdfObjectWriter objects(sink);
    objects.Start(1);
    // Both files have no bytes before the table, so its place is 0 in each and only the seed
    // differs.
    objects.Finish(0, 0, i == 0 ? "one" : "two");
    ids[i] = sink.bytes.substr(sink.bytes.find("/ID[<") + 5, 16);
  }
  EXPECT_NE(ids[0], ids[1]);
}

TEST(PdfObjectWriterTest, BytesLeaveInLargeWritesAndNothingAfterDrop) {
  StringSink sink;
  PdfObjectWriter objects(sink);
  objects.Start(1);
  const std::string chunk(1000, 'x');
  for (int i = 0; i < 3000; ++i) objects.Emit(chunk);
  // Whole chunks up to the buffer's size in each write; the rest waits.
  const std::size_t per_write = PdfObjectWriter::kBufferSize / 1000 * 1000;
  // 1,048 chunks fill 1,048,000 of the 1,048,576 bytes and the next does not fit; two such writes
  // take 2,096 chunks, and 904 still wait for the Drop below.
  EXPECT_EQ(sink.writes, 2);
  EXPECT_EQ(sink.bytes.size(), 2 * per_write);
  objects.Drop();
  objects.Start(1);
  objects.Emit("%PDF-1.7\n");
  objects.Drop();
  EXPECT_EQ(sink.bytes.size(), 2 * per_write);
  // What is larger than the buffer goes to the sink as it is, after what
  // was waiting.
  sink.bytes.clear();
  objects.Start(1);
  objects.Emit("ab");
  objects.Emit(std::string(PdfObjectWriter::kBufferSize, 'y'));
  // The count runs on from 2: one write for the waiting "ab", one for the large piece.
  EXPECT_EQ(sink.writes, 4);
  EXPECT_EQ(sink.bytes, "ab" + std::string(PdfObjectWriter::kBufferSize, 'y'));
}

}  // namespace
}  // namespace vekpage
