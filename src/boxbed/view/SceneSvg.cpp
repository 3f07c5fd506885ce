/*
 * Turns a built Scene into one SVG string. Each SceneItem becomes a few elements wrapped in a <g>
 * whose class is the item's role, written in the scene's order over a background rectangle. Every
 * coordinate goes through SvgNumber, every piece of text through SvgEscape, and every colour
 * through Paint, which writes the alpha as a separate opacity. A strong item's glow is written
 * before its own elements, so it lies beneath them.
 */
#include <boxbed/view/SceneSvg.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <boxbed/cases/CaseLine.hpp>

namespace boxbed {

// Alpha is left out here; Paint writes it as a separate opacity attribute.
std::string SvgColour(Rgba c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(c.r), unsigned(c.g), unsigned(c.b));
    return text;
}

// Replaces the five XML special characters with entities, so text and attribute values cannot
// close their element or their quotes, e.g. a<b becomes a&lt;b.
std::string SvgEscape(std::string_view raw) {
    const std::string text = SafeText(raw);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Keeps one decimal and trims a whole number: 7.96 prints as "8.0", then becomes "8". A small
// negative such as -0.04 prints as "-0.0", becomes "0.0", then "0".
std::string SvgNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s == "-0.0") s = "0.0";
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

namespace {

using N = double;
std::string Num(N v) { return SvgNumber(v); }

// A fill or stroke in a colour, with its alpha as an opacity.
std::string Paint(const char* what, Rgba c) {
    std::string s = std::string(" ") + what + "=\"" + SvgColour(c) + "\"";
    // A fully opaque colour gets no opacity attribute. For other alphas the ratio is rounded to
    // three places before SvgNumber, e.g. alpha 128 gives 0.502, written "0.5".
    if (c.a != 255) s += std::string(" ") + what + "-opacity=\"" + Num(std::round(c.a / 255.0 * 1000) / 1000) + "\"";
    return s;
}

std::string Points(const std::vector<DPoint>& pts) {
    std::string s;
    // Points are space-separated "x,y" pairs, the form both polygon and polyline take.
    for (const DPoint& p : pts) s += (s.empty() ? "" : " ") + Num(p.x) + "," + Num(p.y);
    return s;
}

std::string Stroke(const std::vector<DPoint>& p, Rgba c, double width, bool closed, bool dashed) {
    std::string s = std::string("<") + (closed ? "polygon" : "polyline") + " points=\"" + Points(p) + "\" fill=\"none\"" +
                    Paint("stroke", c) + " stroke-width=\"" + Num(width) + "\" stroke-linejoin=\"round\"";
    // The window's dashes: by the line's thickness.
    if (dashed) s += " stroke-dasharray=\"" + Num(6 * width + 2) + " " + Num(4 * width + 2) + "\"";
    return s + "/>";
}

std::string Line(DPoint a, DPoint b, Rgba c, double width) {
    return "<line x1=\"" + Num(a.x) + "\" y1=\"" + Num(a.y) + "\" x2=\"" + Num(b.x) + "\" y2=\"" + Num(b.y) + "\"" +
           Paint("stroke", c) + " stroke-width=\"" + Num(width) + "\"/>";
}

std::string Circle(DPoint p, double r, const std::string& paint) {
    return "<circle cx=\"" + Num(p.x) + "\" cy=\"" + Num(p.y) + "\" r=\"" + Num(r) + "\"" + paint + "/>";
}

// A zero-length or NaN arrow returns an empty string, which SceneSvg then leaves out. At thickness
// 2 the head is 10 long and 12 wide. The shaft stops at the head's base, so its round cap does not
// poke past the tip, and paint-order puts the head's dark outline under its fill.
std::string Arrow(DPoint a, DPoint b, Rgba c, double thick) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 0)) return {};
    const DPoint u{(b.x - a.x) / len, (b.y - a.y) / len}, n{-u.y, u.x};
    const double head = 3 * thick + 4;
    const DPoint base{b.x - u.x * head, b.y - u.y * head};
    const DPoint h1{base.x + n.x * head * 0.6, base.y + n.y * head * 0.6};
    const DPoint h2{base.x - n.x * head * 0.6, base.y - n.y * head * 0.6};
    return Line(a, base, Palette::Halo, thick + 2) + Line(a, base, c, thick) + "<polygon points=\"" +
           Points({b, h1, h2}) + "\"" + Paint("fill", c) + Paint("stroke", Palette::Halo) +
           " stroke-width=\"1.5\" paint-order=\"stroke\"/>";
}

// Text centred on its plate, in the window's font at the scene's scale.
std::string Plate(const DRect& r, const std::string& text, Rgba c, Rgba back, double scale, bool outlined) {
    std::string s = "<rect x=\"" + Num(r.x0) + "\" y=\"" + Num(r.y0) + "\" width=\"" + Num(r.x1 - r.x0) +
                    "\" height=\"" + Num(r.y1 - r.y0) + "\" rx=\"" + Num(3 * scale) + "\"" + Paint("fill", back) +
                    (outlined ? Paint("stroke", c) + " stroke-width=\"" + Num(2 * scale) + "\"" : std::string()) + "/>";
    // Lines one under the other, the block centred on the plate.
    std::vector<std::string> lines;
    // Splits on newlines. Text with no newline gives one line, and a trailing newline gives an
    // empty last line, which still takes its height.
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    const double lineHeight = 17.5 * scale;  // EstimateTextSize's line
    // Two lines at scale 1 on a plate centred at y 100 give top 82.5 and lines at 91.25 and
    // 108.75. The root's dominant-baseline and text-anchor centre each line on those points.
    const double cx = 0.5 * (r.x0 + r.x1), top = 0.5 * (r.y0 + r.y1) - lineHeight * double(lines.size()) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += "<text x=\"" + Num(cx) + "\" y=\"" + Num(top + lineHeight * (double(i) + 0.5)) + "\"" + Paint("fill", c) +
             ">" + SvgEscape(lines[i]) + "</text>";
    return s;
}

