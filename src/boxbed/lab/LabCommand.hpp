// LabCommand: the lab from the command line, as boxbed-lab runs it and
// boxbed-inspect --lab hands over to it. A run prints the table (or JSON
// lines) on standard output, with progress on standard error when that is
// a terminal; --lab-merge reads the JSON of shards and prints the whole
// run's.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <boxbed/cases/CaseFile.hpp>
#include <boxbed/lab/LabArgs.hpp>
#include <boxbed/lab/LabRun.hpp>

namespace boxbed {

// Statuses: a full run; bad arguments or input (or output that could not be written).
inline constexpr int kLabDone = 0, kLabBadInput = 2;

// The cases of the file at `path` ("-": standard input) for RunLab, read a
// line at a time. A line that cannot be read is handed to `problem` as the
// command words it ("FILE:LINE: reason"); the reading goes on.
LabCaseSource LabCaseFileSource(const std::string& path, const std::function<void(const std::string&)>& problem);

// A run. `program` starts every message ("boxbed-lab"); `progress` shows a
// line on `err` while it runs (a terminal). `contenders` stand beside the
// settings' own (the Python module's functions).
int RunLabCommand(const std::string& program, const LabArgs& args, const TextSink& out, std::ostream& err,
                  bool progress, const std::vector<LabContender>& extra = {});
// --lab-merge.
int RunLabMergeCommand(const std::string& program, const LabArgs& args, const TextSink& out, std::ostream& err);

// What a run's settings were, as far as its summaries tell (families,
// count, seed, referee, contenders): for a report of merged shards.
LabSettings LabSettingsOfSummaries(const std::vector<LabSummary>& summaries);
// The output of a run whose summaries are in hand (made elsewhere, as on a
// Dask cluster): the table, the JSON lines or one worst pair's case line on
// `out`, and the report when args ask for it. Its status as the program's.
int LabFinish(const std::string& program, const LabArgs& args, const LabSettings& settings,
              const std::vector<LabSummary>& summaries, const TextSink& out, std::ostream& err);

// The whole program on its words (after the program's name), on standard
// output and standard error: what boxbed-lab's main and boxbed-inspect
// --lab run.
int LabMain(const std::string& program, const std::vector<std::string>& words);

}  // namespace boxbed
