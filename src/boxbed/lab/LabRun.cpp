/*
 * Runs the lab. It checks the settings and takes this shard's share of the pairs, either generated
 * per family or read from a case file, and pushes them in chunks through a queue to a pool of
 * worker threads. Each worker judges every pair once with the referee and builds its swapped,
 * shifted and nudged variants. It then asks every contender for contacts on the variants that
 * contender reruns, measures the metrics and adds them to that thread's own summaries. After the
 * workers join, the thread summaries are merged. Then, unless the run failed or was cancelled,
 * each population's sample is timed using the first thread's instances.
 */
#include <boxbed/lab/LabRun.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabJson.hpp>
#include <boxbed/lab/LabMetrics.hpp>
#include <boxbed/lab/LabReferee.hpp>
#include <boxbed/lab/LabRounds.hpp>

namespace boxbed {

namespace {

// Because a chunk is no larger than a batch, Answer hands a whole chunk to a contender in one
// Collide call per variant.
constexpr std::int64_t kChunkPairs = std::int64_t(kLabBatchPairs);  // pairs a worker takes at a time
// A family with fewer pairs in this shard is timed on all of them.
constexpr std::size_t kTimedSample = 4096;  // pairs of a population ns_per_pair is timed on

// For a case file, pairs stays 0 and the chunk sizes come from the cases read.
struct Population {
    std::string name;
    std::optional<LabFamily> family;  // none: the case file
    std::int64_t pairs = 0;           // this shard's, for a family
};

// The four sets of pairs a chunk's metrics ask about: the pairs, swapped,
// shifted and nudged; each as the interface's boxes.
enum Variant : std::size_t { Pair, Swapped, Shifted, Nudged, kVariants };

// Reused by one worker across its chunks; the arrays are indexed [variant][pair in chunk]. Rows
// are pushed contender by contender, so a row sits at g * n + k.
struct ChunkWork {
    std::vector<std::array<Body, 2>> pairs;
    std::vector<RefereeVerdict> verdicts;
    std::vector<PairVariants> variants;
    std::vector<const CaseLine*> recorded;
    std::array<std::vector<boxbed_box>, kVariants> a, b;
    std::array<std::vector<boxbed_manifold>, kVariants> out;
    std::array<std::vector<std::int32_t>, kVariants> axes;
    std::array<std::vector<std::string>, kVariants> skipped;
    std::array<std::vector<LabContacts>, kVariants> answers;
    std::vector<std::string> rows;

