// boxbed-inspect: reads its command line, then runs the batch mode or opens
// the window.
#include <cstdio>
#include <iostream>

#include <boxbed/inspect/InspectArgs.hpp>
#include <boxbed/inspect/InspectBatch.hpp>

#if BOXBED_INSPECT_WINDOW
#include <boxbed/inspect/InspectPicture.hpp>
#include <boxbed/inspect/InspectWindow.hpp>
#endif

int main(int argc, char** argv) {
    using namespace boxbed;
    const InspectArgs args = ParseInspectArgs(argc, argv);
    switch (args.kind) {
        case InspectArgs::Help: std::fputs(InspectUsage().c_str(), stdout); return 0;
        case InspectArgs::Error:
            std::fprintf(stderr, "boxbed-inspect: %s\nTry \"boxbed-inspect --help\".\n", args.message.c_str());
            return 2;
        case InspectArgs::Batch: {
            BatchOptions options{args.batchFile, args.pngDir};
#if BOXBED_INSPECT_WINDOW
            return RunBatch(options, std::cout, std::cerr, &WriteCasePicture);
#else
            if (!options.pngDir.empty()) {
                std::fprintf(stderr, "boxbed-inspect: --png needs what this build lacks: %s\n",
                             BOXBED_INSPECT_WINDOW_MISSING);
                return 2;
            }
            return RunBatch(options, std::cout, std::cerr, {});
#endif
        }
        case InspectArgs::Run: break;
    }
#if BOXBED_INSPECT_WINDOW
    return RunInspectorWindow(args);
#else
    std::fprintf(stderr, "boxbed-inspect: this build has no window; it lacks %s. "
                 "The batch mode (--batch FILE) works.\n", BOXBED_INSPECT_WINDOW_MISSING);
    return 2;
#endif
}