// Every mark kind gets a glow disc of the mark's radius plus 6 pixels at the scene's scale,
// whatever its shape. Labels get no glow here; Item outlines their plate instead.
std::string Glow(const SceneItem& it, double scale) {
    const double wide = 6 * scale;
    switch (it.kind) {
        case SceneKind::Line: return Stroke(it.points, Palette::Glow, it.size + wide, it.closed, false);
        case SceneKind::Arrow: return Line(it.points[0], it.points[1], Palette::Glow, it.size + wide);
        case SceneKind::Dot:
        case SceneKind::Ring:
        case SceneKind::Cross:
        case SceneKind::Diamond: return Circle(it.points[0], it.size + wide, Paint("fill", Palette::Glow));
        default: return {};
    }
}

// The glow is built first so it sits under the item. For Cross and Diamond, size is the reach from
// the centre, while their stroke width comes from the scene's scale.
std::string Item(const SceneItem& it, double s) {
    const std::vector<DPoint>& p = it.points;
    std::string out = it.strong ? Glow(it, s) : std::string();
    switch (it.kind) {
        case SceneKind::Polygon: return out + "<polygon points=\"" + Points(p) + "\"" + Paint("fill", it.color) + "/>";
        case SceneKind::Line:
            // Thin lines (the grid) and dashed ones go without a halo, as in the window.
            if (it.size > 1.01 && !it.dashed) out += Stroke(p, Palette::Halo, it.size + 2, it.closed, false);
            return out + Stroke(p, it.color, it.size, it.closed, it.dashed);
        case SceneKind::Arrow: return out + Arrow(p[0], p[1], it.color, it.size);
        case SceneKind::Dot:
            return out + Circle(p[0], it.size + 1.5, Paint("fill", Palette::Halo)) +
                   Circle(p[0], it.size, Paint("fill", it.color));
        case SceneKind::Ring:
            // A wide dark ring goes under a narrow coloured one, so the ring shows on any fill.
            return out + Circle(p[0], it.size, " fill=\"none\"" + Paint("stroke", Palette::Halo) + " stroke-width=\"3.5\"") +
                   Circle(p[0], it.size, " fill=\"none\"" + Paint("stroke", it.color) + " stroke-width=\"1.5\"");
        case SceneKind::Cross:
            for (const double sgn : {-1.0, 1.0}) {
                const DPoint a{p[0].x - it.size, p[0].y - sgn * it.size}, b{p[0].x + it.size, p[0].y + sgn * it.size};
                out += Line(a, b, Palette::Halo, 2 * s + 2) + Line(a, b, it.color, 2 * s);
            }
            return out;
        case SceneKind::Diamond: {
            const std::vector<DPoint> d = {{p[0].x, p[0].y - it.size}, {p[0].x + it.size, p[0].y},
                                           {p[0].x, p[0].y + it.size}, {p[0].x - it.size, p[0].y}};
            return out + Stroke(d, Palette::Halo, 2 * s + 2, true, false) + Stroke(d, it.color, 2 * s, true, false);
        }
        case SceneKind::Label: return out + Plate(it.rect, it.text, it.color, Palette::LabelBack, s, it.strong);
        case SceneKind::Note: return out + Plate(it.rect, it.text, it.color, Palette::LabelBack, s, false);
        case SceneKind::Banner: return out + Plate(it.rect, it.text, it.color, it.fill, s, false);
    }
    // Reached only for a kind value outside those listed, and then holds just the glow, if any.
    return out;
}

}  // namespace

// The viewBox starts at the canvas's own corner, so window-pixel coordinates land where the window
// draws them. The root's text settings are what Plate relies on to centre its lines.
std::string SceneSvg(const Scene& scene, const std::string& cssClass) {
    const CanvasRect& c = scene.canvas;
    const double s = scene.uiScale;
    std::string out = "<svg class=\"" + SvgEscape(cssClass) + "\" width=\"" +
                      Num(c.width) + "\" height=\"" + Num(c.height) + "\" viewBox=\"" + Num(c.x) + " " + Num(c.y) +
                      " " + Num(c.width) + " " + Num(c.height) + "\" role=\"img\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"" +
                      Num(13 * s) + "\" text-anchor=\"middle\" dominant-baseline=\"central\" stroke-linecap=\"round\">";
    out += "<rect x=\"" + Num(c.x) + "\" y=\"" + Num(c.y) + "\" width=\"" + Num(c.width) + "\" height=\"" +
           Num(c.height) + "\"" + Paint("fill", Palette::Background) + "/>";
    for (const SceneItem& it : scene.items) {
        // Label, Note and Banner draw from their rect, so only they may come without points. Other
        // kinds need at least points[0].
        if (it.points.empty() && it.kind != SceneKind::Label && it.kind != SceneKind::Note && it.kind != SceneKind::Banner)
            continue;
        const std::string drawn = Item(it, s);
        // An item that draws nothing, such as a zero-length arrow, leaves no empty group behind.
        if (drawn.empty()) continue;
        out += it.role.empty() ? "<g>" : "<g class=\"" + SvgEscape(it.role) + "\">";
        out += drawn + "</g>";
    }
    return out + "</svg>";
}

}  // namespace boxbed
