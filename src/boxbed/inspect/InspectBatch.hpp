// InspectBatch: the headless mode. Every case line of a file becomes one JSON
// object on standard output; a case whose record differs from the core's
// results now, and a line that cannot be read, are named on standard error.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include <boxbed/inspect/PairReport.hpp>

namespace boxbed {

// Draws one case's picture into a PNG file; false (and why) on failure.
// `source` ("FILE:LINE") is for the picture's caption.
using PictureWriter =
    std::function<bool(const PairReport&, const std::string& source, const std::string& path, std::string& error)>;

struct BatchOptions {
    std::string file;
    std::string pngDir;  // empty: no pictures
};

// Exit statuses: every recorded case agrees; some differ; a line (or the
// file, or a picture) could not be read or written.
inline constexpr int kBatchAgrees = 0, kBatchDiffers = 1, kBatchUnreadable = 2;

// Runs the batch; `picture` is used when pngDir is given.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, const PictureWriter& picture);

// "case-LINE.png" in `dir`.
std::string BatchPictureName(const std::string& dir, std::int32_t line);

}  // namespace boxbed
