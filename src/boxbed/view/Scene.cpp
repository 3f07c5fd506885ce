#include <boxbed/view/Scene.hpp>

#include <algorithm>
#include <map>
#include <charconv>
#include <cmath>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>

namespace boxbed {

namespace {

constexpr double kGridPixels = 70;     // the least spacing of grid lines
constexpr double kSideLineReach = 0.6; // of the face's length, past each end
constexpr double kClipMargin = 64;     // shapes are cut this far outside the canvas, past any halo or glow
constexpr double kNoteGap = 6;         // notes from the canvas's corner and each other, pixels at scale 1
constexpr double kInsetShare = 0.45;   // an inset's side, of the canvas's shorter side

bool Finite(DPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool Within(DPoint p, const DRect& r) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }

// Sutherland-Hodgman: `poly` cut by the half-planes where inside(p) >= 0,
// one edge of a convex clip region at a time.
template <class Side>
std::vector<DPoint> CutBy(const std::vector<DPoint>& poly, Side side) {
    std::vector<DPoint> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const DPoint p = poly[i], q = poly[(i + 1) % poly.size()];
        const double sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
            const double t = sp / (sp - sq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

std::vector<DPoint> ClipPolygonToRect(std::vector<DPoint> p, const DRect& r) {
    p = CutBy(p, [&](DPoint v) { return v.x - r.x0; });
    p = CutBy(p, [&](DPoint v) { return r.x1 - v.x; });
    p = CutBy(p, [&](DPoint v) { return v.y - r.y0; });
    p = CutBy(p, [&](DPoint v) { return r.y1 - v.y; });
    // Far-out corners (1e30 pixels) leave crossings with no digits left;
    // they still belong on the rectangle.
    for (DPoint& v : p) v = {std::clamp(v.x, r.x0, r.x1), std::clamp(v.y, r.y0, r.y1)};
    return p;
}

double SignedArea(const std::vector<DPoint>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const DPoint u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return 0.5 * a;
}

// The part of convex `subject` inside convex `clip`, either winding.
std::vector<DPoint> ClipConvex(std::vector<DPoint> subject, const std::vector<DPoint>& clip) {
    const double area = SignedArea(clip);
    if (!(std::fabs(area) > 0)) return {};
    const double sign = area > 0 ? 1 : -1;
    for (std::size_t i = 0; i < clip.size() && subject.size() >= 3; ++i) {
        const DPoint a = clip[i], b = clip[(i + 1) % clip.size()];
        subject = CutBy(subject, [&](DPoint v) { return sign * ((b.x - a.x) * (v.y - a.y) - (b.y - a.y) * (v.x - a.x)); });
    }
    if (subject.size() < 3) subject.clear();
    return subject;
}

// Grid values: six digits, and never "-0".
std::string Short(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v + 0.0, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

struct PendingLabel {
    LabelRequest request;
    std::string text;
    Rgba color;
    MarkRef mark;
    bool quiet = false;  // grid values: left out without a note
};

struct Builder {
    const SceneInput& in;
    Scene scene;
    DRect canvas;
    DRect clip;  // the canvas grown by kClipMargin
    LabelObstacles obstacles;
    std::vector<PendingLabel> fixedLabels, labels, gridLabels;  // placed in this order
    std::vector<std::string> notes;
    std::map<std::size_t, Rgba> noteColours;  // a note's own colour (a contender's), by its place; else the text's
    bool labelsLeftOut = false;
    std::string role;  // stamped on the items added while it is set
    std::int32_t insetBox = -1;  // the box an inset labels: no note for its labels

    // `clipMargin`: how far past the canvas shapes may reach (an inset's
    // are cut at its frame).
    Builder(const SceneInput& input, double clipMargin) : in(input) {
        const CanvasRect& c = in.canvas;
        canvas = {c.x, c.y, c.x + c.width, c.y + c.height};
        const double m = clipMargin * in.uiScale;
        clip = {canvas.x0 - m, canvas.y0 - m, canvas.x1 + m, canvas.y1 + m};
    }

    DPoint S(double wx, double wy) const { return WorldToScreen(in.camera, in.canvas, wx, wy); }
    DPoint S(Vec2 w) const { return S(double(w.x), double(w.y)); }
    double px(double v) const { return v * in.uiScale; }

    DPoint Measure(const std::string& text) const {
        return in.measure ? in.measure(text) : EstimateTextSize(text, in.uiScale);
    }
    // A plate's size for `text`: the text and its padding.
    DPoint PlateSize(const std::string& text) const {
        const DPoint t = Measure(text);
        return {t.x + 2 * px(kLabelPadX), t.y + 2 * px(kLabelPadY)};
    }
    // `text` broken at spaces into lines no wider than `width` where it can be.
    std::string Wrap(const std::string& text, double width) const {
        std::string out, line;
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t end = std::min(text.find(' ', i), text.size());
            const std::string word = text.substr(i, end - i);
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && Measure(longer).x > width) {
                out += line + "\n";
                line = word;
            } else {
                line = longer;
            }
            i = end + 1;
        }
        return out + line;
    }

    // Shapes are cut to the canvas (and a margin), so that no view, however
    // far or near, hands the drawing huge or non-finite coordinates.
    void Add(SceneItem item) {
        if (item.role.empty()) item.role = role;
        switch (item.kind) {
            case SceneKind::Polygon: {
                for (const DPoint& p : item.points)
                    if (!Finite(p)) return;
                item.points = ClipPolygonToRect(std::move(item.points), clip);
                if (item.points.size() >= 3) scene.items.push_back(std::move(item));
                return;
            }
            case SceneKind::Line: {
                const std::vector<DPoint> pts = std::move(item.points);
                const std::size_t n = pts.size();
                const std::size_t segments = item.closed ? n : (n == 0 ? 0 : n - 1);
                bool whole = n >= 2;
                std::vector<std::vector<DPoint>> runs;
                for (std::size_t i = 0; i < segments && n >= 2; ++i) {
                    DPoint a = pts[i], b = pts[(i + 1) % n];
                    const DPoint a0 = a, b0 = b;
                    if (!Finite(a) || !Finite(b) || !ClipSegmentToRect(a, b, clip)) {
                        whole = false;
                        continue;
                    }
                    const bool aMoved = a.x != a0.x || a.y != a0.y;
                    whole &= !aMoved && b.x == b0.x && b.y == b0.y;
                    // An uncut start continues the run that ended there.
                    if (!runs.empty() && !aMoved && a.x == runs.back().back().x && a.y == runs.back().back().y)
                        runs.back().push_back(b);
                    else
                        runs.push_back({a, b});
                }
                if (whole) {
                    item.points = pts;
                    scene.items.push_back(std::move(item));
                    return;
                }
                for (std::vector<DPoint>& run : runs) {
                    SceneItem piece = item;
                    piece.points = std::move(run);
                    piece.closed = false;
                    scene.items.push_back(std::move(piece));
                }
                return;
            }
            case SceneKind::Arrow:
            case SceneKind::Dot:
            case SceneKind::Ring:
            case SceneKind::Cross:
            case SceneKind::Diamond:
                for (const DPoint& p : item.points)
                    if (!Finite(p) || !Within(p, clip)) return;
                scene.items.push_back(std::move(item));
                return;
            case SceneKind::Label:
            case SceneKind::Banner:
            case SceneKind::Note: scene.items.push_back(std::move(item)); return;
        }
    }
    void Line(std::vector<DPoint> pts, Rgba c, double thick, bool closed = false, bool dashed = false,
              MarkRef mark = {}) {
        Add({SceneKind::Line, std::move(pts), c, px(thick), closed, dashed, {}, {}, mark});
    }
    // A point mark, which labels keep clear of.
    void Mark(SceneKind k, DPoint at, Rgba c, double radius, MarkRef mark = {}) {
        Add({k, {at}, c, px(radius), false, false, {}, {}, mark});
        const double r = px(radius) + px(2);
        if (Finite(at)) obstacles.rects.push_back({at.x - r, at.y - r, at.x + r, at.y + r});
    }
    // An arrow, which labels keep clear of.
    void Arrow(DPoint a, DPoint b, Rgba c, double thick, MarkRef mark = {}) {
        Add({SceneKind::Arrow, {a, b}, c, px(thick), false, false, {}, {}, mark});
        if (Finite(a) && Finite(b)) obstacles.segments.push_back({a, b});
    }
    // A label to be placed by the layout, in the list given.
    void Label(std::vector<PendingLabel>& list, DPoint anchor, DPoint direction, double offset, std::string text,
               Rgba c, MarkRef mark, bool movable = true) {
        PendingLabel l;
        l.request.anchor = anchor;
        l.request.direction = direction;
        l.request.offset = offset;
        l.request.size = PlateSize(text);
        l.request.movable = movable;
        l.text = std::move(text);
        l.color = c;
        l.mark = mark;
        list.push_back(std::move(l));
    }
};

void Grid(Builder& b) {
    b.role = "grid";
    const CanvasRect& c = b.in.canvas;
    const double step = GridStep(b.in.camera.scale, b.px(kGridPixels));
    const DPoint w0 = ScreenToWorld(b.in.camera, c, c.x, c.y);
    const DPoint w1 = ScreenToWorld(b.in.camera, c, c.x + c.width, c.y + c.height);
    // Far from the origin neighbouring lines round to the same double: the
    // grid would say nothing true, and counting its lines would not end.
    const double far = std::max({std::fabs(w0.x), std::fabs(w1.x), std::fabs(w0.y), std::fabs(w1.y)});
    if (!(step > 0 && far / step < kGridFarSteps)) {
        b.notes.push_back(kNoteFar);
        return;
    }
    // Counted lines: the first index and how many, never more than the cap.
    const auto span = [](double lo, double hi) {
        const double first = std::ceil(lo), n = std::floor(hi) - first + 1;
        return std::pair{first, int(std::clamp(n, 0.0, double(kGridMaxLines)))};
    };
    const auto [kx, nx] = span(w0.x / step, w1.x / step);
    for (int i = 0; i < nx; ++i) {
        const double v = (kx + i) * step;
        const double sx = b.S(v, 0).x;
        b.Add({SceneKind::Line, {{sx, c.y}, {sx, c.y + c.height}}, Palette::Grid, 1, false, false, {}, {}});
        if (b.in.gridLabels && sx > c.x + b.px(45))
            b.Label(b.gridLabels, {sx, c.y + b.px(10)}, {}, 0, Short(v), Palette::Axis, {}, false);
    }
    const auto [ky, ny] = span(w0.y / step, w1.y / step);
    for (int i = 0; i < ny; ++i) {
        const double v = (ky + i) * step;
        const double sy = b.S(0, v).y;
        b.Add({SceneKind::Line, {{c.x, sy}, {c.x + c.width, sy}}, Palette::Grid, 1, false, false, {}, {}});
        if (b.in.gridLabels && sy > c.y + b.px(25))
            b.Label(b.gridLabels, {c.x + b.px(22), sy}, {}, 0, Short(v), Palette::Axis, {}, false);
    }
    for (PendingLabel& l : b.gridLabels) l.quiet = true;  // the grid's values are a help, not the question
    // The lines through the origin stand out from the rest.
    const DPoint o = b.S(0, 0);
    if (o.x >= c.x && o.x <= c.x + c.width)
        b.Add({SceneKind::Line, {{o.x, c.y}, {o.x, c.y + c.height}}, Palette::GridMajor, 1, false, false, {}, {}});
    if (o.y >= c.y && o.y <= c.y + c.height)
        b.Add({SceneKind::Line, {{c.x, o.y}, {c.x + c.width, o.y}}, Palette::GridMajor, 1, false, false, {}, {}});
}

// In the canvas's bottom-right corner, over everything: x to the right, y
// downward, and a positive angle turning from +x towards +y, clockwise. Its
// text sits just past the arrows' tips and the arc, sized by the font.
void Compass(Builder& b) {
    b.role = "compass";
    const CanvasRect& c = b.in.canvas;
    const DPoint o{c.x + c.width - b.px(120), c.y + c.height - b.px(90)};
    const double reach = b.px(50), gap = b.px(4), radius = b.px(30);
    b.Arrow(o, {o.x + reach, o.y}, Palette::Axis, 1.5);
    b.Arrow(o, {o.x, o.y + reach}, Palette::Axis, 1.5);
    const DPoint x = b.PlateSize("+x"), y = b.PlateSize("+y"), angle = b.PlateSize("+angle");
    b.Label(b.fixedLabels, {o.x + reach + gap + x.x / 2, o.y}, {}, 0, "+x", Palette::Axis, {}, false);
    b.Label(b.fixedLabels, {o.x, o.y + reach + gap + y.y / 2}, {}, 0, "+y", Palette::Axis, {}, false);
    std::vector<DPoint> arc;
    for (int i = 0; i <= 12; ++i) {
        const double t = 0.2 + 1.15 * i / 12.0;  // radians, from near +x towards +y
        arc.push_back({o.x + radius * std::cos(t), o.y + radius * std::sin(t)});
    }
    for (std::size_t i = 0; i + 1 < arc.size(); ++i) b.obstacles.segments.push_back({arc[i], arc[i + 1]});
    b.Line(arc, Palette::Axis, 1.5);
    b.Arrow(arc[arc.size() - 2], arc.back(), Palette::Axis, 1.5);
    // Right of the arc, level with its end.
    b.Label(b.fixedLabels, {o.x + radius + gap + angle.x / 2, o.y + radius + gap}, {}, 0, "+angle", Palette::Axis, {},
            false);
    for (PendingLabel& l : b.fixedLabels) l.quiet = true;
}

std::vector<DPoint> Outline(const Builder& b, const Body& box) {
    std::vector<DPoint> pts;
    for (const DPoint& w : BoxCorners(box)) pts.push_back(b.S(w.x, w.y));
    return pts;
}

void Boxes(Builder& b, const ViewPair& r) {
    const std::vector<DPoint> outline[2] = {Outline(b, r.pair[0]), Outline(b, r.pair[1])};
    for (int k = 0; k < 2; ++k) {
        b.role = k == 0 ? "box-a" : "box-b";
        b.Add({SceneKind::Polygon, outline[k], Palette::BoxFill[k], 1, true, false, {}, {}});
    }
    // Where they overlap, both show: B as if half see-through over A.
    b.role = "boxes-overlap";
    const std::vector<DPoint> both = ClipConvex(outline[1], outline[0]);
    if (!both.empty()) b.Add({SceneKind::Polygon, both, Palette::BoxOverlap, 1, true, false, {}, {}});
    b.role = "exact-overlap";
    if (b.in.exactShown && r.exact && r.exact->size() >= 3) {
        std::vector<DPoint> pts;
        for (const DPoint& w : *r.exact) pts.push_back(b.S(w.x, w.y));
        b.Add({SceneKind::Polygon, pts, Palette::ExactFill, 1, true, false, {}, {}});
    }
    // Each edge on its own, so that it can be pointed at. BoxCorners goes
    // (hx, -hy), (hx, hy), (-hx, hy), (-hx, -hy): edge 1 (+y) joins corners
    // 1 and 2, edge 2 (-x) 2 and 3, edge 3 (-y) 3 and 0, edge 4 (+x) 0 and 1.
    constexpr int from[4] = {1, 2, 3, 0};
    b.role = "edge";
    for (int k = 0; k < 2; ++k) {
        const bool selected = k == b.in.selected;
        for (int e = 0; e < 4; ++e) {
            const auto& o = outline[k];
            b.Line({o[std::size_t(from[e])], o[std::size_t((from[e] + 1) % 4)]},
                   selected ? Palette::Selected : Palette::BoxOutline[k], selected ? 2.5 : 1.5, false, false,
                   {MarkKind::Edge, k, e + 1});
        }
    }
    // Edge numbers just outside each edge's middle: 1 on +y, 2 on -x, 3 on -y, 4 on +x.
    for (int k = 0; k < 2 && b.in.labels; ++k) {
        const Body& box = r.pair[std::size_t(k)];
        const double half[2] = {0.5 * std::fabs(double(box.width.x)), 0.5 * std::fabs(double(box.width.y))};
        const double shorter = 2 * std::min(half[0], half[1]) * b.in.camera.scale;
        const DPoint c = b.S(box.position);
        if (!(shorter >= b.px(kLabelledBoxPixels))) {
            // Too small to label on the screen; said so when the box is in
            // view and zooming in would help (a zero size has its own flag).
            if (shorter > 0 && Finite(c) && Within(c, b.canvas) && k != b.insetBox) b.labelsLeftOut = true;
            continue;
        }
        const double cs = std::cos(double(box.rotation)), sn = std::sin(double(box.rotation));
        const double dirs[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        for (int e = 0; e < 4; ++e) {
            const double lx = dirs[e][0], ly = dirs[e][1];
            const double ux = cs * lx - sn * ly, uy = sn * lx + cs * ly;  // outward, world = screen directions
            const double d = (lx != 0 ? half[0] : half[1]) * b.in.camera.scale;
            const DPoint at{c.x + ux * d, c.y + uy * d};
            if (!Finite(at) || !Within(at, b.canvas)) continue;  // an edge out of view needs no name
            b.Label(b.labels, at, {ux, uy}, b.px(kEdgeLabelOffset), std::string(k == 0 ? "A" : "B") + std::to_string(e + 1),
                    Palette::BoxOutline[k], {MarkKind::Edge, k, e + 1});
        }
    }
}

void Points(Builder& b, const ClipPoint* pts, std::int32_t n, SceneKind kind, Rgba c) {
    for (std::int32_t i = 0; i < n; ++i) b.Mark(kind, b.S(pts[i].v), c, 4);
}

// Contact numbers go first: they are what the picture is about.
void ContactLabels(Builder& b, const ViewPair& r) {
    if (!b.in.labels || !(b.in.stage == SceneStage::All || b.in.stage == SceneStage::OnFace)) return;
    for (std::int32_t i = 0; i < std::min(r.count, 2); ++i) {
        const Contact& c = r.contacts[std::size_t(i)];
        const DPoint at = b.S(c.position);
        if (!Finite(at) || !Within(at, b.canvas)) continue;
        // Behind the normal, out of the arrow's way.
        b.Label(b.labels, at, {-double(c.normal.x), -double(c.normal.y)}, b.px(kContactRadius), std::to_string(i),
                Palette::Text, {MarkKind::Contact, -1, i});
    }
}

// The core's contacts, numbered as in the table, each with its normal at a
// fixed length on the screen.
void Contacts(Builder& b, const ViewPair& r) {
    if (!(b.in.stage == SceneStage::All || b.in.stage == SceneStage::OnFace)) return;
    for (std::int32_t i = 0; i < std::min(r.count, 2); ++i) {
        const Contact& c = r.contacts[std::size_t(i)];
        const MarkRef mark{MarkKind::Contact, -1, i};
        const DPoint at = b.S(c.position);
        const double l = b.px(kNormalLength);
        b.role = "normal";
        b.Arrow(at, {at.x + c.normal.x * l, at.y + c.normal.y * l}, Palette::Normal, 2, mark);
        b.role = "contact";
        b.Mark(SceneKind::Dot, at, Palette::Contact, kContactRadius, mark);
    }
}

void Generator(Builder& b, const ViewPair& r) {
    if (!r.face) return;
    const auto& ends = r.face->ends;
    const DPoint f0 = b.S(ends[0].x, ends[0].y), f1 = b.S(ends[1].x, ends[1].y);
    // Side lines: through the face's ends, along the face normal.
    const double len = std::hypot(f1.x - f0.x, f1.y - f0.y);
    const double reach = std::max(len * kSideLineReach, b.px(40));
    const double nx = r.face->normal.x, ny = r.face->normal.y;
    b.role = "side-line";
    for (const DPoint& e : {f0, f1})
        b.Line({{e.x - nx * reach, e.y - ny * reach}, {e.x + nx * reach, e.y + ny * reach}}, Palette::SideLine, 1.5,
               false, true);
    b.role = "reference-face";
    b.Line({f0, f1}, Palette::Reference, 4, false, false, {MarkKind::ReferenceFace, -1, -1});
    b.role = "stage";

    if (!r.trace) return;
    const CollideTrace& t = *r.trace;
    const MarkRef incidentMark{MarkKind::IncidentEdge, -1, -1};
    const SceneStage stage = b.in.stage;
    const std::vector<DPoint> incident = {b.S(t.incident[0].v), b.S(t.incident[1].v)};
    if (stage == SceneStage::All || stage == SceneStage::Incident)
        b.Line(incident, Palette::Incident, 3, false, false, incidentMark);
    switch (stage) {
        case SceneStage::Incident: Points(b, t.incident.data(), 2, SceneKind::Dot, Palette::Incident); break;
        case SceneStage::FirstClip:
            b.Line(incident, Palette::Incident, 1, false, false, incidentMark);
            if (t.firstClipCount >= 2) b.Line({b.S(t.firstClip[0].v), b.S(t.firstClip[1].v)}, Palette::ClipPoint, 3);
            Points(b, t.firstClip.data(), std::min(t.firstClipCount, 3), SceneKind::Dot, Palette::ClipPoint);
            break;
        case SceneStage::SecondClip:
            b.Line(incident, Palette::Incident, 1, false, false, incidentMark);
            if (t.secondClipCount >= 2)
                b.Line({b.S(t.secondClip[0].v), b.S(t.secondClip[1].v)}, Palette::ClipPoint, 3);
            Points(b, t.secondClip.data(), std::min(t.secondClipCount, 3), SceneKind::Dot, Palette::ClipPoint);
            break;
        case SceneStage::Dropped:
        case SceneStage::OnFace:
            if (t.reached != CollideTrace::Contacts) break;
            for (std::size_t i = 0; i < 2; ++i) {
                const ContactStage& p = t.points[i];
                const DPoint at = b.S(p.clipped.v);
                if (!p.kept) {
                    b.Mark(SceneKind::Cross, at, Palette::Dropped, 6);
                } else if (stage == SceneStage::Dropped) {
                    b.Mark(SceneKind::Ring, at, Palette::ClipPoint, 5);
                } else {
                    // Before (ring) and after (the contact's dot) the move onto the face.
                    b.Mark(SceneKind::Ring, at, Palette::ClipPoint, 5);
                    b.Line({at, b.S(p.onFace)}, Palette::ClipPoint, 1.5, false, true);
                }
            }
            break;
        case SceneStage::All: break;
    }
}

// The referee's separating direction, from the middle of the exact overlap
// (or, apart, of the smaller box) towards B.
void RefereeAxis(Builder& b, const ViewPair& r) {
    if (!r.refereeAxis) return;
    const double len = std::hypot(r.refereeAxis->x, r.refereeAxis->y);
    if (!(len > 0) || !std::isfinite(len)) return;
    DPoint from{0, 0};
    if (r.exact && r.exact->size() >= 3) {
        for (const DPoint& p : *r.exact) from.x += p.x / double(r.exact->size()), from.y += p.y / double(r.exact->size());
    } else {
        const auto area = [](const Body& box) { return std::fabs(double(box.width.x) * double(box.width.y)); };
        const Body& smaller = area(r.pair[0]) <= area(r.pair[1]) ? r.pair[0] : r.pair[1];
        from = {double(smaller.position.x), double(smaller.position.y)};
    }
    const DPoint at = b.S(from.x, from.y);
    const double l = b.px(kNormalLength);
    b.role = "referee-axis";
    b.Arrow(at, {at.x + r.refereeAxis->x / len * l, at.y + r.refereeAxis->y / len * l}, Palette::Referee, 2);
}

// The reference generator under the other rules, over the core's marks:
// its face dashed, its contacts as rings with shorter normals, so that
// what the rules change stands out and what they keep lies on the core's.
void OtherRules(Builder& b, const ViewPair& r) {
    if (!b.in.rulesShown) return;
    b.role = "rules";
    std::array<Contact, 2> contacts{};
    CollideTrace t;
    const std::int32_t n = CollideBoxesReference(contacts, r.pair[0], r.pair[1], t, b.in.rules);
    b.notes.push_back(RulesNote(b.in.rulesName, n, t.axis));
    if (t.axis != 0) {
        const auto ends = TracedFaceEnds(t);
        b.Line({b.S(ends[0].x, ends[0].y), b.S(ends[1].x, ends[1].y)}, Palette::Rules, 2, false, true);
    }
    for (std::int32_t i = 0; i < std::min(n, 2); ++i) {
        const Contact& c = contacts[std::size_t(i)];
        const DPoint at = b.S(c.position);
        const double l = b.px(0.6 * kNormalLength);
        b.Arrow(at, {at.x + c.normal.x * l, at.y + c.normal.y * l}, Palette::Rules, 1.5);
        b.Mark(SceneKind::Ring, at, Palette::Rules, kRulesContactRadius);
    }
}

void Peer(Builder& b, const ViewPair& r) {
    if (!b.in.peerShown || !r.peer) return;
    b.role = "peer";
    const std::vector<std::int32_t> numbers = PeerLabelNumbers(r);
    const double nx = r.peer->normal.x, ny = r.peer->normal.y;
    for (std::size_t i = 0; i < r.peer->points.size(); ++i) {
        const ViewPeerPoint& p = r.peer->points[i];
        const MarkRef mark{MarkKind::PeerPoint, -1, std::int32_t(i)};
        const DPoint at = b.S(p.position.x, p.position.y);
        b.Mark(SceneKind::Diamond, at, Palette::Peer, 7, mark);
        if (!b.in.labels || !Finite(at) || !Within(at, b.canvas) || i >= numbers.size()) continue;
        // Beside its contact's number, which sits behind the normal.
        b.Label(b.labels, at, {-nx + ny, -ny - nx}, b.px(7), "p" + std::to_string(numbers[i]), Palette::Peer, mark);
    }
}

// Each contender shown: its points as crosses and its normal, in its own
// colour, and a note naming it, so that the picture has its legend.
void Contenders(Builder& b, const ViewPair& r) {
    b.role = "contender";
    for (std::size_t k = 0; k < r.contenders.size(); ++k) {
        if (k < b.in.contendersShown.size() && !b.in.contendersShown[k]) continue;
        const ViewContender& a = r.contenders[k];
        b.noteColours[b.notes.size()] = a.colour;
        b.notes.push_back(ContenderNote(a));
        const Rgba colour = a.colour;
        for (std::int32_t i = 0; i < std::min(a.count, 2); ++i) {
            const Contact& p = a.contacts[std::size_t(i)];
            const DPoint at = b.S(p.position);
            const MarkRef mark{MarkKind::ContenderPoint, std::int32_t(k), i};
            const double l = b.px(0.8 * kNormalLength);
            if (a.givesNormal)
                b.Arrow(at, {at.x + p.normal.x * l, at.y + p.normal.y * l}, colour, 1.5, mark);
            b.Mark(SceneKind::Cross, at, colour, 6, mark);
        }
    }
}

// The flags across the canvas's top, then the notes in its top-left
// corner; both are fixed before the labels are laid out around them.
void BannersAndNotes(Builder& b, const ViewPair& r) {
    b.role = "banner";
    std::vector<std::pair<std::string, Rgba>> banners;
    for (const std::string& f : r.flags) banners.push_back({f, Palette::FlagBack});
    for (const std::string& w : r.warnings) banners.push_back({w + ": shown as the core sees it", Palette::WarnBack});
    const double pad = b.px(6);
    double y = b.canvas.y0 + pad / 2;
    const double mid = 0.5 * (b.canvas.x0 + b.canvas.x1);
    for (const auto& [whole, fill] : banners) {
        const std::string text = b.Wrap(whole, b.canvas.x1 - b.canvas.x0 - 4 * pad);
        const DPoint t = b.Measure(text);
        const DRect rect{std::round(mid - t.x / 2 - pad), y, std::round(mid + t.x / 2 + pad), y + t.y + pad};
        b.Add({SceneKind::Banner, {{0.5 * (rect.x0 + rect.x1), 0.5 * (rect.y0 + rect.y1)}}, Palette::Text, 1, false,
               false, text, fill, {}, rect});
        b.obstacles.rects.push_back(rect);
        y = rect.y1 + pad;
    }
    // The notes; room for "zoom in for labels" is kept whether or not it is
    // needed, so that no label has to give way once the layout is done.
    double noteY = b.canvas.y0 + b.px(kNoteGap);
    std::vector<std::string> notes = b.notes;
    notes.push_back(kNoteZoomIn);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const DPoint size = b.PlateSize(notes[i]);
        const double x0 = b.canvas.x0 + b.px(kNoteGap);
        DRect rect{x0, noteY, x0 + size.x, noteY + size.y};
        for (const DRect& o : b.obstacles.rects)
            if (RectsOverlap(rect, o)) {
                // A narrow canvas: below the banners instead.
                rect = {x0, y, x0 + size.x, y + size.y};
            }
        b.obstacles.rects.push_back(rect);
        noteY = rect.y1 + b.px(kNoteGap);
        y = std::max(y, noteY);
        b.scene.items.push_back({SceneKind::Note, {{0.5 * (rect.x0 + rect.x1), 0.5 * (rect.y0 + rect.y1)}},
                                 b.noteColours.count(i) ? b.noteColours.at(i) : Palette::Text, 1, false, false,
                                 notes[i], {}, {}, rect, false, "note"});
    }
}

void PlaceLabels(Builder& b) {
    b.role = "label";
    std::vector<PendingLabel> all;
    for (auto* list : {&b.fixedLabels, &b.labels, &b.gridLabels})
        for (PendingLabel& l : *list) all.push_back(std::move(l));
    std::vector<LabelRequest> requests;
    for (const PendingLabel& l : all) requests.push_back(l.request);
    const std::vector<LabelPlace> places = LayoutLabels(requests, b.obstacles, b.canvas, b.in.uiScale);
    // Leaders first, under every plate.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!places[i].placed || !places[i].moved) continue;
        const DPoint from = NearestOnRect(places[i].rect, all[i].request.anchor);
        const DPoint to = all[i].request.anchor;
        if (std::hypot(from.x - to.x, from.y - to.y) > all[i].request.offset + b.px(3))
            b.Add({SceneKind::Line, {to, from}, all[i].color, 1, false, false, {}, {}, all[i].mark});
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const PendingLabel& l = all[i];
        if (!places[i].placed) {
            b.labelsLeftOut |= !l.quiet;
            continue;
        }
        const DRect& r = places[i].rect;
        b.Add({SceneKind::Label, {{0.5 * (r.x0 + r.x1), 0.5 * (r.y0 + r.y1)}}, l.color, 1, false, false, l.text, {},
               l.mark, r});
    }
}

}  // namespace

std::string RulesNote(const std::string& rulesName, std::int32_t count, std::int32_t axis) {
    return "rules " + rulesName + ": " + std::to_string(count) +
           (count == 1 ? " contact" : " contacts") + ", reference " + FaceAxisName(axis);
}

std::string ContenderNote(const ViewContender& a) {
    const std::string name = SafeText(a.name);
    if (!a.invalid.empty()) return name + ": invalid, " + SafeText(a.invalid);
    if (!a.skipped.empty()) return name + ": declined, " + SafeText(a.skipped);
    return name + ": " + std::to_string(a.count) + (a.count == 1 ? " contact" : " contacts");
}

namespace {

// The region an inset zooms on for boxes of very different sizes: the
// smaller box and, near it, the contacts and the exact overlap; nothing for
// boxes alike in size (or not finite).
struct InsetFocus {
    std::int32_t box = 0;  // the smaller
    std::vector<DPoint> points;
    double minSpan = 0;
};
std::optional<InsetFocus> InsetFocusOf(const ViewPair& r) {
    const auto diagonal = [](const Body& box) { return std::hypot(double(box.width.x), double(box.width.y)); };
    const double d0 = diagonal(r.pair[0]), d1 = diagonal(r.pair[1]);
    const double small = std::min(d0, d1), large = std::max(d0, d1);
    if (!(small > 0) || !std::isfinite(large) || !(large > kInsetSizeRatio * small)) return std::nullopt;
    const Body& smaller = d0 <= d1 ? r.pair[0] : r.pair[1];
    InsetFocus f;
    f.box = d0 <= d1 ? 0 : 1;
    for (const DPoint& p : BoxCorners(smaller)) f.points.push_back(p);
    const DPoint c{double(smaller.position.x), double(smaller.position.y)};
    const auto near = [&](DPoint p) { return std::hypot(p.x - c.x, p.y - c.y) <= 3 * small; };
    for (std::int32_t i = 0; i < std::min(r.count, 2); ++i) {
        const DPoint p{double(r.contacts[std::size_t(i)].position.x), double(r.contacts[std::size_t(i)].position.y)};
        if (near(p)) f.points.push_back(p);
    }
    if (r.exact)
        for (const DPoint& p : *r.exact)
            if (near(p)) f.points.push_back(p);
    for (const DPoint& p : f.points)
        if (!Finite(p)) return std::nullopt;
    f.minSpan = 1.5 * small;
    return f;
}

// Everything but the finishing touches; `inset`: the frame of the inset to
// keep labels off and `insetBox` the box it labels, or the inset itself
// (`isInset`: no notes, no banners, shapes cut at its frame).
Builder Build(const SceneInput& in, const ViewPair& r, const std::optional<DRect>& inset, std::int32_t insetBox,
              bool isInset) {
    Builder b(in, isInset ? 0 : kClipMargin);
    b.insetBox = insetBox;
    b.scene.canvas = in.canvas;
    b.scene.camera = in.camera;
    b.scene.uiScale = in.uiScale;
    Grid(b);
    Boxes(b, r);
    Generator(b, r);
    RefereeAxis(b, r);
    OtherRules(b, r);
    Peer(b, r);
    Contenders(b, r);
    Contacts(b, r);
    if (in.compass) Compass(b);
    if (inset) b.obstacles.rects.push_back(*inset);
    // Labels are placed in order of worth: the compass's fixed text, the
    // contact numbers, the peer's, the edges', and grid values last.
    std::vector<PendingLabel> edges = std::move(b.labels);
    b.labels.clear();
    ContactLabels(b, r);
    for (PendingLabel& l : edges)
        if (l.mark.kind == MarkKind::PeerPoint) b.labels.push_back(std::move(l));
    for (PendingLabel& l : edges)
        if (l.mark.kind != MarkKind::PeerPoint) b.labels.push_back(std::move(l));
    if (isInset) {
        b.notes.clear();
    } else {
        BannersAndNotes(b, r);
    }
    PlaceLabels(b);
    return b;
}

}  // namespace

Scene BuildScene(const SceneInput& in, const ViewPair& r) {
    // An inset in the bottom-left corner, where no note or flag goes.
    std::optional<DRect> insetRect;
    const std::optional<InsetFocus> focus = in.inset ? InsetFocusOf(r) : std::nullopt;
    if (focus) {
        const double side = std::round(kInsetShare * std::min(in.canvas.width, in.canvas.height));
        const double gap = std::round(kNoteGap * in.uiScale);
        const double x0 = in.canvas.x + gap, y1 = in.canvas.y + in.canvas.height - gap;
        insetRect = DRect{x0, y1 - side, x0 + side, y1};
    }
    Builder b = Build(in, r, insetRect, focus ? focus->box : -1, false);
    if (insetRect) {
        SceneInput sub = in;
        sub.canvas = {insetRect->x0, insetRect->y0, insetRect->x1 - insetRect->x0, insetRect->y1 - insetRect->y0};
        sub.camera = CameraFitPoints(in.camera, sub.canvas, focus->points, focus->minSpan, 4 * in.uiScale);
        sub.compass = false;
        sub.gridLabels = false;
        sub.inset = false;
        sub.rulesShown = false;
        const DRect& f = *insetRect;
        const std::vector<DPoint> frame = {{f.x0, f.y0}, {f.x1, f.y0}, {f.x1, f.y1}, {f.x0, f.y1}};
        b.scene.items.push_back({SceneKind::Polygon, frame, Palette::Background, 1, true, false, {}, {}});
        b.scene.items.back().role = "inset";
        for (SceneItem& it : Build(sub, r, std::nullopt, -1, true).scene.items) {
            it.role = it.role.empty() ? "inset" : "inset " + it.role;
            b.scene.items.push_back(std::move(it));
        }
        b.scene.items.push_back({SceneKind::Line, frame, Palette::Axis, in.uiScale * 1.5, true, false, {}, {}});
        b.scene.items.back().role = "inset";
    }
    // The note that was kept room for stays only where labels were left out.
    if (!b.labelsLeftOut)
        std::erase_if(b.scene.items, [](const SceneItem& it) { return it.kind == SceneKind::Note && it.text == kNoteZoomIn; });
    // The highlighted mark, stronger wherever it shows.
    if (in.highlighted.kind != MarkKind::None)
        for (SceneItem& it : b.scene.items) {
            if (!(it.mark == in.highlighted)) continue;
            it.strong = true;
            if (it.kind != SceneKind::Label) it.size += in.uiScale * (it.kind == SceneKind::Arrow ? 1 : 2);
        }
    // Notes and flags over everything: move them to the end.
    std::stable_partition(b.scene.items.begin(), b.scene.items.end(), [](const SceneItem& it) {
        return it.kind != SceneKind::Note && it.kind != SceneKind::Banner;
    });
    return b.scene;
}

}  // namespace boxbed
