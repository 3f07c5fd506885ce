// boxbed-inspect: reads its command line, makes the inspector's window and
// hands it to the toolkit.
#include <cstdio>

#include <boxbed/inspect/InspectArgs.hpp>
#include <boxbed/inspect/frmInspect.hpp>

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
    frmInspect = NewInspectForm();
    return RunApplication(frmInspect);
}
