/*
 * Checks the conversion of binary forms to text by building streams in memory and comparing the
 * exact text that comes out. A test fills a FormBuilder, wraps its bytes in a resource header, and
 * runs them through FormResourceToText from a byte source into a sink. Convert serves the inputs
 * that must succeed. ConvertFailing serves those that must not, and gives back the message, the
 * exception type and the text written before the failure, because text goes out while the form is
 * still being read. Further tests watch the order of reading and writing, the nesting limit,
 * stored lengths beyond the data, and the process locale, which a conversion must leave as it
 * found it.
 */
#include "forms/form_reader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "forms/form_file.h"
#include "forms/form_fixture.h"
#include "source/byte_source.h"
#include "source/source_errors.h"
#include "test_support/expect_throw.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

// Joins the pieces it is given in order, so the tests compare the whole text and don't depend on
// how the reader divides its writes.
class StringSink : public TextSink {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Lets exceptions out, so an unexpected failure fails the calling test. A max_chunk of 1 makes the
// source hand out single bytes, which puts a refill inside multi-byte values; the default of 0 is
// used where the size of the reads doesn't matter.
std::string Convert(const std::string& data, std::size_t max_chunk = 0) {
  MemoryByteSource source(data, max_chunk);
  StringSink sink;
  FormResourceToText(source, sink);
  return sink.text();
}

// The failure of a conversion that must fail: message, and the text written
// before it.
struct Failure {
  std::string message;
  std::string text;
  bool invalid_image = false;  // EInvalidImage rather than EReadError
};

// Takes the source itself so that a test can pass one that fails on its own. Only the two stream
// errors are caught; another exception type escapes and fails the test.
Failure ConvertFailing(ByteSource& source) {
  // Declared outside the try block, so the text written before the exception is still there for
  // the handlers to return.
  StringSink sink;
  try {
    FormResourceToText(source, sink);
  } catch (const EInvalidImage& e) {
    return {e.what(), sink.text(), true};
  } catch (const EReadError& e) {
    return {e.what(), sink.text(), false};
  }
  // Records the failure without stopping the test. The empty result that follows has no message,
  // so the caller's comparison of messages fails too and prints the case it was working on.
  ADD_FAILURE() << "converted without failing: " << sink.text();
  return {};
}

Failure ConvertFailing(const std::string& data) {
  MemoryByteSource source(data);
  return ConvertFailing(source);
}

// Gives the text of the form that OneProperty builds: a top object with the single property P. The
// value's first line follows "P = ", so further lines in value_text must bring their own line ends
// and indentation, four spaces for one level below P.
std::string WithValue(const std::string& value_text) {
  return "object Form1: TForm1\r\n  P = " + value_text + "\r\nend\r\n";
}

// One value to append to the stream and the text expected for it after "P = ". The value is a
// function because the builder needs a different call, often a chain of them, for different kinds.
struct ValueCase {
  const char* name;
  std::function<void(FormBuilder&)> value;
  std::string text;
};

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Makes bytes that show a lost or swapped one: 1, 8, 15, 22 and so on. As 7 is odd, the low eight
// bits do not repeat within 256 bytes, even where i * 7 + 1 passes 255, as it does from i = 37 on.
std::string HexBytes(std::size_t n) {
  std::string data;
  for (std::size_t i = 0; i < n; ++i) data += static_cast<char>(i * 7 + 1);
  return data;
}

// Works out the expected digits separately from the reader. The loop variable must be unsigned: a
// byte such as 0xFD held in a signed char would shift to a negative index. As it is, 0xFD gives
// index 15 and then 13, "FD".
std::string HexText(const std::string& data) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : data) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

