/*
 * Draws the inspector's canvas through Dear ImGui's draw list and sets up the ImGui context that
 * all of this needs. CreateInspectContext must run before ImGuiTextMeasure's function, DrawScene
 * or DrawMessage is called, and DestroyInspectContext ends the context. DrawScene walks the
 * Scene's items in order. For each item it converts the double points to ImVec2 and draws an
 * optional glow, then mostly a darker halo, then the item's own colour, all clipped to the canvas.
 * Text plates are centred using the current font, the same one ImGuiTextMeasure reports to the
 * scene's layout, so the plates the scene sized fit the drawn text.
 */
#include <boxbed/inspect/ui/InspectCanvas.hpp>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace boxbed {

namespace {

ImU32 Col(Rgba c, double strength = 1) {
    return IM_COL32(c.r, c.g, c.b, int(std::lround(c.a * std::clamp(strength, 0.0, 1.0))));
}
ImVec2 V(const DPoint& p) { return ImVec2(float(p.x), float(p.y)); }

std::vector<ImVec2> Points(const std::vector<DPoint>& pts) {
    std::vector<ImVec2> out;
    for (const DPoint& p : pts) out.push_back(V(p));
    return out;
}

// AA filling wants the points clockwise on the screen.
void Clockwise(std::vector<ImVec2>& p) {
    // Shoelace sum, twice the signed area. With y downward, a positive sum is clockwise on screen:
    // for (0,0), (1,0), (1,1) the sum is 1, so the points are kept as they are.
    double area = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const ImVec2& a = p[i];
        const ImVec2& b = p[(i + 1) % p.size()];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (area < 0) std::reverse(p.begin(), p.end());
}

void Stroke(ImDrawList* l, const std::vector<ImVec2>& p, ImU32 c, float thick, bool closed, bool dashed) {
    if (!dashed) {
        l->AddPolyline(p.data(), int(p.size()), c, closed ? ImDrawFlags_Closed : 0, thick);
        return;
    }
    // Dashes by count, not by a growing float, so that no length makes the
    // loop stall; the scene cuts lines to the canvas, and the cap keeps a
    // stray one bounded too.
    constexpr int kMaxDashes = 4096;
    // Dash and gap grow with thickness. At thickness 1 a dash is 8 and a gap 6, a period of 14, so
    // a 100-pixel segment gets ceil(100/14) = 8 dashes, the last one cut at the segment's end.
    const float dash = 6 * thick + 2, gap = 4 * thick + 2;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const ImVec2 a = p[i], b = p[i + 1];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        // `!(len > 0)` also catches NaN, so zero-length and non-finite segments are skipped.
        if (!(len > 0) || !std::isfinite(len)) continue;
        const ImVec2 u((b.x - a.x) / len, (b.y - a.y) / len);
        // Computed in double and capped before the int conversion, so a huge length cannot
        // overflow the count.
        const int n = int(std::min<double>(std::ceil(double(len) / (dash + gap)), kMaxDashes));
        for (int k = 0; k < n; ++k) {
            // Dashes restart at each vertex; min keeps the last dash inside the segment.
            const float s = float(k) * (dash + gap), e = std::min(len, s + dash);
            l->AddLine(ImVec2(a.x + u.x * s, a.y + u.y * s), ImVec2(a.x + u.x * e, a.y + u.y * e), c, thick);
        }
    }
}

// Text centred on its plate; the scene sized the plate for this font.
void Plate(ImDrawList* l, const DRect& r, const std::string& text, ImU32 c, ImU32 back, double scale) {
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    l->AddRectFilled(ImVec2(float(r.x0), float(r.y0)), ImVec2(float(r.x1), float(r.y1)), back, 3 * float(scale));
    // The text's corner is rounded to whole pixels.
    const ImVec2 at(std::round(float(0.5 * (r.x0 + r.x1)) - size.x / 2), std::round(float(0.5 * (r.y0 + r.y1)) - size.y / 2));
    l->AddText(at, c, text.c_str());
}

