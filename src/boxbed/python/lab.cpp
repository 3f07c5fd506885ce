// The lab for the Python module: a run on the settings the lab's own command
// line reads, with contenders by specifier (core, rules:..., chipmunk, a library's
// path) and Python functions beside them. The C++ work runs with the GIL
// released; a function's call takes it back for itself.
#include "lab.hpp"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <boxbed/lab/LabArgs.hpp>
#include <boxbed/lab/LabCommand.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabJson.hpp>
#include <boxbed/lab/LabMetrics.hpp>
#include <boxbed/lab/LabReport.hpp>
#include <boxbed/lab/LabRun.hpp>
#include <boxbed/lab/LabSummary.hpp>
#include <boxbed/lab/LabTable.hpp>

namespace py = pybind11;

namespace boxbed {
namespace {

// What a function raised, kept (with the GIL) until the run is over and the
// exception can be raised again in the caller's thread.
struct Raised {
    // Several batches can reach CallFunction; the mutex orders their reads and writes of error,
    // and only the first exception raised is kept.
    std::mutex mutex;
    std::unique_ptr<py::error_already_set> error;
};

py::dtype ManifoldDtype() {
    // Created once on the heap and never deleted, so its destructor never runs at static teardown.
    // The first call imports boxbed and needs the GIL.
    static auto* dt = new py::dtype(py::module_::import("boxbed").attr("manifold_dtype"));
    return *dt;
}

std::string ShapeOf(const py::array& a) {
    std::string s = "(";
    // Example: a 2-D shape gives "(3, 5)" and a 1-D shape gives "(3,)", as NumPy writes its
    // shapes.
    for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? ", " : "") + std::to_string(a.shape(i));
    return s + (a.ndim() == 1 ? ",)" : ")");
}

// A count from a counts array: the counts array's; one outside an int32
// stays out of range, for the lab to judge.
std::int32_t ClampedCount(std::int64_t k) { return k < INT32_MIN ? INT32_MIN : k > INT32_MAX ? INT32_MAX : std::int32_t(k); }

// An answer as the lab takes it: invalid, and how, when it breaks the contract.
LabContacts CheckedAnswer(const boxbed_manifold& m) {
    // An answer that breaks the contract carries only its problem text and no contacts.
    if (!LabManifoldValid(m)) {
        LabContacts c;
        c.invalid = LabManifoldProblem(m);
        return c;
    }
    return LabContactsFromManifold(m);
}

// One batch through the function: two (N, 5) float32 arrays in, (counts,
// manifolds) out, every shape and kind checked.
LabCollideStatus CallFunction(const py::object& function, const std::string& name, const LabBatch& batch,
                              const std::shared_ptr<Raised>& raised) {
    // The lab calls this with the GIL released, so the GIL is taken here for the whole call,
    // including the final release of the arrays.
    py::gil_scoped_acquire gil;
    {
        std::lock_guard lock(raised->mutex);
        // Once any batch has raised, later batches stop without calling the function.
        if (raised->error) return {LabCollideStatus::Fatal, "stopped: another batch raised"};
    }
    try {
        const py::ssize_t n = py::ssize_t(batch.out.size());
        // Each row holds one boxbed_box as its five floats; the copies below fill both arrays in
        // one block each.
        py::array_t<float> a({n, py::ssize_t(5)}), b({n, py::ssize_t(5)});
        std::memcpy(a.mutable_data(), batch.a.data(), std::size_t(n) * sizeof(boxbed_box));
        std::memcpy(b.mutable_data(), batch.b.data(), std::size_t(n) * sizeof(boxbed_box));
        // Any Python exception raised by the function, or by the checks below, is caught at the
        // end and turned into a Fatal status.
        const py::object result = function(a, b);
        const std::string who = "contender " + name + ": ";
        if (!py::isinstance<py::tuple>(result) || py::len(result) != 2)
            throw py::type_error(who + "expected (counts, manifolds), a tuple of two arrays, not " +
                                 std::string(py::str(py::type::of(result).attr("__name__"))));
        const py::tuple pair = result.cast<py::tuple>();
        if (!py::isinstance<py::array>(pair[0]) || !py::isinstance<py::array>(pair[1]))
            throw py::type_error(who + "expected counts and manifolds as NumPy arrays");
        const py::array counts = pair[0].cast<py::array>(), manifolds = pair[1].cast<py::array>();
        // Accepts int32 or any other signed-integer dtype. For example, int64 counts pass this
        // check and are converted below.
        if (!counts.dtype().is(py::dtype::of<std::int32_t>()) && counts.dtype().kind() != 'i')
            throw py::type_error(who + "counts must be int32, not " + std::string(py::str(counts.dtype())));
        if (counts.ndim() != 1 || counts.shape(0) != n)
            throw py::value_error(who + "counts must have shape (" + std::to_string(n) + ",), not " + ShapeOf(counts));
        // The manifolds must match boxbed.manifold_dtype exactly, because their records are copied
        // byte for byte into boxbed_manifold.
        if (!manifolds.dtype().equal(ManifoldDtype()))
            throw py::type_error(who + "manifolds must be of boxbed.manifold_dtype, not " +
                                 std::string(py::str(manifolds.dtype())));
        if (manifolds.ndim() != 1 || manifolds.shape(0) != n)
            throw py::value_error(who + "manifolds must have shape (" + std::to_string(n) + ",), not " +
                                  ShapeOf(manifolds));
        // Forced to C-contiguous int64, so c.at(i) reads counts of any signed width the same way.
        const auto c = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(counts);
        // Contiguous, so one memcpy reads the n records in order. Each record's count is then
        // replaced from the counts array.
        const py::array m = py::array::ensure(manifolds, py::array::c_style);
        std::memcpy(batch.out.data(), m.data(), std::size_t(n) * sizeof(boxbed_manifold));
        for (py::ssize_t i = 0; i < n; ++i) {
            // Example: a count of 5000000000 becomes INT32_MAX. It is left out of range for the
            // lab to judge rather than rejected here.
            batch.out[std::size_t(i)].count = ClampedCount(c.at(i));
        }
        return {};
    } catch (py::error_already_set& e) {
        // Its type and message: the traceback comes with the exception itself.
        const std::string what = std::string(py::str(e.type().attr("__name__"))) + ": " + std::string(py::str(e.value()));
        std::lock_guard lock(raised->mutex);
        // Only the first exception is kept to raise again; later ones only give their message to
        // the status.
        if (!raised->error) raised->error = std::make_unique<py::error_already_set>(std::move(e));
        return {LabCollideStatus::Fatal, what};
    } catch (const py::builtin_exception& e) {
        // pybind11's own (type_error, value_error): raised as Python's.
        e.set_error();
        std::lock_guard lock(raised->mutex);
        if (!raised->error) raised->error = std::make_unique<py::error_already_set>();
        return {LabCollideStatus::Fatal, e.what()};
    }
}

// Runs the lab: `words` are the lab's command line without contenders;
// `items` the contenders in order, each a specifier (str) or (name, function,
// features, description). Returns the summaries as JSON lines.
std::vector<std::string> LabRunPython(const std::vector<std::string>& words, const py::list& items) {
    const LabArgs args = ParseLabArgs(words);
    if (args.kind == LabArgs::Error) throw py::value_error(args.message);
    if (args.kind != LabArgs::Run) throw py::value_error("not a run of the lab");
    // Shared by every function contender's closure and by this function, which reads it after the
    // run.
    const auto raised = std::make_shared<Raised>();
    std::vector<LabContender> contenders;
    for (const py::handle item : items) {
        if (py::isinstance<py::str>(item)) {
            const std::string specifier = item.cast<std::string>();
            std::string why;
            // The contender is given its place in the run, contenders.size(), before it is
            // appended.
            std::optional<LabContender> c = MakeLabContender(specifier, contenders.size(), &why);
            if (!c) throw py::value_error(why);
            contenders.push_back(std::move(*c));
            continue;
        }
        // The tuple is read by position: name, function, features, description, and t[4], the text
        // that follows "python " in the identity.
        const py::tuple t = item.cast<py::tuple>();
        const std::string name = t[0].cast<std::string>();
        if (!LabContenderNameValid(name))
            throw py::value_error("a contender's name is 1 to 32 of a-z, 0-9, _ and -, not " + QuoteWord(name));
        const py::object function = t[1];
        if (!PyCallable_Check(function.ptr())) throw py::type_error("contender " + name + ": expected a function");
        LabContenderRecord record;
        record.name = name;
        record.description = t[3].cast<std::string>();
        record.gives.features = t[2].cast<bool>();
        record.specifier = "python:" + name;
        record.identity = "python " + t[4].cast<std::string>();
        // Its colour as a library's would be, by its place in the run.
        record.colour = LabContenderColour(contenders.size());
        // The function is called with the GIL held; kept alive by the
        // contender, released with the GIL too.
        auto held = std::shared_ptr<py::object>(new py::object(function), [](py::object* o) {
            py::gil_scoped_acquire gil;
            delete o;
        });
        contenders.push_back(LabFunctionContender(
            std::move(record), [held, name, raised](const LabBatch& batch) { return CallFunction(*held, name, batch, raised); }));
    }
    LabNumberContenders(contenders);
    // An empty contender list means the contenders come from the settings, as on the lab's command
    // line.
    if (contenders.empty()) {
        std::string why;
        auto made = MakeLabContenders(args.settings, &why);
        if (!made) throw py::value_error(why);
        contenders = std::move(*made);
    }
    if (const std::string why = CheckLabContenders(contenders); !why.empty()) throw py::value_error(why);
    // A contender that does not rerun pairs can only judge recorded cases, so it needs a case
    // file.
    for (const LabContender& c : contenders)
        if (!c.record.gives.reruns && args.settings.casesPath.empty())
            throw py::value_error(c.record.name + " judges what a case file records: it needs cases=PATH");

    std::vector<std::string> problems;
    LabCaseSource source;
    if (!args.settings.casesPath.empty())
        source = LabCaseFileSource(args.settings.casesPath, [&](const std::string& p) { problems.push_back(p); });
    LabResult result;
    {
        // The run proceeds without the GIL; each Python contender takes the GIL back in
        // CallFunction.
        py::gil_scoped_release release;
        result = RunLab(args.settings, contenders, nullptr, {}, source);
    }
    // Releasing the functions before raising runs their deleters now, in this call.
    contenders.clear();  // the functions released while the GIL is held
    {
        std::lock_guard lock(raised->mutex);
        // Precedence: a function's own exception comes first, then the run's error, then the first
        // case-file problem.
        if (raised->error) {
            // The function's own exception, with where it happened.
            py::error_already_set& e = *raised->error;
            const py::object value = e.value();
            // Where the exception supports add_note, the lab's error text is attached to it as a
            // note.
            if (py::hasattr(value, "add_note")) value.attr("add_note")("boxbed.lab: " + result.error);
            // restore puts the saved exception back into Python's error indicator, and the new
            // error_already_set carries it, with its traceback, to the caller.
            e.restore();
            raised->error.reset();
            throw py::error_already_set();
        }
    }
    if (!result.error.empty()) throw py::value_error(result.error);
    if (!problems.empty()) throw py::value_error(problems.front());
    std::vector<std::string> out;
    for (const LabSummary& s : result.summaries) out.push_back(LabSummaryJson(s));
    return out;
}

// Summaries read back from JSON lines (what _lab_run gives, or a user's
// files); a line that is not one is a ValueError naming it.
std::vector<LabSummary> SummariesOf(const std::vector<std::string>& lines) {
    std::vector<LabSummary> out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string why;
        std::optional<LabSummary> s = ParseLabSummaryJson(lines[i], &why);
        // Summaries are numbered from 1, so the message names the line the user gave.
        if (!s) throw py::value_error("summary " + std::to_string(i + 1) + ": not a lab summary: " + SafeText(why));
        out.push_back(std::move(*s));
    }
    return out;
}

