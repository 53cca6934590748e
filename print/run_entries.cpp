#include "print/run_entries.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "forms/form_names.h"
#include "print/found_file_looks.h"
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

// Found files looked into at once, on the run's thread and as many beside
// it: a batch's memory is a few of its entries, its wake-ups one a thread.
constexpr std::size_t kLookBatch = 64;
constexpr int kLookThreads = 2;

enum : std::uint32_t {
  kContents = 1,
  kIndex = 2,
  kForm = 4,
  kUndated = 8,
  kIdentity = 16,
  kListed = 32,
  kShownInPath = 64,
  kOwnName = 128,
  kFirstSide = 256,
};

bool SameTime(const DosDateTime& a, const DosDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day &&
         a.weekday == b.weekday && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

}  // namespace

RunEntries::Span RunEntries::Keep(std::string_view text, Span& last) {
  if (Text(last) == text) return last;
  last = Span{static_cast<std::uint32_t>(text_.size()),
              static_cast<std::uint32_t>(text.size())};
  text_ += text;
  return last;
}

RunEntries::Record RunEntries::RecordOf(const RunEntry& entry, const Record& reuse) {
  Record record;
  const std::string& path = entry.path;
  const std::size_t slash = path.rfind('/');
  const std::size_t split = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view folder_part = std::string_view(path).substr(0, split);
  record.folder_part = Text(reuse.folder_part) == folder_part
                           ? reuse.folder_part
                           : Keep(folder_part, last_folder_part_);
  Span unshared = reuse.last_part;
  record.last_part = Keep(std::string_view(path).substr(split), unshared);
  if (path.size() >= entry.shown.size() && path.ends_with(entry.shown)) {
    record.flags |= kShownInPath;
    record.shown.at = static_cast<std::uint32_t>(path.size() - entry.shown.size());
  } else {
    Span own = (reuse.flags & kShownInPath) != 0 ? Span{} : reuse.shown;
    record.shown = Keep(entry.shown, own);
  }
  record.folder = Text(reuse.folder) == entry.folder ? reuse.folder
                                                     : Keep(entry.folder, last_folder_);
  if (!entry.file.revision.empty()) {
    Span own = reuse.revision;
    record.revision = Keep(entry.file.revision, own);
  }
  if (entry.contents) record.flags |= kContents;
  if (entry.index) record.flags |= kIndex;
  if (entry.file.form) record.flags |= kForm;
  if (entry.file.undated) record.flags |= kUndated;
  Extra extra;
  bool has_extra = false;
  if (entry.file.identity) {
    record.flags |= kIdentity;
    record.identity = *entry.file.identity;
  }
  if (entry.file.first_side) {
    record.flags |= kFirstSide;
    record.first_side = *entry.file.first_side;
  }
  if (entry.listed) {
    if (!entry.file.identity) {
      record.flags |= kListed;
      record.identity.device = entry.listed->first;
      record.identity.inode = entry.listed->second;
    } else if (entry.listed->first == entry.file.identity->device &&
               entry.listed->second == entry.file.identity->inode) {
      record.flags |= kListed;
    } else {
      extra.listed = entry.listed;
      has_extra = true;
    }
  }
  if (entry.file.name != path) {
    record.flags |= kOwnName;
    extra.name = entry.file.name;
    has_extra = true;
  }
  if (entry.file.copy || entry.file.links || entry.file.page_links ||
      entry.file.first_page_link != 0 ||
      !SameTime(entry.file.copy_time, DosDateTime{})) {
    extra.copy = entry.file.copy;
    extra.copy_time = entry.file.copy_time;
    extra.links = entry.file.links;
    extra.page_links = entry.file.page_links;
    extra.first_page_link = entry.file.first_page_link;
    has_extra = true;
  }
  if (has_extra && reuse.extra != 0) {
    extras_[reuse.extra - 1] = std::move(extra);
    record.extra = reuse.extra;
  } else if (has_extra) {
    extras_.push_back(std::move(extra));
    record.extra = static_cast<std::uint32_t>(extras_.size());
  }
  return record;
}

