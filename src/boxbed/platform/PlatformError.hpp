// PlatformError: the one error the platform stand-ins throw. It carries the
// numeric code the original platform would have reported and a message a
// person can read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace boxbed {

// The platform's unspecified failure, for everything without a code of its own.
constexpr std::int32_t E_FAIL = static_cast<std::int32_t>(0x80004005u);

struct PlatformError : std::runtime_error {
    std::int32_t code;
    PlatformError(std::int32_t errorCode, const std::string& message)
        : std::runtime_error(message), code(errorCode) {}
};

}  // namespace boxbed