    // recorded is reset to null each time, so a generated pair never passes on a line left by an
    // earlier chunk.
    void Resize(std::size_t n) {
        pairs.resize(n);
        verdicts.resize(n);
        variants.resize(n);
        recorded.assign(n, nullptr);
        for (std::size_t v = 0; v < kVariants; ++v) {
            a[v].resize(n);
            b[v].resize(n);
            out[v].resize(n);
            axes[v].resize(n);
            skipped[v].resize(n);
            answers[v].resize(n);
        }
    }
};

// One contender on one variant of a chunk: the answers checked against the
// contract. Fatal: the run stops (returned as why).
std::string Answer(LabContenderInstance& instance, ChunkWork& w, std::size_t v, std::size_t n) {
    // Zeroed first, so that an entry a contender leaves untouched reads as an empty manifold and
    // axis 0 rather than the previous chunk's answer.
    std::fill(w.out[v].begin(), w.out[v].begin() + std::ptrdiff_t(n), boxbed_manifold{});
    std::fill(w.axes[v].begin(), w.axes[v].begin() + std::ptrdiff_t(n), 0);
    for (std::size_t i = 0; i < n; ++i) w.skipped[v][i].clear();
    // The reference face is compared only between the pair and its nudged
    // twin (coherence): the swapped and shifted pairs are not asked for it,
    // which spares a contender that works it out apart (the core) half that work.
    const std::size_t faces = v == Pair || v == Nudged ? n : 0;
    // The recorded case lines go only with the plain pair, since the variants are not the recorded
    // case.
    const LabBatch batch{{w.a[v].data(), n},        {w.b[v].data(), n},       {w.out[v].data(), n},
                         {w.axes[v].data(), faces}, {w.skipped[v].data(), n}, {w.recorded.data(), v == Pair ? n : 0}};
    const LabCollideStatus status = instance.Collide(batch);
    // A fatal status with no reason still returns a non-empty string, because the caller stops
    // only on a non-empty one.
    if (status.kind == LabCollideStatus::Fatal) return status.why.empty() ? "the contender failed" : status.why;
    for (std::size_t i = 0; i < n; ++i) {
        LabContacts& c = w.answers[v][i];
        // An invalid status marks every answer of the batch with its reason; the run goes on.
        if (status.kind == LabCollideStatus::Invalid) {
            c = LabContacts{};
            c.invalid = status.why;
            continue;
        }
        // Each manifold is checked against the contract; one that breaks it records the problem in
        // place of contacts.
        if (!LabManifoldValid(w.out[v][i])) {
            c = LabContacts{};
            c.invalid = LabManifoldProblem(w.out[v][i]);
            continue;
        }
        c = LabContactsFromManifold(w.out[v][i]);
        c.axis = w.axes[v][i];
        c.skipped = std::move(w.skipped[v][i]);
    }
    return {};
}

// The contenders alone on a sample of the population, in rounds (LabRounds),
// in batches as the run gives them; the median round stands, with the
// fastest and slowest beside it. The checks of the answers are timed with
// the call: they are what the lab pays for each answer.
std::string TimeContenders(const std::vector<std::array<Body, 2>>& sample, std::vector<LabContenderInstance*> instances,
                           const std::vector<const CaseLine*>& recorded, std::int32_t repetitions,
                           std::vector<LabSummary*> summaries, const std::function<bool()>& cancelled) {
    // With no sample or no repetitions, the timing fields stay as the empty summary left them.
    if (sample.empty() || repetitions < 1) return {};
    // A fresh seed each run: only the visiting order depends on it, not the metrics.
    LabRounds rounds = MakeLabRounds(sample.size(), instances.size(), std::random_device{}());
    std::vector<boxbed_box> a(sample.size()), b(sample.size());
    std::vector<const CaseLine*> lines(sample.size());
    // One batch's worth, reused across batches and contenders, because these answers are only
    // counted.
    std::vector<boxbed_manifold> out(kLabBatchPairs);
    // Every pass writes its contact count here, so the calls' results are used.
    volatile std::int32_t sink = 0;
    std::string why;
    const auto gather = [&](const std::vector<std::size_t>& order) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            a[k] = LabBox(sample[order[k]][0]);
            b[k] = LabBox(sample[order[k]][1]);
            // For a family the recorded list is empty, so every pair gets null.
            lines[k] = order[k] < recorded.size() ? recorded[order[k]] : nullptr;
        }
    };
    const auto pass = [&](std::size_t g) {
        std::int32_t total = 0;
        for (std::size_t first = 0; first < a.size(); first += kLabBatchPairs) {
            const std::size_t n = std::min(kLabBatchPairs, a.size() - first);
            // No axis or skipped spans, so timed calls are not asked for the reference face.
            const LabBatch batch{{a.data() + first, n}, {b.data() + first, n}, {out.data(), n}, {}, {},
                                 {lines.data() + first, n}};
            const LabCollideStatus status = instances[g]->Collide(batch);
            if (status.kind == LabCollideStatus::Fatal) {
                why = status.why;
                return false;
            }
            for (std::size_t i = 0; i < n; ++i) total += LabManifoldValid(out[i]) ? out[i].count : 0;
        }
        sink = sink + total;
        return true;
    };
    for (std::int32_t round = 0; round < repetitions; ++round) {
        // Between rounds: a cancelled run is left untimed rather than kept
        // waiting for the rest of them.
        if (cancelled()) return {};
        // nullopt comes only from a pass that returned false, that is, a fatal status whose reason
        // pass stored in why.
        if (!RunLabRound(rounds, gather, pass)) return why;
    }
    for (std::size_t g = 0; g < instances.size(); ++g) {
        const std::vector<double>& t = rounds.seconds[g];
        // Seconds per round become nanoseconds per pair: 0.002 s over 4096 pairs gives about 488
        // ns.
        const double per = 1e9 / double(sample.size());
        summaries[g]->nsPerPair = LabMedian(t) * per;
        // t is not empty here: repetitions is at least 1, and every round that returned had every
        // contender timed.
        summaries[g]->nsLow = *std::min_element(t.begin(), t.end()) * per;
        summaries[g]->nsHigh = *std::max_element(t.begin(), t.end()) * per;
        summaries[g]->timedPairs = std::int64_t(sample.size());
    }
    return {};
}


