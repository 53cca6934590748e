#ifndef VEKPAGE_FORMS_FORM_NAMES_H_
#define VEKPAGE_FORMS_FORM_NAMES_H_

// Which files are form files, and which form file belongs to a Pascal unit.
// Every rule that looks at a name's ".DFM" or ".pas" is here, for the opener
// and for the run alike.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vekpage {

// True when the extension of `name` is exactly ".DFM" (case-sensitive): a
// form file by its name, converted to text whenever it is opened by name.
bool IsFormFile(std::string_view name);

// True when the extension of `name` is ".pas" in any letter case.
bool IsPascalUnit(std::string_view name);

// True when the file at `path` begins as a binary form does
// (BeginsAsFormResource). Never raises: a file that cannot be read is no
// form here, and whoever reads it meets the failure.
bool HoldsBinaryForm(const std::string& path);

// True when the file at `path` has the extension ".DFM" in any letter case
// and begins as a binary form: a form file that a run finds in a folder is
// converted by its content. Never raises.
bool IsFoundForm(const std::string& path);

// True when `path` is no form file by its name (IsFormFile) although its
// extension is ".DFM" in another letter case and it begins as a binary
// form: named by hand, it prints as it stands. Never raises.
bool IsUnconvertedForm(const std::string& path);

// The companion form file of the Pascal unit `unit` (IsPascalUnit), as a
// case-insensitive file system finds it: the entry of the unit's folder
// whose name is the unit's name with the extension ".DFM", compared ASCII
// case-insensitively, that is a regular file with a datable time
// (DatableRegularFileExists). Of several such entries, the one spelled
// exactly as the unit's name and ".DFM" wins, then one whose extension is
// ".DFM" in capitals, then the first in byte order. The path is the unit's
// folder as `unit` spells it and the entry's own name. Nullopt for a name
// that is no unit, and when there is no such entry or the folder cannot be
// read. Never raises.
std::optional<std::string> FindCompanionForm(const std::string& unit);

// Appends the companion form file (FindCompanionForm) of every Pascal unit of
// `files` (the names present on entry), in unit order. Every name appended is
// a form file, whatever the case of its extension. Never raises.
void AppendCompanionForms(std::vector<std::string>& files);

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_FORM_NAMES_H_