RunEntries::Record RunEntries::RecordAt(std::size_t i) const {
  static_assert(sizeof(Record) == kWords * sizeof(std::uint64_t));
  static_assert(std::is_trivially_copyable_v<Record>);
  std::uint64_t words[kWords];
  for (std::size_t k = 0; k < kWords; ++k) words[k] = words_.Get(i * kWords + k);
  Record record;
  std::memcpy(&record, words, sizeof record);
  return record;
}

void RunEntries::Store(std::size_t i, const Record& record) {
  std::uint64_t words[kWords];
  std::memcpy(words, &record, sizeof record);
  for (std::size_t k = 0; k < kWords; ++k) words_.Set(i * kWords + k, words[k]);
}

const RunEntry RunEntries::operator[](std::size_t i) const {
  const Record record = RecordAt(i);
  RunEntry entry;
  entry.path.reserve(record.folder_part.size + record.last_part.size);
  entry.path.append(Text(record.folder_part)).append(Text(record.last_part));
  entry.shown = (record.flags & kShownInPath) != 0 ? entry.path.substr(record.shown.at)
                                                   : std::string(Text(record.shown));
  entry.contents = (record.flags & kContents) != 0;
  entry.index = (record.flags & kIndex) != 0;
  entry.folder = Text(record.folder);
  entry.file.name = entry.path;
  entry.file.form = (record.flags & kForm) != 0;
  entry.file.undated = (record.flags & kUndated) != 0;
  entry.file.revision = Text(record.revision);
  if ((record.flags & kIdentity) != 0) entry.file.identity = record.identity;
  if ((record.flags & kFirstSide) != 0) entry.file.first_side = record.first_side;
  if ((record.flags & kListed) != 0) {
    entry.listed = std::make_pair(record.identity.device, record.identity.inode);
  }
  if (record.extra != 0) {
    const Extra& extra = extras_[record.extra - 1];
    if (extra.listed) entry.listed = extra.listed;
    if ((record.flags & kOwnName) != 0) entry.file.name = extra.name;
    entry.file.copy = extra.copy;
    entry.file.copy_time = extra.copy_time;
    entry.file.links = extra.links;
    entry.file.page_links = extra.page_links;
    entry.file.first_page_link = extra.first_page_link;
  }
  return entry;
}

void RunEntries::Set(std::size_t i, const RunEntry& entry) {
  // The text that is alike stays where it is; so does the record's aside.
  Store(i, RecordOf(entry, RecordAt(i)));
}

void RunEntries::PushBack(const RunEntry& entry) {
  const Record record = RecordOf(entry, Record{});
  words_.Resize((count_ + 1) * kWords);
  Store(count_++, record);
}

void RunEntries::PushFront(const RunEntry& entry) {
  const Record record = RecordOf(entry, Record{});
  words_.Resize((count_ + 1) * kWords);
  for (std::size_t i = count_; i > 0; --i) Store(i, RecordAt(i - 1));
  Store(0, record);
  ++count_;
}

void RunEntries::Erase(std::size_t i) {
  for (std::size_t j = i; j + 1 < count_; ++j) Store(j, RecordAt(j + 1));
  --count_;
  words_.Resize(count_ * kWords);
}

void RunEntries::KeepIf(const std::function<bool(const RunEntry&)>& keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (keep((*this)[i])) Store(kept++, RecordAt(i));
  }
  count_ = kept;
  words_.Resize(count_ * kWords);
}

std::string PageLabelOf(const RunEntry& entry) {
  if (entry.contents) return "contents";
  if (entry.index) return "index";
  return LastPart(entry.path == kStandardInputName ? entry.file.name : entry.shown);
}

std::string RunDocumentName(const FileList& named, const RunEntries& entries) {
  std::size_t files = 0;
  std::string first;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RunEntry entry = entries[i];
    if (MadeByRun(entry)) continue;
    if (files++ == 0) first = entry.path;
  }
  if (named.size() == 1 && IsFolder(named.front())) return LastPart(named.front());
  if (files == 0) return "";
  if (files == 1) return LastPart(first);
  return std::to_string(files) + " files: " + LastPart(first) + ", \u2026";
}

