/*
 * Builds what the picture of a pair shows about its reference face and contacts. A face comes
 * either from a trace of the readable generator or from the pair and an axis number. CoreViewPair
 * runs the core generator for the contacts and the readable one for its trace. TracedFace then
 * turns that trace into the face, through TracedFaceEnds.
 */
#include <boxbed/view/ViewPair.hpp>

#include <cmath>
#include <cstring>

#include <boxbed/collision/modCollide.hpp>

namespace boxbed {

std::array<DPoint, 2> TracedFaceEnds(const CollideTrace& t) {
    const double fx = t.frontNormal.x, fy = t.frontNormal.y, sx = t.sideNormal.x, sy = t.sideNormal.y;
    const double f = t.front;
    // Both ends lie front along frontNormal, then step along sideNormal: back by negSide, forward
    // by posSide. E.g. front 2, frontNormal (1,0), sideNormal (0,1), negSide 1, posSide 3 give
    // (2,-1) and (2,3).
    return {DPoint{fx * f - sx * double(t.negSide), fy * f - sy * double(t.negSide)},
            DPoint{fx * f + sx * double(t.posSide), fy * f + sy * double(t.posSide)}};
}

std::optional<ViewFace> TracedFace(const CollideTrace& t) {
    // Axis 0 means the trace holds no chosen face.
    if (t.reached == CollideTrace::Separations || t.reached == CollideTrace::Separated || t.axis == 0)
        return std::nullopt;
    return ViewFace{t.axis, TracedFaceEnds(t), {double(t.frontNormal.x), double(t.frontNormal.y)}};
}

std::optional<ViewFace> FaceFacingOther(const std::array<Body, 2>& pair, std::int32_t axis) {
    if (axis < FaceAX || axis > FaceBY) return std::nullopt;
    const bool onA = axis == FaceAX || axis == FaceAY;
    const Body& box = onA ? pair[0] : pair[1];
    const double c = std::cos(double(box.rotation)), s = std::sin(double(box.rotation));
    const bool xFace = axis == FaceAX || axis == FaceBX;
    const DPoint along = xFace ? DPoint{c, s} : DPoint{-s, c};
    const DPoint across = xFace ? DPoint{-s, c} : DPoint{c, s};
    // h reaches from the box's centre to the face along its normal; k is half the face's length.
    const double h = 0.5 * double(xFace ? box.width.x : box.width.y);
    const double k = 0.5 * double(xFace ? box.width.y : box.width.x);
    const double dx = double(pair[1].position.x) - double(pair[0].position.x);
    const double dy = double(pair[1].position.y) - double(pair[0].position.y);
    // A's face looks towards B, B's back towards A.
    double side = (dx * along.x + dy * along.y) > 0 ? 1 : -1;
    if (!onA) side = -side;
    const DPoint mid{double(box.position.x) + side * along.x * h, double(box.position.y) + side * along.y * h};
    ViewFace f{axis,
               {DPoint{mid.x + across.x * k, mid.y + across.y * k}, DPoint{mid.x - across.x * k, mid.y - across.y * k}},
               {side * along.x, side * along.y}};
    // A non-finite rotation, width or position shows here as a non-finite end.
    for (const DPoint& p : f.ends)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return f;
}

ViewPair CoreViewPair(const std::array<Body, 2>& pair) {
    ViewPair v;
    v.pair = pair;
    v.count = CollideBoxes(v.contacts, pair[0], pair[1]);
    // The readable generator's contacts are discarded; only its trace is kept.
    std::array<Contact, 2> reference{};
    CollideTrace trace;
    CollideBoxesReference(reference, pair[0], pair[1], trace);
    v.face = TracedFace(trace);
    v.trace = trace;
    return v;
}

}  // namespace boxbed
