// boxbed-inspect: reads its command line, then runs the batch mode or opens
// the window.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <boxbed/inspect/model/InspectArgs.hpp>
#include <boxbed/inspect/model/InspectBatch.hpp>
#include <boxbed/lab/LabCommand.hpp>

#if BOXBED_INSPECT_WINDOW
#include <boxbed/inspect/ui/InspectPicture.hpp>
#include <boxbed/inspect/ui/InspectWindow.hpp>
#endif

namespace {

constexpr const char* kMe = "boxbed-inspect: ";

// Standard output is data: a write that failed is a failed run, said once.
int StandardOutputFailed(int error) {
    std::fprintf(stderr, "%sstandard output: %s\n", kMe, boxbed::SystemReason(error).c_str());
    return 2;
}

int Batch(const boxbed::InspectArgs& args) {
    using namespace boxbed;
    // Closed, its number would go to the next file opened (a picture) and
    // the JSON with it.
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return StandardOutputFailed(errno);
    const BatchOptions options{args.batchFile, args.pngDir, args.contenders};
    const BatchSink out = DescriptorSink(STDOUT_FILENO, "standard output");
#if BOXBED_INSPECT_WINDOW
    const int status = RunBatch(options, out, std::cerr, &WriteCasePicture);
#else
    if (!options.pngDir.empty()) {
        std::fprintf(stderr, "%s--png needs what this build lacks: %s\n", kMe, BOXBED_INSPECT_WINDOW_MISSING);
        return 2;
    }
    const int status = RunBatch(options, out, std::cerr, {});
#endif
    // Every line was written as it came; close says what a delayed write
    // (a file on a network) could not do.
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR && status != kBatchUnreadable)
        return StandardOutputFailed(errno);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace boxbed;
    const InspectArgs args = ParseInspectArgs(argc, argv);
    switch (args.kind) {
        case InspectArgs::Help:
            if (std::fputs(InspectUsage().c_str(), stdout) < 0 || std::fflush(stdout) != 0)
                return StandardOutputFailed(errno);
            return 0;
        case InspectArgs::Error:
            std::fprintf(stderr, "%s%s\nTry \"boxbed-inspect --help\".\n", kMe, args.message.c_str());
            return 2;
        case InspectArgs::Batch: return Batch(args);
        // The lab's own program, on the same words.
        case InspectArgs::Lab: return LabMain("boxbed-inspect", args.labWords);
        case InspectArgs::Run: break;
    }
#if BOXBED_INSPECT_WINDOW
    return RunInspectorWindow(args);
#else
    std::fprintf(stderr, "%sthis build has no window; it lacks %s. "
                 "The batch mode (--batch FILE) works.\n", kMe, BOXBED_INSPECT_WINDOW_MISSING);
    return 2;
#endif
}