// Extended values are given as a 64-bit significand and a word of sign and exponent, so that
// values no double can hold can be stored. For instance 123456789012345678 has 57 bits; shifted
// left by 7 its top bit lands in bit 63, and the exponent is 56 above the bias of 16383. Numbers
// are tested at the ends of their ranges, strings with quotes, control codes and malformed
// encodings.
TEST(FormReaderTest, EveryValueKind) {
  // A line of binary holds 32 bytes, or 64 digits. 31 bytes stay behind the brace, 32 move to a
  // line of their own, and the 66 digits of 33 bytes are cut after the 64th, leaving two for a
  // second line.
  const std::string hex32 = HexText(HexBytes(32));
  const std::string hex33 = HexText(HexBytes(33));
  const std::vector<ValueCase> cases = {
      {"int8 low", [](FormBuilder& b) { b.Int8(-128); }, "-128"},
      {"int8 high", [](FormBuilder& b) { b.Int8(127); }, "127"},
      {"int16 low", [](FormBuilder& b) { b.Int16(-32768); }, "-32768"},
      {"int16 high", [](FormBuilder& b) { b.Int16(32767); }, "32767"},
      {"int32 low",
       [](FormBuilder& b) { b.Int32(std::numeric_limits<std::int32_t>::min()); },
       "-2147483648"},
      {"int32 high", [](FormBuilder& b) { b.Int32(2147483647); }, "2147483647"},
      {"int64 low",
       [](FormBuilder& b) { b.Int64(std::numeric_limits<std::int64_t>::min()); },
       "-9223372036854775808"},
      {"int64 high",
       [](FormBuilder& b) { b.Int64(std::numeric_limits<std::int64_t>::max()); },
       "9223372036854775807"},
      // 0.1 rounded to the extended format itself, not by way of a double.
      {"extended 0.1", [](FormBuilder& b) { b.Extended(0xCCCCCCCCCCCCCCCDu, 0x3FFB); },
       "0.1"},
      {"extended -2.5", [](FormBuilder& b) { b.ExtendedOf(-2.5); }, "-2.5"},
      {"extended 1E20", [](FormBuilder& b) { b.ExtendedOf(1e20); }, "1E20"},
      // 123456789012345678 exactly: 57 significant bits.
      {"extended 123456789012345678",
       [](FormBuilder& b) { b.Extended(123456789012345678u << 7, 16383 + 56); },
       "1.23456789012346E17"},
      {"extended zero", [](FormBuilder& b) { b.Extended(0, 0); }, "0"},
      {"extended largest", [](FormBuilder& b) { b.Extended(~0ull, 0x7FFE); },
       "1.18973149535723E4932"},
      {"extended smallest", [](FormBuilder& b) { b.Extended(1, 0x8000); },
       "-3.64519953188247E-4951"},
      {"extended infinity", [](FormBuilder& b) { b.Extended(1ull << 63, 0xFFFF); },
       "-INF"},
      {"extended NaN", [](FormBuilder& b) { b.Extended(3ull << 62, 0x7FFF); }, "NAN"},
      {"double 0.1", [](FormBuilder& b) { b.Double(0.1); }, "0.1"},
      {"double -2.5", [](FormBuilder& b) { b.Double(-2.5); }, "-2.5"},
      {"double 1E20", [](FormBuilder& b) { b.Double(1e20); }, "1E20"},
      {"double 123456789012345678",
       [](FormBuilder& b) { b.Double(123456789012345678.0); }, "1.23456789012346E17"},
      {"single 0.1", [](FormBuilder& b) { b.Single(0.1f); }, "0.1s"},
      {"single -2.5", [](FormBuilder& b) { b.Single(-2.5f); }, "-2.5s"},
      {"single 1E20", [](FormBuilder& b) { b.Single(1e20f); }, "1E20s"},
      {"single 123456789012345678",
       [](FormBuilder& b) { b.Single(123456789012345678.0f); }, "1.2345679E17s"},
      {"currency", [](FormBuilder& b) { b.Currency(15000); }, "15000c"},
      {"currency low",
       [](FormBuilder& b) { b.Currency(std::numeric_limits<std::int64_t>::min()); },
       "-9223372036854775808c"},
      {"date", [](FormBuilder& b) { b.Date(36526.25); }, "36526.25d"},
      {"empty string", [](FormBuilder& b) { b.String(""); }, "''"},
      {"string", [](FormBuilder& b) { b.String("Hello, world"); }, "'Hello, world'"},
      {"quote and controls", [](FormBuilder& b) { b.String("It's\r\nok\t"); },
       "'It'#39's'#13#10'ok'#9"},
      {"only codes", [](FormBuilder& b) { b.String("'\x01"); }, "#39#1"},
      {"8-bit bytes as stored", [](FormBuilder& b) { b.String("caf\xe9\x7f"); },
       "'caf\xe9\x7f'"},
      {"empty long string", [](FormBuilder& b) { b.LString(""); }, "''"},
      {"long string", [](FormBuilder& b) { b.LString("abc"); }, "'abc'"},
      {"wide string in UTF-8",
       [](FormBuilder& b) { b.WString(u"\u0422\u0435st \u20ac"); },
       "'\xd0\xa2\xd0\xb5st \xe2\x82\xac'"},
      {"wide controls and quote", [](FormBuilder& b) { b.WString(u"a\x01'"); },
       "'a'#1#39"},
      {"wide surrogate pair", [](FormBuilder& b) { b.WString(u"\U0001F600"); },
       "'\xf0\x9f\x98\x80'"},
      {"wide lone surrogate", [](FormBuilder& b) { b.WString(u"x\xD800y"); },
       "'x'#55296'y'"},
      {"empty wide string", [](FormBuilder& b) { b.WString(u""); }, "''"},
      {"utf-8 string", [](FormBuilder& b) { b.Utf8String("\xc3\xa9t\xc3\xa9"); },
       "'\xc3\xa9t\xc3\xa9'"},
      {"utf-8 invalid bytes", [](FormBuilder& b) { b.Utf8String("a\xff\xc3"); },
       "'a'#255#195"},
      {"utf-8 overlong", [](FormBuilder& b) { b.Utf8String("\xc0\xaf"); }, "#192#175"},
      {"identifier", [](FormBuilder& b) { b.Ident("alClient"); }, "alClient"},
      {"false", [](FormBuilder& b) { b.False(); }, "False"},
      {"true", [](FormBuilder& b) { b.True(); }, "True"},
      {"nil", [](FormBuilder& b) { b.Nil(); }, "nil"},
      {"null", [](FormBuilder& b) { b.Null(); }, "Null"},
      {"empty set", [](FormBuilder& b) { b.Set({}); }, "[]"},
      {"set",
       [](FormBuilder& b) {
         // The names must come out in the order they were stored, not sorted.
         b.Set({"akLeft", "akTop", "akRight"});
       },
       "[akLeft, akTop, akRight]"},
      {"empty binary", [](FormBuilder& b) { b.Binary(""); }, "{}"},
      {"binary", [](FormBuilder& b) { b.Binary("\x0a\x0b"); }, "{0A0B}"},
      {"binary of 31 bytes", [](FormBuilder& b) { b.Binary(HexBytes(31)); },
       "{" + HexText(HexBytes(31)) + "}"},
      {"binary of 32 bytes", [](FormBuilder& b) { b.Binary(HexBytes(32)); },
       "{\r\n    " + hex32 + "}"},
      {"binary of 33 bytes", [](FormBuilder& b) { b.Binary(HexBytes(33)); },
       "{\r\n    " + hex33.substr(0, 64) + "\r\n    " + hex33.substr(64) + "}"},
      {"negative binary count",
       [](FormBuilder& b) { b.Kind(FormValueKind::kBinary).Little(0xFFFFFFFF, 4); },
       "{}"},
      {"empty list", [](FormBuilder& b) { b.List().End(); }, "()"},
      {"list", [](FormBuilder& b) { b.List().Int8(1).String("a").End(); },
       "(\r\n    1\r\n    'a')"},
      {"nested lists",
       [](FormBuilder& b) {
         // The first End closes the inner list around 1, the next closes an empty one, and the
         // last closes the outer list. A closing bracket follows its last item on the same line,
         // and an empty list stays "()" even when nested.
         b.List().List().Int8(1).End().List().End().Ident("x").End();
       },
       "(\r\n    (\r\n      1)\r\n    ()\r\n    x)"},
      {"long string in a list",
       [](FormBuilder& b) { b.List().String(Repeat('q', 65)).End(); },
       "(\r\n    \r\n      '" + Repeat('q', 64) + "' +\r\n      'q')"},
      {"empty collection", [](FormBuilder& b) { b.Collection().End(); }, "<>"},
      {"collection",
       [](FormBuilder& b) {
         // This End closes the first item only. On the next line one End closes the empty second
         // item and the other closes the collection.
         b.Collection().Item().Property("Width").Int16(100).End();
         b.Item().End().End();
       },
       "<\r\n    item\r\n      Width = 100\r\n    end\r\n    item\r\n    end>"},
      {"collection with item indexes",
       [](FormBuilder& b) {
         // An index of 0 must print as [0], so it has to be told apart from an item with no index,
         // which prints plain "item". 1000 does not fit in one byte, and -1 shows that the sign is
         // kept.
         b.Collection().Item(0).Property("Caption").String("One").End();
         b.Item(1000).Property("Caption").String("Two").End();
         b.Item(-1).End().End();
       },
       "<\r\n    item [0]\r\n      Caption = 'One'\r\n    end\r\n    item [1000]\r\n"
       "      Caption = 'Two'\r\n    end\r\n    item [-1]\r\n    end>"},
      {"collection in a collection",
       [](FormBuilder& b) {
         // The four Ends close, from the inside out, the inner item, the inner collection, the
         // outer item and the outer collection. The text shows the inner collection indented from
         // the property Sub, not from the top of the form.
         b.Collection()
             .Item()
             .Property("Sub")
             .Collection()
             .Item()
             .End()
             .End()
             .End()
             .End();
       },
       "<\r\n    item\r\n      Sub = <\r\n        item\r\n        end>\r\n    end>"},
      {"list in a collection item",
       [](FormBuilder& b) {
         // The Ends close the list, the item and the collection, in that order.
         b.Collection().Item().Property("L").List().Int8(5).End().End().End();
       },
       "<\r\n    item\r\n      L = (\r\n        5)\r\n    end>"},
  };
  for (const ValueCase& c : cases) {
    // The case name is streamed into both checks below, since the line number of a failure is the
    // same for the whole table.
    const std::string data = OneProperty(c.value);
    EXPECT_EQ(Convert(data), WithValue(c.text)) << c.name;
    // Reads one byte at a time give the same text.
    EXPECT_EQ(Convert(data, 1), WithValue(c.text)) << c.name;
  }
}

