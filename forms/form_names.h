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

// True when the extension of `name` is ".DFM" or ".XFM" (the same stream
// format, written by the cross-platform form designer) in any letter case.
bool HasFormExtension(std::string_view name);

// True when the file at `path` is a regular file that begins as a binary
// form does (BeginsAsFormResource). Never raises: a file that cannot be read
// is no form here, and whoever reads it meets the failure. Anything but a
// regular file (a pipe, a device) is not read and is no form here.
bool HoldsBinaryForm(const std::string& path);

// True when `head` (the first bytes of a file) is a form stored as text: its
// first line that holds more than blanks, after a UTF-8 byte-order mark (or
// in the text of UTF-16 after its byte-order mark, FF FE or FE FF), begins
// with the word "object", "inherited" or "inline" in any letter case,
// followed by a blank or the line's end.
bool BeginsAsTextForm(std::string_view head);

// True when the file at `path` is a regular file whose first 8 KiB are a
// form stored as text (BeginsAsTextForm). Never raises, and reads nothing
// but a regular file.
bool HoldsTextForm(const std::string& path);

// Whether the file `path`, named by hand or found in a folder, is converted
// from a binary form: it has a form's extension (HasFormExtension) and it
// holds a binary form, or its extension is exactly ".DFM" (IsFormFile) and
// it is no form stored as text (the conversion then fails with the
// converter's own message). A form stored as text prints as it stands.
// Never raises.
bool ConvertsAsForm(const std::string& path);

// Whether the companion form `path` (FindCompanionForm) is converted: every
// companion is, but one stored as text. Never raises.
bool ConvertsAsCompanionForm(const std::string& path);

// True when `path` has a form's extension in any letter case and holds a
// form stored as text (HoldsTextForm): it prints as stored. Never raises.
bool IsTextForm(const std::string& path);

// True when the file at `path` has a form's extension (HasFormExtension)
// and begins as a binary form. Never raises.
bool IsFoundForm(const std::string& path);

// The companion form file of the Pascal unit `unit` (IsPascalUnit), as a
// case-insensitive file system finds it: the entry of the unit's folder
// whose name is the unit's name with the extension ".DFM" or ".XFM",
// compared ASCII case-insensitively, that is a regular file with a datable
// time (DatableRegularFileExists). Of several such entries, the one spelled
// exactly as the unit's name and ".DFM" wins, then one whose extension is
// ".DFM" in capitals, then another ".dfm" spelling, then the unit's name and
// ".XFM" exactly, then ".XFM" in capitals, then another ".xfm" spelling;
// among equals the first in byte order. The path is the unit's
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
