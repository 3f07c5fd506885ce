// InspectCanvas: Dear ImGui's side of the picture: the context's look and
// font (DejaVu Sans at the display's scale) and the canvas scene drawn into
// a draw list, antialiased.
#pragma once

#include <string>

#include <boxbed/view/Scene.hpp>

struct ImDrawList;

namespace boxbed {

// The text size at a scale of 1, in pixels.
inline constexpr float kInspectFontPixels = 15.0f;

// Makes a fresh ImGui context with the inspector's style and font at `scale`.
// Returns what went wrong with the font ("" when DejaVu Sans was loaded;
// ImGui's own font is used otherwise).
std::string CreateInspectContext(double scale);
// Ends the current context.
void DestroyInspectContext();

// Text sizes as the current context's font draws them, for SceneInput::measure.
TextMeasure ImGuiTextMeasure();

// Draws the scene, clipped to its canvas.
void DrawScene(ImDrawList* list, const Scene& scene, const CanvasRect& canvas, double uiScale);
// Draws `text` at the canvas's bottom centre; `strength`, from 0 (not drawn) to
// 1, fades it in and out.
void DrawMessage(ImDrawList* list, const CanvasRect& canvas, const std::string& text, double strength, double uiScale);

}  // namespace boxbed
