// PlatformError: the one error the platform stand-ins throw. It carries the
// numeric code the original platform would have reported and a message a
// person can read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace boxbed {

struct PlatformError : std::runtime_error {
    std::int32_t code;
    PlatformError(std::int32_t errorCode, const std::string& message)
        : std::runtime_error(message), code(errorCode) {}
};

}  // namespace boxbed