// Holds the characters themselves rather than a builder call, because the same value is stored as
// three different string kinds that must give the same text.
struct StringCase {
  const char* name;
  std::string value;
  std::string text;  // after "P = "
};

// A string of up to 64 characters stays behind "P = ". A longer one starts on a new line one level
// deeper, and its lines end in " +" except for the last. What is counted is characters of the
// value, not columns of text: 63 letters and a carriage return fill a line, though the return
// prints as "#13".
TEST(FormReaderTest, LongStringsBreakEvery64Characters) {
  const std::string a64 = Repeat('a', 64);
  const std::string a63 = Repeat('a', 63);
  const std::string deeper = "\r\n    ";
  const std::vector<StringCase> cases = {
      {"exactly 64 stay on the line", a64, "'" + a64 + "'"},
      {"65 start one level deeper", a64 + "b",
       deeper + "'" + a64 + "' +" + deeper + "'b'"},
      {"a code as the 64th character", a63 + "\r" + "bc",
       deeper + "'" + a63 + "'#13 +" + deeper + "'bc'"},
      {"a code as the 65th character", a64 + "\r" + "b",
       deeper + "'" + a64 + "' +" + deeper + "#13'b'"},
      {"a code ending a 64-character string", a63 + "\r", "'" + a63 + "'#13"},
      {"128 characters: no empty last line", Repeat('c', 128),
       deeper + "'" + Repeat('c', 64) + "' +" + deeper + "'" + Repeat('c', 64) + "'"},
      {"codes only", Repeat('\'', 65),
       deeper +
           [] {
             // 64 quotes print as 64 codes, 192 columns wide, and still make a single full line;
             // the 65th quote goes to the next one.
             std::string s;
             for (int i = 0; i < 64; ++i) s += "#39";
             return s;
           }() +
           " +" + deeper + "#39"},
  };
  for (const StringCase& c : cases) {
    // The short string kind stores its length in one byte, so the values in this table must stay
    // below 256 characters. The longest has 128.
    EXPECT_EQ(Convert(OneProperty([&](FormBuilder& b) { b.String(c.value); })),
              WithValue(c.text))
        << c.name;
    EXPECT_EQ(Convert(OneProperty([&](FormBuilder& b) { b.LString(c.value); })),
              WithValue(c.text))
        << c.name;
    // Copies one char to one unit, which is right only while the values in the table are ASCII.
    std::u16string wide(c.value.begin(), c.value.end());
    EXPECT_EQ(Convert(OneProperty([&](FormBuilder& b) { b.WString(wide); })),
              WithValue(c.text))
        << c.name;
  }
}

