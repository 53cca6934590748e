#ifndef VEKPAGE_LEXER_SOURCE_HIGHLIGHT_CATALOG_H_
#define VEKPAGE_LEXER_SOURCE_HIGHLIGHT_CATALOG_H_

// The library's languages as the highlighting module knows them: its map of
// names to definitions, our definition of Delphi beside it, and the names a
// person gives them. Internal to the module.

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/highlightrule.h>
#include <srchilite/highlightstate.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/languageinfer.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <boost/make_shared.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {
namespace source_highlight {

// Names of ours for Pascal that the library's map lacks: Delphi's project and
// package files, Free Pascal's units and Lazarus programs.
inline constexpr const char* kPascalNames[] = {"delphi", "dpk", "dpr", "lpr", "pp"};
// Every name of Pascal, the map's own included, takes our definition of
// Delphi (share/vekpage/delphi.lang beside the program's folder) when it is
// there, else the library's pascal.lang.
inline constexpr const char* kMapPascalNames[] = {"pas", "pascal"};
inline constexpr char kPascalDefinition[] = "pascal.lang";
inline constexpr char kDelphiDefinition[] = "delphi.lang";

// Our definition of Delphi: share/vekpage/delphi.lang under the prefix of
// the running program, which is bin/vekpage or libexec/vekpage/vekpage-window
// (in the build tree as once installed). Empty when it is not there.
std::string OwnDelphiDefinition();

// True when `name` is one of ours or the map's names of Pascal.
bool IsPascalName(const std::string& name);

// What a person calls the language of a definition of the library; a
// definition not in the table goes by its file's stem.
std::string HumanNameOf(const std::string& definition);

// The library's map of names to definitions, its definitions, and the states
// built from them, shared by every lexer of the process. The library's
// objects are not thread-safe, so every use goes through the mutex.
class Catalog {
 public:
  static Catalog& Get() {
    static Catalog catalog;
    return catalog;
  }

  std::vector<std::string> Names() {
    std::lock_guard lock(mutex_);
    Open();
    std::set<std::string> names = map_->getLangNames();
    for (const char* name : kPascalNames) names.insert(name);
    // Every definition also answers to its own stem ("rust.lang": rust).
    for (const std::string& definition : map_->getMappedFileNames()) {
      names.insert(Stem(definition));
    }
    return {names.begin(), names.end()};
  }

  // The library's languages, one per definition, with every name that gives
  // it; the files are the names too, as a file's extension takes any of
  // them.
  std::vector<LanguageInfo> Languages() {
    std::lock_guard lock(mutex_);
    Open();
    std::set<std::string> names(kPascalNames, kPascalNames + std::size(kPascalNames));
    for (auto it = map_->begin(); it != map_->end(); ++it) names.insert(it->first);
    for (const std::string& definition : map_->getMappedFileNames()) {
      names.insert(Stem(definition));
    }
    std::map<std::string, LanguageInfo> by_definition;
    for (const std::string& name : names) {
      const std::string definition = DefinitionOfLocked(name);
      if (definition.empty()) continue;
      LanguageInfo& language = by_definition[definition];
      if (language.human_name.empty()) {
        language.human_name = HumanNameOf(definition);
        language.lexer = "source-highlight";
      }
      language.names.push_back(name);
      language.files.push_back("*." + name);
    }
    std::vector<LanguageInfo> languages;
    for (auto& [definition, language] : by_definition) languages.push_back(std::move(language));
    return languages;
  }

  // The definition file for a language name; empty when unknown.
  std::string DefinitionOf(const std::string& name) {
    std::lock_guard lock(mutex_);
    Open();
    return DefinitionOfLocked(name);
  }

  // The definition file for a file name by its extension or base name.
  std::string DefinitionOfFileName(const std::string& file_name) {
    std::lock_guard lock(mutex_);
    Open();
    const std::size_t slash = file_name.rfind('/');
    const std::string base =
        slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    if (base.empty()) return {};
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < base.size()) {
      const std::string ext = base.substr(dot + 1);
      std::string found = DefinitionOfLocked(ext);
      if (found.empty()) found = DefinitionOfLocked(Lower(ext));
      return found;
    }
    if (dot != std::string::npos) return {};
    std::string found = DefinitionOfLocked(base);
    if (found.empty()) found = DefinitionOfLocked(Lower(base));
    return found;
  }

