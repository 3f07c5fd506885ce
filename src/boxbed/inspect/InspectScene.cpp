#include <boxbed/inspect/InspectScene.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <boxbed/collision/modCollide.hpp>

namespace boxbed {

namespace {

constexpr double kGridPixels = 70;     // the least spacing of grid lines
constexpr double kSideLineReach = 0.6; // of the face's length, past each end
constexpr double kMaxPixels = 1e6;     // shapes beyond this are left out

struct Builder {
    const SceneInput& in;
    Scene scene;
    std::vector<SceneItem> gridLabels;  // drawn over the boxes, not under them

    DPoint S(double wx, double wy) const { return WorldToScreen(in.camera, in.canvas, wx, wy); }
    DPoint S(Vec2 w) const { return S(double(w.x), double(w.y)); }
    double px(double v) const { return v * in.uiScale; }

    static bool Finite(const std::vector<DPoint>& pts) {
        return std::all_of(pts.begin(), pts.end(), [](const DPoint& p) {
            return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < kMaxPixels &&
                   std::fabs(p.y) < kMaxPixels;
        });
    }
    void Add(SceneItem item) {
        if (Finite(item.points)) scene.items.push_back(std::move(item));
    }
    void Line(std::vector<DPoint> pts, Rgba c, double thick, bool closed = false, bool dashed = false) {
        Add({SceneKind::Line, std::move(pts), c, px(thick), closed, dashed, {}, {}});
    }
    void Mark(SceneKind k, DPoint at, Rgba c, double radius) { Add({k, {at}, c, px(radius), false, false, {}, {}}); }
    void Label(DPoint at, std::string text, Rgba c) { Add({SceneKind::Label, {at}, c, 1, false, false, text, {}}); }
};

std::string Short(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

void Grid(Builder& b) {
    const CanvasRect& c = b.in.canvas;
    const double step = GridStep(b.in.camera.scale, b.px(kGridPixels));
    const DPoint w0 = ScreenToWorld(b.in.camera, c, c.x, c.y);
    const DPoint w1 = ScreenToWorld(b.in.camera, c, c.x + c.width, c.y + c.height);
    // Lines and their values along the top and left edges.
    for (double k = std::ceil(w0.x / step); k * step <= w1.x; ++k) {
        const double sx = b.S(k * step, 0).x;
        b.scene.items.push_back({SceneKind::Line, {{sx, c.y}, {sx, c.y + c.height}}, Palette::Grid, 1, false, false, {}, {}});
        if (sx > c.x + b.px(45))
            b.gridLabels.push_back({SceneKind::Label, {{sx, c.y + b.px(10)}}, Palette::Axis, 1, false, false, Short(k * step), {}});
    }
    for (double k = std::ceil(w0.y / step); k * step <= w1.y; ++k) {
        const double sy = b.S(0, k * step).y;
        b.scene.items.push_back({SceneKind::Line, {{c.x, sy}, {c.x + c.width, sy}}, Palette::Grid, 1, false, false, {}, {}});
        if (sy > c.y + b.px(25))
            b.gridLabels.push_back({SceneKind::Label, {{c.x + b.px(22), sy}}, Palette::Axis, 1, false, false, Short(k * step), {}});
    }
    // The lines through the origin stand out from the rest.
    const DPoint o = b.S(0, 0);
    b.scene.items.push_back({SceneKind::Line, {{o.x, c.y}, {o.x, c.y + c.height}}, Palette::GridMajor, 1, false, false, {}, {}});
    b.scene.items.push_back({SceneKind::Line, {{c.x, o.y}, {c.x + c.width, o.y}}, Palette::GridMajor, 1, false, false, {}, {}});
}

// In the canvas's bottom-right corner, over everything: x to the right, y
// downward, and a positive angle turning from +x towards +y, clockwise.
void Compass(Builder& b) {
    const CanvasRect& c = b.in.canvas;
    const DPoint o{c.x + c.width - b.px(120), c.y + c.height - b.px(90)};
    const double reach = b.px(50);
    b.Add({SceneKind::Arrow, {o, {o.x + reach, o.y}}, Palette::Axis, b.px(1.5), false, false, {}, {}});
    b.Add({SceneKind::Arrow, {o, {o.x, o.y + reach}}, Palette::Axis, b.px(1.5), false, false, {}, {}});
    b.Label({o.x + reach + b.px(14), o.y}, "+x", Palette::Axis);
    b.Label({o.x, o.y + reach + b.px(12)}, "+y", Palette::Axis);
    std::vector<DPoint> arc;
    for (int i = 0; i <= 12; ++i) {
        const double t = 0.2 + 1.15 * i / 12.0;  // radians, from near +x towards +y
        arc.push_back({o.x + b.px(30) * std::cos(t), o.y + b.px(30) * std::sin(t)});
    }
    b.Line(arc, Palette::Axis, 1.5);
    b.Add({SceneKind::Arrow, {arc[arc.size() - 2], arc.back()}, Palette::Axis, b.px(1.5), false, false, {}, {}});
    b.Label({o.x + b.px(48), o.y + b.px(36)}, "+angle", Palette::Axis);
}

std::vector<DPoint> Outline(const Builder& b, const Body& box) {
    std::vector<DPoint> pts;
    for (const DPoint& w : BoxCorners(box)) pts.push_back(b.S(w.x, w.y));
    return pts;
}

void Boxes(Builder& b, const PairReport& r) {
    for (int k = 0; k < 2; ++k)
        b.Add({SceneKind::Polygon, Outline(b, r.pair[std::size_t(k)]), Palette::BoxFill[k], 1, true, false, {}, {}});
    if (b.in.exactShown && r.exact && r.exact->polygon.size() >= 3) {
        std::vector<DPoint> pts;
        for (const DPoint& w : r.exact->polygon) pts.push_back(b.S(w.x, w.y));
        b.Add({SceneKind::Polygon, pts, Palette::ExactFill, 1, true, false, {}, {}});
    }
    for (int k = 0; k < 2; ++k) {
        const bool selected = k == b.in.selected;
        b.Line(Outline(b, r.pair[std::size_t(k)]), selected ? Palette::Selected : Palette::BoxOutline[k],
               selected ? 2.5 : 1.5, true);
    }
    // Edge numbers just outside each edge's middle: 1 on +y, 2 on -x, 3 on -y, 4 on +x.
    for (int k = 0; k < 2; ++k) {
        const Body& box = r.pair[std::size_t(k)];
        const DPoint c = b.S(box.position);
        const double cs = std::cos(double(box.rotation)), sn = std::sin(double(box.rotation));
        const double dirs[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        const double half[2] = {0.5 * std::fabs(double(box.width.x)), 0.5 * std::fabs(double(box.width.y))};
        for (int e = 0; e < 4; ++e) {
            const double lx = dirs[e][0], ly = dirs[e][1];
            const double ux = cs * lx - sn * ly, uy = sn * lx + cs * ly;  // outward, world = screen directions
            const double d = (lx != 0 ? half[0] : half[1]) * b.in.camera.scale + b.px(kEdgeLabelOffset);
            b.Label({c.x + ux * d, c.y + uy * d}, std::string(k == 0 ? "A" : "B") + std::to_string(e + 1),
                    Palette::BoxOutline[k]);
        }
    }
}

void Points(Builder& b, const ClipPoint* pts, std::int32_t n, SceneKind kind, Rgba c) {
    for (std::int32_t i = 0; i < n; ++i) b.Mark(kind, b.S(pts[i].v), c, 4);
}

void Generator(Builder& b, const PairReport& r) {
    const CollideTrace& t = r.trace;
    if (ReportAxis(r) == 0) return;
    const auto ends = ReferenceFaceEnds(t);
    const DPoint f0 = b.S(ends[0].x, ends[0].y), f1 = b.S(ends[1].x, ends[1].y);
    // Side lines: through the face's ends, along the face normal.
    const double len = std::hypot(f1.x - f0.x, f1.y - f0.y);
    const double reach = std::max(len * kSideLineReach, b.px(40));
    const double nx = t.frontNormal.x, ny = t.frontNormal.y;
    for (const DPoint& e : {f0, f1})
        b.Line({{e.x - nx * reach, e.y - ny * reach}, {e.x + nx * reach, e.y + ny * reach}}, Palette::SideLine, 1.5,
               false, true);
    b.Line({f0, f1}, Palette::Reference, 4);

    const InspectStage stage = b.in.stage;
    const std::vector<DPoint> incident = {b.S(t.incident[0].v), b.S(t.incident[1].v)};
    if (stage == InspectStage::All || stage == InspectStage::Incident)
        b.Line(incident, Palette::Incident, 3);
    switch (stage) {
        case InspectStage::Incident: Points(b, t.incident.data(), 2, SceneKind::Dot, Palette::Incident); break;
        case InspectStage::FirstClip:
            b.Line(incident, Palette::Incident, 1);
            if (t.firstClipCount >= 2) b.Line({b.S(t.firstClip[0].v), b.S(t.firstClip[1].v)}, Palette::ClipPoint, 3);
            Points(b, t.firstClip.data(), t.firstClipCount, SceneKind::Dot, Palette::ClipPoint);
            break;
        case InspectStage::SecondClip:
            b.Line(incident, Palette::Incident, 1);
            if (t.secondClipCount >= 2)
                b.Line({b.S(t.secondClip[0].v), b.S(t.secondClip[1].v)}, Palette::ClipPoint, 3);
            Points(b, t.secondClip.data(), t.secondClipCount, SceneKind::Dot, Palette::ClipPoint);
            break;
        case InspectStage::Dropped:
        case InspectStage::OnFace:
            if (t.reached != CollideTrace::Contacts) break;
            for (std::size_t i = 0; i < 2; ++i) {
                const ContactStage& p = t.points[i];
                const DPoint at = b.S(p.clipped.v);
                if (!p.kept) {
                    b.Mark(SceneKind::Cross, at, Palette::Dropped, 6);
                } else if (stage == InspectStage::Dropped) {
                    b.Mark(SceneKind::Ring, at, Palette::ClipPoint, 5);
                } else {
                    // Before (ring) and after (the contact's dot) the move onto the face.
                    b.Mark(SceneKind::Ring, at, Palette::ClipPoint, 5);
                    b.Line({at, b.S(p.onFace)}, Palette::ClipPoint, 1.5, false, true);
                }
            }
            break;
        case InspectStage::All: break;
    }
    if (stage == InspectStage::All || stage == InspectStage::OnFace) {
        // The core's contacts, numbered as in the table, each with its normal
        // at a fixed length on the screen.
        for (std::int32_t i = 0; i < r.count; ++i) {
            const Contact& c = r.contacts[std::size_t(i)];
            const DPoint at = b.S(c.position);
            const double l = b.px(kNormalLength);
            b.Add({SceneKind::Arrow, {at, {at.x + c.normal.x * l, at.y + c.normal.y * l}}, Palette::Normal, b.px(2),
                   false, false, {}, {}});
            b.Mark(SceneKind::Dot, at, Palette::Contact, kContactRadius);
            // The number sits behind the normal, out of the arrow's way.
            b.Label({at.x - c.normal.x * b.px(16), at.y - c.normal.y * b.px(16)}, std::to_string(i), Palette::Text);
        }
    }
}

void Peer(Builder& b, const PairReport& r) {
    if (!b.in.peerShown || !r.peer) return;
    for (std::size_t i = 0; i < r.peer->points.size(); ++i) {
        const PeerPoint& p = r.peer->points[i];
        const DPoint at = b.S(p.position.x, p.position.y);
        b.Mark(SceneKind::Diamond, at, Palette::Peer, 7);
        b.Label({at.x + b.px(16), at.y + b.px(14)}, "p" + std::to_string(i), Palette::Peer);
    }
}

}  // namespace

std::vector<std::string> ReportFlags(const PairReport& r) {
    std::vector<std::string> flags;
    if (r.overlapButNoContacts) flags.push_back("overlap but no contacts");
    if (r.apartButContacts) flags.push_back("apart but contacts");
    if (!r.traceAgrees) flags.push_back("the stages shown differ from CollideBoxes");
    return flags;
}

Scene BuildScene(const SceneInput& in, const PairReport& r) {
    Builder b{in, {}, {}};
    Grid(b);
    Boxes(b, r);
    Generator(b, r);
    Peer(b, r);
    for (SceneItem& label : b.gridLabels) b.Add(std::move(label));
    Compass(b);
    std::vector<std::string> warnings = PairWarnings(r.pair);
    std::int32_t row = 0;
    for (const std::string& f : ReportFlags(r))
        b.scene.items.push_back({SceneKind::Banner, {{in.canvas.x, double(row++)}}, Palette::Text, 1, false, false, f,
                                 Palette::FlagBack});
    for (const std::string& w : warnings)
        b.scene.items.push_back({SceneKind::Banner, {{in.canvas.x, double(row++)}}, Palette::Text, 1, false, false,
                                 w + ": shown as the core sees it", Palette::WarnBack});
    return b.scene;
}

}  // namespace boxbed
