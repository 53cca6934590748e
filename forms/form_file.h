#ifndef VEKPAGE_FORMS_FORM_FILE_H_
#define VEKPAGE_FORMS_FORM_FILE_H_

#include <memory>
#include <string>
#include <string_view>

#include "source/byte_source.h"

namespace vekpage {

// Where the text description goes. Write raises EWriteError("Stream write
// error") when the text cannot be stored.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;
};

// Converts a binary form resource (the 16-bit resource header of type 10,
// then the "TPF0" form stream) read from `input` to its text description,
// written to `output` as it is made, with CR LF line ends. Raises
// EInvalidImage("Invalid stream format") for a missing or cut-short resource
// header, EReadError("Invalid stream format") for a missing signature,
// EReadError("Stream read error") when the data ends early or `input` fails,
// EReadError("Invalid property value") for a collection item that is not a
// list, a value of unknown kind, a child position that is not an integer, or
// nesting deeper than kFormNestingLimit (forms/form_reader.h); a failure
// of `output` passes through. The text written before a failure stays
// written. Memory grows only with the bytes actually read, whatever lengths
// the data claims. Bytes after the top object are not read.
// Locale-independent: the process's locale is neither read nor changed.
void FormResourceToText(ByteSource& input, TextSink& output);

// Reads the form resource `input` through as FormResourceToText does, the
// text going nowhere, so that a broken form is found before anything is
// printed. Raises what FormResourceToText raises.
void ReadFormThrough(ByteSource& input);

// True when `input` begins with a form resource: the resource header and the
// form stream's signature "TPF0". Reads no further; never raises (a read
// failure counts as no form).
bool BeginsAsFormResource(ByteSource& input);

// The private folder, of the effective user alone:
// "$XDG_RUNTIME_DIR/vekpage" when XDG_RUNTIME_DIR names a folder, else
// "${TMPDIR:-/tmp}/vekpage-UID" (ScratchFolderFor, forms/form_scratch.h).
// Each run (process) converts in a folder of its own inside it, so that runs
// side by side never share a scratch file.
std::string ScratchFolderName();

// The run's own folder, "<ScratchFolderName()>/run-PID-XXXXXX" with six
// letters from mkdtemp (mode 0700), once a conversion or CheckScratchFolder
// has made it and until EndRunScratch removes it; else empty. A folder made
// under another private folder (TMPDIR changed since) or by the parent of a
// forked process is none of this one's. Thread-safe.
std::string RunScratchFolderName();

// The scratch file's full name: RunScratchFolderName() + "/X.TXT"; while
// the run has no folder, the name it will have with mkdtemp's "XXXXXX"
// still in it. Thread-safe.
std::string ScratchFileName();

// Makes the private folder when it is missing and checks it as a conversion
// does (see ConvertFormFile), and makes the run's folder, so that a run can
// refuse before it prints anything. Raises EFCreateError("Cannot create file
// <scratch>: REASON").
void CheckScratchFolder();

// Removes the run's scratch file and folder (when this process made them);
// the next conversion makes a new folder. The process's exit and SIGINT,
// SIGTERM, SIGHUP remove them too. Never raises; thread-safe.
void EndRunScratch();

// Converts the form file `file_name` into the scratch file and returns the
// scratch file's name. Nothing is cached: every call converts anew.
// Raises EFOpenError("Cannot open file <file_name>") when the form file
// cannot be opened for reading or is a folder, before the scratch file is
// touched. The private folder is made (mode 0700) when it is missing, and
// the conversion is refused with EFCreateError("Cannot create file
// <scratch>") when the folder is a link, no folder, not the effective
// user's, or writable by others; the same when the run's folder cannot be
// made in it, or is a link, was replaced, is another user's or open to
// others. The scratch file is opened without following a link, created
// exclusively (O_EXCL) with mode 0600 where the run's folder holds none
// yet, and refused with the same error
// when it cannot be opened, is not a regular file of the effective user, has
// another name as well (a hard link), or is the form file itself; with
// EFCreateError("Cannot create file <scratch>: it is in use by another
// vekpage run") when another open file holds a lock (flock) on it. Only then
// is it emptied, and it stays locked exclusively while it is written. Then
// the conversion's errors, or EWriteError("Stream write error") when the
// text cannot be stored; the scratch file holds the text up to the failure.
// The scratch file is closed first, then the form file, on every path.
std::string ConvertFormFile(const std::string& file_name);

// The same conversion, but the scratch file is returned open for reading
// from its first byte, still locked exclusively: no other run can replace or
// read the text until the source is closed. The form file is closed.
std::unique_ptr<ByteSource> OpenConvertedFormFile(const std::string& file_name);

// The same for a form whose bytes come from `form` (a copy of a form file
// that could be read only once); no EFOpenError then.
std::unique_ptr<ByteSource> OpenConvertedForm(ByteSource& form);

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_FORM_FILE_H_
