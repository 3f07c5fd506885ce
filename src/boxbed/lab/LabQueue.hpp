// LabQueue: how a run's pairs reach its threads. The calling thread cuts the
// populations into chunks and the workers take them from a bounded queue, so
// that a case file streams through; the per-pair rows the workers make are
// handed on in the chunks' order, whichever thread finished first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

// One pair of a case file, the line it is on, and what the line records.
struct LabCase {
    std::int64_t line = 0;
    std::array<Body, 2> pair{};
    std::optional<CaseLine> recorded;  // kept when the line carries results
};

// A slice of a population: a family's pairs by their ordinal in this shard,
// or the cases themselves.
struct LabChunk {
    std::size_t population = 0;
    std::int64_t sequence = 0;  // order of the chunks, for the per-pair rows
    std::int64_t first = 0, count = 0;
    std::vector<LabCase> cases;
};

class LabChunkQueue {
public:
    explicit LabChunkQueue(std::size_t capacity) : capacity_(capacity) {}
    // False once the queue was stopped.
    bool Push(LabChunk&& c);
    // Nothing once the queue is closed and empty, or stopped.
    std::optional<LabChunk> Pop();
    // No more chunks will come.
    void Close();
    // Stop now: what is queued is dropped.
    void Stop();

private:
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<LabChunk> queue_;
    bool closed_ = false, stopped_ = false;
};

class LabRowOrder {
public:
    explicit LabRowOrder(const std::function<void(const std::string&)>& out) : out_(out) {}
    void Done(std::int64_t sequence, std::vector<std::string>&& rows);

private:
    const std::function<void(const std::string&)>& out_;
    std::mutex mutex_;
    std::map<std::int64_t, std::vector<std::string>> pending_;
    std::int64_t next_ = 0;
};

}  // namespace boxbed