void Arrow(ImDrawList* l, ImVec2 a, ImVec2 b, ImU32 c, float thick) {
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    if (len <= 0) return;
    const ImVec2 u((b.x - a.x) / len, (b.y - a.y) / len), n(-u.y, u.x);
    // The head grows with thickness: at thickness 2 it is 10 pixels long and 12 wide at its base.
    const float head = 3 * thick + 4;
    const ImVec2 base(b.x - u.x * head, b.y - u.y * head);
    const ImU32 halo = Col(Palette::Halo);
    // The shaft stops at the head's base; its halo, 2 pixels wider, goes first so the colour lies
    // on top.
    l->AddLine(a, base, halo, thick + 2);
    l->AddLine(a, base, c, thick);
    const ImVec2 h1(base.x + n.x * head * 0.6f, base.y + n.y * head * 0.6f);
    const ImVec2 h2(base.x - n.x * head * 0.6f, base.y - n.y * head * 0.6f);
    l->AddTriangle(b, h1, h2, halo, 1.5f);
    // Filled in both vertex orders, so one of the two is clockwise on screen whichever way the
    // arrow points.
    l->AddTriangleFilled(b, h2, h1, c);
    l->AddTriangleFilled(b, h1, h2, c);
}

// A soft wide band under the highlighted mark, so that it shows on any ground.
void Glow(ImDrawList* l, const SceneItem& it, const std::vector<ImVec2>& p, float scale) {
    const ImU32 glow = Col(Palette::Glow);
    const float wide = 6 * scale;
    // Polygons and text plates get no glow. Arrows read p[0] and p[1], so they need two points.
    switch (it.kind) {
        case SceneKind::Line: Stroke(l, p, glow, float(it.size) + wide, it.closed, false); break;
        case SceneKind::Arrow: l->AddLine(p[0], p[1], glow, float(it.size) + wide); break;
        case SceneKind::Dot:
        case SceneKind::Ring:
        case SceneKind::Cross:
        case SceneKind::Diamond: l->AddCircleFilled(p[0], float(it.size) + wide, glow, 32); break;
        default: break;
    }
}

}  // namespace

TextMeasure ImGuiTextMeasure() {
    // ImGui is called when the function runs, not when it is made, so sizes follow the font of the
    // context current at that moment. The pointer pair means the string_view need not end in a
    // null.
    return [](std::string_view text) {
        const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
        return DPoint{double(size.x), double(size.y)};
    };
}

// Returns "" only when the DejaVu font file exists and loads; in every other case the returned
// text says why, and ImGui's default font at 13 pixels times `scale` is added instead.
std::string CreateInspectContext(double scale) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini left in the user's folder
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    // The SDL_Renderer backend samples the font texture without filtering:
    // antialiased lines by geometry, not by texture.
    style.AntiAliasedLinesUseTex = false;
    style.AntiAliasedLines = true;
    style.AntiAliasedFill = true;
    style.WindowRounding = 0;
    // ImGui's own grey is too dim on a highlighted row.
    const Rgba dim = Palette::TextDim;
    style.Colors[ImGuiCol_TextDisabled] = ImVec4(dim.r / 255.0f, dim.g / 255.0f, dim.b / 255.0f, 1.0f);
    // Scales paddings, spacings and roundings to the display scale, after the colours and flags
    // are set.
    style.ScaleAllSizes(float(scale));
    std::string problem;
#ifdef BOXBED_INSPECT_FONT
    const char* font = BOXBED_INSPECT_FONT;
    // The file is checked for existence before loading; a null from AddFontFromFileTTF falls
    // through to the default font below.
    if (std::filesystem::exists(font) &&
        io.Fonts->AddFontFromFileTTF(font, std::round(kInspectFontPixels * float(scale))))
        return problem;
    problem = std::string("cannot load the font \"") + font + "\"";
#else
    problem = "built without DejaVu Sans (fonts-dejavu-core)";
#endif
    ImFontConfig config;
    config.SizePixels = std::round(13.0f * float(scale));
    io.Fonts->AddFontDefault(&config);
    return problem;
}

void DestroyInspectContext() { ImGui::DestroyContext(); }

