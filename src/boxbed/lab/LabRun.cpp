#include <boxbed/lab/LabRun.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>
#include <utility>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabMetrics.hpp>
#include <boxbed/lab/LabReferee.hpp>

namespace boxbed {

namespace {

constexpr std::int64_t kChunkPairs = 256;    // pairs a worker takes at a time
constexpr std::size_t kTimedSample = 4096;   // pairs of a population ns_per_pair is timed on
constexpr int kTimedRounds = 7;              // each a fresh random order; the median is taken

// ---- the distributions and worst lists ----

// NaN would fall into no bin: a generator's NaN shows as infinity, the
// worst a value can be, rather than vanishing from the counts.
double Finite(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

// Worst first; equal values by their place in the population, so that any
// split into threads or shards keeps the same ones.
bool Worse(const LabWorst& a, const LabWorst& b) {
    return std::tie(b.value, a.index, a.line) < std::tie(a.value, b.index, b.line);
}

void KeepWorst(std::vector<LabWorst>& list, LabWorst w) {
    if (list.size() >= kLabWorstKept && !Worse(w, list.back())) return;
    list.insert(std::upper_bound(list.begin(), list.end(), w, Worse), std::move(w));
    if (list.size() > kLabWorstKept) list.pop_back();
}

// The distributions of a summary with their JSON names, for everything that
// treats them alike.
template <class S>
auto Distributions(S& s) {
    return std::array{std::pair{"normal_error", &s.normalError}, std::pair{"depth_error", &s.depthError},
                      std::pair{"outside", &s.outside},          std::pair{"swap_angle", &s.swapAngle},
                      std::pair{"swap_points", &s.swapPoints},   std::pair{"shift", &s.shift},
                      std::pair{"jump", &s.jump}};
}

void MergeInto(LabSummary& into, const LabSummary& from) {
    into.pairs += from.pairs;
    into.overlapping += from.overlapping;
    into.missed += from.missed;
    into.phantom += from.phantom;
    const auto to = Distributions(into);
    const auto fr = Distributions(from);
    for (std::size_t i = 0; i < to.size(); ++i) LabDistributionMerge(*to[i].second, *fr[i].second);
    into.coherencePairs += from.coherencePairs;
    into.faceChanges += from.faceChanges;
    into.featureChanges += from.featureChanges;
    // Each shard timed its own sample: the mean over all of them.
    const std::int64_t timed = into.timedPairs + from.timedPairs;
    if (timed > 0)
        into.nsPerPair = (into.nsPerPair * double(into.timedPairs) + from.nsPerPair * double(from.timedPairs)) /
                         double(timed);
    into.timedPairs = timed;
    into.shardsHeld.insert(into.shardsHeld.end(), from.shardsHeld.begin(), from.shardsHeld.end());
    std::sort(into.shardsHeld.begin(), into.shardsHeld.end());
    for (const auto& [metric, list] : from.worst) {
        auto& mine = into.worst[metric];
        for (const LabWorst& w : list) KeepWorst(mine, w);
    }
}

// ---- numbers and strings as JSON ----

// The shortest that reads back; not finite, as a string.
std::string Number(double v) { return std::isfinite(v) ? FormatDouble(v) : "\"" + FormatDouble(v) + "\""; }

std::string Quoted(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Optional(const std::optional<double>& v) { return v ? Number(*v) : "null"; }

std::string DistributionJson(const LabDistribution& d) {
    // Nothing to read a percentile from: null, not a made-up zero.
    const auto read = [&](double q) { return d.n > 0 ? Number(LabDistributionQuantile(d, q)) : "null"; };
    std::string s = "{\"p50\": " + read(0.5) + ", \"p99\": " + read(0.99) +
                    ", \"max\": " + (d.n > 0 ? Number(d.max) : std::string("null")) + ", \"n\": " + std::to_string(d.n) + ", \"bins\": [";
    // Trailing empty bins are left off; a reader fills them in.
    std::size_t used = d.bins.size();
    while (used > 0 && d.bins[used - 1] == 0) --used;
    for (std::size_t i = 0; i < used; ++i) {
        if (i) s += ", ";
        s += std::to_string(d.bins[i]);
    }
    return s + "]}";
}

std::string Fraction(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? Number(double(part) / double(whole)) : "null";
}

// ---- a small JSON reader, enough for what LabSummaryJson writes ----

struct JMember;

struct JValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    std::string text;  // a number's digits, or a string's contents
    std::vector<JValue> items;
    // A vector of a type not yet complete is fine; a pair of one is not
    // (libstdc++ under clang refuses it).
    std::vector<JMember> members;

    const JValue* Get(std::string_view key) const;
};

struct JMember {
    std::string key;
    JValue value;
};

const JValue* JValue::Get(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

class JReader {
public:
    explicit JReader(std::string_view s) : s_(s) {}

    std::optional<JValue> Document(std::string& error) {
        JValue v;
        if (!Value(v, 0) || (Blank(), at_ != s_.size())) {
            error = error_.empty() ? "not JSON at byte " + std::to_string(at_ + 1) : error_;
            return std::nullopt;
        }
        return v;
    }

private:
    std::string_view s_;
    std::size_t at_ = 0;
    std::string error_;

    void Blank() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    bool Eat(char c) {
        Blank();
        if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
        return false;
    }
    bool Word(std::string_view w) {
        if (s_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool String(std::string& out) {
        if (!Eat('"')) return false;
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (at_ + 4 > s_.size()) return false;
                    const auto r = std::from_chars(s_.data() + at_, s_.data() + at_ + 4, code, 16);
                    if (r.ptr != s_.data() + at_ + 4) return false;
                    at_ += 4;
                    // UTF-8 of a code point of the basic plane.
                    if (code < 0x80) {
                        out += char(code);
                    } else if (code < 0x800) {
                        out += char(0xC0 | (code >> 6));
                        out += char(0x80 | (code & 0x3F));
                    } else {
                        out += char(0xE0 | (code >> 12));
                        out += char(0x80 | ((code >> 6) & 0x3F));
                        out += char(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    bool Value(JValue& v, int depth) {
        if (depth > 16) return error_ = "nested too deep", false;
        Blank();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') {
            ++at_;
            v.kind = JValue::Object;
            if (Eat('}')) return true;
            do {
                std::string key;
                JValue item;
                if (!String(key) || !Eat(':') || !Value(item, depth + 1)) return false;
                v.members.push_back(JMember{std::move(key), std::move(item)});
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            ++at_;
            v.kind = JValue::Array;
            if (Eat(']')) return true;
            do {
                JValue item;
                if (!Value(item, depth + 1)) return false;
                v.items.push_back(std::move(item));
            } while (Eat(','));
            return Eat(']');
        }
        if (c == '"') {
            v.kind = JValue::String;
            return String(v.text);
        }
        if (Word("null")) return v.kind = JValue::Null, true;
        if (Word("true")) return v.kind = JValue::Bool, v.boolean = true, true;
        if (Word("false")) return v.kind = JValue::Bool, v.boolean = false, true;
        const std::size_t start = at_;
        while (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '-' ||
                                   s_[at_] == '+' || s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E'))
            ++at_;
        if (at_ == start) return false;
        v.kind = JValue::Number;
        v.text = std::string(s_.substr(start, at_ - start));
        return true;
    }
};

// Reading a summary: each field is checked, and the first that is wrong is named.
struct Fields {
    const JValue& object;
    std::string error;

    const JValue* Need(const JValue& in, std::string_view key, JValue::Kind kind, std::string_view where) {
        const JValue* v = in.Get(key);
        if (!v || v->kind != kind) {
            if (error.empty()) error = std::string(where) + "\"" + std::string(key) + "\" missing or of the wrong kind";
            return nullptr;
        }
        return v;
    }
    std::int64_t Count(const JValue& in, std::string_view key, std::string_view where = "") {
        const JValue* v = Need(in, key, JValue::Number, where);
        std::int64_t n = 0;
        if (!v) return 0;
        const auto r = std::from_chars(v->text.data(), v->text.data() + v->text.size(), n);
        if (r.ec != std::errc() || r.ptr != v->text.data() + v->text.size() || n < 0) {
            if (error.empty()) error = std::string(where) + "\"" + std::string(key) + "\" is not a count";
            return 0;
        }
        return n;
    }
    // A number as Number wrote it: digits, or "nan", "inf", "-inf".
    double Real(const JValue* v, std::string_view key) {
        double x = 0;
        if (v && v->kind == JValue::Number) {
            const auto r = std::from_chars(v->text.data(), v->text.data() + v->text.size(), x);
            if (r.ec == std::errc() && r.ptr == v->text.data() + v->text.size()) return x;
        } else if (v && v->kind == JValue::String) {
            if (v->text == "nan") return std::numeric_limits<double>::quiet_NaN();
            if (v->text == "inf") return std::numeric_limits<double>::infinity();
            if (v->text == "-inf") return -std::numeric_limits<double>::infinity();
        }
        if (error.empty()) error = "\"" + std::string(key) + "\" is not a number";
        return 0;
    }
    void Distribution(const JValue& in, std::string_view key, LabDistribution& d) {
        const JValue* o = Need(in, key, JValue::Object, "");
        if (!o) return;
        const std::string where = "in \"" + std::string(key) + "\": ";
        d.n = Count(*o, "n", where);
        const JValue* bins = Need(*o, "bins", JValue::Array, where);
        if (!bins) return;
        if (d.n > 0) {
            d.max = Real(o->Get("max"), key);
            if (bins->items.size() > std::size_t(kLabBinCount)) {
                if (error.empty()) error = where + "more bins than there are";
                return;
            }
            d.bins.assign(kLabBinCount, 0);
            std::int64_t total = 0;
            for (std::size_t i = 0; i < bins->items.size(); ++i) {
                JValue wrapper;
                wrapper.kind = JValue::Object;
                wrapper.members.push_back(JMember{"bin", bins->items[i]});
                d.bins[i] = Count(wrapper, "bin", where);
                total += d.bins[i];
            }
            if (total != d.n && error.empty()) error = where + "the bins do not add up to n";
        } else if (!bins->items.empty() && error.empty()) {
            error = where + "bins without values";
        }
    }
};

// ---- the run ----

struct Population {
    std::string name;
    std::optional<LabFamily> family;  // none: the case file
    std::int64_t pairs = 0;           // this shard's, for a family
};

// A slice of a population: a family's pairs by their ordinal in this shard,
// or the cases themselves.
struct Chunk {
    std::size_t population = 0;
    std::int64_t sequence = 0;  // order of the chunks, for the per-pair lines
    std::int64_t first = 0, count = 0;
    std::vector<LabCase> cases;
};

// The chunks, made by the calling thread and taken by the workers; bounded,
// so that a case file streams through.
class ChunkQueue {
public:
    explicit ChunkQueue(std::size_t capacity) : capacity_(capacity) {}
    bool Push(Chunk&& c) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return queue_.size() < capacity_ || stopped_; });
        if (stopped_) return false;
        queue_.push_back(std::move(c));
        ready_.notify_one();
        return true;
    }
    std::optional<Chunk> Pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || closed_ || stopped_; });
        if (stopped_ || queue_.empty()) return std::nullopt;
        Chunk c = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
        return c;
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        ready_.notify_all();
        room_.notify_all();
    }

private:
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Chunk> queue_;
    bool closed_ = false, stopped_ = false;
};

// The per-pair lines of the chunks, handed on in chunk order.
class PerPairOrder {
public:
    explicit PerPairOrder(const std::function<void(const std::string&)>& out) : out_(out) {}
    void Done(std::int64_t sequence, std::vector<std::string>&& lines) {
        std::lock_guard lock(mutex_);
        pending_.emplace(sequence, std::move(lines));
        for (auto it = pending_.find(next_); it != pending_.end(); it = pending_.find(next_)) {
            for (const std::string& l : it->second) out_(l);
            pending_.erase(it);
            ++next_;
        }
    }

private:
    const std::function<void(const std::string&)>& out_;
    std::mutex mutex_;
    std::map<std::int64_t, std::vector<std::string>> pending_;
    std::int64_t next_ = 0;
};

std::string PerPairJson(const Population& p, const LabGenerator& g, std::int64_t index, std::int64_t line,
                        const PairMetrics& m) {
    std::string s = p.family ? "{\"index\": " + std::to_string(index) : "{\"line\": " + std::to_string(line);
    s += ", \"family\": " + Quoted(p.name) + ", \"generator\": " + Quoted(g.name) +
         ", \"count\": " + std::to_string(m.count) + ", \"missed\": " + (m.missed ? "true" : "false") +
         ", \"phantom\": " + (m.phantom ? "true" : "false") + ", \"normal_error\": " + Optional(m.normalError) +
         ", \"depth_error\": " + Optional(m.depthError) + ", \"outside\": " + Optional(m.outside) + "}";
    return s;
}

// Adds one generator's metrics on one pair to its summary.
void Count(LabSummary& s, const PairMetrics& m, const RefereeVerdict& verdict, const std::array<Body, 2>& pair,
           std::int64_t index, std::int64_t line) {
    ++s.pairs;
    s.overlapping += m.overlapping;
    std::string caseLine;
    const auto worst = [&](const char* metric, double value) {
        LabWorst w{value, {}, index, line};
        const auto it = s.worst.find(metric);
        if (it != s.worst.end() && it->second.size() >= kLabWorstKept && !Worse(w, it->second.back())) return;
        if (caseLine.empty()) caseLine = FormatCasePair(pair[0], pair[1]);
        w.caseLine = caseLine;
        KeepWorst(s.worst[metric], std::move(w));
    };
    const double size = verdict.size > 0 ? verdict.size : 1;
    if (m.missed) {
        ++s.missed;
        worst("missed", Finite(verdict.depth / size));
    }
    if (m.phantom) {
        ++s.phantom;
        worst("phantom", Finite(verdict.distance / size));
    }
    const auto add = [&](const char* metric, LabDistribution& d, const std::optional<double>& v) {
        if (!v) return;
        const double x = Finite(*v);
        LabDistributionAdd(d, x);
        worst(metric, x);
    };
    add("normal_error", s.normalError, m.normalError);
    add("depth_error", s.depthError, m.depthError);
    add("outside", s.outside, m.outside);
    add("swap_angle", s.swapAngle, m.swapAngle);
    add("swap_points", s.swapPoints, m.swapPoints);
    add("shift", s.shift, m.shift);
    if (m.coherenceJudged) {
        ++s.coherencePairs;
        s.faceChanges += m.faceChanged;
        s.featureChanges += m.featuresChanged;
        add("jump", s.jump, m.jump);
    }
}

LabSummary EmptySummary(const LabSettings& settings, const Population& p, const LabGenerator& g) {
    LabSummary s;
    s.family = p.name;
    s.generator = g.name;
    s.rules = g.kind == LabGenerator::Chipmunk ? "" : FormatFaceChoiceRules(g.rules);
    s.seed = settings.seed;
    s.shards = settings.shards;
    s.shardsHeld = {settings.shard};
    return s;
}

// The generator alone on a sample of the population, each round in a fresh
// random order (a repeated order would let the branch predictor learn it);
// the generators take turns within a round, as the machine's speed drifts,
// and the median round stands, as another process may take the core for a
// round or two.
void TimeGenerators(const std::vector<std::array<Body, 2>>& sample, const std::vector<LabGenerator>& generators,
                    std::vector<LabSummary*> summaries) {
    if (sample.empty()) return;
    std::vector<std::size_t> order(sample.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937_64 random(std::random_device{}());
    std::vector<std::vector<double>> seconds(generators.size());
    volatile std::int32_t sink = 0;
    for (int round = 0; round < kTimedRounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t g = 0; g < generators.size(); ++g) {
            std::int32_t total = 0;
            std::array<Contact, 2> contacts{};
            const auto start = std::chrono::steady_clock::now();
            for (const std::size_t i : order) total += RunLabGeneratorContacts(generators[g], sample[i], contacts);
            seconds[g].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            sink = sink + total;
        }
    }
    for (std::size_t g = 0; g < generators.size(); ++g) {
        std::vector<double>& t = seconds[g];
        std::nth_element(t.begin(), t.begin() + kTimedRounds / 2, t.end());
        summaries[g]->nsPerPair = t[kTimedRounds / 2] * 1e9 / double(sample.size());
        summaries[g]->timedPairs = std::int64_t(sample.size());
    }
}

}  // namespace

std::vector<LabGenerator> LabGenerators(const LabSettings& settings) {
    std::vector<LabGenerator> out;
    if (settings.core) out.push_back(LabGenerator{LabGenerator::Core, "core", {}});
    for (std::size_t i = 0; i < settings.rules.size(); ++i)
        out.push_back(LabGenerator{LabGenerator::Rules, "rules" + std::to_string(i + 1), settings.rules[i]});
    if (settings.chipmunk && LabGeneratorAvailable(LabGenerator::Chipmunk))
        out.push_back(LabGenerator{LabGenerator::Chipmunk, "chipmunk", {}});
    return out;
}

LabResult RunLab(const LabSettings& settings, LabProgress* progress,
                 const std::function<void(const std::string&)>& perPair, const LabCaseSource& cases) {
    LabResult result;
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
    if (!RefereeAvailable()) {
        result.error = "the lab's referee needs GEOS (libgeos-dev), which this build lacks";
        return result;
    }
    const std::vector<LabGenerator> generators = LabGenerators(settings);
    if (generators.empty()) {
        result.error = "no generator to run";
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
    const std::size_t kinds = generators.size();
    std::int64_t total = 0;
    for (const Population& p : populations) total += p.pairs;
    if (progress && settings.casesPath.empty()) progress->total = total;

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = settings.threads > 0 ? unsigned(settings.threads) : cores;
    std::vector<std::vector<LabSummary>> partial(threads);
    for (auto& mine : partial)
        for (const Population& p : populations)
            for (const LabGenerator& g : generators) mine.push_back(EmptySummary(settings, p, g));

    ChunkQueue queue(4 * std::size_t(threads));
    PerPairOrder order(perPair);
    const bool lines = settings.perPair && perPair;
    const auto cancelled = [&] { return progress && progress->cancel.load(); };

    const auto work = [&](unsigned me) {
        std::vector<std::string> chunkLines;
        while (std::optional<Chunk> chunk = queue.Pop()) {
            const Population& p = populations[chunk->population];
            LabSummary* sums = &partial[me][chunk->population * kinds];
            chunkLines.clear();
            const std::int64_t n = p.family ? chunk->count : std::int64_t(chunk->cases.size());
            for (std::int64_t k = 0; k < n; ++k) {
                std::int64_t index = -1, line = 0;
                std::array<Body, 2> pair;
                if (p.family) {
                    index = settings.shard + (chunk->first + k) * settings.shards;
                    pair = LabFamilyPair(*p.family, settings.seed, std::uint64_t(index));
                } else {
                    line = chunk->cases[std::size_t(k)].line;
                    pair = chunk->cases[std::size_t(k)].pair;
                }
                // Judged once, for every generator.
                const RefereeVerdict verdict = JudgePair(pair);
                for (std::size_t g = 0; g < kinds; ++g) {
                    const PairMetrics m = MeasurePair(generators[g], pair, verdict);
                    Count(sums[g], m, verdict, pair, index, line);
                    if (lines) chunkLines.push_back(PerPairJson(p, generators[g], index, line, m));
                }
            }
            if (lines) order.Done(chunk->sequence, std::move(chunkLines));
            if (progress) progress->done += n;
            if (cancelled()) queue.Stop();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);

    // The pairs ns_per_pair is timed on: a family's are made again; a case
    // file's first ones are kept as they pass.
    std::vector<std::array<Body, 2>> caseSample;
    std::int64_t sequence = 0;
    std::string sourceError;
    if (!settings.casesPath.empty()) {
        Chunk chunk;
        std::int64_t ordinal = 0;
        bool going = true;
        const auto send = [&] {
            if (chunk.cases.empty()) return;
            chunk.sequence = sequence++;
            going = queue.Push(std::move(chunk)) && !cancelled();
            chunk = Chunk{};
        };
        sourceError = cases([&](LabCase&& c) {
            if (!going) return false;
            if (ordinal++ % settings.shards != settings.shard) return true;
            if (caseSample.size() < kTimedSample) caseSample.push_back(c.pair);
            chunk.cases.push_back(std::move(c));
            if (std::int64_t(chunk.cases.size()) >= kChunkPairs) send();
            return going;
        });
        if (going) send();
    } else {
        for (std::size_t i = 0; i < populations.size(); ++i) {
            for (std::int64_t first = 0; first < populations[i].pairs; first += kChunkPairs) {
                Chunk chunk;
                chunk.population = i;
                chunk.sequence = sequence++;
                chunk.first = first;
                chunk.count = std::min(kChunkPairs, populations[i].pairs - first);
                if (cancelled() || !queue.Push(std::move(chunk))) break;
            }
        }
    }
    queue.Close();
    for (std::thread& t : pool) t.join();

    result.cancelled = cancelled();
    if (!sourceError.empty()) {
        result.error = sourceError;
        return result;
    }
    // Every thread's summaries merged into the first's.
    for (unsigned t = 1; t < threads; ++t)
        for (std::size_t i = 0; i < partial[0].size(); ++i) {
            MergeInto(partial[0][i], partial[t][i]);
            partial[0][i].shardsHeld = {settings.shard};  // threads split a shard, they are not shards
        }
    result.summaries = std::move(partial[0]);
    if (result.cancelled) return result;

    for (std::size_t p = 0; p < populations.size(); ++p) {
        std::vector<std::array<Body, 2>> sample;
        if (populations[p].family) {
            const std::int64_t n = std::min<std::int64_t>(populations[p].pairs, std::int64_t(kTimedSample));
            for (std::int64_t k = 0; k < n; ++k)
                sample.push_back(LabFamilyPair(*populations[p].family, settings.seed,
                                               std::uint64_t(settings.shard + k * settings.shards)));
        } else {
            sample = std::move(caseSample);
        }
        std::vector<LabSummary*> mine;
        for (std::size_t g = 0; g < kinds; ++g) mine.push_back(&result.summaries[p * kinds + g]);
        TimeGenerators(sample, generators, mine);
    }
    return result;
}

std::string LabTable(const std::vector<LabSummary>& summaries) {
    const std::vector<std::string> head = {"family",         "generator",   "rules",     "pairs",       "overlapping",
                                           "missed",         "phantom",     "normal p99", "depth p99",  "outside p99",
                                           "swap angle p99", "swap points p99", "shift p99", "face changes",
                                           "feature changes", "jump p99",   "ns/pair"};
    std::vector<std::vector<std::string>> rows{head};
    // Short numbers for people: the JSON has them in full.
    const auto brief = [](double v) {
        if (!std::isfinite(v)) return Number(v).substr(1, Number(v).size() - 2);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3g", v);
        return std::string(buf);
    };
    const auto p99 = [&](const LabDistribution& d) { return d.n > 0 ? brief(LabDistributionQuantile(d, 0.99)) : "-"; };
    const auto percent = [&](std::int64_t part, std::int64_t whole) {
        return whole > 0 ? brief(100.0 * double(part) / double(whole)) + "%" : "-";
    };
    for (const LabSummary& s : summaries) {
        rows.push_back({s.family, s.generator, s.rules.empty() ? "-" : s.rules, std::to_string(s.pairs),
                        std::to_string(s.overlapping), std::to_string(s.missed), std::to_string(s.phantom),
                        p99(s.normalError), p99(s.depthError), p99(s.outside), p99(s.swapAngle), p99(s.swapPoints),
                        p99(s.shift), percent(s.faceChanges, s.coherencePairs),
                        percent(s.featureChanges, s.coherencePairs), p99(s.jump),
                        s.timedPairs > 0 ? brief(s.nsPerPair) : "-"});
    }
    std::vector<std::size_t> width(head.size(), 0);
    for (const auto& r : rows)
        for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t c = 0; c < r.size(); ++c) {
            // Names to the left, numbers to the right.
            const std::string pad(width[c] - r[c].size(), ' ');
            line += c < 3 ? r[c] + pad : pad + r[c];
            if (c + 1 < r.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string LabSummaryJson(const LabSummary& s) {
    std::string held;
    for (const std::int32_t k : s.shardsHeld) held += (held.empty() ? "" : ", ") + std::to_string(k);
    std::string j = "{\"family\": " + Quoted(s.family) + ", \"generator\": " + Quoted(s.generator) +
                    ", \"rules\": " + (s.rules.empty() ? std::string("null") : Quoted(s.rules)) +
                    ", \"seed\": " + std::to_string(s.seed) + ", \"shards\": " + std::to_string(s.shards) +
                    ", \"shard\": [" + held + "]" + ", \"pairs\": " + std::to_string(s.pairs) + ", \"overlapping\": " + std::to_string(s.overlapping) +
                    ", \"missed\": " + std::to_string(s.missed) + ", \"phantom\": " + std::to_string(s.phantom);
    j += ", \"normal_error\": " + DistributionJson(s.normalError);
    j += ", \"depth_error\": " + DistributionJson(s.depthError);
    j += ", \"outside\": " + DistributionJson(s.outside);
    j += ", \"swap\": {\"angle\": " + DistributionJson(s.swapAngle) + ", \"points\": " + DistributionJson(s.swapPoints) +
         "}";
    j += ", \"shift\": " + DistributionJson(s.shift);
    j += ", \"coherence\": {\"face\": " + Fraction(s.faceChanges, s.coherencePairs) +
         ", \"features\": " + Fraction(s.featureChanges, s.coherencePairs) +
         ", \"pairs\": " + std::to_string(s.coherencePairs) + ", \"face_changes\": " + std::to_string(s.faceChanges) +
         ", \"feature_changes\": " + std::to_string(s.featureChanges) + ", \"jump\": " + DistributionJson(s.jump) + "}";
    j += ", \"ns_per_pair\": " + (s.timedPairs > 0 ? Number(s.nsPerPair) : std::string("null")) +
         ", \"timed_pairs\": " + std::to_string(s.timedPairs);
    // The case lines, and beside them what a merge needs to keep the worst
    // of several shards: each one's value and place.
    std::string lines, places;
    for (const char* metric : kLabMetricNames) {
        const auto it = s.worst.find(metric);
        std::string l, p;
        if (it != s.worst.end()) {
            for (const LabWorst& w : it->second) {
                if (!l.empty()) l += ", ", p += ", ";
                l += Quoted(w.caseLine);
                p += "{\"value\": " + Number(w.value) +
                     (w.index >= 0 ? ", \"index\": " + std::to_string(w.index)
                                   : ", \"line\": " + std::to_string(w.line)) +
                     "}";
            }
        }
        if (!lines.empty()) lines += ", ", places += ", ";
        lines += Quoted(metric) + ": [" + l + "]";
        places += Quoted(metric) + ": [" + p + "]";
    }
    j += ", \"worst\": {" + lines + "}, \"worst_values\": {" + places + "}}";
    return j;
}

std::optional<LabSummary> ParseLabSummaryJson(std::string_view json, std::string* error) {
    std::string why;
    const std::optional<JValue> doc = JReader(json).Document(why);
    if (!doc || doc->kind != JValue::Object) {
        if (error) *error = doc ? "not a JSON object" : why;
        return std::nullopt;
    }
    Fields f{*doc, {}};
    LabSummary s;
    if (const JValue* v = f.Need(*doc, "family", JValue::String, "")) s.family = v->text;
    if (const JValue* v = f.Need(*doc, "generator", JValue::String, "")) s.generator = v->text;
    if (const JValue* v = doc->Get("rules"); v && v->kind == JValue::String) s.rules = v->text;
    else f.Need(*doc, "rules", JValue::Null, "");
    if (const JValue* v = f.Need(*doc, "seed", JValue::Number, "")) {
        const auto r = std::from_chars(v->text.data(), v->text.data() + v->text.size(), s.seed);
        if ((r.ec != std::errc() || r.ptr != v->text.data() + v->text.size()) && f.error.empty())
            f.error = "\"seed\" is not a seed";
    }
    const std::int64_t shards = f.Count(*doc, "shards");
    s.shards = std::int32_t(std::clamp<std::int64_t>(shards, 0, 1 << 30));
    s.shardsHeld.clear();
    if (const JValue* held = f.Need(*doc, "shard", JValue::Array, "")) {
        for (const JValue& k : held->items) {
            JValue wrapper;
            wrapper.kind = JValue::Object;
            wrapper.members.push_back(JMember{"shard", k});
            const std::int64_t one = f.Count(wrapper, "shard");
            if (one >= shards && f.error.empty()) f.error = "\"shard\" holds a shard past \"shards\"";
            s.shardsHeld.push_back(std::int32_t(std::clamp<std::int64_t>(one, 0, 1 << 30)));
        }
        if ((held->items.empty() || shards < 1) && f.error.empty()) f.error = "\"shard\" holds no shard";
    }
    s.pairs = f.Count(*doc, "pairs");
    s.overlapping = f.Count(*doc, "overlapping");
    s.missed = f.Count(*doc, "missed");
    s.phantom = f.Count(*doc, "phantom");
    f.Distribution(*doc, "normal_error", s.normalError);
    f.Distribution(*doc, "depth_error", s.depthError);
    f.Distribution(*doc, "outside", s.outside);
    if (const JValue* swap = f.Need(*doc, "swap", JValue::Object, "")) {
        f.Distribution(*swap, "angle", s.swapAngle);
        f.Distribution(*swap, "points", s.swapPoints);
    }
    f.Distribution(*doc, "shift", s.shift);
    if (const JValue* c = f.Need(*doc, "coherence", JValue::Object, "")) {
        s.coherencePairs = f.Count(*c, "pairs", "in \"coherence\": ");
        s.faceChanges = f.Count(*c, "face_changes", "in \"coherence\": ");
        s.featureChanges = f.Count(*c, "feature_changes", "in \"coherence\": ");
        f.Distribution(*c, "jump", s.jump);
    }
    s.timedPairs = f.Count(*doc, "timed_pairs");
    if (s.timedPairs > 0) s.nsPerPair = f.Real(doc->Get("ns_per_pair"), "ns_per_pair");
    const JValue* lines = f.Need(*doc, "worst", JValue::Object, "");
    const JValue* places = f.Need(*doc, "worst_values", JValue::Object, "");
    if (lines && places) {
        for (const auto& [metric, list] : lines->members) {
            const JValue* where = places->Get(metric);
            if (list.kind != JValue::Array || !where || where->kind != JValue::Array ||
                where->items.size() != list.items.size() || list.items.size() > kLabWorstKept) {
                if (f.error.empty()) f.error = "the worst pairs of \"" + metric + "\" do not match their values";
                break;
            }
            auto& mine = s.worst[metric];
            for (std::size_t i = 0; i < list.items.size(); ++i) {
                const JValue& at = where->items[i];
                LabWorst w;
                if (list.items[i].kind != JValue::String || at.kind != JValue::Object) {
                    if (f.error.empty()) f.error = "a worst pair of \"" + metric + "\" is not a case line";
                    break;
                }
                w.caseLine = list.items[i].text;
                w.value = f.Real(at.Get("value"), "value");
                if (at.Get("index")) w.index = f.Count(at, "index");
                else w.line = f.Count(at, "line");
                mine.push_back(std::move(w));
            }
            if (mine.empty()) s.worst.erase(metric);
        }
    }
    if (s.pairs < s.overlapping || s.pairs < s.missed || s.pairs < s.phantom) {
        if (f.error.empty()) f.error = "more pairs counted in a metric than there are";
    }
    if (!f.error.empty()) {
        if (error) *error = f.error;
        return std::nullopt;
    }
    return s;
}

std::vector<LabSummary> MergeLabSummaries(const std::vector<LabSummary>& summaries) {
    std::vector<LabSummary> out;
    // Different rules under one name are different generators, and other
    // seeds or splits other runs: never summed.
    std::map<std::tuple<std::string, std::string, std::string, std::uint64_t, std::int32_t>, std::size_t> at;
    for (const LabSummary& s : summaries) {
        const auto key = std::tuple{s.family, s.generator, s.rules, s.seed, s.shards};
        const auto it = at.find(key);
        if (it == at.end()) {
            at.emplace(key, out.size());
            out.push_back(s);
            std::sort(out.back().shardsHeld.begin(), out.back().shardsHeld.end());
            // Re-kept, so that a list read from a file is in order and short.
            for (auto& [metric, list] : out.back().worst) {
                std::vector<LabWorst> kept;
                for (LabWorst& w : list) KeepWorst(kept, std::move(w));
                list = std::move(kept);
            }
        } else {
            MergeInto(out[it->second], s);
        }
    }
    // Every shard once: the whole run.
    for (LabSummary& s : out) {
        if (s.shards > 1 && LabShardsProblem(s).empty()) {
            s.shards = 1;
            s.shardsHeld = {0};
        }
    }
    return out;
}

std::string LabShardsProblem(const LabSummary& s) {
    const std::string of = " of " + std::to_string(s.shards);
    for (std::size_t i = 1; i < s.shardsHeld.size(); ++i)
        if (s.shardsHeld[i] == s.shardsHeld[i - 1]) return "shard " + std::to_string(s.shardsHeld[i]) + of + " is given twice";
    for (std::int32_t k = 0; k < s.shards; ++k)
        if (!std::binary_search(s.shardsHeld.begin(), s.shardsHeld.end(), k))
            return "shard " + std::to_string(k) + of + " is missing";
    return {};
}

}  // namespace boxbed