// Reads the first "model name" line of /proc/cpuinfo and returns the text after its colon and
// spaces; if the file cannot be read, the result is "unknown".
std::string Processor() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    return "unknown";
}

std::string Compiler() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
    return "unknown";
#endif
}

}  // namespace

std::vector<std::string> LabContenderSpecs(const LabSettings& settings) {
    // An explicit list of contenders replaces the defaults.
    if (!settings.contenders.empty()) return settings.contenders;
    return LabDefaultContenderSpecs();
}

std::optional<std::vector<LabContender>> MakeLabContenders(const LabSettings& settings, std::string* error) {
    return MakeLabContenderList(LabContenderSpecs(settings), 0, error);
}

std::vector<std::pair<std::string, std::string>> LabProvenance(const LabSettings& settings,
                                                               const std::vector<LabContender>& contenders) {
    // hardware_concurrency may report 0, hence the floor of 1.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC, written as an ISO 8601 timestamp.
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string families;
    // Families are listed only for generated pairs; an empty list stands for every family and
    // reads "all".
    if (settings.casesPath.empty()) {
        if (settings.families.empty()) families = "all";
        for (const LabFamily f : settings.families) families += std::string(families.empty() ? "" : " ") + LabFamilyName(f);
    }
    std::string specs;
    for (const LabContender& c : contenders) specs += std::string(specs.empty() ? "" : " ") + c.record.specifier;
    return {
#ifdef BOXBED_GIT_DESCRIBE
        {"commit", BOXBED_GIT_DESCRIBE},
#else
        {"commit", "unknown (not built from a checkout)"},
#endif
        {"compiler", Compiler()},
        {"processor", Processor()},
        {"threads", std::to_string(settings.threads > 0 ? unsigned(settings.threads) : cores)},
        {"shard", std::to_string(settings.shard) + " of " + std::to_string(settings.shards)},
        {"date", date},
        {"families", settings.casesPath.empty() ? families : "-"},
        {"cases", settings.casesPath.empty() ? "-" : settings.casesPath},
        {"count", std::to_string(settings.count)},
        {"seed", std::to_string(settings.seed)},
        {"contenders", specs},
        {"referee", settings.geos ? "geos" : "boxes"},
        {"repetitions", std::to_string(settings.repetitions)},
        {"per_pair", settings.perPair ? "yes" : "no"},
    };
}

// The overload that builds the contenders from the settings; a bad specifier gives a result
// carrying only the error.
LabResult RunLab(const LabSettings& settings, LabProgress* progress,
                 const std::function<void(const std::string&)>& perPair, const LabCaseSource& cases) {
    std::string why;
    const std::optional<std::vector<LabContender>> contenders = MakeLabContenders(settings, &why);
    if (!contenders) {
        LabResult result;
        result.error = why;
        return result;
    }
    return RunLab(settings, *contenders, progress, perPair, cases);
}