// 300 characters need the long string kind with its four-byte length. The text must be four full
// lines, 256 characters, and a last one of 44. As 64 is not a multiple of 26, the lines start with
// different letters, so a line that is repeated or left out shows up.
TEST(FormReaderTest, StringOverAShortStringsLength) {
  std::string value;
  for (int i = 0; i < 300; ++i) value += static_cast<char>('a' + i % 26);
  std::string text = "\r\n    '" + value.substr(0, 64) + "' +";
  // Adds the lines that start at 64, 128 and 192. The first is already in the text, and the one
  // from 256 is added after the loop because it takes no " +".
  for (std::size_t at = 64; at < 256; at += 64) {
    text += "\r\n    '" + value.substr(at, 64) + "' +";
  }
  text += "\r\n    '" + value.substr(256) + "'";
  EXPECT_EQ(Convert(OneProperty([&](FormBuilder& b) { b.LString(value); })),
            WithValue(text));
  // Wide characters count one each, however many bytes they take in UTF-8.
  std::u16string wide(70, u'\u00e9');
  std::string utf8;
  for (int i = 0; i < 64; ++i) utf8 += "\xc3\xa9";
  // 70 characters make a line of 64 and a line of 6, and those 6 take 12 bytes, hence the substr.
  // Counting bytes instead would break the line after 32 characters.
  EXPECT_EQ(Convert(OneProperty([&](FormBuilder& b) { b.WString(wide); })),
            WithValue("\r\n    '" + utf8 + "' +\r\n    '" + utf8.substr(0, 12) + "'"));
}