std::vector<std::string> JsonLines(const std::vector<LabSummary>& summaries) {
    std::vector<std::string> out;
    out.reserve(summaries.size());
    for (const LabSummary& s : summaries) out.push_back(LabSummaryJson(s));
    return out;
}

// Any kind except Error passes, so callers read only the settings.
LabArgs ParsedRun(const std::vector<std::string>& words) {
    LabArgs args = ParseLabArgs(words);
    if (args.kind == LabArgs::Error) throw py::value_error(args.message);
    return args;
}

// The shards of one whole run, merged as --lab-merge merges them.
std::vector<std::string> LabMergePython(const std::vector<std::string>& lines) {
    const std::vector<LabSummary> all = SummariesOf(lines);
    std::string why;
    std::vector<LabSummary> merged;
    {
        // The merge runs without the GIL; only the summaries are passed to it.
        py::gil_scoped_release release;
        merged = MergeWholeLabRun(all, &why);
    }
    if (!why.empty()) throw py::value_error(why);
    return JsonLines(merged);
}

std::vector<std::pair<std::string, std::string>> LabFamiliesPython() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const LabFamily f : kLabFamilies) out.emplace_back(LabFamilyName(f), LabFamilyDescription(f));
    return out;
}

// Pairs k, k + n, k + 2n, ... below count of a family: the shard's pairs in
// the order the lab makes them.
py::tuple LabPairsPython(const std::string& family, std::int64_t count, std::uint64_t seed, std::int64_t shard,
                         std::int64_t shards) {
    const std::optional<LabFamily> f = LabFamilyFromName(family);
    if (!f) {
        std::string known;
        for (const LabFamily g : kLabFamilies) known += std::string(known.empty() ? "" : ", ") + LabFamilyName(g);
        throw py::value_error("no family " + QuoteWord(family) + "; the families are " + known);
    }
    if (count < 0) throw py::value_error("count must be 0 or more, not " + std::to_string(count));
    if (shards < 1 || shard < 0 || shard >= shards)
        throw py::value_error("shard (" + std::to_string(shard) + ", " + std::to_string(shards) +
                              "): expected (k, n) with 0 <= k < n");
    // Example: count 10, shard 3, shards 4 takes pairs 3 and 7, so n = (10-3-1)/4+1 = 2. With
    // count 3 and shard 3 the shard is empty.
    const std::int64_t n = count > shard ? (count - shard - 1) / shards + 1 : 0;
    py::array_t<float> a({py::ssize_t(n), py::ssize_t(5)}), b({py::ssize_t(n), py::ssize_t(5)});
    float* pa = a.mutable_data();
    float* pb = b.mutable_data();
    {
        py::gil_scoped_release release;
        for (std::int64_t i = 0; i < n; ++i) {
            // Pair shard + i*shards of the family under this seed, the same index the lab uses for
            // this shard.
            const std::array<Body, 2> pair = LabFamilyPair(*f, seed, std::uint64_t(shard + i * shards));
            const boxbed_box x = LabBox(pair[0]), y = LabBox(pair[1]);
            // Row i starts 5*i floats into each array.
            std::memcpy(pa + 5 * i, &x, sizeof x);
            std::memcpy(pb + 5 * i, &y, sizeof y);
        }
    }
    return py::make_tuple(a, b);
}

