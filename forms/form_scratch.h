#ifndef VEKPAGE_FORMS_FORM_SCRATCH_H_
#define VEKPAGE_FORMS_FORM_SCRATCH_H_

#include <string>

namespace vekpage {

// The rule behind ScratchFileName (source/form_file.h): "X.TXT" in `tmpdir`
// when it is given and not empty, whether or not that folder exists (a
// missing one makes the conversion fail with the full name); else in
// `default_folder` when that is an existing folder; else "X.TXT" alone, in
// the current folder. Exactly one "/" stands before "X.TXT".
std::string ScratchFileNameFor(const char* tmpdir, const char* default_folder);

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_FORM_SCRATCH_H_
