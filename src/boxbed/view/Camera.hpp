// Camera: how world units map onto the canvas. World and screen share
// their directions (x to the right, y downward, so a positive angle turns a
// box clockwise); `scale` is pixels per world unit and `centre` is the world
// point shown at the canvas's centre. Doubles throughout: the view is only a
// picture of the singles the core works on.
#pragma once

#include <array>
#include <vector>

#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {


struct CanvasRect {
    double x, y, width, height;  // pixels of the window
};

struct Camera {
    double centreX = 0, centreY = 0;  // world point at the canvas's centre
    double scale = 1;                 // pixels per world unit
};

// The zoom stays within these, whatever the input.
inline constexpr double kCameraMinScale = 1e-4;
inline constexpr double kCameraMaxScale = 1e7;
// One wheel notch zooms by this factor.
inline constexpr double kCameraWheelStep = 1.25;

DPoint WorldToScreen(const Camera& cam, const CanvasRect& canvas, double wx, double wy);
DPoint ScreenToWorld(const Camera& cam, const CanvasRect& canvas, double sx, double sy);

// Zooms by `factor` keeping the world point under (sx, sy) where it is.
Camera CameraZoomAt(const Camera& cam, const CanvasRect& canvas, double sx, double sy, double factor);
// Moves the picture by (dx, dy) pixels.
Camera CameraPan(const Camera& cam, double dx, double dy);
// Room kept around what a fit shows, on each side: this many pixels or this
// share of the canvas, whichever is more; labels go there.
inline constexpr double kFitMarginPixels = 56;
inline constexpr double kFitMarginShare = 0.08;

// Shows both boxes whole with a margin; non-finite values are left out, and
// a pair with nothing finite keeps the view it had.
// `margin`: the least room kept on each side, in pixels (a picture without
// labels needs less).
Camera CameraFit(const Camera& cam, const CanvasRect& canvas, const std::array<Body, 2>& pair,
                 double margin = kFitMarginPixels);
// Shows the points (world) with the same margin; a single point (or points
// closer than `minSpan` world units) is shown `minSpan` wide. Non-finite
// points are left out; with none left, the view stays as it was.
Camera CameraFitPoints(const Camera& cam, const CanvasRect& canvas, const std::vector<DPoint>& points,
                       double minSpan, double margin = kFitMarginPixels);


// The grid's spacing in world units for this zoom: 1, 2 or 5 times a power
// of ten, the smallest that puts lines at least `minPixels` apart.
double GridStep(double scale, double minPixels);

// The step of one arrow-key nudge: one screen pixel in world units, rounded
// down to 1, 2 or 5 times a power of ten (at one pixel per unit: 1).
double NudgeStep(double scale);

}  // namespace boxbed
