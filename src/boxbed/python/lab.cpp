// The lab for the Python module: a run on the settings the lab's own command
// line reads, with contenders by specifier (core, rules:..., chipmunk, a library's
// path) and Python functions beside them. The C++ work runs with the GIL
// released; a function's call takes it back for itself.
#include "lab.hpp"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boxbed/lab/LabArgs.hpp>
#include <boxbed/lab/LabCommand.hpp>
#include <boxbed/lab/LabJson.hpp>
#include <boxbed/lab/LabRun.hpp>

namespace py = pybind11;

namespace boxbed {
namespace {

// What a function raised, kept (with the GIL) until the run is over and the
// exception can be raised again in the caller's thread.
struct Raised {
    std::mutex mutex;
    std::unique_ptr<py::error_already_set> error;
};

py::dtype ManifoldDtype() {
    static auto* dt = new py::dtype(py::module_::import("boxbed").attr("manifold_dtype"));
    return *dt;
}

std::string ShapeOf(const py::array& a) {
    std::string s = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? ", " : "") + std::to_string(a.shape(i));
    return s + (a.ndim() == 1 ? ",)" : ")");
}

// One batch through the function: two (N, 5) float32 arrays in, (counts,
// manifolds) out, every shape and kind checked.
LabCollideStatus CallFunction(const py::object& function, const std::string& name, const LabBatch& batch,
                              const std::shared_ptr<Raised>& raised) {
    py::gil_scoped_acquire gil;
    {
        std::lock_guard lock(raised->mutex);
        if (raised->error) return {LabCollideStatus::Fatal, "stopped: another batch raised"};
    }
    try {
        const py::ssize_t n = py::ssize_t(batch.out.size());
        py::array_t<float> a({n, py::ssize_t(5)}), b({n, py::ssize_t(5)});
        std::memcpy(a.mutable_data(), batch.a.data(), std::size_t(n) * sizeof(boxbed_box));
        std::memcpy(b.mutable_data(), batch.b.data(), std::size_t(n) * sizeof(boxbed_box));
        const py::object result = function(a, b);
        const std::string who = "contender " + name + ": ";
        if (!py::isinstance<py::tuple>(result) || py::len(result) != 2)
            throw py::type_error(who + "expected (counts, manifolds), a tuple of two arrays, not " +
                                 std::string(py::str(py::type::of(result).attr("__name__"))));
        const py::tuple pair = result.cast<py::tuple>();
        if (!py::isinstance<py::array>(pair[0]) || !py::isinstance<py::array>(pair[1]))
            throw py::type_error(who + "expected counts and manifolds as NumPy arrays");
        const py::array counts = pair[0].cast<py::array>(), manifolds = pair[1].cast<py::array>();
        if (!counts.dtype().is(py::dtype::of<std::int32_t>()) && counts.dtype().kind() != 'i')
            throw py::type_error(who + "counts must be int32, not " + std::string(py::str(counts.dtype())));
        if (counts.ndim() != 1 || counts.shape(0) != n)
            throw py::value_error(who + "counts must have shape (" + std::to_string(n) + ",), not " + ShapeOf(counts));
        if (!manifolds.dtype().equal(ManifoldDtype()))
            throw py::type_error(who + "manifolds must be of boxbed.manifold_dtype, not " +
                                 std::string(py::str(manifolds.dtype())));
        if (manifolds.ndim() != 1 || manifolds.shape(0) != n)
            throw py::value_error(who + "manifolds must have shape (" + std::to_string(n) + ",), not " +
                                  ShapeOf(manifolds));
        const auto c = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(counts);
        const py::array m = py::array::ensure(manifolds, py::array::c_style);
        std::memcpy(batch.out.data(), m.data(), std::size_t(n) * sizeof(boxbed_manifold));
        for (py::ssize_t i = 0; i < n; ++i) {
            // The count is the counts array's; one outside an int32 stays
            // out of range, for the lab to judge.
            const std::int64_t k = c.at(i);
            batch.out[std::size_t(i)].count =
                k < INT32_MIN ? INT32_MIN : k > INT32_MAX ? INT32_MAX : std::int32_t(k);
        }
        return {};
    } catch (py::error_already_set& e) {
        // Its type and message: the traceback comes with the exception itself.
        const std::string what = std::string(py::str(e.type().attr("__name__"))) + ": " + std::string(py::str(e.value()));
        std::lock_guard lock(raised->mutex);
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
    const auto raised = std::make_shared<Raised>();
    std::vector<LabContender> contenders;
    for (const py::handle item : items) {
        if (py::isinstance<py::str>(item)) {
            const std::string specifier = item.cast<std::string>();
            std::string why;
            std::optional<LabContender> c = MakeLabContender(specifier, contenders.size(), &why);
            if (!c) throw py::value_error(why);
            contenders.push_back(std::move(*c));
            continue;
        }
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
    if (contenders.empty()) {
        std::string why;
        auto made = MakeLabContenders(args.settings, &why);
        if (!made) throw py::value_error(why);
        contenders = std::move(*made);
    }
    if (const std::string why = CheckLabContenders(contenders); !why.empty()) throw py::value_error(why);
    for (const LabContender& c : contenders)
        if (!c.record.gives.reruns && args.settings.casesPath.empty())
            throw py::value_error(c.record.name + " judges what a case file records: it needs cases=PATH");

    std::vector<std::string> problems;
    LabCaseSource source;
    if (!args.settings.casesPath.empty())
        source = LabCaseFileSource(args.settings.casesPath, [&](const std::string& p) { problems.push_back(p); });
    LabResult result;
    {
        py::gil_scoped_release release;
        result = RunLab(args.settings, contenders, nullptr, {}, source);
    }
    contenders.clear();  // the functions released while the GIL is held
    {
        std::lock_guard lock(raised->mutex);
        if (raised->error) {
            // The function's own exception, with where it happened.
            py::error_already_set& e = *raised->error;
            const py::object value = e.value();
            if (py::hasattr(value, "add_note")) value.attr("add_note")("boxbed.lab: " + result.error);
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

}  // namespace

void DefineLab(py::module_& m) {
    m.def("_lab_run", &LabRunPython, py::arg("words"), py::arg("contenders"),
          "The lab on its command line's words and these contenders; the summaries as JSON lines.");
}

}  // namespace boxbed
