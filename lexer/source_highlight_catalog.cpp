/*
 * Finds which Pascal definition the running program can use, tells Pascal names from others, and
 * turns definition files into the names people read. Catalog::Open calls the search once its map
 * is open and keeps the path it gets; an empty answer leaves the library's own pascal.lang in
 * place. After that, a name that passes the Pascal test resolves to that one definition before the
 * library's map is searched. Nothing here touches the catalog's state or takes its mutex, so
 * Catalog can call all of it with the lock held.
 */
#include "lexer/source_highlight_catalog.h"

#include <unistd.h>

#include <map>
#include <string>

namespace vekpage {
namespace source_highlight {

std::string OwnDelphiDefinition() {
  std::string path(4096, '\0');
  // readlink writes no terminating zero, so the returned length alone says where the path ends;
  // the resize below cuts the buffer to it.
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  // Each round drops one path component. From /usr/bin/vekpage the rounds leave /usr/bin, then
  // /usr; from /usr/libexec/vekpage/vekpage-window the third one reaches /usr. The program's own
  // folder, round 0, is never accepted as a prefix, and the climb ends when only the root would be
  // left.
  for (int up = 0; up < 3; ++up) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    path.resize(slash);
    const std::string candidate = path + "/share/vekpage/" + kDelphiDefinition;
    if (up > 0 && ::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  return {};
}

// The match is exact and case-sensitive; DefinitionOfFileName tries an extension such as PAS again
// in lower case.
bool IsPascalName(const std::string& name) {
  for (const char* pascal : kPascalNames) {
    if (name == pascal) return true;
  }
  for (const char* pascal : kMapPascalNames) {
    if (name == pascal) return true;
  }
  return false;
}

std::string HumanNameOf(const std::string& definition) {
  static const std::map<std::string, std::string> kHumanNames = {
      {"ada.lang", "Ada"},
      {"applescript.lang", "AppleScript"},
      {"asm.lang", "Assembler"},
      {"awk.lang", "AWK"},
      {"bat.lang", "Batch (DOS)"},
      {"bib.lang", "BibTeX"},
      {"bison.lang", "Bison/Yacc"},
      {"c.lang", "C"},
      {"caml.lang", "OCaml"},
      {"changelog.lang", "ChangeLog"},
      {"clipper.lang", "Clipper"},
      {"cobol.lang", "COBOL"},
      {"coffeescript.lang", "CoffeeScript"},
      {"conf.lang", "Configuration file"},
      {"cpp.lang", "C++"},
      {"csharp.lang", "C#"},
      {"css.lang", "CSS"},
      {"d.lang", "D"},
      {"desktop.lang", "Desktop entry/INI"},
      {"diff.lang", "Diff"},
      {"erlang.lang", "Erlang"},
      {"errors.lang", "Compiler errors"},
      {"feature.lang", "Cucumber feature"},
      {"fixed-fortran.lang", "Fortran (fixed form)"},
      {"flex.lang", "Flex/Lex"},
      {"fortran.lang", "Fortran"},
      {"glsl.lang", "GLSL"},
      {"go.lang", "Go"},
      {"groovy.lang", "Groovy"},
      {"haskell.lang", "Haskell"},
      {"haskell_literate.lang", "Haskell (literate)"},
      {"haxe.lang", "Haxe"},
      {"html.lang", "HTML"},
      {"ipxe.lang", "iPXE script"},
      {"islisp.lang", "ISLisp"},
      {"java.lang", "Java"},
      {"javalog.lang", "Java log"},
      {"javascript.lang", "JavaScript"},
      {"json.lang", "JSON"},
      {"langdef.lang", "Language definition"},
      {"latex.lang", "LaTeX"},
      {"ldap.lang", "LDAP/LDIF"},
      {"lilypond.lang", "LilyPond"},
      {"lisp.lang", "Lisp"},
      {"log.lang", "Log/syslog"},
      {"logtalk.lang", "Logtalk"},
      {"lsm.lang", "Linux Software Map"},
      {"lua.lang", "Lua"},
      {"m4.lang", "M4/Autoconf"},
      {"makefile.lang", "Makefile"},
      {"manifest.lang", "Manifest"},
      {"nohilite.lang", "Plain text"},
      {"opa.lang", "Opa"},
      {"outlang.lang", "Output definition"},
      {"oz.lang", "Oz"},
      {"pascal.lang", "Pascal/Delphi"},
      {"pc.lang", "pkg-config"},
      {"perl.lang", "Perl"},
      {"php.lang", "PHP"},
      {"po.lang", "Gettext PO"},
      {"postscript.lang", "PostScript"},
      {"prolog.lang", "Prolog"},
      {"properties.lang", "Java properties"},
      {"proto.lang", "Protocol Buffers"},
      {"python.lang", "Python"},
      {"r.lang", "R"},
      {"ruby.lang", "Ruby"},
      {"rust.lang", "Rust"},
      {"s.lang", "S"},
      {"scala.lang", "Scala"},
      {"scheme.lang", "Scheme"},
      {"sh.lang", "Shell"},
      {"slang.lang", "S-Lang"},
      {"sml.lang", "Standard ML"},
      {"spec.lang", "RPM spec"},
      {"sql.lang", "SQL"},
      {"style.lang", "Style definition"},
      {"tcl.lang", "Tcl/Tk"},
      {"texinfo.lang", "Texinfo"},
      {"tml.lang", "TML"},
      {"upc.lang", "UPC"},
      {"vala.lang", "Vala"},
      {"vbscript.lang", "VBScript"},
      {"vim.lang", "Vim script"},
      {"xml.lang", "XML"},
      {"xorg.lang", "X.Org configuration"},
      {"zsh.lang", "Zsh"},
  };
  // Our own definition comes as a whole path and the library's as a bare file name, so the folder
  // goes before the lookup.
  const std::size_t slash = definition.rfind('/');
  const std::string file = slash == std::string::npos ? definition : definition.substr(slash + 1);
  if (file == kDelphiDefinition) return "Pascal/Delphi";
  const auto it = kHumanNames.find(file);
  // An unlisted foo.lang is shown as foo; a name without a dot stays whole, since rfind then gives
  // npos.
  return it != kHumanNames.end() ? it->second : file.substr(0, file.rfind('.'));
}

}  // namespace source_highlight
}  // namespace vekpage