// A long string is written as it is read, a line at a time: the text of a
// string of 200 MB needs no copy of it, nor one in code points.
TEST(FormReaderTest, AWideStringIsWrittenAsItIsRead) {
  std::u16string wide;
  std::string chars;  // its characters in UTF-8, one after another
  // Each round adds two characters in three units, so the form holds 100,000 characters in 150,000
  // units and is far larger than one read.
  for (int i = 0; i < 50000; ++i) {
    wide += u"\U0001F600a";  // a surrogate pair and a plain unit
    // The literal is split before "a" because a \x escape takes in as many hex digits as follow
    // it, and "a" is one.
    chars += "\xf0\x9f\x98\x80" "a";
  }
  const std::string data = OneProperty([&](FormBuilder& b) { b.WString(wide); });

  // The source counts what is read; the sink notes how much was read when
  // each piece of text came.
  class CountingSource : public ByteSource {
   public:
    // Limits a read to 4096 bytes. If one read could return the whole form, no text could come
    // before half of it was read, and the last check would say nothing about how the reader works.
    explicit CountingSource(const std::string& data) : inner_(data, 4096) {}
    // Counts the bytes delivered, not those asked for, as a read may return fewer.
    std::size_t Read(char* buffer, std::size_t n) override {
      const std::size_t got = inner_.Read(buffer, n);
      read += got;
      return got;
    }
    std::size_t read = 0;

   private:
    MemoryByteSource inner_;
  } source(data);
  class NotingSink : public TextSink {
   public:
    // Keeps a reference to look at the count during each write, so the source has to outlive the
    // sink. It does, being declared first.
    explicit NotingSink(const CountingSource& source) : source_(source) {}
    void Write(std::string_view piece) override {
      text.append(piece);
      // Overwritten by each piece that arrives while less than half has been read, so it ends up
      // as the size of the text after the last such piece.
      if (source_.read < half) written_by_half = text.size();
    }
    std::string text;
    std::size_t half = 0;
    std::size_t written_by_half = 0;

   private:
    const CountingSource& source_;
  } sink(source);
  // Has to be set before the conversion starts: with half still 0 the test in Write is never true
  // and nothing is noted.
  sink.half = data.size() / 2;
  FormResourceToText(source, sink);

  // 100,000 characters in lines of 64: a pair counts one, as in the IDE.
  std::string text = "\r\n    '";
  std::size_t in_line = 0;
  // Walks the UTF-8 copy by whole characters, one byte for "a" and four for the pair. The break is
  // added before the 65th character of a line and not after the 64th, so a full last line would
  // not be followed by " +" and an empty string.
  for (std::size_t at = 0; at < chars.size();) {
    const std::size_t length = chars[at] == 'a' ? 1 : 4;
    if (in_line == 64) {
      text += "' +\r\n    '";
      in_line = 0;
    }
    text += chars.substr(at, length);
    at += length;
    ++in_line;
  }
  text += "'";
  EXPECT_EQ(sink.text, WithValue(text));
  // Before half of the form was read, more than a third of its text was out.
  EXPECT_GT(sink.written_by_half, sink.text.size() / 3);
}

TEST(FormReaderTest, ObjectsWithFlagsAndChildren) {
  // In the stream an object is its properties, closed by one End, and then its children, closed by
  // another. That is why an object without children ends in two Ends, while a parent has its
  // second one after its children.
  FormBuilder body;
  body.Object("TForm1", "Form1").Property("Caption").String("Main").End();
  // The last argument is the position among the parent's children, printed in brackets after the
  // class. Label1 further down has a position but no other flag, so the position must not depend
  // on the object being inherited.
  body.Object("TButton", "Button1", kFormFlagInherited, 2)
      .Property("Left")
      .Int8(8)
      .End()
      .End();
  body.Object("TFrame1", "Frame1", kFormFlagInline).End().End();
  body.Object("TPanel", "").End();  // no name, no properties, one child
  body.Object("TLabel", "Label1", 0, -5).Property("Tag").Int8(1).End().End();
  // Closes the children of the unnamed panel, so that Timer1 becomes a child of the form again.
  body.End();
  body.Object("TTimer", "Timer1", kFormFlagInherited).End().End();
  body.End();
  EXPECT_EQ(Convert(FormResource(body)),
            "object Form1: TForm1\r\n"
            "  Caption = 'Main'\r\n"
            "  inherited Button1: TButton [2]\r\n"
            "    Left = 8\r\n"
            "  end\r\n"
            "  inline Frame1: TFrame1\r\n"
            "  end\r\n"
            "  object TPanel\r\n"
            "    object Label1: TLabel [-5]\r\n"
            "      Tag = 1\r\n"
            "    end\r\n"
            "  end\r\n"
            "  inherited Timer1: TTimer\r\n"
            "  end\r\n"
            "end\r\n");
}

TEST(FormReaderTest, InheritedTopObject) {
  FormBuilder body;
  body.Object("TForm2", "Form2", kFormFlagInherited).Property("Tag").Int8(3).End().End();
  EXPECT_EQ(Convert(FormResource(body)),
            "inherited Form2: TForm2\r\n  Tag = 3\r\nend\r\n");
}

TEST(FormReaderTest, HeaderForms) {
  // The smallest form there is here, wrapped in different ways below that must all give the same
  // text.
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  const std::string text = "object Form1: TForm1\r\nend\r\n";
  // A name given by ordinal, and bytes after the top object, which are not
  // read.
  EXPECT_EQ(Convert(FormResource(body, "")), text);
  // Reading stops at the End that closes the top object's children, so what follows can be
  // anything.
  EXPECT_EQ(Convert(FormResource(body) + "garbage"), text);
  // The size field is not relied on.
  EXPECT_EQ(Convert(FormResourceHeader("TFORM1", 0) + "TPF0" + body.bytes()), text);
}

