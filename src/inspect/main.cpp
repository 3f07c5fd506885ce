// boxbed-inspect: reads its command line, puts the inspector's handlers on
// frmMain and hands the window to the toolkit.
#include <cstdio>

#include "app/frmMain.hpp"
#include "inspect/InspectArgs.hpp"
#include "inspect/frmInspect.hpp"

int main(int argc, char** argv) {
    using namespace boxbed;
    const InspectArgs args = ParseInspectArgs(argc, argv);
    if (args.kind == InspectArgs::Help) {
        std::fputs(InspectUsage().c_str(), stdout);
        return 0;
    }
    if (args.kind == InspectArgs::Error) {
        std::fprintf(stderr, "boxbed-inspect: %s\nTry \"boxbed-inspect --help\".\n", args.message.c_str());
        return 2;
    }
    if (args.pair) Inspector = InspectorStart(*args.pair);
    frmMain = NewInspectForm();
    return RunApplication(frmMain);
}
