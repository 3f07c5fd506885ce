// PeerContacts: what another engine, Chipmunk2D, makes of the same pair: its
// contact normal and points, each point on A's surface with its depth
// (negative when overlapping).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct PeerPoint {
    DPoint position;  // world, on A's surface
    double distance;  // negative when overlapping
};

struct PeerResult {
    int count = 0;
    DPoint normal{};  // from A towards B
    std::vector<PeerPoint> points;
};

// Whether this build has Chipmunk2D.
bool PeerAvailable();

// Nothing without Chipmunk2D, or for a pair it cannot take: values not
// finite, a zero size, or beyond the range it works in; then, with
// Chipmunk2D, `skipped` (when given) says which in a few words.
std::optional<PeerResult> ComputePeerContacts(const std::array<Body, 2>& pair, std::string* skipped = nullptr);

}  // namespace boxbed