// The per-pair metrics of one contender's answers (`counts`, `manifolds`) on
// pairs a[i], b[i], as columns. `collide`, when given, is asked about the
// pairs' variants (swapped, shifted, nudged) for the metrics that need them;
// without it those are NaN and coherence is not judged.
py::dict LabJudgePython(const py::array_t<float, py::array::c_style | py::array::forcecast>& a,
                        const py::array_t<float, py::array::c_style | py::array::forcecast>& b, const py::array& counts,
                        const py::array& manifolds, const py::object& collide, bool features,
                        const std::string& referee) {
    // Checks the (N, 5) shape and returns N.
    const auto rows = [](const py::array& x, const char* name) {
        if (x.ndim() != 2 || x.shape(1) != 5)
            throw py::value_error(std::string(name) + " must have shape (N, 5), not " + ShapeOf(x));
        return x.shape(0);
    };
    const py::ssize_t n = rows(a, "a");
    if (rows(b, "b") != n) throw py::value_error("a and b must have the same number of rows");
    // Like CallFunction, this accepts any signed-integer dtype; the counts are widened below.
    if (counts.ndim() != 1 || counts.shape(0) != n || counts.dtype().kind() != 'i')
        throw py::value_error("counts must be integers of shape (" + std::to_string(n) + ",), not " +
                              std::string(py::str(counts.dtype())) + " " + ShapeOf(counts));
    if (!manifolds.dtype().equal(ManifoldDtype()) || manifolds.ndim() != 1 || manifolds.shape(0) != n)
        throw py::value_error("manifolds must be boxbed.manifold_dtype of shape (" + std::to_string(n) + ",)");
    const std::optional<LabRefereeKind> kind = LabRefereeFromName(referee);
    if (!kind) throw py::value_error("no referee " + QuoteWord(referee) + "; the referees are boxes and geos");
    if (!RefereeAvailable(*kind)) throw py::value_error("this build has no " + referee + " referee");
    // Passing collide as None means no variants are asked for: reruns are off and their metrics
    // stay NaN.
    const bool asking = !collide.is_none();
    if (asking && !PyCallable_Check(collide.ptr())) throw py::type_error("collide must be a function");

    const auto c = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(counts);
    const py::array m = py::array::ensure(manifolds, py::array::c_style);
    const auto* mp = static_cast<const boxbed_manifold*>(m.data());
    std::vector<std::array<Body, 2>> pairs(static_cast<std::size_t>(n));
    std::vector<RefereeVerdict> verdicts(pairs.size());
    std::vector<PairVariants> variants(pairs.size());
    std::vector<LabContacts> answers(pairs.size());
    {
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            boxbed_box x, y;
            std::memcpy(&x, a.data() + 5 * i, sizeof x);
            std::memcpy(&y, b.data() + 5 * i, sizeof y);
            pairs[i] = {LabBody(x), LabBody(y)};
            // The referee's verdict for each pair comes first, because the variants are made from
            // it.
            JudgePair(pairs[i], *kind, verdicts[i]);
            if (asking) variants[i] = MakePairVariants(pairs[i], verdicts[i]);
            boxbed_manifold mi = mp[i];
            // The pair's count is taken from the counts array and clamped, as in CallFunction.
            mi.count = ClampedCount(c.at(py::ssize_t(i)));
            answers[i] = CheckedAnswer(mi);
        }
    }
    // The variants, a batch each, through the function as a run calls a
    // Python contender (the same checks and messages), then judged as a run
    // judges an answer.
    std::array<std::vector<LabContacts>, 3> asked;
    // Three batches in turn, swapped, shifted and nudged, whose answers go into asked[0], asked[1]
    // and asked[2].
    if (asking) {
        const auto raised = std::make_shared<Raised>();
        std::vector<boxbed_box> va(pairs.size()), vb(pairs.size());
        std::vector<boxbed_manifold> out(pairs.size());
        for (std::size_t v = 0; v < 3; ++v) {
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const std::array<Body, 2>& p =
                    v == 0 ? variants[i].swapped : v == 1 ? variants[i].shifted : variants[i].nudged;
                va[i] = LabBox(p[0]);
                vb[i] = LabBox(p[1]);
            }
            const LabBatch batch{va, vb, out, {}, {}, {}};
            // On Fatal an exception has been kept in raised; it is raised again here, so the
            // caller sees the function's own error.
            if (CallFunction(collide, "collide", batch, raised).kind == LabCollideStatus::Fatal) {
                std::lock_guard lock(raised->mutex);
                raised->error->restore();
                raised->error.reset();
                throw py::error_already_set();
            }
            asked[v].resize(pairs.size());
            for (std::size_t i = 0; i < pairs.size(); ++i) asked[v][i] = CheckedAnswer(out[i]);
        }
    }

    LabGives gives;
    gives.features = features;
    // Reruns count only when collide was given, so MeasurePair judges coherence only then.
    gives.reruns = asking;
    py::array_t<std::int32_t> count(n);
    py::array_t<bool> overlapping(n), apart(n), missed(n), phantom(n), judged(n), faceChanged(n), featuresChanged(n);
    std::array<py::array_t<double>, 7> values{py::array_t<double>(n), py::array_t<double>(n), py::array_t<double>(n),
                                              py::array_t<double>(n), py::array_t<double>(n), py::array_t<double>(n),
                                              py::array_t<double>(n)};
    py::list invalid, cases;
    // An optional metric that has no value becomes NaN in its column.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        PairRuns runs;
        runs.run = answers[i];
        if (asking) {
            runs.swapped = &asked[0][i];
            runs.shifted = &asked[1][i];
            runs.nudged = &asked[2][i];
            runs.offset = variants[i].offset;
            runs.shiftPlaced = variants[i].shiftPlaced;
            runs.nudgePlaced = variants[i].nudgePlaced;
        }
        const PairMetrics pm = MeasurePair(gives, runs, pairs[i], verdicts[i]);
        const py::ssize_t j = py::ssize_t(i);
        count.mutable_at(j) = pm.count;
        invalid.append(pm.invalid.empty() ? py::object(py::none()) : py::object(py::str(pm.invalid)));
        cases.append(py::str(FormatCasePair(pairs[i][0], pairs[i][1])));
        overlapping.mutable_at(j) = pm.overlapping;
        apart.mutable_at(j) = pm.apart;
        missed.mutable_at(j) = pm.missed;
        phantom.mutable_at(j) = pm.phantom;
        judged.mutable_at(j) = pm.coherenceJudged;
        faceChanged.mutable_at(j) = pm.faceChanged;
        featuresChanged.mutable_at(j) = pm.featuresChanged;
        // This order matches values[0..6] and the keys assigned below, from normal_error to jump.
        const std::optional<double>* opt[7] = {&pm.normalError, &pm.depthError, &pm.outside, &pm.swapAngle,
                                               &pm.swapPoints,  &pm.shift,      &pm.jump};
        for (std::size_t f = 0; f < 7; ++f) values[f].mutable_at(j) = opt[f]->value_or(nan);
    }
    py::dict out;
    out["case"] = cases;
    out["count"] = count;
    out["invalid"] = invalid;
    out["overlapping"] = overlapping;
    out["apart"] = apart;
    out["missed"] = missed;
    out["phantom"] = phantom;
    out["normal_error"] = values[0];
    out["depth_error"] = values[1];
    out["outside"] = values[2];
    out["swap_angle"] = values[3];
    out["swap_points"] = values[4];
    out["shift"] = values[5];
    out["coherence_judged"] = judged;
    out["face_changed"] = faceChanged;
    out["features_changed"] = featuresChanged;
    out["jump"] = values[6];
    return out;
}

