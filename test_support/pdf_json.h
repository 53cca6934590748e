#ifndef VEKPAGE_TEST_SUPPORT_PDF_JSON_H_
#define VEKPAGE_TEST_SUPPORT_PDF_JSON_H_

// What a viewer finds its way by in a PDF, read back with qpdf --json: the
// outline, the links of each page and the page labels.

#include <cctype>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/pdf_tools.h"

namespace vekpage::test_support {

// Just enough JSON for qpdf's answer: objects, arrays, strings, numbers and
// the three words.
struct Json {
  std::map<std::string, Json> object;
  std::vector<Json> array;
  std::string text;  // a string, a number or a word as written
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  Json Value() {
    Skip();
    Json value;
    if (At('{')) {
      ++i_;
      while (Skip(), !At('}')) {
        const std::string key = String();
        Skip();
        Expect(':');
        value.object[key] = Value();
        Skip();
        if (At(',')) ++i_;
      }
      ++i_;
    } else if (At('[')) {
      ++i_;
      while (Skip(), !At(']')) {
        value.array.push_back(Value());
        Skip();
        if (At(',')) ++i_;
      }
      ++i_;
    } else if (At('"')) {
      value.text = String();
    } else {
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) != 0 ||
                                s_[i_] == '-' || s_[i_] == '.' || s_[i_] == '+')) {
        value.text += s_[i_++];
      }
      if (value.text.empty())
        throw std::runtime_error("bad JSON at " + std::to_string(i_));
    }
    return value;
  }

 private:
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void Skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])) != 0) ++i_;
  }
  void Expect(char c) {
    if (!At(c)) throw std::runtime_error(std::string("JSON: expected ") + c);
    ++i_;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\') ++i_;
      out += s_[i_++];
    }
    Expect('"');
    return out;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

// qpdf's JSON of `pdf` (its sound structure checked first).
inline Json PdfJson(const std::string& pdf, const std::string& keys = "") {
  ExpectSoundPdf(pdf);
  const std::string json = RunCommand("qpdf --json " + keys + " " + ShellQuote(pdf));
  return JsonReader(json).Value();
}

// The outline of `pdf` as qpdf reads it, an entry a line: two spaces per
// level, the title, and the 1-based page the entry points at.
inline std::string PdfOutline(const std::string& pdf) {
  const Json root = PdfJson(pdf, "--json-key=outlines");
  std::string out;
  struct Walker {
    std::string& out;
    void Walk(const Json& list, int depth) {
      for (const Json& entry : list.array) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') +
               entry.object.at("title").text + " " +
               entry.object.at("destpageposfrom1").text + "\n";
        Walk(entry.object.at("kids"), depth + 1);
      }
    }
  } walker{out};
  walker.Walk(root.object.at("outlines"), 0);
  return out;
}

// One link annotation of a page.
struct PdfLink {
  int page = 0;         // the page it is on, 1 the first
  double rect[4] = {};  // its /Rect, in points from the page's bottom left
  int target = 0;       // the page its /Dest shows, 1 the first; 0: none
};

// Every link annotation of `pdf`, page by page, in the order of the pages'
// /Annots.
inline std::vector<PdfLink> PdfLinks(const std::string& pdf) {
  const Json root = PdfJson(pdf, "--json-key=pages --json-key=qpdf");
  const std::map<std::string, Json>& objects = root.object.at("qpdf").array.at(1).object;
  // "12 0 R" to its value.
  const auto value = [&](const std::string& ref) -> const Json& {
    return objects.at("obj:" + ref).object.at("value");
  };
  std::map<std::string, int> page_of;
  const std::vector<Json>& pages = root.object.at("pages").array;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    page_of[pages[i].object.at("object").text] = static_cast<int>(i) + 1;
  }
  std::vector<PdfLink> links;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Json& page = value(pages[i].object.at("object").text);
    const auto annots = page.object.find("/Annots");
    if (annots == page.object.end()) continue;
    const Json& list =
        annots->second.text.empty() ? annots->second : value(annots->second.text);
    for (const Json& ref : list.array) {
      const Json& annot = value(ref.text);
      if (annot.object.at("/Subtype").text != "/Link") continue;
      PdfLink link;
      link.page = static_cast<int>(i) + 1;
      const std::vector<Json>& rect = annot.object.at("/Rect").array;
      for (std::size_t k = 0; k < 4; ++k) link.rect[k] = std::stod(rect.at(k).text);
      const auto dest = annot.object.find("/Dest");
      if (dest != annot.object.end() && !dest->second.array.empty()) {
        const auto target = page_of.find(dest->second.array.front().text);
        if (target != page_of.end()) link.target = target->second;
      }
      links.push_back(link);
    }
  }
  return links;
}

// The label of every page of `pdf` as a viewer shows it, a page a line;
// decimal numbering only (the one the program writes), a page in no range
// by its number.
inline std::string PdfPageLabels(const std::string& pdf) {
  const Json root = PdfJson(pdf, "--json-key=pages --json-key=pagelabels");
  const std::size_t count = root.object.at("pages").array.size();
  const std::vector<Json>& ranges = root.object.at("pagelabels").array;
  std::string out;
  for (std::size_t page = 0; page < count; ++page) {
    const Json* range = nullptr;
    std::size_t first = 0;
    for (const Json& r : ranges) {
      const auto index = static_cast<std::size_t>(std::stoul(r.object.at("index").text));
      if (index <= page) {
        range = &r.object.at("label");
        first = index;
      }
    }
    if (range == nullptr) {
      out += std::to_string(page + 1) + "\n";
      continue;
    }
    std::string label;
    const auto prefix = range->object.find("/P");
    if (prefix != range->object.end()) {
      // qpdf writes a string as "u:TEXT".
      label = prefix->second.text.substr(prefix->second.text.rfind("u:", 0) == 0 ? 2 : 0);
    }
    const auto style = range->object.find("/S");
    if (style != range->object.end()) {
      if (style->second.text != "/D") throw std::runtime_error("not decimal");
      const auto start = range->object.find("/St");
      const long long st =
          start == range->object.end() ? 1 : std::stoll(start->second.text);
      label += std::to_string(st + static_cast<long long>(page - first));
    }
    out += label + "\n";
  }
  return out;
}

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_PDF_JSON_H_