// One message covers two exception types. EInvalidImage means that no usable resource header was
// found; EReadError means that the header was fine but the signature after it was missing, short
// or wrong.
TEST(FormReaderTest, RejectedHeaderOrSignature) {
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  const std::string header = FormResourceHeader("TFORM1", 100);
  struct Case {
    const char* name;
    std::string data;
    bool invalid_image;
  };
  // Literals with a zero byte are given an explicit length, since the string would otherwise stop
  // at the zero. Type 266 is 0x010A, whose low byte is that of the accepted type 10, so a reader
  // that compared one byte only would let it through.
  const std::vector<Case> cases = {
      {"no bytes", "", true},
      {"a form stored as text", "object Form1: TForm1\r\nend\r\n", true},
      {"no resource header", "TPF0" + body.bytes(), true},
      {"resource type 11", std::string("\xff\x0b\x00", 3) + header.substr(3), true},
      {"resource type 266", std::string("\xff\x0a\x01", 3) + header.substr(3), true},
      {"header cut in the type", "\xff\x0a", true},
      {"header cut in the name", std::string("\xff\x0a\x00TFO", 6), true},
      {"header cut in the size", header.substr(0, header.size() - 1), true},
      {"nothing after the header", header, false},
      {"signature cut short", header + "TPF", false},
      {"wrong signature", header + "TPF1" + body.bytes(), false},
  };
  for (const Case& c : cases) {
    const Failure f = ConvertFailing(c.data);
    EXPECT_EQ(f.message, "Invalid stream format") << c.name;
    EXPECT_EQ(f.invalid_image, c.invalid_image) << c.name;
    // No text may be written until header and signature have both been accepted.
    EXPECT_EQ(f.text, "") << c.name;
  }
}

// A form with something of every kind, for the cut-short tests.
FormBuilder RichForm() {
  FormBuilder b;
  b.Object("TForm1", "Form1").Property("Caption").String("It's a form");
  // 130 characters take three lines of text, 64, 64 and 2, so that cuts also fall between and
  // inside the lines of a broken string.
  b.Property("Long").LString(Repeat('x', 130));
  b.Property("Wide").WString(u"w\u00e9");
  b.Property("Utf8").Utf8String("\xc3\xa9");
  b.Property("I8").Int8(-1).Property("I16").Int16(-300).Property("I32").Int32(70000);
  b.Property("I64").Int64(1ll << 40).Property("E").ExtendedOf(1.5);
  b.Property("D").Double(0.25).Property("S").Single(2.0f).Property("C").Currency(1);
  b.Property("T").Date(1.0).Property("Id").Ident("clRed").Property("F").False();
  b.Property("Tr").True().Property("N").Nil().Property("Set").Set({"a", "b"});
  // 40 bytes take two lines, 32 and 8, so a cut can fall after a finished line of digits.
  b.Property("Bin").Binary(HexBytes(40));
  b.Property("L").List().Int8(1).List().String("n").End().End();
  b.Property("Col").Collection().Item(3).Property("W").Int8(1).End().Item().End().End();
  // Closes the form's properties; the button after it is a child, and the End before the return
  // closes the list of children.
  b.End();
  b.Object("TButton", "B", kFormFlagInherited, 1).Property("X").Int8(2).End().End();
  b.End();
  return b;
}

TEST(FormReaderTest, CutShortAnywhereInTheStream) {
  const std::string data = FormResource(RichForm());
  const std::string full = Convert(data);
  // The first byte after the header and the four bytes of the signature. Earlier cuts give
  // "Invalid stream format" and belong to the test above. Only the header's length matters here,
  // so any size value will do.
  const std::size_t stream_start = FormResourceHeader("TFORM1", 0).size() + 4;
  for (std::size_t cut = stream_start; cut < data.size(); ++cut) {
    const Failure f = ConvertFailing(data.substr(0, cut));
    EXPECT_EQ(f.message, "Stream read error") << cut;
    EXPECT_FALSE(f.invalid_image) << cut;
    // Compares the text with the beginning of the full text, so what came out before the failure
    // has to be right as far as it goes, with no closing "end" added for objects left open.
    EXPECT_EQ(full.compare(0, f.text.size(), f.text), 0) << cut;
  }
  // Text is written as it is made, not held back to the end.
  EXPECT_EQ(ConvertFailing(data.substr(0, data.size() - 1)).text,
            full.substr(0, full.size() - 5));
}

// Unlike a stream that merely ends, a source that fails must give "Stream read error" at any
// offset, the header included. A failing read inside the header must not be reported as an invalid
// image.
TEST(FormReaderTest, ReadFailureAnywhere) {
  const std::string data = FormResource(RichForm());
  const std::string full = Convert(data);
  const std::size_t header_size = FormResourceHeader("TFORM1", 0).size();
  for (std::size_t at = 0; at < data.size(); ++at) {
    MemoryByteSource source(data, 0, at, 5);
    const Failure f = ConvertFailing(source);
    EXPECT_EQ(f.message, "Stream read error") << at;
    EXPECT_FALSE(f.invalid_image) << at;
    EXPECT_EQ(full.compare(0, f.text.size(), f.text), 0) << at;
    // The signature and the class and name of the top object take fewer than 40 bytes, so from
    // here on at least the object's first line must have been written.
    if (at > header_size + 40) {
      EXPECT_FALSE(f.text.empty()) << at;
    }
  }
}

