#include <boxbed/inspect/InspectArgs.hpp>

#include <boxbed/inspect/InspectCase.hpp>
#include <boxbed/inspect/InspectView.hpp>

namespace boxbed {

InspectArgs ParseInspectArgs(int argc, const char* const* argv) {
    InspectArgs out{InspectArgs::Run, {}, std::nullopt};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return InspectArgs{InspectArgs::Help, {}, std::nullopt};
        if (arg == "--case") {
            if (i + 1 >= argc) return InspectArgs{InspectArgs::Error, "--case needs a line printed by key C", std::nullopt};
            std::string why;
            const auto c = ParseInspectCase(argv[++i], &why);
            if (!c) return InspectArgs{InspectArgs::Error, "--case: " + why, std::nullopt};
            out.pair = std::array<Body, 2>{c->a, c->b};
            continue;
        }
        return InspectArgs{InspectArgs::Error, "unknown option \"" + arg + "\"", std::nullopt};
    }
    return out;
}

std::string InspectUsage() {
    std::string s =
        "Usage: boxbed-inspect [--case LINE] [--help]\n"
        "Shows two boxes, A and B, and the contacts CollideBoxes finds between them:\n"
        "each contact, its normal, the reference face, the incident edge and the\n"
        "side lines that clipped it.\n"
        "\n"
        "Options:\n"
        "  --case LINE   start from a pair printed by key C (\"boxbed-case A ...\")\n"
        "  -h, --help    print this and exit\n"
        "\n"
        "Controls:\n";
    for (const std::string& line : InspectorHelpLines()) s += line + "\n";
    return s;
}

}  // namespace boxbed
