#ifndef VEKPAGE_OS_SHARED_MAPPING_H_
#define VEKPAGE_OS_SHARED_MAPPING_H_

#include <memory>
#include <string>

#include "os/mapped_file.h"

namespace vekpage {

// The file `path` mapped once for every part of the process that reads it
// while any of them holds it: a font that FreeType measures and the PDF
// writer subsets is opened and mapped once, and both read the same bytes,
// even should the file be replaced on disk in between. A path asked for
// again once nobody holds it is mapped anew. On a failure returns null and
// sets `error` to the errno of MappedFile::Open. Thread-safe.
std::shared_ptr<const MappedFile> MapShared(const std::string& path, int& error);

}  // namespace vekpage

#endif  // VEKPAGE_OS_SHARED_MAPPING_H_
