/*
 * Draws the inspector with immediate calls to the renderer. DrawInspector builds the pair in the
 * Arbiter's order and runs the reference collider to get its anatomy. It then draws both boxes,
 * the selected box's outline, and the reference face, incident edge, side lines and contacts when
 * there is an axis. After that come the text lines and, when help is on, a help panel beneath
 * them. World coordinates reach the screen only by adding ScreenCenter, so one world unit is one
 * pixel.
 */
#include <boxbed/inspect/InspectView.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/BitmapFont.hpp>
#include <boxbed/render/DirectXGraphics.hpp>

namespace boxbed {

namespace {

constexpr float kMargin = 8.0f;
constexpr int kHeadlineScale = 2;

// Output longer than the 256-byte buffer is cut off by snprintf.
std::string Format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

void Line(Vec2 a, Vec2 b, std::uint32_t color) {
    const Vec2 p = WorldToScreen(a), q = WorldToScreen(b);
    DrawLine(p.x, p.y, q.x, q.y, color);
}

Vec2 Along(Vec2 p, Vec2 dir, float length) { return Vec2Add(p, Vec2Scale(dir, length)); }

// DrawQuad turns about the quad's centre by degrees, clockwise on the
// screen, as a body's rotation in radians does.
void DrawBox(const Body& box, std::uint32_t color) {
    // The quad is built axis-aligned around the box's screen centre, and DrawQuad applies the
    // rotation in degrees. For example, 0.25 rad is about 14.3 degrees.
    const Vec2 c = WorldToScreen(box.position);
    const float hx = ToSingle(0.5 * box.width.x), hy = ToSingle(0.5 * box.width.y);
    const float degrees = ToSingle(double(box.rotation) * 180.0 / std::numbers::pi);
    DrawQuad(ToSingle(double(c.x) - hx), ToSingle(double(c.y) - hy), ToSingle(double(c.x) + hx),
             ToSingle(double(c.y) + hy), color, degrees, 1, 1, kFalse16, 0, 0);
}

void DrawOutline(const Body& box, std::uint32_t color) {
    const Mat2 rot = Mat2FromAngle(box.rotation);
    const float hx = ToSingle(0.5 * box.width.x), hy = ToSingle(0.5 * box.width.y);
    // The corners are listed in order around the box, and `(k + 1) % 4` closes the loop from the
    // last corner back to the first.
    const Vec2 local[4] = {{hx, -hy}, {hx, hy}, {-hx, hy}, {-hx, -hy}};
    Vec2 world[4];
    for (int k = 0; k < 4; ++k) world[k] = Vec2Add(box.position, Mat2MulVec2(rot, local[k]));
    for (int k = 0; k < 4; ++k) Line(world[k], world[(k + 1) % 4], color);
}

void DrawAnatomy(const InspectAnatomy& d) {
    const CollideTrace& t = d.trace;
    // The side lines run across the face's corners, along the face normal.
    for (const Vec2& corner : {d.faceStart, d.faceEnd})
        Line(Along(corner, t.frontNormal, -kSideLineReach), Along(corner, t.frontNormal, kSideLineReach),
             kInspectSideLine);
    // The reference face three pixels thick, the middle line on the face.
    const Vec2 across = t.frontNormal;
    // The offsets are in world units, and these equal pixels because WorldToScreen only
    // translates.
    for (float offset : {-1.0f, 0.0f, 1.0f})
        Line(Along(d.faceStart, across, offset), Along(d.faceEnd, across, offset), kInspectReference);
    // The incident edge runs between the trace's two incident vertices.
    Line(t.incident[0].v, t.incident[1].v, kInspectIncident);
    for (std::int32_t i = 0; i < t.count; ++i) {
        const Contact& c = d.contacts[std::size_t(i)];
        Line(c.position, Along(c.position, c.normal, kNormalLength), kInspectNormal);
        // The cross is drawn in screen pixels, as two diagonals with half-size kContactCrossHalf.
        const Vec2 p = WorldToScreen(c.position);
        DrawLine(p.x - kContactCrossHalf, p.y - kContactCrossHalf, p.x + kContactCrossHalf, p.y + kContactCrossHalf,
                 kInspectContact);
        DrawLine(p.x - kContactCrossHalf, p.y + kContactCrossHalf, p.x + kContactCrossHalf, p.y - kContactCrossHalf,
                 kInspectContact);
    }
}

std::string BoxLine(const char* name, const Body& b, bool selected) {
    const double degrees = double(b.rotation) * 180.0 / std::numbers::pi;
    return Format("%s%s pos (%.1f, %.1f)  angle %.4f rad (%.1f deg)  size %.1f x %.1f", name, selected ? "*" : " ",
                  double(b.position.x), double(b.position.y), double(b.rotation), degrees, double(b.width.x),
                  double(b.width.y));
}

}  // namespace

// The world origin maps to ScreenCenter, with no scaling and no flip of y.
Vec2 WorldToScreen(Vec2 world) { return Vec2Add(ScreenCenter, world); }

// Example: 1 gives "1 contact - boxbed-inspect", and 2 gives "2 contacts - boxbed-inspect".
std::string InspectorTitle(std::int32_t count) {
    return std::to_string(count) + (count == 1 ? " contact" : " contacts") + " - boxbed-inspect";
}

InspectAnatomy InspectPairAnatomy(const Body& a, const Body& b) {
    InspectAnatomy d{};
    CollideBoxesReference(d.contacts, a, b, d.trace);
    const CollideTrace& t = d.trace;
    // With axis 0 the face end points are left zero-filled; DrawInspector then skips the anatomy.
    if (t.axis == 0) return d;
    // The face runs between its two side lines, centred on the box's front.
    const Body& ref = t.axis == FaceAX || t.axis == FaceAY ? a : b;
    const bool xFace = t.axis == FaceAX || t.axis == FaceBX;
    const float frontHalf = ToSingle(0.5 * double(xFace ? ref.width.x : ref.width.y));
    const float sideHalf = ToSingle(0.5 * double(xFace ? ref.width.y : ref.width.x));
    const Vec2 faceCentre = Vec2Add(ref.position, Vec2Scale(t.frontNormal, frontHalf));
    d.faceStart = Vec2Sub(faceCentre, Vec2Scale(t.sideNormal, sideHalf));
    d.faceEnd = Vec2Add(faceCentre, Vec2Scale(t.sideNormal, sideHalf));
    return d;
}

std::vector<std::string> InspectorTextLines(const InspectorState& s, const InspectAnatomy& d) {
    const CollideTrace& t = d.trace;
    std::vector<std::string> lines;
    // The first line is the headline, which DrawInspector draws at twice the size.
    if (t.axis == 0) {
        lines.push_back("0 contacts  separated");
    } else {
        lines.push_back(Format("%d contact%s  reference %s", int(t.count), t.count == 1 ? "" : "s",
                               FaceAxisName(t.axis)));
    }
    for (std::int32_t i = 0; i < t.count; ++i) {
        const Contact& c = d.contacts[std::size_t(i)];
        lines.push_back(Format("#%d separation %.3f  edges inA %d outA %d inB %d outB %d  at (%.1f, %.1f)", int(i),
                               double(c.separation), int(c.feature.inEdgeA), int(c.feature.outEdgeA),
                               int(c.feature.inEdgeB), int(c.feature.outEdgeB), double(c.position.x),
                               double(c.position.y)));
    }
    lines.push_back(BoxLine("A", s.boxes[0], s.selected == 0));
    lines.push_back(BoxLine("B", s.boxes[1], s.selected == 1));
    // Prints the trace's faceA and faceB components as they stand.
    lines.push_back(Format("faces  AX %.2f  AY %.2f  BX %.2f  BY %.2f", double(t.faceA.x), double(t.faceA.y),
                           double(t.faceB.x), double(t.faceB.y)));
    if (!s.message.empty()) lines.push_back(s.message);
    lines.push_back("H or F1: help");
    return lines;
}

const std::vector<std::string>& InspectorHelpLines() {
    // The static is built on first use and returned by reference from then on.
    static const std::vector<std::string> lines = {
        "Mouse",
        "  left-drag              move the box under the pointer",
        "  right-drag, Shift+left-drag   turn it about its centre",
        "  wheel                  scale the box under the pointer (else the selected one)",
        "Keys (for the selected box, marked *)",
        "  Tab, A, B, 1, 2        select a box",
        "  arrows                 move 1 pixel (Shift: 10)",
        "  Q, E                   turn 1 degree anticlockwise, clockwise (Shift: 15)",
        "  J, L                   narrower, wider by 1 (Shift: 10)",
        "  K, I                   shorter, taller by 1 (Shift: 10)",
        "  PageDown, PageUp       scale by 1/1.1, 1.1 (also keypad -, +)",
        "  C                      print the pair as a one-line case on standard output",
        "  F12                    save a screenshot (BMP) in the working folder",
        "  R                      reset both boxes",
        "  H, F1                  show or hide this help",
        "  Escape                 quit",
        "Drawn: contacts as yellow crosses with red normals, the reference face",
        "cyan, the incident edge magenta, the side lines that clip it grey.",
    };
    return lines;
}

void DrawInspector(const InspectorState& s) {
    Arbiter pair{};
    InspectorPair(s, pair);
    // The anatomy is taken from the Arbiter's bodies, so it follows the order the core would use.
    const InspectAnatomy d = InspectPairAnatomy(pair.body1, pair.body2);

    DrawBox(s.boxes[0], kInspectBoxColor[0]);
    DrawBox(s.boxes[1], kInspectBoxColor[1]);
    // The outline is drawn after both boxes, and the anatomy after the outline, so later marks lie
    // on top.
    DrawOutline(s.boxes[std::size_t(s.selected)], kInspectSelected);
    if (d.trace.axis != 0) DrawAnatomy(d);

    const std::vector<std::string> lines = InspectorTextLines(s, d);
    float y = kMargin;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line moves y down by the line height times its scale.
        const int scale = i == 0 ? kHeadlineScale : 1;
        DrawBitmapText(kMargin, y, lines[i], kInspectText, scale);
        y += float(kTextLineHeight * scale);
    }

    if (s.help) {
        const std::vector<std::string>& help = InspectorHelpLines();
        int width = 0;
        // The panel is sized to the widest help line plus margins and placed below the text. The
        // panel quad is drawn first so the help text shows over it.
        for (const std::string& h : help) width = std::max(width, BitmapTextWidth(h, 1));
        const float x0 = kMargin, y0 = y + kMargin;
        const float x1 = x0 + float(width) + 2 * kMargin, y1 = y0 + float(help.size() * kTextLineHeight) + 2 * kMargin;
        DrawQuad(x0, y0, x1, y1, kInspectHelpPanel, 0, 1, 1, kFalse16, 0, 0);
        for (std::size_t i = 0; i < help.size(); ++i)
            DrawBitmapText(x0 + kMargin, y0 + kMargin + float(i * kTextLineHeight), help[i], kInspectText, 1);
    }
}

}  // namespace boxbed
