// _boxbed: the contact generators and the case lines on NumPy arrays. The
// package boxbed (its __init__.py) re-exports what is public here.
//
// Boxes are float32 rows [x, y, angle, width, height]; contacts are a
// structured array (position 2f4, normal 2f4, separation f4, feature 4i4).
// Contiguous float32 rows are read in place; anything else float is copied
// once into that form, and every other kind or shape is refused.
#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modBody.hpp>
#include <boxbed/view/Scene.hpp>

#if BOXBED_PYTHON_LAB
#include "lab.hpp"
#endif

namespace py = pybind11;

namespace boxbed {
namespace {

// One contact as Python sees it: 36 bytes, no padding.
struct PyContact {
    float position[2];
    float normal[2];
    float separation;
    std::int32_t feature[4];
};
static_assert(sizeof(PyContact) == 36);

struct PyClipPoint {
    float position[2];
    std::int32_t feature[4];
};
static_assert(sizeof(PyClipPoint) == 24);

using Rows = py::array_t<float, py::array::c_style | py::array::forcecast>;

// Made once and kept for the life of the process (never freed: the
// interpreter may be gone when statics are destroyed).
py::dtype ContactDtype() {
    static auto* dt = new py::dtype(py::dtype::from_args(py::eval(
        "[('position', '<f4', (2,)), ('normal', '<f4', (2,)), ('separation', '<f4'), ('feature', '<i4', (4,))]")));
    return *dt;
}

py::dtype ClipPointDtype() {
    static auto* dt = new py::dtype(py::dtype::from_args(py::eval("[('position', '<f4', (2,)), ('feature', '<i4', (4,))]")));
    return *dt;
}

std::string ShapeText(const py::array& arr) {
    std::string s = "(";
    for (py::ssize_t i = 0; i < arr.ndim(); ++i) {
        if (i) s += ", ";
        s += std::to_string(arr.shape(i));
    }
    if (arr.ndim() == 1) s += ",";
    return s + ")";
}

// `arr` as a contiguous native array of T: itself when it already is one (no
// copy), else NumPy's copy. NumPy's own error comes through, as a
// MemoryError for a broadcast view too large to copy: ensure() would drop it
// and leave nothing to raise.
template <class T>
py::array_t<T, py::array::c_style | py::array::forcecast> Contiguous(const py::array& arr) {
    using Out = py::array_t<T, py::array::c_style | py::array::forcecast>;
    if (Out::check_(arr)) return py::reinterpret_borrow<Out>(arr);
    static auto* ascontiguous = new py::object(py::module_::import("numpy").attr("ascontiguousarray"));
    py::object copy = (*ascontiguous)(arr, py::dtype::of<T>());
    if (!Out::check_(copy)) throw py::type_error("numpy.ascontiguousarray gave no contiguous array");
    return py::reinterpret_borrow<Out>(copy);
}

// The rows of `obj` as contiguous float32: the array itself when it already is
// one (no copy), else a rounded copy of float64 or a contiguous copy of strided
// float32. `many` asks for (N, 5), otherwise (5,).
Rows BoxRows(py::handle obj, bool many, const char* name) {
    const char* want = many ? "shape (N, 5)" : "shape (5,)";
    if (!py::isinstance<py::array>(obj))
        throw py::value_error(std::string(name) + ": expected a NumPy array of " + want +
                              " as float32 or float64");
    py::array arr = py::reinterpret_borrow<py::array>(obj);
    const bool shapeOk = many ? (arr.ndim() == 2 && arr.shape(1) == 5) : (arr.ndim() == 1 && arr.shape(0) == 5);
    if (!shapeOk)
        throw py::value_error(std::string(name) + ": expected " + want + ", got shape " + ShapeText(arr));
    const py::dtype dt = arr.dtype();
    if (dt.kind() != 'f' || (dt.itemsize() != 4 && dt.itemsize() != 8))
        throw py::value_error(std::string(name) + ": expected float32 or float64, got " +
                              py::str(static_cast<py::object>(dt)).cast<std::string>());
    return Contiguous<float>(arr);
}

Body BodyFromRow(const float* r) {
    Body b{};
    b.position = Vec2{r[0], r[1]};
    b.rotation = r[2];
    b.width = Vec2{r[3], r[4]};
    return b;
}

void PutContact(PyContact& out, const Contact& c) {
    out.position[0] = c.position.x;
    out.position[1] = c.position.y;
    out.normal[0] = c.normal.x;
    out.normal[1] = c.normal.y;
    out.separation = c.separation;
    out.feature[0] = c.feature.inEdgeA;
    out.feature[1] = c.feature.outEdgeA;
    out.feature[2] = c.feature.inEdgeB;
    out.feature[3] = c.feature.outEdgeB;
}

// A slice of n pairs' contacts from the core into the caller's rows, two a
// pair: past a pair's count the core leaves its slots undefined; ours are zero.
void PutPairContacts(PyContact* out, const Contact* cs, const std::int32_t* counts, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        for (std::int32_t k = 0; k < 2; ++k) {
            PyContact& o = out[2 * i + std::size_t(k)];
            if (k < counts[i])
                PutContact(o, cs[2 * i + std::size_t(k)]);
            else
                o = PyContact{};
        }
}

// `zeroed` false for a caller that writes every slot itself: one pass less
// over a large batch's memory.
py::array NewContacts(std::vector<py::ssize_t> shape, bool zeroed = true) {
    py::array out(ContactDtype(), shape);
    if (zeroed) std::memset(out.mutable_data(), 0, std::size_t(out.nbytes()));
    return out;
}

SimdLevel LevelNamed(const py::object& simd) {
    if (simd.is_none()) return SimdLevelSupported();
    if (!py::isinstance<py::str>(simd))
        throw py::value_error("simd: expected None or one of \"scalar\", \"sse2\", \"avx2\", \"avx512\"");
    const std::string name = simd.cast<std::string>();
    for (std::int32_t i = 0; i <= std::int32_t(SimdLevel::Avx512); ++i) {
        const auto level = SimdLevel(i);
        if (name != SimdLevelName(level)) continue;
        // Asking for a level this processor lacks would silently run a
        // narrower one; a comparison of levels must not be fooled so.
        if (level > SimdLevelSupported())
            throw py::value_error("simd: \"" + name + "\" is not available on this processor; the widest is \"" +
                                  SimdLevelName(SimdLevelSupported()) + "\"");
        return level;
    }
    throw py::value_error("simd: expected None or one of \"scalar\", \"sse2\", \"avx2\", \"avx512\", got \"" +
                          name + "\"");
}

// Pairs (a[i], b[i]) for i in [0, n), worked in slices so that the bodies and
// the core's contacts stay small; counts are written in place. Runs without
// the GIL: it touches only raw memory.
void RunPairs(const float* a, const float* b, std::size_t n, SimdLevel level, PyContact* out,
              std::int32_t* counts) {
    constexpr std::size_t kSlice = 1024;
    std::vector<Body> ba(std::min(n, kSlice)), bb(std::min(n, kSlice));
    std::vector<Contact> cs(2 * std::min(n, kSlice));
    for (std::size_t start = 0; start < n; start += kSlice) {
        const std::size_t m = std::min(kSlice, n - start);
        // Only the fields the generator reads, in place: the slices' bodies
        // were zeroed once, and building and copying a whole body per row
        // cost a third of the call.
        for (std::size_t i = 0; i < m; ++i) {
            const float* ra = a + 5 * (start + i);
            const float* rb = b + 5 * (start + i);
            ba[i].position = Vec2{ra[0], ra[1]};
            ba[i].rotation = ra[2];
            ba[i].width = Vec2{ra[3], ra[4]};
            bb[i].position = Vec2{rb[0], rb[1]};
            bb[i].rotation = rb[2];
            bb[i].width = Vec2{rb[3], rb[4]};
        }
        CollideBoxPairs(std::span<const Body>(ba.data(), m), std::span<const Body>(bb.data(), m),
                        std::span<Contact>(cs.data(), 2 * m), std::span<std::int32_t>(counts + start, m), level);
        PutPairContacts(out + 2 * start, cs.data(), counts + start, m);
    }
}

py::tuple PairsOnRows(const Rows& a, const Rows& b, const py::object& simd) {
    const SimdLevel level = LevelNamed(simd);
    const auto n = std::size_t(a.shape(0));
    py::array contacts = NewContacts({py::ssize_t(n), 2}, false);
    py::array_t<std::int32_t> counts{py::ssize_t(n)};  // every one written by the core
    auto* out = static_cast<PyContact*>(contacts.mutable_data());
    std::int32_t* cnt = counts.mutable_data();
    const float* pa = a.data();
    const float* pb = b.data();
    {
        py::gil_scoped_release unlocked;
        RunPairs(pa, pb, n, level, out, cnt);
    }
    return py::make_tuple(contacts, counts);
}

py::tuple CollidePairs(py::handle aObj, py::handle bObj, const py::object& simd) {
    const Rows a = BoxRows(aObj, true, "a");
    const Rows b = BoxRows(bObj, true, "b");
    if (a.shape(0) != b.shape(0))
        throw py::value_error("a and b must hold as many boxes: a has " + std::to_string(a.shape(0)) +
                              ", b has " + std::to_string(b.shape(0)));
    return PairsOnRows(a, b, simd);
}

py::tuple CollideIndexed(py::handle boxesObj, py::handle pairsObj, const py::object& simd) {
    const Rows boxes = BoxRows(boxesObj, true, "boxes");
    if (!py::isinstance<py::array>(pairsObj))
        throw py::value_error("pairs: expected a NumPy array of shape (K, 2) as int32 or int64");
    py::array pairs = py::reinterpret_borrow<py::array>(pairsObj);
    if (pairs.ndim() != 2 || pairs.shape(1) != 2)
        throw py::value_error("pairs: expected shape (K, 2), got shape " + ShapeText(pairs));
    const py::dtype dt = pairs.dtype();
    if (dt.kind() != 'i' || (dt.itemsize() != 4 && dt.itemsize() != 8))
        throw py::value_error("pairs: expected int32 or int64, got " +
                              py::str(static_cast<py::object>(dt)).cast<std::string>());
    const auto idx = Contiguous<std::int64_t>(pairs);
    const SimdLevel level = LevelNamed(simd);
    const py::ssize_t k = idx.shape(0), m = boxes.shape(0);
    const std::int64_t* p = idx.data();
    std::vector<BodyPair> byIndex(static_cast<std::size_t>(k));
    for (py::ssize_t i = 0; i < k; ++i) {
        const std::int64_t ia = p[2 * i], ib = p[2 * i + 1];
        // The core takes 32-bit indices: a box past them cannot be named.
        if (ia < 0 || ia >= m || ib < 0 || ib >= m || ia > INT32_MAX || ib > INT32_MAX)
            throw py::index_error("pairs[" + std::to_string(i) + "] = (" + std::to_string(ia) + ", " +
                                  std::to_string(ib) + "): index out of range for " + std::to_string(m) +
                                  " boxes");
        byIndex[std::size_t(i)] = {std::int32_t(ia), std::int32_t(ib)};
    }
    py::array contacts = NewContacts({k, 2}, false);
    py::array_t<std::int32_t> counts{k};  // every one written by the core
    auto* out = static_cast<PyContact*>(contacts.mutable_data());
    std::int32_t* cnt = counts.mutable_data();
    const float* rows = boxes.data();
    {
        py::gil_scoped_release unlocked;
        // Each box's pose once, however many pairs name it.
        std::vector<Body> bodies(static_cast<std::size_t>(m));
        for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i] = BodyFromRow(rows + 5 * i);
        std::vector<BoxPose> poses(bodies.size());
        MakeBoxPoses(bodies, poses, level);
        constexpr std::size_t kSlice = 1024;
        std::vector<Contact> cs(2 * kSlice);
        for (std::size_t start = 0; start < byIndex.size(); start += kSlice) {
            const std::size_t n = std::min(kSlice, byIndex.size() - start);
            CollideIndexedPairs(poses, std::span<const BodyPair>(byIndex).subspan(start, n),
                                std::span<Contact>(cs.data(), 2 * n), std::span<std::int32_t>(cnt + start, n),
                                level);
            PutPairContacts(out + 2 * start, cs.data(), cnt + start, n);
        }
    }
    return py::make_tuple(contacts, counts);
}

py::array ContactsOf(const Contact* cs, std::int32_t count) {
    py::array out = NewContacts({py::ssize_t(count)});
    auto* o = static_cast<PyContact*>(out.mutable_data());
    for (std::int32_t i = 0; i < count; ++i) PutContact(o[i], cs[i]);
    return out;
}

py::array Collide(py::handle aObj, py::handle bObj) {
    const Body a = BodyFromRow(BoxRows(aObj, false, "a").data());
    const Body b = BodyFromRow(BoxRows(bObj, false, "b").data());
    std::array<Contact, 2> cs{};
    const std::int32_t n = CollideBoxes(cs, a, b);
    return ContactsOf(cs.data(), n);
}

py::array Vec(const Vec2& v) {
    py::array_t<float> out(2);
    out.mutable_data()[0] = v.x;
    out.mutable_data()[1] = v.y;
    return out;
}

py::array ClipPoints(const ClipPoint* ps, std::int32_t count) {
    py::array out(ClipPointDtype(), std::vector<py::ssize_t>{py::ssize_t(count)});
    auto* o = static_cast<PyClipPoint*>(out.mutable_data());
    for (std::int32_t i = 0; i < count; ++i) {
        o[i] = PyClipPoint{{ps[i].v.x, ps[i].v.y},
                           {ps[i].feature.inEdgeA, ps[i].feature.outEdgeA, ps[i].feature.inEdgeB,
                            ps[i].feature.outEdgeB}};
    }
    return out;
}

const char* StageName(CollideTrace::Stage s) {
    switch (s) {
        case CollideTrace::Separations: return "separations";
        case CollideTrace::Separated: return "separated";
        case CollideTrace::ReferenceFace: return "reference_face";
        case CollideTrace::FirstClip: return "first_clip";
        case CollideTrace::SecondClip: return "second_clip";
        case CollideTrace::Contacts: return "contacts";
    }
    return "unknown";
}

py::dict Reference(py::handle aObj, py::handle bObj) {
    const Body a = BodyFromRow(BoxRows(aObj, false, "a").data());
    const Body b = BodyFromRow(BoxRows(bObj, false, "b").data());
    std::array<Contact, 2> cs{};
    CollideTrace t;
    const std::int32_t n = CollideBoxesReference(cs, a, b, t);
    py::dict d;
    d["reached"] = StageName(t.reached);
    py::array_t<float> faces(std::vector<py::ssize_t>{2, 2});
    float* f = faces.mutable_data();
    f[0] = t.faceA.x, f[1] = t.faceA.y, f[2] = t.faceB.x, f[3] = t.faceB.y;
    d["face_separations"] = faces;  // rows: A's (x, y) faces, B's (x, y) faces
    py::list comps;
    // Stages not reached are left out rather than shown as zeros.
    const bool faced = t.reached >= CollideTrace::ReferenceFace;
    for (const FaceComparison& c : t.comparisons) {
        if (!faced) break;
        py::dict e;
        e["candidate"] = FaceAxisName(c.candidate);
        e["separation"] = c.separation;
        e["threshold"] = c.threshold;
        e["won"] = c.won;
        comps.append(e);
    }
    d["comparisons"] = comps;
    d["axis"] = FaceAxisName(t.axis);
    d["normal"] = Vec(t.normal);
    d["front_normal"] = Vec(t.frontNormal);
    d["front"] = t.front;
    d["side_normal"] = Vec(t.sideNormal);
    d["side_offsets"] = py::make_tuple(t.negSide, t.posSide);
    d["side_edges"] = py::make_tuple(t.negEdge, t.posEdge);
    d["incident"] = ClipPoints(t.incident.data(), t.reached >= CollideTrace::ReferenceFace ? 2 : 0);
    d["first_clip"] = ClipPoints(t.firstClip.data(), std::clamp(t.firstClipCount, 0, 3));
    d["second_clip"] = ClipPoints(t.secondClip.data(), std::clamp(t.secondClipCount, 0, 3));
    const std::int32_t clipped = t.reached == CollideTrace::Contacts ? 2 : 0;
    py::array_t<float> seps(clipped), onFace(std::vector<py::ssize_t>{clipped, 2});
    py::array_t<bool> kept(clipped);
    for (std::int32_t i = 0; i < clipped; ++i) {
        seps.mutable_data()[i] = t.points[std::size_t(i)].separation;
        kept.mutable_data()[i] = t.points[std::size_t(i)].kept;
        onFace.mutable_data()[2 * i] = t.points[std::size_t(i)].onFace.x;
        onFace.mutable_data()[2 * i + 1] = t.points[std::size_t(i)].onFace.y;
    }
    d["point_separations"] = seps;
    d["kept"] = kept;
    d["on_face"] = onFace;
    d["contacts"] = ContactsOf(cs.data(), n);
    return d;
}

py::array RowOf(const Body& b) {
    py::array_t<float> out(5);
    float* r = out.mutable_data();
    r[0] = b.position.x, r[1] = b.position.y, r[2] = b.rotation, r[3] = b.width.x, r[4] = b.width.y;
    return out;
}

// The line's bytes: a str's UTF-8, or bytes as they are. A str that UTF-8
// cannot hold (a lone surrogate, as os.fsdecode makes of bytes that are not
// UTF-8) is no case line: a ValueError that says where, from the encoder's.
std::string LineBytes(const py::object& obj) {
    if (py::isinstance<py::bytes>(obj)) return obj.cast<std::string>();
    if (!py::isinstance<py::str>(obj))
        throw py::type_error("line: expected str or bytes, got " +
                             py::str(py::type::of(obj).attr("__name__")).cast<std::string>());
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(obj.ptr(), &size);
    if (utf8 != nullptr) return std::string(utf8, std::size_t(size));
    std::string where = "a character that UTF-8 cannot hold";
    if (PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) {
        const Py_ssize_t n = PyUnicode_GetLength(obj.ptr());
        for (Py_ssize_t i = 0; i < n; ++i) {
            const Py_UCS4 ch = PyUnicode_ReadChar(obj.ptr(), i);
            if (ch >= 0xD800 && ch <= 0xDFFF) {
                char code[8];
                std::snprintf(code, sizeof code, "%04X", unsigned(ch));
                where = "a lone surrogate (U+" + std::string(code) + ") at index " + std::to_string(i);
                break;
            }
        }
    }
    py::raise_from(PyExc_ValueError, ("not a case line: the text holds " + where).c_str());
    throw py::error_already_set();
}

py::tuple ParseCase(const py::object& lineObj) {
    const std::string line = LineBytes(lineObj);
    std::string error;
    const std::optional<CaseLine> c = ParseCaseLine(line, &error);
    if (!c) throw py::value_error("not a case line: " + error);
    py::object recorded = py::none();
    if (c->hasResults) recorded = ContactsOf(c->contacts.data(), std::clamp(c->count, 0, 2));
    return py::make_tuple(RowOf(c->a), RowOf(c->b), recorded);
}

// A contacts array as collide returns it (0, 1 or 2 of them), checked and
// made contiguous; its data are PyContact rows.
py::array ContactArray(py::handle contactsObj) {
    if (!py::isinstance<py::array>(contactsObj))
        throw py::value_error("contacts: expected a contacts array as collide returns it");
    py::array cs = py::reinterpret_borrow<py::array>(contactsObj);
    if (!cs.dtype().is(ContactDtype()) && !cs.dtype().equal(ContactDtype()))
        throw py::value_error("contacts: expected the contacts dtype (position, normal, separation, feature)");
    if (cs.ndim() != 1 || cs.shape(0) > 2)
        throw py::value_error("contacts: expected shape (count,) with count 0, 1 or 2, got shape " + ShapeText(cs));
    return py::array::ensure(cs, py::array::c_style);
}

std::string FormatCase(py::handle aObj, py::handle bObj, py::handle contactsObj) {
    const Body a = BodyFromRow(BoxRows(aObj, false, "a").data());
    const Body b = BodyFromRow(BoxRows(bObj, false, "b").data());
    std::string out = FormatCasePair(a, b);
    if (contactsObj.is_none()) return out;
    const py::array cs = ContactArray(contactsObj);
    const auto* c = static_cast<const PyContact*>(cs.data());
    // The line names the reference face the generator picks for this pair.
    out += " count " + std::to_string(cs.shape(0)) + " axis " + FaceAxisName(ReferenceFace(a, b));
    for (py::ssize_t i = 0; i < cs.shape(0); ++i) {
        out += " contact " + FormatSingle(c[i].separation) + " " + FormatSingle(c[i].position[0]) + " " +
               FormatSingle(c[i].position[1]);
        for (const std::int32_t edge : c[i].feature) {
            if (edge < 0 || edge > 4)
                throw py::value_error("contacts[" + std::to_string(i) + "]: edge numbers run from 0 to 4, got " +
                                      std::to_string(edge));
            out.append(" ").append(std::to_string(edge));
        }
    }
    return out;
}

py::list SimdLevels() {
    py::list out;
    for (std::int32_t i = 0; i <= std::int32_t(SimdLevelSupported()); ++i) out.append(SimdLevelName(SimdLevel(i)));
    return out;
}

// For the tests: the core's contacts pair by pair through CollideBoxes, raw
// (68-byte records, reserved words zero), to hold the batch against.
py::tuple CollideEach(py::handle aObj, py::handle bObj) {
    const Rows a = BoxRows(aObj, true, "a");
    const Rows b = BoxRows(bObj, true, "b");
    if (a.shape(0) != b.shape(0)) throw py::value_error("a and b must hold as many boxes");
    const py::ssize_t n = a.shape(0);
    py::array_t<std::uint8_t> out(std::vector<py::ssize_t>{n, 2, py::ssize_t(sizeof(Contact))});
    std::memset(out.mutable_data(), 0, std::size_t(out.nbytes()));
    py::array_t<std::int32_t> counts(n);
    auto* raw = reinterpret_cast<Contact*>(out.mutable_data());
    for (py::ssize_t i = 0; i < n; ++i) {
        std::array<Contact, 2> cs{};
        counts.mutable_data()[i] =
            CollideBoxes(cs, BodyFromRow(a.data() + 5 * i), BodyFromRow(b.data() + 5 * i));
        std::memcpy(raw + 2 * i, cs.data(), sizeof cs);
    }
    return py::make_tuple(out, counts);
}


const char* SceneKindName(SceneKind k) {
    switch (k) {
        case SceneKind::Polygon: return "polygon";
        case SceneKind::Line: return "line";
        case SceneKind::Arrow: return "arrow";
        case SceneKind::Dot: return "dot";
        case SceneKind::Ring: return "ring";
        case SceneKind::Cross: return "cross";
        case SceneKind::Diamond: return "diamond";
        case SceneKind::Label: return "label";
        case SceneKind::Banner: return "banner";
        case SceneKind::Note: return "note";
    }
    return "?";
}

py::tuple Colour(Rgba c) { return py::make_tuple(int(c.r), int(c.g), int(c.b), int(c.a)); }

// The picture of a pair as the inspector draws it, as plain Python values:
// the canvas, the camera that maps world onto it, and the items in drawing
// order (window pixels, y downward).
py::dict ScenePrimitives(py::handle aObj, py::handle bObj, py::handle contactsObj, double width, double height,
                         bool labels, double uiScale) {
    const std::array<Body, 2> pair{BodyFromRow(BoxRows(aObj, false, "a").data()),
                                   BodyFromRow(BoxRows(bObj, false, "b").data())};
    if (!(width >= 1 && height >= 1 && width <= 1e5 && height <= 1e5))
        throw py::value_error("width and height: expected 1 to 100000 pixels");
    if (!(uiScale > 0 && uiScale <= 100)) throw py::value_error("ui_scale: expected more than 0, at most 100");
    ViewPair v = CoreViewPair(pair);
    if (!contactsObj.is_none()) {
        const py::array cs = ContactArray(contactsObj);
        const auto* c = static_cast<const PyContact*>(cs.data());
        v.count = std::int32_t(cs.shape(0));
        v.contacts = {};
        for (std::int32_t i = 0; i < v.count; ++i) {
            Contact& k = v.contacts[std::size_t(i)];
            k.position = Vec2{c[i].position[0], c[i].position[1]};
            k.normal = Vec2{c[i].normal[0], c[i].normal[1]};
            k.separation = c[i].separation;
        }
    }
    SceneInput in;
    in.canvas = {0, 0, width, height};
    in.uiScale = uiScale;
    in.labels = labels;
    in.camera = CameraFit(in.camera, in.canvas, pair, kFitMarginPixels * uiScale);
    const Scene scene = BuildScene(in, v);
    py::list items;
    for (const SceneItem& it : scene.items) {
        py::list points;
        for (const DPoint& p : it.points) points.append(py::make_tuple(p.x, p.y));
        py::dict d;
        d["kind"] = SceneKindName(it.kind);
        d["points"] = points;
        d["color"] = Colour(it.color);
        d["size"] = it.size;
        d["closed"] = it.closed;
        d["dashed"] = it.dashed;
        d["text"] = it.text;
        d["fill"] = Colour(it.fill);
        d["rect"] = py::make_tuple(it.rect.x0, it.rect.y0, it.rect.x1, it.rect.y1);
        d["role"] = it.role;
        d["strong"] = it.strong;
        items.append(d);
    }
    py::dict out;
    out["canvas"] = py::make_tuple(scene.canvas.x, scene.canvas.y, scene.canvas.width, scene.canvas.height);
    out["camera"] = py::make_tuple(scene.camera.centreX, scene.camera.centreY, scene.camera.scale);
    out["ui_scale"] = scene.uiScale;
    out["background"] = Colour(Palette::Background);
    out["halo"] = Colour(Palette::Halo);
    out["label_back"] = Colour(Palette::LabelBack);
    out["glow"] = Colour(Palette::Glow);
    out["items"] = items;
    return out;
}

}  // namespace
}  // namespace boxbed