TEST(FormReaderTest, InvalidPropertyValues) {
  struct Case {
    const char* name;
    std::function<void(FormBuilder&)> value;
    std::string text;  // written before the failure
  };
  // What is out by the time the value's kind is read. An unknown kind adds nothing to it, while
  // the collection cases add the opening bracket and the item line, which are written before the
  // item's contents are checked.
  const std::string before = "object Form1: TForm1\r\n  P = ";
  // An integer before an item's list is its index, so Int8(1) prints "item [1]" before the string
  // after it is refused. A 64-bit integer is not taken as an index, so that case stops at a plain
  // "item". 22 is the first tag past kDouble.
  const std::vector<Case> cases = {
      {"an item that is not a list",
       [](FormBuilder& b) { b.Collection().Int8(1).String("x"); },
       before + "<\r\n    item [1]\r\n"},
      {"an item without index or list",
       [](FormBuilder& b) { b.Collection().String("x"); }, before + "<\r\n    item\r\n"},
      {"an item index of 64 bits",
       [](FormBuilder& b) { b.Collection().Int64(1).List().End().End(); },
       before + "<\r\n    item\r\n"},
      {"an unknown value kind", [](FormBuilder& b) { b.Byte(22); }, before},
      {"a value kind of 255", [](FormBuilder& b) { b.Byte(255); }, before},
  };
  for (const Case& c : cases) {
    const Failure f = ConvertFailing(OneProperty(c.value));
    EXPECT_EQ(f.message, "Invalid property value") << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
  }
  // A child position that is not an integer.
  FormBuilder body;
  body.Object("TForm1", "Form1").End();
  // Written byte by byte to put a string where the position belongs: 0xF2 is the 0xF0 prefix with
  // kFormFlagChildPos. The position comes before the class and name, so nothing of the button has
  // been written when it is refused.
  body.Byte(0xF2).String("1").Short("TButton").Short("B").End().End().End();
  const Failure f = ConvertFailing(FormResource(body));
  EXPECT_EQ(f.message, "Invalid property value");
  EXPECT_EQ(f.text, "object Form1: TForm1\r\n");
}

TEST(FormReaderTest, NestingLimit) {
  // Puts count lists inside one another under the top object, count + 1 levels in all: 63 lists
  // reach the limit of 64 and 64 lists pass it.
  auto lists = [](int count) {
    return OneProperty([count](FormBuilder& b) {
      for (int i = 0; i < count; ++i) b.List();
      for (int i = 0; i < count; ++i) b.End();
    });
  };
  // The top object is one level.
  EXPECT_NO_THROW(Convert(lists(kFormNestingLimit - 1)));
  EXPECT_EQ(ConvertFailing(lists(kFormNestingLimit)).message, "Invalid property value");

  // Here the top object is one of the count, so the limit itself still converts and one more
  // fails.
  auto objects = [](int count) {
    FormBuilder b;
    for (int i = 0; i < count; ++i) b.Object("TPanel", "").End();
    for (int i = 0; i < count; ++i) b.End().End();
    return FormResource(b);
  };
  EXPECT_NO_THROW(Convert(objects(kFormNestingLimit)));
  EXPECT_EQ(ConvertFailing(objects(kFormNestingLimit + 1)).message,
            "Invalid property value");

  // Each collection and each item is a level.
  auto collections = [](int count) {
    return OneProperty([count](FormBuilder& b) {
      for (int i = 0; i < count; ++i) b.Collection().Item().Property("C");
      // The innermost property C still needs a value; in the outer ones the next collection is the
      // value.
      b.Int8(0);
      for (int i = 0; i < count; ++i) b.End().End();
    });
  };
  // A collection with its item takes two levels and the top object one. 31 of them make 63 levels,
  // which is allowed; 32 make 65, which is not.
  const int most = (kFormNestingLimit - 1) / 2;
  EXPECT_NO_THROW(Convert(collections(most)));
  EXPECT_EQ(ConvertFailing(collections(most + 1)).message, "Invalid property value");

  // Far deeper than any stack would take.
  const std::string deep = OneProperty([](FormBuilder& b) {
    for (int i = 0; i < 1000000; ++i) b.List();
  });
  // The lists are not closed, so a reader without the limit would run on to the end of the data.
  // The message shows that it stopped at the limit instead.
  EXPECT_EQ(ConvertFailing(deep).message, "Invalid property value");
}

