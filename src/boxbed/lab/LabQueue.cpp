/*
 * Passes chunks from one producer to worker threads through a bounded queue, and hands the
 * workers' rows on in sequence order. Push waits while the queue is full; Pop waits for a chunk,
 * Close or Stop. Close still lets queued chunks drain, while Stop drops them and wakes both sides.
 */
#include <boxbed/lab/LabQueue.hpp>

#include <utility>

namespace boxbed {

bool LabChunkQueue::Push(LabChunk&& c) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < capacity_ || stopped_; });
    if (stopped_) return false;
    queue_.push_back(std::move(c));
    ready_.notify_one();
    return true;
}

std::optional<LabChunk> LabChunkQueue::Pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !queue_.empty() || closed_ || stopped_; });
    if (stopped_ || queue_.empty()) return std::nullopt;
    LabChunk c = std::move(queue_.front());
    queue_.pop_front();
    // Wakes a Push blocked on a full queue.
    room_.notify_one();
    return c;
}

void LabChunkQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
}

void LabChunkQueue::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    ready_.notify_all();
    room_.notify_all();
}

void LabRowOrder::Done(std::int64_t sequence, std::vector<std::string>&& rows) {
    std::lock_guard lock(mutex_);
    pending_.emplace(sequence, std::move(rows));
    // Flushes every consecutive sequence from next_: if 1 finishes before 0, 1 waits, then both
    // print in order. Any missing sequence holds back all later rows.
    for (auto it = pending_.find(next_); it != pending_.end(); it = pending_.find(next_)) {
        // out_ runs under the lock, so rows never interleave.
        for (const std::string& l : it->second) out_(l);
        pending_.erase(it);
        ++next_;
    }
}

}  // namespace boxbed
