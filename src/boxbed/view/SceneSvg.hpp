// SceneSvg: a scene as one <svg> element, drawn as the inspector's canvas
// draws it (the same shapes, halos, plates and colours), for pages that
// hold their pictures inline: the lab's report. Every item carries its role
// as its class; coordinates are pixels to a tenth, the text escaped.
#pragma once

#include <string>

#include <boxbed/view/Scene.hpp>

namespace boxbed {

// The scene over its canvas's background, `cssClass` on the <svg> element.
std::string SceneSvg(const Scene& scene, const std::string& cssClass = "scene");

// "#rrggbb" of a colour; its alpha is left to the caller.
std::string SvgColour(Rgba colour);
// Text made safe for an SVG or HTML page: control bytes and bytes that are
// not UTF-8 as \xHH, then the five markup characters escaped.
std::string SvgEscape(std::string_view text);
// A pixel coordinate to a tenth, "-0" as "0" and whole values without ".0".
std::string SvgNumber(double v);

}  // namespace boxbed