  // A name that stands for `definition`: its own stem when that is a name
  // ("cpp.lang": cpp), else the first name of the map that gives it.
  std::string NameOfDefinition(const std::string& definition) {
    std::lock_guard lock(mutex_);
    Open();
    if (definition == DefinitionOfLocked("pascal")) return "pascal";
    const std::string stem = Stem(definition);
    if (DefinitionOfLocked(stem) == definition) return stem;
    for (auto it = map_->begin(); it != map_->end(); ++it) {
      if (it->second == definition) return it->first;
    }
    return {};
  }

  // The name that the library infers from a first line ("#!/bin/bash": bash).
  std::string InferFromFirstLine(std::string_view first_line) {
    std::lock_guard lock(mutex_);
    std::istringstream stream{std::string(first_line) + "\n"};
    srchilite::LanguageInfer infer;
    return infer.infer(stream);
  }

  struct Definition {
    srchilite::HighlightStatePtr main_state;
    bool parallel = false;
  };

  Definition Load(const std::string& definition) {
    std::lock_guard lock(mutex_);
    Open();
    const auto it = loaded_.find(definition);
    if (it != loaded_.end()) return it->second;
    Definition loaded;
    // Ours are named by their whole path, the library's by their file name.
    const bool own = definition.front() == '/';
    const std::string dir = own ? definition.substr(0, definition.rfind('/')) : data_dir_;
    const std::string file =
        own ? definition.substr(definition.rfind('/') + 1) : definition;
    try {
      loaded.main_state = manager_.getHighlightState(dir, file);
    } catch (const std::exception& e) {
      throw ELexer("Cannot load the highlighting definition " + dir + "/" + file + ": " +
                   e.what());
    }
    loaded.parallel = !NeedsReplacement(loaded.main_state);
    loaded_.emplace(definition, loaded);
    return loaded;
  }

 private:
  void Open() {
    if (map_) return;
    try {
      data_dir_ = srchilite::Settings::retrieveDataDir();
      auto map = std::make_unique<srchilite::LangMap>(data_dir_, "lang.map");
      map->open();
      map_ = std::move(map);
      const std::string delphi = OwnDelphiDefinition();
      if (!delphi.empty()) pascal_ = delphi;
    } catch (const std::exception& e) {
      throw ELexer("Cannot read the highlighting languages from " + data_dir_ +
                   "/lang.map: " + e.what());
    }
  }

  std::string DefinitionOfLocked(const std::string& name) {
    if (IsPascalName(name)) return pascal_;
    // getFileName would add an empty entry for every unknown name.
    for (auto it = map_->begin(); it != map_->end(); ++it) {
      if (it->first == name) return it->second;
    }
    for (auto it = map_->begin(); it != map_->end(); ++it) {
      if (Stem(it->second) == name) return it->second;
    }
    return {};
  }

  static std::string Stem(const std::string& definition) {
    return definition.substr(0, definition.rfind('.'));
  }

  static std::string Lower(std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  // True when some state of the definition is made while lexing, by putting
  // the text that opened it into the rules that end it (a here-document's
  // word). The library numbers every state it makes from one counter that
  // nothing guards, so such a language lexes on one thread only.
  static bool NeedsReplacement(const srchilite::HighlightStatePtr& main_state) {
    std::unordered_set<const srchilite::HighlightState*> seen;
    std::vector<srchilite::HighlightStatePtr> todo{main_state};
    while (!todo.empty()) {
      const srchilite::HighlightStatePtr state = todo.back();
      todo.pop_back();
      if (!state || !seen.insert(state.get()).second) continue;
      if (state->getNeedsReferenceReplacement()) return true;
      for (const srchilite::HighlightRulePtr& rule : state->getRuleList()) {
        if (rule->getNeedsReferenceReplacement()) return true;
        todo.push_back(rule->getNextState());
      }
    }
    return false;
  }

  std::mutex mutex_;
  std::string data_dir_;
  std::string pascal_ = kPascalDefinition;
  std::unique_ptr<srchilite::LangMap> map_;
  srchilite::RegexRuleFactory rule_factory_;
  srchilite::LangDefManager manager_{&rule_factory_};
  std::map<std::string, Definition> loaded_;
};

}  // namespace source_highlight
}  // namespace vekpage

#endif  // VEKPAGE_LEXER_SOURCE_HIGHLIGHT_CATALOG_H_
