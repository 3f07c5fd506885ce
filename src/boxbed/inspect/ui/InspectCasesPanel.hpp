// InspectCasesPanel: the case file: its path and Open, Previous and Next,
// and whether the case shown is as recorded, differs, or was edited.
#pragma once

#include <cstdint>
#include <string>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

namespace boxbed {

struct CasesFields {
    std::string path;         // the path field
    std::string openRequest;  // set when Open is pressed; the window opens it
};

void DrawCasesPanel(const InspectorState& state, CasesFields& fields, PanelEvents& out);

}  // namespace boxbed
