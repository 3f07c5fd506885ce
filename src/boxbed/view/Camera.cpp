/*
 * Maps between world units and canvas pixels, and derives new cameras for zoom, pan and fit, plus
 * the 1-2-5 spacings for grid lines and key nudges. Each operation returns a new Camera and leaves
 * its input unchanged. Every scale computed by a zoom or a fit passes through ClampScale.
 */
#include <boxbed/view/Camera.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace boxbed {

namespace {

double ClampScale(double s) {
    // NaN and both infinities give the largest zoom rather than carrying into the view.
    if (!std::isfinite(s)) return kCameraMaxScale;
    return std::clamp(s, kCameraMinScale, kCameraMaxScale);
}

// The smallest of 1, 2, 5 x 10^k that is >= v (v > 0).
double StepAtLeast(double v) {
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    // The tolerance lets a value a hair above a step because of rounding still take that step.
    // Example: v 3.7 gives 5, and v 0.03 gives 0.05.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= v * (1 - 1e-12)) return m * p;
    return 10 * p;
}

}  // namespace

DPoint WorldToScreen(const Camera& cam, const CanvasRect& c, double wx, double wy) {
    return {c.x + c.width / 2 + (wx - cam.centreX) * cam.scale, c.y + c.height / 2 + (wy - cam.centreY) * cam.scale};
}

DPoint ScreenToWorld(const Camera& cam, const CanvasRect& c, double sx, double sy) {
    return {cam.centreX + (sx - c.x - c.width / 2) / cam.scale, cam.centreY + (sy - c.y - c.height / 2) / cam.scale};
}

Camera CameraZoomAt(const Camera& cam, const CanvasRect& c, double sx, double sy, double factor) {
    const DPoint w = ScreenToWorld(cam, c, sx, sy);
    Camera out = cam;
    // Example: on an 800x600 canvas at the origin with centre (0, 0) and scale 1, a pointer at
    // (500, 300) gives w (100, 0). A factor of 2 then gives scale 2 and centreX 100 - 100/2 = 50,
    // which maps back to 400 + 50*2 = 500.
    out.scale = ClampScale(cam.scale * factor);
    // Keep w under the pointer: sx = cx + (w - centre) * scale.
    out.centreX = w.x - (sx - c.x - c.width / 2) / out.scale;
    out.centreY = w.y - (sy - c.y - c.height / 2) / out.scale;
    return out;
}

Camera CameraPan(const Camera& cam, double dx, double dy) {
    Camera out = cam;
    // Dragging by dx pixels moves the centre the other way by dx/scale world units, so the picture
    // follows the pointer.
    out.centreX -= dx / cam.scale;
    out.centreY -= dy / cam.scale;
    return out;
}


Camera CameraFitPoints(const Camera& cam, const CanvasRect& c, const std::vector<DPoint>& points, double minSpan,
                       double margin) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    for (const DPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Bounds that are still infinite mean no finite point was seen.
    if (x0 > x1) return cam;
    // The room left inside the margins; a tiny canvas still gets a view.
    const auto room = [margin](double side) {
        // Example: a width of 800 with margin 56 keeps 8% (64) on each side and leaves 672. A
        // width of 100 would leave -12, so it gets 20.
        return std::max(side - 2 * std::max(margin, kFitMarginShare * side), 0.2 * side);
    };
    const double span = std::max(minSpan, 1e-9);
    const double w = std::max(x1 - x0, span), h = std::max(y1 - y0, span);
    Camera out;
    out.scale = ClampScale(std::min(room(c.width) / w, room(c.height) / h));
    // The two halves are added rather than the sum halved, so ends near DBL_MAX do not overflow.
    out.centreX = 0.5 * x0 + 0.5 * x1;
    out.centreY = 0.5 * y0 + 0.5 * y1;
    return out;
}

Camera CameraFit(const Camera& cam, const CanvasRect& c, const std::array<Body, 2>& pair, double margin) {
    std::vector<DPoint> corners;
    for (const Body& b : pair)
        for (const DPoint& p : BoxCorners(b)) corners.push_back(p);
    return CameraFitPoints(cam, c, corners, 1e-9, margin);
}

// Example: scale 40 with minPixels 50 needs 1.25 world units, which rounds up to 2.
double GridStep(double scale, double minPixels) { return StepAtLeast(minPixels / scale); }

double NudgeStep(double scale) {
    const double pixel = 1.0 / scale;
    const double up = StepAtLeast(pixel);
    // When one pixel is already a 1-2-5 step it is returned as it is; scale 1 gives 1.
    if (up <= pixel * (1 + 1e-12)) return up;
    // The next lower 1-2-5 value.
    const double p = std::pow(10.0, std::floor(std::log10(up) + 1e-12));
    const double m = up / p;
    // m is 5, 2 or 1, because up is a 1-2-5 step and the 1e-12 keeps an exact power of ten from
    // flooring a decade low. Example: scale 3 gives a pixel of 0.333, up 0.5 and m 5, so the
    // result is 0.2.
    if (m > 4.5) return 2 * p;
    if (m > 1.5) return p;
    return 0.5 * p;
}

}  // namespace boxbed