std::string LabTablePython(const std::vector<std::string>& lines) { return LabTable(SummariesOf(lines)); }

// The report of these summaries; `words` the run's command line when known
// (else its settings are read off the summaries, as --lab-merge does).
void LabWriteHtmlPython(const std::string& path, const std::optional<std::vector<std::string>>& words,
                        const std::vector<std::string>& lines) {
    const std::vector<LabSummary> summaries = SummariesOf(lines);
    const LabSettings settings = words ? ParsedRun(*words).settings : LabSettingsOfSummaries(summaries);
    std::string why;
    {
        py::gil_scoped_release release;
        why = WriteLabReport(path, settings, summaries);
    }
    if (!why.empty()) throw py::value_error("cannot write " + SafeText(path) + ": " + why);
}

// What a command line asks for, for python3 -m boxbed.lab's own front end.
py::dict LabParsePython(const std::vector<std::string>& words) {
    const LabArgs args = ParseLabArgs(words);
    py::dict d;
    d["kind"] = args.kind == LabArgs::Run     ? "run"
                : args.kind == LabArgs::Merge ? "merge"
                : args.kind == LabArgs::Help  ? "help"
                                              : "error";
    d["message"] = args.message;
    d["shards"] = args.settings.shards;
    d["threads"] = args.settings.threads;
    d["per_pair"] = args.settings.perPair;
    d["cases"] = args.settings.casesPath;
    d["html"] = args.html;
    std::int64_t pairs = 0;
    if (args.settings.casesPath.empty())
        pairs = args.settings.count * std::int64_t(args.settings.families.empty() ? kLabFamilies.size()
                                                                                 : args.settings.families.size());
    d["pairs"] = pairs;
    return d;
}