RunEntries ListRunEntries(FileList& files, const RunOptions& options,
                          PrintObserver& observer) {
  FolderChoice choice;
  choice.all_files = options.all_files;
  choice.include = options.include;
  choice.exclude = options.exclude;
  choice.changed_since = options.changed;
  RunEntries entries;
  std::vector<SkippedBinary> skipped;
  bool told = false;  // anything said to the observer
  // The found files waiting for their looks, and the looks' scratch.
  FoundFileLooks looks(kLookThreads);
  std::vector<RunEntry> batch;
  std::vector<std::string> paths;
  std::vector<FoundFileLooks::Look> results;
  for (const std::string& name : files) {
    if (!IsFolder(name)) {
      RunEntry entry{name, name, false, NamedFile(name)};
      // The standard input is never looked at before it is read.
      if (name != kStandardInputName && !entry.file.form && LooksBinary(name)) {
        skipped.push_back({name, true});
        continue;
      }
      entries.PushBack(entry);
      continue;
    }
    // The files go into the entries a batch at a time as the walk finds
    // them, once the batch's looks are done.
    std::size_t found = 0;
    const auto look_into_batch = [&] {
      paths.clear();
      for (const RunEntry& entry : batch) {
        if (!entry.file.form) paths.push_back(entry.path);
      }
      looks.LookAll(paths, results);
      std::size_t k = 0;
      for (RunEntry& entry : batch) {
        if (!entry.file.form) {
          const FoundFileLooks::Look& look = results[k++];
          if (look.binary) {
            skipped.push_back({entry.path, false});
            continue;
          }
          // What the look opened is the run's check of it (CheckRunInputs).
          if (look.opened.st_ino != 0) entry.file.identity = FileIdentity::Of(look.opened);
        }
        entries.PushBack(entry);
      }
      batch.clear();
    };
    ForEachFolderFile(
        name, choice,
        [&](FoundFile& file) {
          ++found;
          RunEntry entry{std::move(file.path), std::move(file.relative), false, {}};
          entry.file = NamedFile(entry.path);
          entry.listed = std::make_pair(file.device, file.inode);
          entry.folder = name;
          batch.push_back(std::move(entry));
          if (batch.size() == kLookBatch) look_into_batch();
        },
        [&observer, &told](const std::string& text) {
          told = true;
          observer.Warning(text);
        },
        [&observer, &told](const std::string& text) {
          told = true;
          observer.Note(text);
        });
    look_into_batch();
    if (found == 0 && options.changed.empty()) {
      told = true;
      observer.Warning(name + ": no file to print in this folder");
    } else if (found == 0 && files.size() > 1) {
      // Alone, the run's failure says it.
      told = true;
      observer.Warning(name + ": no file differs from " + options.changed);
    }
  }
  if (!skipped.empty()) {
    told = true;
    observer.BinariesSkipped(skipped);
  }
  // Whoever was told something may have taken their time over it (a window
  // waits for its user) and changed the files meanwhile: what the looks
  // found is no check of them then, and the run checks each one again.
  if (told) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      RunEntry entry = entries[i];
      if (!entry.listed || !entry.file.identity) continue;
      entry.file.identity.reset();
      entries.Set(i, entry);
    }
  }
  // The companion rule, for named units and found ones alike. A found form
  // that is a unit's companion prints once, as the companion.
  std::set<std::string> companions;
  std::vector<RunEntry> forms;
  for (const RunEntry& entry : entries) {
    std::optional<std::string> companion = FindCompanionForm(entry.path);
    if (!companion) continue;
    companions.insert(*companion);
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
    // Those of the companions that a folder's walk found.
    std::set<std::string> found_companions;
    for (const RunEntry& entry : entries) {
      if (entry.listed && companions.count(entry.path) > 0)
        found_companions.insert(entry.path);
    }
    if (!found_companions.empty()) {
      entries.KeepIf([&found_companions](const RunEntry& entry) {
        return found_companions.count(entry.path) == 0;
      });
    }
  }
  for (const RunEntry& form : forms) entries.PushBack(form);
  if (observer.WantsFileList()) {
    files.clear();
    for (const RunEntry& entry : entries) files.push_back(entry.path);
  }
  return entries;
}

}  // namespace vekpage
