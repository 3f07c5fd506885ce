// The referee made for two boxes and GEOS, its cross-check, give the lab the
// same table to every digit it prints, on every family (the time aside).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <boxbed/lab/LabReferee.hpp>
#include <boxbed/lab/LabRun.hpp>
#include <boxbed/lab/LabTable.hpp>

using namespace boxbed;

namespace {

// The table without its last column, ns/pair.
std::string WithoutTime(const std::string& table) {
    std::istringstream in(table);
    std::string line, out;
    while (std::getline(in, line)) {
        // The time's column, and the padding its width put before it.
        line = line.substr(0, line.find_last_of(' '));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

TEST(LabRunReferees, BothRefereesGiveTheSameTable) {
    if (!RefereeAvailable(LabRefereeKind::Geos)) GTEST_SKIP() << "built without GEOS";
    LabSettings settings;
#ifdef BOXBED_SANITIZED
    settings.count = 400;
#else
    settings.count = 3000;
#endif
    settings.contenders = {"core", "rules:1,0,none"};
    settings.repetitions = 1;
    const LabResult boxes = RunLab(settings);
    settings.geos = true;
    const LabResult geos = RunLab(settings);
    ASSERT_TRUE(boxes.error.empty()) << boxes.error;
    ASSERT_TRUE(geos.error.empty()) << geos.error;
    EXPECT_EQ(WithoutTime(LabTable(boxes.summaries)), WithoutTime(LabTable(geos.summaries)));
    EXPECT_EQ(boxes.summaries.front().referee, "boxes");
    EXPECT_EQ(geos.summaries.front().referee, "geos");
}

}  // namespace