// The program on its words, on the process's standard output and error.
int LabMainPython(const std::string& program, const std::vector<std::string>& words) {
    // The whole program runs without the GIL, writing to the process's standard output and error.
    py::gil_scoped_release release;
    return LabMain(program, words);
}

// A run's output from summaries made elsewhere (the shards of a Dask run).
int LabFinishPython(const std::string& program, const std::vector<std::string>& words,
                    const std::vector<std::string>& lines) {
    const LabArgs args = ParsedRun(words);
    const std::vector<LabSummary> summaries = SummariesOf(lines);
    py::gil_scoped_release release;
    // Output goes straight to descriptor 1 rather than through Python's sys.stdout.
    const TextSink out = DescriptorSink(STDOUT_FILENO, "standard output");
    return LabFinish(program, args, args.settings, summaries, out, std::cerr);
}

}  // namespace

// Binds the functions above as underscore names on the module, with their argument names.
void DefineLab(py::module_& m) {
    m.def("_lab_run", &LabRunPython, py::arg("words"), py::arg("contenders"),
          "The lab on its command line's words and these contenders; the summaries as JSON lines.");
    m.def("_lab_merge", &LabMergePython, py::arg("lines"),
          "The shards of one whole run (summaries as JSON lines) merged, as --lab-merge merges them.");
    m.def("_lab_families", &LabFamiliesPython, "The families: (name, description) pairs.");
    m.def("_lab_pairs", &LabPairsPython, py::arg("family"), py::arg("count"), py::arg("seed"), py::arg("shard"),
          py::arg("shards"), "A family's pairs of one shard, as the lab makes them: (a, b), float32 (N, 5).");
    m.def("_lab_judge", &LabJudgePython, py::arg("a"), py::arg("b"), py::arg("counts"), py::arg("manifolds"),
          py::arg("collide"), py::arg("features"), py::arg("referee"), "Per-pair metrics, as columns.");
    m.def("_lab_table", &LabTablePython, py::arg("lines"), "The table of these summaries, as boxbed-lab prints it.");
    m.def("_lab_write_html", &LabWriteHtmlPython, py::arg("path"), py::arg("words"), py::arg("lines"),
          "Writes the report of these summaries.");
    m.def("_lab_parse", &LabParsePython, py::arg("words"), "What these boxbed-lab words ask for.");
    m.def("_lab_main", &LabMainPython, py::arg("program"), py::arg("words"), "boxbed-lab on these words.");
    m.def("_lab_finish", &LabFinishPython, py::arg("program"), py::arg("words"), py::arg("lines"),
          "boxbed-lab's output of a run on these words, from summaries made elsewhere.");
}

}  // namespace boxbed
