// The README's table of the lab's metrics is the lab's own list: every
// metric, in order, with its column, JSON name, unit and meaning as
// kLabMetrics gives them, so that the two cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boxbed/lab/LabSummary.hpp>

using namespace boxbed;

namespace {

std::vector<std::string> TableRows(const std::string& readme, const std::string& head) {
    std::vector<std::string> rows;
    std::istringstream in(readme);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == head) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("|---", 0) == 0) continue;
        if (line.rfind("| ", 0) != 0) break;
        rows.push_back(line);
    }
    return rows;
}

TEST(LabReadme, TheMetricsTableIsTheLabsOwnList) {
    std::ifstream file(BOXBED_README);
    ASSERT_TRUE(file) << BOXBED_README;
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<std::string> rows = TableRows(text.str(), "| column | JSON | unit | what it measures |");
    ASSERT_EQ(rows.size(), kLabMetrics.size()) << "one row per metric";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LabMetricInfo& m = kLabMetrics[i];
        const std::string want = std::string("| ") + m.column + " | `" + m.json + "` | " + m.unit + " | " + m.meaning + " |";
        EXPECT_EQ(rows[i], want) << "row " << i;
    }
}

}  // namespace
