#include <boxbed/inspect/InspectScene.hpp>

#include <algorithm>
#include <map>
#include <charconv>
#include <cmath>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabContenders.hpp>

namespace boxbed {

namespace {

constexpr double kGridPixels = 70;     // the least spacing of grid lines
constexpr double kSideLineReach = 0.6; // of the face's length, past each end
constexpr double kClipMargin = 64;     // shapes are cut this far outside the canvas, past any halo or glow
constexpr double kNoteGap = 6;         // notes from the canvas's corner and each other, pixels at scale 1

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
    return subject.size() >= 3 ? subject : std::vector<DPoint>{};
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

    explicit Builder(const SceneInput& input) : in(input) {
        const CanvasRect& c = in.canvas;
        canvas = {c.x, c.y, c.x + c.width, c.y + c.height};
        const double m = kClipMargin * in.uiScale;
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
        if (sx > c.x + b.px(45))
            b.Label(b.gridLabels, {sx, c.y + b.px(10)}, {}, 0, Short(v), Palette::Axis, {}, false);
    }
    const auto [ky, ny] = span(w0.y / step, w1.y / step);
    for (int i = 0; i < ny; ++i) {
        const double v = (ky + i) * step;
        const double sy = b.S(0, v).y;
        b.Add({SceneKind::Line, {{c.x, sy}, {c.x + c.width, sy}}, Palette::Grid, 1, false, false, {}, {}});
        if (sy > c.y + b.px(25))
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

void Boxes(Builder& b, const PairReport& r) {
    const std::vector<DPoint> outline[2] = {Outline(b, r.pair[0]), Outline(b, r.pair[1])};
    for (int k = 0; k < 2; ++k)
        b.Add({SceneKind::Polygon, outline[k], Palette::BoxFill[k], 1, true, false, {}, {}});
    // Where they overlap, both show: B as if half see-through over A.
    if (std::vector<DPoint> both = ClipConvex(outline[1], outline[0]); !both.empty())
        b.Add({SceneKind::Polygon, std::move(both), Palette::BoxOverlap, 1, true, false, {}, {}});
    if (b.in.exactShown && r.exact && r.exact->polygon.size() >= 3) {
        std::vector<DPoint> pts;
        for (const DPoint& w : r.exact->polygon) pts.push_back(b.S(w.x, w.y));
        b.Add({SceneKind::Polygon, pts, Palette::ExactFill, 1, true, false, {}, {}});
    }
    // Each edge on its own, so that it can be pointed at. BoxCorners goes
    // (hx, -hy), (hx, hy), (-hx, hy), (-hx, -hy): edge 1 (+y) joins corners
    // 1 and 2, edge 2 (-x) 2 and 3, edge 3 (-y) 3 and 0, edge 4 (+x) 0 and 1.
    constexpr int from[4] = {1, 2, 3, 0};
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
    for (int k = 0; k < 2; ++k) {
        const Body& box = r.pair[std::size_t(k)];
        const double half[2] = {0.5 * std::fabs(double(box.width.x)), 0.5 * std::fabs(double(box.width.y))};
        const double shorter = 2 * std::min(half[0], half[1]) * b.in.camera.scale;
        const DPoint c = b.S(box.position);
        if (!(shorter >= b.px(kLabelledBoxPixels))) {
            // Too small to label on the screen; said so when the box is in
            // view and zooming in would help (a zero size has its own flag).
            if (shorter > 0 && Finite(c) && Within(c, b.canvas)) b.labelsLeftOut = true;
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
void ContactLabels(Builder& b, const PairReport& r) {
    if (!(b.in.stage == InspectStage::All || b.in.stage == InspectStage::OnFace)) return;
    for (std::int32_t i = 0; i < r.count; ++i) {
        const Contact& c = r.contacts[std::size_t(i)];
        const DPoint at = b.S(c.position);
        if (!Finite(at) || !Within(at, b.canvas)) continue;
        // Behind the normal, out of the arrow's way.
        b.Label(b.labels, at, {-double(c.normal.x), -double(c.normal.y)}, b.px(kContactRadius), std::to_string(i),
                Palette::Text, {MarkKind::Contact, -1, i});
    }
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
    b.Line({f0, f1}, Palette::Reference, 4, false, false, {MarkKind::ReferenceFace, -1, -1});

    const MarkRef incidentMark{MarkKind::IncidentEdge, -1, -1};
    const InspectStage stage = b.in.stage;
    const std::vector<DPoint> incident = {b.S(t.incident[0].v), b.S(t.incident[1].v)};
    if (stage == InspectStage::All || stage == InspectStage::Incident)
        b.Line(incident, Palette::Incident, 3, false, false, incidentMark);
    switch (stage) {
        case InspectStage::Incident: Points(b, t.incident.data(), 2, SceneKind::Dot, Palette::Incident); break;
        case InspectStage::FirstClip:
            b.Line(incident, Palette::Incident, 1, false, false, incidentMark);
            if (t.firstClipCount >= 2) b.Line({b.S(t.firstClip[0].v), b.S(t.firstClip[1].v)}, Palette::ClipPoint, 3);
            Points(b, t.firstClip.data(), std::min(t.firstClipCount, 3), SceneKind::Dot, Palette::ClipPoint);
            break;
        case InspectStage::SecondClip:
            b.Line(incident, Palette::Incident, 1, false, false, incidentMark);
            if (t.secondClipCount >= 2)
                b.Line({b.S(t.secondClip[0].v), b.S(t.secondClip[1].v)}, Palette::ClipPoint, 3);
            Points(b, t.secondClip.data(), std::min(t.secondClipCount, 3), SceneKind::Dot, Palette::ClipPoint);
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
            const MarkRef mark{MarkKind::Contact, -1, i};
            const DPoint at = b.S(c.position);
            const double l = b.px(kNormalLength);
            b.Arrow(at, {at.x + c.normal.x * l, at.y + c.normal.y * l}, Palette::Normal, 2, mark);
            b.Mark(SceneKind::Dot, at, Palette::Contact, kContactRadius, mark);
        }
    }
}

// The reference generator under the other rules, over the core's marks:
// its face dashed, its contacts as rings with shorter normals, so that
// what the rules change stands out and what they keep lies on the core's.
void OtherRules(Builder& b, const PairReport& r) {
    if (!b.in.rulesShown) return;
    std::array<Contact, 2> contacts{};
    CollideTrace t;
    const std::int32_t n = CollideBoxesReference(contacts, r.pair[0], r.pair[1], t, b.in.rules);
    b.notes.push_back(RulesNote(b.in.rules, n, t.axis));
    if (t.axis != 0) {
        const auto ends = ReferenceFaceEnds(t);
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

void Peer(Builder& b, const PairReport& r) {
    if (!b.in.peerShown || !r.peer) return;
    const std::vector<std::int32_t> numbers = PeerLabelNumbers(r);
    const double nx = r.peer->normal.x, ny = r.peer->normal.y;
    for (std::size_t i = 0; i < r.peer->points.size(); ++i) {
        const PeerPoint& p = r.peer->points[i];
        const MarkRef mark{MarkKind::PeerPoint, -1, std::int32_t(i)};
        const DPoint at = b.S(p.position.x, p.position.y);
        b.Mark(SceneKind::Diamond, at, Palette::Peer, 7, mark);
        if (!Finite(at) || !Within(at, b.canvas) || i >= numbers.size()) continue;
        // Beside its contact's number, which sits behind the normal.
        b.Label(b.labels, at, {-nx + ny, -ny - nx}, b.px(7), "p" + std::to_string(numbers[i]), Palette::Peer, mark);
    }
}

// Each contender shown: its points as crosses and its normal, in its own
// colour, and a note naming it, so that the picture has its legend.
void Contenders(Builder& b, const PairReport& r) {
    for (std::size_t k = 0; k < r.contenders.size(); ++k) {
        if (k < b.in.contendersShown.size() && !b.in.contendersShown[k]) continue;
        const ContenderAnswer& a = r.contenders[k];
        b.noteColours[b.notes.size()] = ContenderColour(a.record);
        b.notes.push_back(ContenderNote(a));
        const Rgba colour = ContenderColour(a.record);
        const LabContacts& c = a.contacts;
        for (std::int32_t i = 0; i < std::min(c.count, 2); ++i) {
            const Contact& p = c.contacts[std::size_t(i)];
            const DPoint at = b.S(p.position);
            const MarkRef mark{MarkKind::ContenderPoint, std::int32_t(k), i};
            const double l = b.px(0.8 * kNormalLength);
            if (a.record.gives.normal)
                b.Arrow(at, {at.x + p.normal.x * l, at.y + p.normal.y * l}, colour, 1.5, mark);
            b.Mark(SceneKind::Cross, at, colour, 6, mark);
        }
    }
}

// The flags across the canvas's top, then the notes in its top-left
// corner; both are fixed before the labels are laid out around them.
void BannersAndNotes(Builder& b, const PairReport& r) {
    std::vector<std::pair<std::string, Rgba>> banners;
    for (const std::string& f : ReportFlags(r)) banners.push_back({f, Palette::FlagBack});
    for (const std::string& w : PairWarnings(r.pair)) banners.push_back({w + ": shown as the core sees it", Palette::WarnBack});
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
                                 notes[i], {}, {}, rect});
    }
}

void PlaceLabels(Builder& b) {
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

std::string RulesNote(const FaceChoiceRules& rules, std::int32_t count, std::int32_t axis) {
    return "rules " + FormatFaceChoiceRules(rules) + ": " + std::to_string(count) +
           (count == 1 ? " contact" : " contacts") + ", reference " + FaceAxisName(axis);
}

std::string ContenderNote(const ContenderAnswer& a) {
    const std::string name = SafeText(a.record.name);
    if (!a.contacts.invalid.empty()) return name + ": invalid, " + SafeText(a.contacts.invalid);
    if (!a.contacts.skipped.empty()) return name + ": declined, " + SafeText(a.contacts.skipped);
    return name + ": " + std::to_string(a.contacts.count) + (a.contacts.count == 1 ? " contact" : " contacts");
}

Rgba ContenderColour(const LabContenderRecord& record) { return {record.colour.r, record.colour.g, record.colour.b}; }

std::vector<std::string> ReportFlags(const PairReport& r) {
    std::vector<std::string> flags;
    if (r.overlapButNoContacts) flags.push_back("overlap but no contacts");
    if (r.apartButContacts) flags.push_back("apart but contacts");
    if (!r.traceAgrees) flags.push_back("the stages shown differ from CollideBoxes");
    return flags;
}

Scene BuildScene(const SceneInput& in, const PairReport& r) {
    Builder b(in);
    Grid(b);
    Boxes(b, r);
    Generator(b, r);
    OtherRules(b, r);
    Peer(b, r);
    Contenders(b, r);
    Compass(b);
    // Labels are placed in order of worth: the compass's fixed text, the
    // contact numbers, the peer's, the edges', and grid values last.
    std::vector<PendingLabel> edges = std::move(b.labels);
    b.labels.clear();
    ContactLabels(b, r);
    for (PendingLabel& l : edges)
        if (l.mark.kind == MarkKind::PeerPoint) b.labels.push_back(std::move(l));
    for (PendingLabel& l : edges)
        if (l.mark.kind != MarkKind::PeerPoint) b.labels.push_back(std::move(l));
    BannersAndNotes(b, r);
    PlaceLabels(b);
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