void DrawScene(ImDrawList* l, const Scene& scene, const CanvasRect& c, double s) {
    const ImVec2 c0(float(c.x), float(c.y)), c1(float(c.x + c.width), float(c.y + c.height));
    // The clip is intersected with the current one and popped at the end, so nothing spills past
    // the canvas.
    l->PushClipRect(c0, c1, true);
    l->AddRectFilled(c0, c1, Col(Palette::Background));
    const ImU32 halo = Col(Palette::Halo);
    for (const SceneItem& it : scene.items) {
        std::vector<ImVec2> p = Points(it.points);
        const ImU32 col = Col(it.color);
        const float size = float(it.size);
        // The glow is drawn before the item so it lies underneath.
        if (it.strong) Glow(l, it, p, float(s));
        switch (it.kind) {
            case SceneKind::Polygon:
                // AddConvexPolyFilled needs a convex polygon; Clockwise only fixes the winding.
                Clockwise(p);
                l->AddConvexPolyFilled(p.data(), int(p.size()), col);
                break;
            case SceneKind::Line:
                // Grid lines (thin, dim) and dashed lines go without a halo.
                if (size > 1.01f && !it.dashed) Stroke(l, p, halo, size + 2, it.closed, it.dashed);
                Stroke(l, p, col, size, it.closed, it.dashed);
                break;
            case SceneKind::Arrow: Arrow(l, p[0], p[1], col, size); break;
            case SceneKind::Dot:
                l->AddCircleFilled(p[0], size + 1.5f, halo, 24);
                l->AddCircleFilled(p[0], size, col, 24);
                break;
            case SceneKind::Ring:
                l->AddCircle(p[0], size, halo, 24, 3.5f);
                l->AddCircle(p[0], size, col, 24, 1.5f);
                break;
            case SceneKind::Cross:
                // Two diagonals through p[0], each reaching `size` out along both axes. Their
                // width follows the UI scale, not it.size.
                for (float sgn : {-1.0f, 1.0f}) {
                    const ImVec2 a(p[0].x - size, p[0].y - sgn * size), b(p[0].x + size, p[0].y + sgn * size);
                    l->AddLine(a, b, halo, float(2 * s) + 2);
                    l->AddLine(a, b, col, float(2 * s));
                }
                break;
            case SceneKind::Diamond: {
                const ImVec2 d[4] = {ImVec2(p[0].x, p[0].y - size), ImVec2(p[0].x + size, p[0].y),
                                     ImVec2(p[0].x, p[0].y + size), ImVec2(p[0].x - size, p[0].y)};
                l->AddPolyline(d, 4, halo, ImDrawFlags_Closed, float(2 * s) + 2);
                l->AddPolyline(d, 4, col, ImDrawFlags_Closed, float(2 * s));
                break;
            }
            case SceneKind::Label:
                // A strong label gets an outline one pixel outside its plate, drawn before the
                // plate so the plate covers its inner edge.
                if (it.strong)
                    l->AddRect(ImVec2(float(it.rect.x0) - 1, float(it.rect.y0) - 1),
                               ImVec2(float(it.rect.x1) + 1, float(it.rect.y1) + 1), col, 3 * float(s), 0, float(2 * s));
                Plate(l, it.rect, it.text, col, Col(Palette::LabelBack), s);
                break;
            case SceneKind::Note: Plate(l, it.rect, it.text, col, Col(Palette::LabelBack), s); break;
            // Banners take their plate colour from the item; labels and notes share LabelBack.
            case SceneKind::Banner: Plate(l, it.rect, it.text, col, Col(it.fill), s); break;
        }
    }
    l->PopClipRect();
}

void DrawMessage(ImDrawList* l, const CanvasRect& c, const std::string& text, double strength, double s) {
    // Nothing is drawn for empty text or a strength of zero or less.
    if (text.empty() || strength <= 0) return;
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const float pad = float(6 * s);
    // Bottom centre: clear of the grid's values down the left and of an inset.
    const ImVec2 p0(std::round(float(c.x + 0.5 * c.width) - size.x / 2), float(c.y + c.height) - size.y - pad * 3);
    l->AddRectFilled(ImVec2(p0.x - pad, p0.y - pad), ImVec2(p0.x + size.x + pad, p0.y + size.y + pad),
                     Col(Palette::LabelBack, strength), 4 * float(s));
    l->AddText(p0, Col(Palette::Text, strength), text.c_str());
}

}  // namespace boxbed
