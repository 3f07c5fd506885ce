// libFuzzer target: the inspector's batch mode on any bytes as its case
// file, pictures included (drawn; not encoded, which is stb's and slow under
// the fuzzer's instrumentation, nor written). Every object it
// writes is one line, and it ends with one of its three statuses.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include <boxbed/inspect/model/InspectBatch.hpp>
#if BOXBED_FUZZ_PICTURES
#include <boxbed/inspect/ui/InspectPicture.hpp>
#endif

#include "FuzzInput.hpp"

using namespace boxbed;
using namespace boxbed::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // Handed out in small, uneven reads, so lines straddle them.
    std::size_t step = 1;
    const ByteSource source = [&](char* buffer, std::size_t room) -> std::ptrdiff_t {
        const std::size_t n = std::min({rest.size(), room, step});
        step = step * 7 % 4093 + 1;
        if (n) std::memcpy(buffer, rest.data(), n);  // an empty input may have no bytes at all
        rest.remove_prefix(n);
        return std::ptrdiff_t(n);
    };
    std::string out;
    const BatchSink sink = [&](std::string_view text) {
        // One object, one whole line.
        FUZZ_CHECK(text.size() >= 2 && text.front() == '{' && text.back() == '\n');
        FUZZ_CHECK(text.find('\n') == text.size() - 1);
        out.append(text);
        return std::string();
    };
    PictureWriter picture;
#if BOXBED_FUZZ_PICTURES
    picture = [](const PairReport& report, const std::string& source, const std::string&, std::string& error) {
        const RgbImage image = DrawCasePicture(report, source);
        FUZZ_CHECK(image.width == kPictureWidth && image.height == kPictureHeight);
        FUZZ_CHECK(image.rgb.size() == std::size_t(kPictureWidth) * kPictureHeight * 3);
        error.clear();
        return true;
    };
#endif
    static const std::string folder =
        (std::filesystem::temp_directory_path() / "boxbed-fuzz-pictures").string();
    std::ostringstream err;
    const int status = RunBatchOn({"fuzz.txt", picture ? folder : "", {}}, source, "fuzz.txt", sink, err, picture);
    FUZZ_CHECK(status == kBatchAgrees || status == kBatchDiffers || status == kBatchUnreadable);
    // Nothing that is not a case line comes out as an object.
    FUZZ_CHECK(status == kBatchUnreadable || !out.empty());
    const std::string said = err.str();
    FUZZ_CHECK(PrintableText(said.data(), said.size()));
    return 0;
}
