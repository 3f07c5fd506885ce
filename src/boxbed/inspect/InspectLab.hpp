// InspectLab: the lab from the command line. --lab runs it and prints the
// table (or JSON lines) on standard output, with progress on standard error
// when that is a terminal; --lab-merge reads the JSON of shards and prints
// the whole run's. Messages and statuses are the batch mode's.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include <boxbed/inspect/InspectArgs.hpp>
#include <boxbed/inspect/InspectBatch.hpp>
#include <boxbed/lab/LabRun.hpp>

namespace boxbed {

// Statuses: a full run; bad arguments or input (or output that could not be written).
inline constexpr int kLabDone = 0, kLabBadInput = 2;

// The cases of the file at `path` ("-": standard input) for RunLab, read a
// line at a time. A line that cannot be read is handed to `problem` as the
// batch mode words it ("FILE:LINE: reason"); the reading goes on.
LabCaseSource LabCaseFileSource(const std::string& path, const std::function<void(const std::string&)>& problem);

// --lab. `progress` shows a line on `err` while it runs (a terminal).
int RunLabCommand(const InspectArgs& args, const BatchSink& out, std::ostream& err, bool progress);
// --lab-merge.
int RunLabMergeCommand(const InspectArgs& args, const BatchSink& out, std::ostream& err);

}  // namespace boxbed
