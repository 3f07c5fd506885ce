// InspectBatch: the headless mode. Every case line of a file becomes one JSON
// object on standard output as soon as it is read; a case whose record
// differs from the core's results now, a line that cannot be read, and
// pictures that cannot be written are named on standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <boxbed/inspect/model/InspectCases.hpp>
#include <boxbed/inspect/model/PairReport.hpp>

namespace boxbed {

// Draws one case's picture into a PNG file; false (and why) on failure.
// `source` ("FILE:LINE") is for the picture's caption.
using PictureWriter =
    std::function<bool(const PairReport&, const std::string& source, const std::string& path, std::string& error)>;

// Where the JSON lines go: writes all of `text` and returns nothing, or
// says why it could not ("standard output: no space left on device").
// DescriptorSink (a file descriptor, every write checked) is the case
// library's.
using BatchSink = TextSink;

struct BatchOptions {
    std::string file;    // "-": standard input
    std::string pngDir;  // empty: no pictures
    std::vector<std::string> contenders;  // --contender specs: each case's JSON gets their answers
};

// Exit statuses: every recorded case agrees; some differ; a line (or the
// file, or a picture, or standard output) could not be read or written.
inline constexpr int kBatchAgrees = 0, kBatchDiffers = 1, kBatchUnreadable = 2;

// Runs the batch on the file options.file; `picture` is used when pngDir
// is given.
int RunBatch(const BatchOptions& options, const BatchSink& out, std::ostream& err, const PictureWriter& picture);
// The same on bytes from `in`, which `name` names in messages and captions.
int RunBatchOn(const BatchOptions& options, const ByteSource& in, const std::string& name, const BatchSink& out,
               std::ostream& err, const PictureWriter& picture);

// "case-LINE.png" in `dir`.
std::string BatchPictureName(const std::string& dir, std::int64_t line);

}  // namespace boxbed
