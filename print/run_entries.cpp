#include "print/run_entries.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "forms/form_names.h"
#include "project/project_files.h"

namespace vekpage {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder part of a "/"-joined name, with its "/"; empty when none.
std::string FolderPart(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// The last part of `path`, trailing slashes aside; a folder named "." or
// ".." by the name the file system gives it.
std::string LastPart(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  std::string last = name.substr(name.rfind('/') + 1);
  if (last == "." || last == ".." || last.empty()) {
    char* real = ::realpath(name.c_str(), nullptr);
    if (real != nullptr) {
      const std::string resolved = real;
      std::free(real);
      last = resolved == "/" ? "/" : resolved.substr(resolved.rfind('/') + 1);
    } else if (last.empty()) {
      last = name;
    }
  }
  return last;
}

}  // namespace

std::string PageLabelOf(const RunEntry& entry) {
  if (entry.contents) return "contents";
  if (entry.index) return "index";
  return LastPart(entry.path == kStandardInputName ? entry.file.name : entry.shown);
}

std::string RunDocumentName(const FileList& named, const std::vector<RunEntry>& entries) {
  std::vector<const RunEntry*> files;
  for (const RunEntry& entry : entries) {
    if (!MadeByRun(entry)) files.push_back(&entry);
  }
  if (named.size() == 1 && IsFolder(named.front())) return LastPart(named.front());
  if (files.empty()) return "";
  if (files.size() == 1) return LastPart(files.front()->path);
  return std::to_string(files.size()) + " files: " + LastPart(files.front()->path) +
         ", \u2026";
}

std::vector<RunEntry> ListRunEntries(FileList& files, const RunOptions& options,
                                     PrintObserver& observer) {
  FolderChoice choice;
  choice.all_files = options.all_files;
  choice.include = options.include;
  choice.exclude = options.exclude;
  choice.changed_since = options.changed;
  std::vector<RunEntry> entries;
  std::set<std::string> found_names;
  std::vector<SkippedBinary> skipped;
  for (const std::string& name : files) {
    if (!IsFolder(name)) {
      RunEntry entry{name, name, false, NamedFile(name)};
      // The standard input is never looked at before it is read.
      if (name != kStandardInputName && !entry.file.form && LooksBinary(name)) {
        skipped.push_back({name, true});
        continue;
      }
      entries.push_back(std::move(entry));
      continue;
    }
    const std::vector<FoundFile> found = FindFolderFiles(
        name, choice, [&observer](const std::string& text) { observer.Warning(text); },
        [&observer](const std::string& text) { observer.Note(text); });
    if (found.empty() && options.changed.empty()) {
      observer.Warning(name + ": no file to print in this folder");
    } else if (found.empty() && files.size() > 1) {
      // Alone, the run's failure says it.
      observer.Warning(name + ": no file differs from " + options.changed);
    }
    for (const FoundFile& file : found) {
      RunEntry entry{file.path, file.relative, false, NamedFile(file.path)};
      if (!entry.file.form && LooksBinary(file.path)) {
        skipped.push_back({file.path, false});
        continue;
      }
      entry.listed = std::make_pair(file.device, file.inode);
      entry.folder = name;
      entries.push_back(std::move(entry));
      found_names.insert(file.path);
    }
  }
  if (!skipped.empty()) observer.BinariesSkipped(skipped);
  // The companion rule, for named units and found ones alike.
  std::set<std::string> companions;
  std::vector<RunEntry> forms;
  for (const RunEntry& entry : entries) {
    std::optional<std::string> companion = FindCompanionForm(entry.path);
    if (!companion) continue;
    if (found_names.count(*companion) > 0) companions.insert(*companion);
    const std::string base = companion->substr(companion->rfind('/') + 1);
    const std::string shown = FolderPart(entry.shown) + base;
    // The globs choose a unit's form as any file: `--exclude '*.dfm'` prints
    // the units alone.
    if (!ChosenByGlobs(choice, shown)) continue;
    RunEntry form{*companion, shown, false, NamedFile(*companion)};
    form.file.form = ConvertsAsCompanionForm(*companion);
    form.folder = entry.folder;
    forms.push_back(std::move(form));
  }
  if (!companions.empty()) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&companions](const RunEntry& entry) {
                                   return companions.count(entry.path) > 0;
                                 }),
                  entries.end());
  }
  entries.insert(entries.end(), forms.begin(), forms.end());
  files.clear();
  for (const RunEntry& entry : entries) files.push_back(entry.path);
  return entries;
}

}  // namespace vekpage
