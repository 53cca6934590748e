#ifndef VEKPAGE_FORMS_FORM_SCRATCH_H_
#define VEKPAGE_FORMS_FORM_SCRATCH_H_

#include <string>

namespace vekpage {

// The rule behind ScratchFolderName (forms/form_file.h):
// "<xdg_runtime_dir>/vekpage" when `xdg_runtime_dir` is given, not empty and
// names an existing folder (links followed); else "<tmpdir>/vekpage-<uid>",
// with "/tmp" for a `tmpdir` that is missing or empty, whether or not that
// folder exists (a missing one makes the conversion fail with the full
// name). Exactly one "/" stands between the folder and the added name.
std::string ScratchFolderFor(const char* xdg_runtime_dir, const char* tmpdir,
                             unsigned long uid);

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_FORM_SCRATCH_H_
