// AtomicFile: a file written whole or not at all. The bytes go to a new file
// beside the target, created exclusively under a name nobody can guess (so
// never through a name or link that someone planted), flushed to the disk and
// renamed over the target; on any failure that file is removed and the target
// is left as it was.
#pragma once

#include <cstddef>
#include <string>

namespace boxbed {

// Empty on success; otherwise the system's reason ("No space left on device").
std::string WriteFileAtomically(const std::string& target, const void* bytes, std::size_t size);

// Whether two paths name the same file (following links); false when either
// does not exist.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace boxbed
