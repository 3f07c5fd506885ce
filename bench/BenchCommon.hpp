// What the benchmarks share: a figure as text, and the processor's name to
// print beside every figure. (Their rounds and medians are the lab's,
// LabRounds.)
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace boxbed::bench {

// v as the format prints it, or "-" for a figure not measured.
inline std::string Figure(double v, const char* format = "%.1f") {
    if (std::isnan(v)) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// The model name the kernel gives (as lscpu prints it).
inline std::string ProcessorName() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            const std::size_t start = colon == std::string::npos ? colon : line.find_first_not_of(" \t", colon + 1);
            if (start != std::string::npos) return line.substr(start);
        }
    return "unknown processor";
}

}  // namespace boxbed::bench
