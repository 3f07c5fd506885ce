// SafeFile: writing the inspector's files without harm to what is there: a
// new file goes to an unpredictable temporary name in the target's folder,
// created exclusively (never through a planted link), is flushed to disk and
// renamed over the target, or removed on any failure.
#pragma once

#include <string>
#include <string_view>

namespace boxbed {

// Writes `bytes` as the file `path`. Empty on success; otherwise the reason,
// naming `path` and the system's own words.
std::string WriteFileSafely(const std::string& path, std::string_view bytes);

// Adds `line` and a newline at the end of the file `path`, which must exist.
// Empty on success, else the reason.
std::string AppendLine(const std::string& path, const std::string& line);

}  // namespace boxbed