PYBIND11_MODULE(_boxbed, m) {
    using namespace boxbed;
    m.doc() = "boxbed's contact generators on NumPy arrays (use the boxbed package)";
    m.attr("contact_dtype") = ContactDtype();
    m.attr("clip_point_dtype") = ClipPointDtype();
    m.def("collide", &Collide, py::arg("a"), py::arg("b"),
          "Contacts of boxes a and b (rows [x, y, angle, width, height]) as CollideBoxes makes them.");
    m.def("collide_pairs", &CollidePairs, py::arg("a"), py::arg("b"), py::kw_only(), py::arg("simd") = py::none(),
          "Contacts (N, 2) and counts (N,) of pairs (a[i], b[i]) on the batch generator.");
    m.def("collide_indexed", &CollideIndexed, py::arg("boxes"), py::arg("pairs"), py::kw_only(),
          py::arg("simd") = py::none(), "Contacts (K, 2) and counts (K,) of pairs of rows of boxes.");
    m.def("reference", &Reference, py::arg("a"), py::arg("b"),
          "The readable generator's stages for boxes a and b, as a dict.");
    m.def("parse_case", &ParseCase, py::arg("line"),
          "(a, b, recorded contacts or None) from a case line; a line records no normals, so theirs are zero.");
    m.def("format_case", &FormatCase, py::arg("a"), py::arg("b"), py::arg("contacts") = py::none(),
          "The case line of a pair, with the contacts given when there are some.");
    m.def("scene", &ScenePrimitives, py::arg("a"), py::arg("b"), py::arg("contacts") = py::none(), py::kw_only(),
          py::arg("width") = 800.0, py::arg("height") = 600.0, py::arg("labels") = true, py::arg("ui_scale") = 1.0,
          "The inspector's picture of boxes a and b on a width x height canvas as a dict: its canvas, camera "
          "(centre x, centre y, pixels per unit) and items, each a dict of kind, points (pixels, y downward), "
          "color (r, g, b, a), size, closed, dashed, text, fill, rect, role and strong. contacts None: the core's.");
    m.def("simd_levels", &SimdLevels, "The levels collide_pairs can run on here, narrowest first.");
    m.def("_rows", [](py::handle obj) { return BoxRows(obj, true, "boxes"); },
          "The (N, 5) float32 rows the functions read for obj: obj itself when it needs no copy.");
    m.def("_collide_each", &CollideEach, py::arg("a"), py::arg("b"));
#if BOXBED_PYTHON_LAB
    DefineLab(m);
#endif
    m.def("_format_case_line", [](py::handle aObj, py::handle bObj) {
        return FormatCaseLine(BodyFromRow(BoxRows(aObj, false, "a").data()),
                              BodyFromRow(BoxRows(bObj, false, "b").data()));
    });
}
