// Stop-gap reader and writer of case lines until the case library lands.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <boxbed/inspect/InspectCases.hpp>

namespace boxbed {
std::optional<CaseEntry> ParseCaseLineText(const std::string& text, std::string* error);
std::string FormatCaseLineText(const std::array<Body, 2>& pair);
}  // namespace boxbed