LabResult RunLab(const LabSettings& settings, const std::vector<LabContender>& contenders, LabProgress* progress,
                 const std::function<void(const std::string&)>& perPair, const LabCaseSource& cases) {
    LabResult result;
    // The shard must lie in 0 to shards - 1; shard 4 of 4 is rejected.
    if (settings.shards < 1 || settings.shard < 0 || settings.shard >= settings.shards) {
        result.error = "shard " + std::to_string(settings.shard) + " of " + std::to_string(settings.shards) +
                       ": there are shards 0 to " + std::to_string(settings.shards - 1);
        return result;
    }
    if (settings.count < 0) {
        result.error = "the count of pairs cannot be negative";
        return result;
    }
    if (!settings.casesPath.empty() && !cases) {
        result.error = settings.casesPath + ": no reader for case files was given";
        return result;
    }
    const LabRefereeKind referee = settings.geos ? LabRefereeKind::Geos : LabRefereeKind::Boxes;
    if (!RefereeAvailable(referee)) {
        result.error = "--referee geos needs GEOS (libgeos-dev), which this build lacks";
        return result;
    }
    if (contenders.empty()) {
        result.error = "no contender to run";
        return result;
    }
    if (const std::string why = CheckLabContenders(contenders); !why.empty()) {
        result.error = why;
        return result;
    }

    std::vector<Population> populations;
    if (!settings.casesPath.empty()) {
        const bool standardInput = settings.casesPath == "-";
        populations.push_back(Population{standardInput ? "standard input" : settings.casesPath, std::nullopt, 0});
    } else {
        std::vector<LabFamily> families = settings.families;
        if (families.empty()) families.assign(kLabFamilies.begin(), kLabFamilies.end());
        for (const LabFamily f : families) {
            // Pairs shard, shard + shards, ... below count.
            const std::int64_t mine =
                settings.count > settings.shard ? (settings.count - settings.shard - 1) / settings.shards + 1 : 0;
            populations.push_back(Population{LabFamilyName(f), f, mine});
        }
    }
    const std::size_t kinds = contenders.size();
    std::int64_t total = 0;
    for (const Population& p : populations) total += p.pairs;
    // The total is known in advance only for generated pairs; a case file leaves it unset.
    if (progress && settings.casesPath.empty()) progress->total = total;

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = settings.threads > 0 ? unsigned(settings.threads) : cores;
    const auto provenance = LabProvenance(settings, contenders);
    // The summary each population and contender starts from; the count applies only to a family.
    const auto empty = [&](const Population& p, const LabContender& c) {
        LabSummary s;
        s.family = p.name;
        s.contender = c.record;
        s.referee = settings.geos ? "geos" : "boxes";
        s.seed = settings.seed;
        s.count = p.family ? settings.count : 0;
        s.shards = settings.shards;
        s.shardsHeld = {settings.shard};
        s.provenance = provenance;
        return s;
    };
    std::vector<std::vector<LabSummary>> partial(threads);
    for (auto& mine : partial)
        for (const Population& p : populations)
            for (const LabContender& c : contenders) mine.push_back(empty(p, c));

    // Every thread's own instance of every contender, made before any work
    // starts, so that one that cannot start stops the run at once.
    std::vector<std::vector<std::unique_ptr<LabContenderInstance>>> instances(threads);
    // One instance per thread per contender, so no instance is used by two threads.
    for (unsigned t = 0; t < threads; ++t)
        for (const LabContender& c : contenders) {
            std::string why;
            auto instance = c.create(why);
            if (!instance) {
                result.error = c.record.name + ": " + (why.empty() ? "could not start" : why);
                return result;
            }
            instances[t].push_back(std::move(instance));
        }

    LabChunkQueue queue(4 * std::size_t(threads));
    LabRowOrder order(perPair);
    // Rows are made only when asked for and when there is somewhere to send them.
    const bool rows = settings.perPair && perPair;
    std::mutex failedMutex;
    std::string failed;  // the first fatal failure of a contender
    const auto cancelled = [&] { return progress && progress->cancel.load(); };
    // Only the first reason is kept. Stopping the queue ends the other workers and the producer.
    const auto fail = [&](std::string why) {
        std::lock_guard lock(failedMutex);
        if (failed.empty()) failed = std::move(why);
        queue.Stop();
    };

    const auto work = [&](unsigned me) {
        ChunkWork w;
        while (std::optional<LabChunk> chunk = queue.Pop()) {
            const Population& p = populations[chunk->population];
            LabSummary* sums = &partial[me][chunk->population * kinds];
            const std::size_t n = p.family ? std::size_t(chunk->count) : chunk->cases.size();
            w.Resize(n);
            w.rows.clear();
            std::int64_t firstIndex = 0, lastIndex = 0;
            for (std::size_t k = 0; k < n; ++k) {
                std::int64_t index = -1;
                if (p.family) {
                    index = settings.shard + (chunk->first + std::int64_t(k)) * settings.shards;
                    w.pairs[k] = LabFamilyPair(*p.family, settings.seed, std::uint64_t(index));
                } else {
                    const LabCase& c = chunk->cases[k];
                    index = c.line;
                    w.pairs[k] = c.pair;
                    // A pointer into the chunk's own cases, valid while this chunk is processed.
                    w.recorded[k] = c.recorded ? &*c.recorded : nullptr;
                }
                if (k == 0) firstIndex = index;
                lastIndex = index;
                // Judged once, for every contender.
                JudgePair(w.pairs[k], referee, w.verdicts[k]);
                // The variants are made from the verdict, so judging must come first.
                w.variants[k] = MakePairVariants(w.pairs[k], w.verdicts[k]);
                const std::array<Body, 2>* sets[kVariants] = {&w.pairs[k], &w.variants[k].swapped,
                                                              &w.variants[k].shifted, &w.variants[k].nudged};
                for (std::size_t v = 0; v < kVariants; ++v) {
                    w.a[v][k] = LabBox((*sets[v])[0]);
                    w.b[v][k] = LabBox((*sets[v])[1]);
                }
            }
            for (std::size_t g = 0; g < kinds; ++g) {
                const LabContenderRecord& record = contenders[g].record;
                // A contender that does not rerun answers only the plain pair; its variant metrics
                // then see null answers.
                const std::size_t asked = record.gives.reruns ? std::size_t(kVariants) : std::size_t(1);
                for (std::size_t v = 0; v < asked; ++v) {
                    if (std::string why = Answer(*instances[me][g], w, v, n); !why.empty()) {
                        // Indexed by variant, to name which set of pairs failed.
                        static const char* const kNames[] = {"", " (swapped)", " (shifted)", " (nudged)"};
                        fail(record.name + ": " + why + " on " +
                             (p.family ? "pairs " : "lines ") + std::to_string(firstIndex) + " to " +
                             std::to_string(lastIndex) + " of " + p.name + kNames[v]);
                        // Leaves the worker. The others stop through the queue stopped by fail.
                        return;
                    }
                }
                for (std::size_t k = 0; k < n; ++k) {
                    PairRuns runs;
                    runs.run = w.answers[Pair][k];
                    if (asked == kVariants) {
                        runs.swapped = &w.answers[Swapped][k];
                        runs.shifted = &w.answers[Shifted][k];
                        runs.nudged = &w.answers[Nudged][k];
                        runs.offset = w.variants[k].offset;
                        runs.shiftPlaced = w.variants[k].shiftPlaced;
                        runs.nudgePlaced = w.variants[k].nudgePlaced;
                    }
                    const PairMetrics m = MeasurePair(record.gives, runs, w.pairs[k], w.verdicts[k]);
                    // The index is -1 for a case line, and the line is 0 for a generated pair.
                    const std::int64_t index = p.family ? settings.shard + (chunk->first + std::int64_t(k)) * settings.shards : -1;
                    const std::int64_t line = p.family ? 0 : chunk->cases[k].line;
                    LabSummaryAdd(sums[g], m, w.verdicts[k], w.pairs[k], index, line, runs.run);
                    if (rows)
                        w.rows.push_back(LabPerPairJson(p.name, p.family.has_value(), index, line,
                                                        FormatCasePair(w.pairs[k][0], w.pairs[k][1]), record, m));
                }
            }
            if (rows) {
                // Pair by pair, each pair's contenders together.
                std::vector<std::string> ordered;
                ordered.reserve(w.rows.size());
                for (std::size_t k = 0; k < n; ++k)
                    for (std::size_t g = 0; g < kinds; ++g) ordered.push_back(std::move(w.rows[g * n + k]));
                // Passed with the chunk's sequence number, so the rows can be put back in chunk
                // order whichever thread finishes first.
                order.Done(chunk->sequence, std::move(ordered));
            }
            if (progress) progress->done += std::int64_t(n);
            // Cancellation is checked after each chunk, so a worker finishes the chunk in hand.
            if (cancelled()) queue.Stop();
        }
    };
    std::vector<std::thread> pool;
    // The workers start before any chunk is pushed, so chunks are taken as they arrive.
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);

    // The pairs ns_per_pair is timed on: a family's are made again; a case
    // file's first ones are kept as they pass.
    std::vector<std::array<Body, 2>> caseSample;
    std::vector<std::optional<CaseLine>> caseRecorded;
    std::int64_t sequence = 0;
    std::string sourceError;
    if (!settings.casesPath.empty()) {
        LabChunk chunk;
        std::int64_t ordinal = 0;
        bool going = true;
        // An empty chunk is never sent. Sequence numbers follow the push order. going turns false
        // once the queue refuses a chunk or the run is cancelled.
        const auto send = [&] {
            if (chunk.cases.empty()) return;
            chunk.sequence = sequence++;
            going = queue.Push(std::move(chunk)) && !cancelled();
            chunk = LabChunk{};
        };
        sourceError = cases([&](LabCase&& c) {
            if (!going) return false;
            // Cases are dealt out by their position among all cases read: with two shards, shard 1
            // takes the second, fourth, and so on. The timing sample keeps copies of this shard's
            // first cases before c is moved.
            if (ordinal++ % settings.shards != settings.shard) return true;
            if (caseSample.size() < kTimedSample) {
                caseSample.push_back(c.pair);
                caseRecorded.push_back(c.recorded);
            }
            chunk.cases.push_back(std::move(c));
            if (std::int64_t(chunk.cases.size()) >= kChunkPairs) send();
            return going;
        });
        // Sends the last, partly filled chunk unless the run stopped.
        if (going) send();
    } else {
        for (std::size_t i = 0; i < populations.size(); ++i) {
            for (std::int64_t first = 0; first < populations[i].pairs; first += kChunkPairs) {
                LabChunk chunk;
                chunk.population = i;
                chunk.sequence = sequence++;
                chunk.first = first;
                // Only a population's last chunk can be shorter than kChunkPairs.
                chunk.count = std::min(kChunkPairs, populations[i].pairs - first);
                if (cancelled() || !queue.Push(std::move(chunk))) break;
            }
        }
    }
    // Closing lets the workers' Pop return empty once the queue drains, which ends their loops so
    // the joins finish.
    queue.Close();
    for (std::thread& t : pool) t.join();

    result.cancelled = cancelled();
    // A contender's failure is reported ahead of a case-reading error.
    if (!failed.empty()) {
        result.error = failed;
        return result;
    }
    if (!sourceError.empty()) {
        result.error = sourceError;
        return result;
    }
    // Every thread's summaries merged into the first's.
    for (unsigned t = 1; t < threads; ++t)
        for (std::size_t i = 0; i < partial[0].size(); ++i) {
            LabSummaryMerge(partial[0][i], partial[t][i]);
            partial[0][i].shardsHeld = {settings.shard};  // threads split a shard, they are not shards
        }
    result.summaries = std::move(partial[0]);
    // A cancelled run returns its metrics untimed.
    if (result.cancelled) return result;

    std::vector<LabContenderInstance*> timed;
    // Timing runs on this thread after the pool has ended, using thread 0's instances.
    for (const auto& instance : instances[0]) timed.push_back(instance.get());
    for (std::size_t p = 0; p < populations.size(); ++p) {
        std::vector<std::array<Body, 2>> sample;
        std::vector<const CaseLine*> recorded;
        if (populations[p].family) {
            // These are the same indices as this shard's first pairs, made again from the seed.
            const std::int64_t n = std::min<std::int64_t>(populations[p].pairs, std::int64_t(kTimedSample));
            for (std::int64_t k = 0; k < n; ++k)
                sample.push_back(LabFamilyPair(*populations[p].family, settings.seed,
                                               std::uint64_t(settings.shard + k * settings.shards)));
        } else {
            // The recorded pointers point into caseRecorded, which outlives the timing calls.
            sample = caseSample;
            for (const auto& r : caseRecorded) recorded.push_back(r ? &*r : nullptr);
        }
        std::vector<LabSummary*> mine;
        for (std::size_t g = 0; g < kinds; ++g) mine.push_back(&result.summaries[p * kinds + g]);
        if (std::string why = TimeContenders(sample, timed, recorded, settings.repetitions, mine, cancelled);
            !why.empty()) {
            result.error = why + " (while timing on " + populations[p].name + ")";
            return result;
        }
        // TimeContenders returns no reason when cancelled, so cancellation is checked separately
        // here.
        if (cancelled()) {
            result.cancelled = true;
            return result;
        }
    }
    return result;
}

}  // namespace boxbed