// Every value here announces more than the two bytes that follow it. The reader has to find the
// end of the data as it goes, and report that, rather than set aside room for the announced length
// first.
TEST(FormReaderTest, StoredLengthsBeyondTheDataFailWithoutAllocating) {
  const std::vector<std::function<void(FormBuilder&)>> values = {
      [](FormBuilder& b) {
        b.Kind(FormValueKind::kLString).Little(0xFFFFFFFF, 4).Raw("ab");
      },
      [](FormBuilder& b) {
        b.Kind(FormValueKind::kWString).Little(0xFFFFFFFF, 4).Raw("ab");
      },
      [](FormBuilder& b) {
        b.Kind(FormValueKind::kUtf8String).Little(0xFFFFFFFF, 4).Raw("ab");
      },
      [](FormBuilder& b) {
        // The largest positive count. 0xFFFFFFFF, used for the strings, would be negative here,
        // and a negative binary count is read as empty data.
        b.Kind(FormValueKind::kBinary).Little(0x7FFFFFFF, 4).Raw("ab");
      },
      [](FormBuilder& b) { b.Kind(FormValueKind::kString).Byte(255).Raw("ab"); },
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    FormBuilder body;
    body.Object("TForm1", "Form1").Property("P");
    values[i](body);
    EXPECT_EQ(ConvertFailing(FormResource(body)).message, "Stream read error") << i;
  }
}

TEST(FormReaderTest, SinkFailurePassesThrough) {
  class FailingSink : public TextSink {
   public:
    // Throws on the first write. The error must reach the caller with its own type and message,
    // not turned into one of the read errors.
    void Write(std::string_view) override { throw EWriteError(kStreamWriteError); }
  };
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  MemoryByteSource source(FormResource(body));
  FailingSink sink;
  EXPECT_THROW_MSG(FormResourceToText(source, sink), EWriteError, "Stream write error");
}

// Makes a locale whose decimal separator is ",": an installed one, or one
// compiled from the system's locale sources into a folder of its own.
class CommaLocale {
 public:
  CommaLocale() {
    // Called with a null name, setlocale only reports the current locale. The name is copied
    // because later calls may overwrite the returned string.
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
      if (Use(name)) return;
    }
    // An array and not a pointer to a literal, since mkdtemp writes the chosen name over the X's.
    char folder[] = "/tmp/vekpage-locale-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    // Stored before localedef runs, so the destructor removes the folder even when the compilation
    // fails.
    folder_ = folder;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    // LOCPATH has to be set before Use, because setlocale looks there for the compiled locale.
    locpath_.emplace("LOCPATH", folder_);
    Use("de_DE.UTF-8");
  }
  // The locale belongs to the whole process, so it is put back even if the test is skipped or
  // fails. LOCPATH is reset before the folder it names is deleted. With an installed locale
  // folder_ is empty and there is nothing to remove.
  ~CommaLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    if (!folder_.empty()) {
      locpath_.reset();
      std::system(("rm -rf '" + folder_ + "'").c_str());
    }
  }
  bool ok() const { return ok_; }

 private:
  // Accepts a locale only if its decimal separator really is a comma. On a null result the locale
  // is unchanged; with another separator it has been switched, but the next attempt or the
  // destructor replaces it.
  bool Use(const char* name) {
    if (std::setlocale(LC_ALL, name) == nullptr) return false;
    ok_ = std::string(std::localeconv()->decimal_point) == ",";
    return ok_;
  }

  std::string saved_;
  std::string folder_;
  // Optional because it is needed only for a compiled locale, and so that the destructor can end
  // it before its own last step.
  std::optional<test_support::ScopedEnv> locpath_;
  bool ok_ = false;
};

TEST(FormReaderTest, FloatsUseAPointWhateverTheLocale) {
  CommaLocale locale;
  if (!locale.ok()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  char printed[32];
  // Shows that C formatting gives a comma at this point. Without that, the checks below would pass
  // even for a reader that follows the locale.
  std::snprintf(printed, sizeof printed, "%.1f", 2.5);
  ASSERT_EQ(std::string(printed), "2,5");  // the locale is in force
  const std::string before = std::setlocale(LC_ALL, nullptr);

  FormBuilder body;
  body.Object("TForm1", "Form1").Property("E").ExtendedOf(-2.5).Property("D").Double(0.1);
  body.Property("S").Single(1.5f).Property("T").Date(2.75).Property("C").Currency(12345);
  body.End().End();
  EXPECT_EQ(Convert(FormResource(body)),
            "object Form1: TForm1\r\n  E = -2.5\r\n  D = 0.1\r\n  S = 1.5s\r\n"
            "  T = 2.75d\r\n  C = 12345c\r\nend\r\n");
  // A reader that switched the locale to get its point would have to switch it back. Name and
  // separator are both checked, here and after the failure.
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");

  // And after a failed conversion.
  const std::string data = FormResource(body);
  // Three bytes short, the stream fails only after the float properties have been converted, so a
  // locale changed for them would show if an exception skipped its restoring.
  EXPECT_EQ(ConvertFailing(data.substr(0, data.size() - 3)).message, "Stream read error");
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
}

}  // namespace
}  // namespace vekpage
