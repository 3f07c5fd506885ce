/*
 * Turns contender specifiers into the LabContenders the lab runs: the built-in ones (the core's
 * batch generator, the step-by-step generator under parsed face-choice rules, Chipmunk2D as the
 * peer, and the contacts case lines record), shared libraries reached through their
 * boxbed_contender_v1 entry, and caller functions. Each LabContender pairs a record (name, colour,
 * identity, what it gives) with a create function, and every instance it makes answers Collide on
 * a LabBatch of parallel spans, filling out[i] and, where those spans are not empty, axes[i] and
 * skipped[i]. A list is built in order and coloured by position; then its rules contenders are
 * numbered and its names checked for duplicates. RunLabContender puts one pair through an instance
 * and checks the manifold before turning it into contacts.
 */
#include <boxbed/lab/LabContenders.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include <boxbed/cases/CaseFile.hpp>
#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/contact/ContactManifold.hpp>
#include <boxbed/lab/LabCrashGuard.hpp>
#include <boxbed/lab/PeerContacts.hpp>
#include <boxbed/math/Math.hpp>

namespace boxbed {

namespace {

// Blue for the first (the core, usually), then well-separated hues; the peer
// is always grey, so that it reads as the yardstick it is.
constexpr LabColour kPalette[] = {{0x1f, 0x5f, 0xa8}, {0xe0, 0x7b, 0x00}, {0x2a, 0x9d, 0x3a}, {0xb8, 0x33, 0x6a},
                                  {0x7b, 0x4f, 0xc9}, {0x17, 0xa2, 0xb8}, {0x8c, 0x6d, 0x1f}, {0xd6, 0x27, 0x28}};
constexpr LabColour kPeerGrey{0x7f, 0x7f, 0x7f};

// Wraps around the palette, so the ninth contender takes the first colour again; order is the
// contender's position in its list.
LabColour PaletteColour(std::size_t order) { return kPalette[order % std::size(kPalette)]; }

// Accepts only text that from_chars consumes entirely as a finite double: empty text, trailing
// characters, "inf" and "nan" all give nullopt.
std::optional<double> ParseNumber(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---- the built-in contenders ----

// The core's reference face, which CollideBoxes does not report: the
// step-by-step generator's under the core's rules, the same choice to the bit.
std::int32_t CoreAxis(const Body& a, const Body& b) { return ReferenceFace(a, b); }

// The core in bulk: the manifolds of the batch generator, on the widest
// lanes this processor has, bit for bit CollideBoxes' contacts.
class CoreInstance final : public LabContenderInstance {
public:
    // n comes from out, and a, b and axes are indexed up to it, so the caller must make those
    // spans at least that long.
    LabCollideStatus Collide(const LabBatch& batch) override {
        const std::size_t n = batch.out.size();
        // Only the fields the generator reads are set: the rest stay zero
        // from when the buffers were first made.
        if (a_.size() < n) a_.resize(n), b_.resize(n);
        // Copies the lab box into the core's Body field by field; the lambda keeps the a and b
        // loops identical.
        const auto set = [](Body& body, const boxbed_box& box) {
            body.position = {box.x, box.y};
            body.rotation = box.angle;
            body.width = {box.width, box.height};
        };
        for (std::size_t i = 0; i < n; ++i) {
            set(a_[i], batch.a[i]);
            set(b_[i], batch.b[i]);
        }
        // One call for the whole batch, so its results land directly in the caller's manifolds.
        CollideBoxPairManifolds({a_.data(), n}, {b_.data(), n}, batch.out);
        // The reference face is worked out per pair only when the caller asked for axes; an empty
        // axes span skips that cost.
        if (!batch.axes.empty())
            for (std::size_t i = 0; i < n; ++i) batch.axes[i] = CoreAxis(a_[i], b_[i]);
        return {};
    }

private:
    std::vector<Body> a_, b_;  // kept: a run's batches allocate nothing
};

class RulesInstance final : public LabContenderInstance {
public:
    explicit RulesInstance(FaceChoiceRules rules) : rules_(rules) {}
    // Runs the reference generator one pair at a time under this contender's rules, and takes both
    // the contacts and the face chosen (trace.axis).
    LabCollideStatus Collide(const LabBatch& batch) override {
        for (std::size_t i = 0; i < batch.out.size(); ++i) {
            std::array<Contact, 2> contacts{};
            CollideTrace trace;
            const std::int32_t count =
                CollideBoxesReference(contacts, LabBody(batch.a[i]), LabBody(batch.b[i]), trace, rules_);
            // The count goes through LabManifoldFromContacts, which clamps it to 0 to 2.
            batch.out[i] = LabManifoldFromContacts(count, contacts);
            if (!batch.axes.empty()) batch.axes[i] = trace.axis;
        }
        return {};
    }

private:
    FaceChoiceRules rules_;
};

// Chipmunk2D's answer: its normal (A towards B), its points on A's surface,
// its depths as separations; no features, no reference face.
class ChipmunkInstance final : public LabContenderInstance {
public:
    LabCollideStatus Collide(const LabBatch& batch) override {
        for (std::size_t i = 0; i < batch.out.size(); ++i) {
            boxbed_manifold& m = batch.out[i];
            // Reset first, so a pair the peer skips comes back with count 0 and not the previous
            // batch's contents.
            m = boxbed_manifold{};
            std::string skipped;
            const std::optional<PeerResult> peer =
                ComputePeerContacts({LabBody(batch.a[i]), LabBody(batch.b[i])}, &skipped);
            if (!peer) {
                // An empty reason from the peer is read as Chipmunk2D missing from the build; the
                // reason is kept only when the caller gave a skipped span.
                if (!batch.skipped.empty()) batch.skipped[i] = skipped.empty() ? "Chipmunk2D is not built in" : skipped;
                continue;
            }
            m.nx = ToSingle(peer->normal.x);
            m.ny = ToSingle(peer->normal.y);
            for (const PeerPoint& p : peer->points) {
                // The manifold holds two points, so any further points the peer reports are
                // dropped.
                if (m.count == 2) break;
                boxbed_point& q = m.points[m.count++];
                q.x = ToSingle(p.position.x);
                q.y = ToSingle(p.position.y);
                q.separation = ToSingle(p.distance);
            }
        }
        return {};
    }
};

// The normal a recorded reference face stands for: that face's axis, turned
// towards the other box, as the core takes it.
Vec2 FaceNormal(const Body& a, const Body& b, std::int32_t axis) {
    // dA and dB are B's offset from A seen in A's frame and in B's frame, so their signs tell
    // which way each face axis must point to face the other box.
    const Mat2 rotA = Mat2FromAngle(a.rotation), rotB = Mat2FromAngle(b.rotation);
    const Vec2 dp = Vec2Sub(b.position, a.position);
    const Vec2 dA = Mat2MulVec2(Mat2Transpose(rotA), dp), dB = Mat2MulVec2(Mat2Transpose(rotB), dp);
    // An offset of exactly zero flips the column, just as a negative offset does.
    const auto towards = [](Vec2 column, float offset) { return offset > 0.0f ? column : Vec2Scale(column, -1.0f); };
    switch (axis) {
        case FaceAX: return towards(rotA.col1, dA.x);
        case FaceAY: return towards(rotA.col2, dA.y);
        case FaceBX: return towards(rotB.col1, dB.x);
        case FaceBY: return towards(rotB.col2, dB.y);
        // An axis that is none of the four faces gives the zero vector.
        default: return Vec2{};
    }
}

// The contacts a case line records, for an engine that writes case lines
// rather than exporting a library.
class RecordedInstance final : public LabContenderInstance {
public:
    LabCollideStatus Collide(const LabBatch& batch) override {
        for (std::size_t i = 0; i < batch.out.size(); ++i) {
            // recorded may be shorter than out; pairs beyond it are treated as lines without
            // results.
            const CaseLine* line = i < batch.recorded.size() ? batch.recorded[i] : nullptr;
            batch.out[i] = boxbed_manifold{};
            if (!line || !line->hasResults) {
                if (!batch.skipped.empty()) batch.skipped[i] = "the line records no contacts";
                continue;
            }
            // The contacts are copied so the case line stays unchanged, and each normal is
            // replaced with the one the recorded face implies.
            std::array<Contact, 2> contacts = line->contacts;
            const Vec2 n = FaceNormal(line->a, line->b, line->axis);
            for (Contact& c : contacts) c.normal = n;
            batch.out[i] = LabManifoldFromContacts(line->count, contacts);
            if (!batch.axes.empty()) batch.axes[i] = line->axis;
        }
        return {};
    }
};

// ---- libraries ----

std::string Trimmed(const char* text) {
    // A null message becomes empty; only trailing line breaks are removed, so a multi-line message
    // stays as it is inside.
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The library's bytes, hashed (FNV-1a, 64 bits): the same path on two
// machines is the same contender only when it holds the same code.
std::string FileDigest(const std::string& path) {
    // A file that cannot be opened gives "unreadable" in place of a digest; the identity still
    // gets built.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "unreadable";
    std::uint64_t h = 1469598103934665603ull;
    std::uint64_t size = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; end of file or any other error ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += std::uint64_t(n);
        for (ssize_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
    }
    ::close(fd);
    char text[64];
    // The byte count comes first, so two files of different sizes differ in the text even before
    // the hash is read.
    std::snprintf(text, sizeof text, "%llu bytes, fnv1a %016llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(h));
    return text;
}

class LibraryInstance final : public LabContenderInstance {
public:
    // The instance owns self: the destructor hands it back to the library's destroy, when the
    // library has one.
    LibraryInstance(const boxbed_contender* c, void* self, std::string name)
        : c_(c), self_(self), name_(std::move(name)) {}
    ~LibraryInstance() override {
        if (c_->destroy) c_->destroy(self_);
    }
    // The entire batch goes to the library in a single collide call, with the spans' raw pointers.
    LabCollideStatus Collide(const LabBatch& batch) override {
        const std::size_t n = batch.out.size();
        // A crash inside the call leaves these pairs behind as a case file.
        const LabCrashScope scope(name_.c_str(), batch.a.data(), batch.b.data(), n);
        // Zero means success; any other status makes the whole batch invalid, reported as, for
        // example, "collide returned 3: " followed by the library's own message.
        const int status = c_->collide(self_, n, batch.a.data(), batch.b.data(), batch.out.data());
        if (status == 0) return {};
        std::string why = "collide returned " + std::to_string(status);
        // last_error is optional in the interface; it is asked only after a failure, and an empty
        // answer adds nothing.
        if (c_->last_error)
            if (const std::string said = Trimmed(c_->last_error(self_)); !said.empty()) why += ": " + said;
        return {LabCollideStatus::Invalid, why};
    }

private:
    const boxbed_contender* c_;
    void* self_;
    std::string name_;
};

std::optional<LabContender> LoadLibrary(const std::string& path, const std::string& options, bool hasOptions,
                                        std::size_t order, std::string& error) {
    // Every error starts with the quoted path, so a message can be traced to its specifier.
    const std::string shown = QuoteWord(path);
    struct stat st{};
    // The checks run cheapest first (stat, regular file, dlopen, symbol, ABI, name, functions, a
    // trial create), so the first thing that fails is the one reported.
    if (::stat(path.c_str(), &st) != 0) {
        error = shown + ": " + SystemReason(errno) +
                " (a library contender's path must exist on every machine that runs the lab)";
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = shown + ": not a shared library (not a regular file)";
        return std::nullopt;
    }
    // Kept loaded for the life of the process: a library's threads or
    // destructors may outlive the last call made to it.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = shown + ": not a shared library: " + Trimmed(::dlerror());
        return std::nullopt;
    }
    using Entry = const boxbed_contender* (*)();
    ::dlerror();
    void* symbol = ::dlsym(handle, "boxbed_contender_v1");
    if (!symbol) {
        error = shown + ": no boxbed_contender_v1 in it (it must export the function <boxbed/contender.h> declares)";
        return std::nullopt;
    }
    Entry entry;
    static_assert(sizeof entry == sizeof symbol);
    // The symbol comes back as a data pointer; memcpy turns it into the entry function's pointer,
    // and the static_assert guards the equal sizes this relies on.
    std::memcpy(&entry, &symbol, sizeof entry);
    const boxbed_contender* c = entry();
    if (!c) {
        error = shown + ": boxbed_contender_v1 returned NULL";
        return std::nullopt;
    }
    // A library built against another ABI is refused before any of its other fields are read.
    if (c->abi != BOXBED_CONTENDER_ABI) {
        error = shown + ": built for contender ABI " + std::to_string(c->abi) + ", this lab reads ABI " +
                std::to_string(BOXBED_CONTENDER_ABI);
        return std::nullopt;
    }
    // The name is read to at most 64 characters, so a missing terminator cannot run on; anything
    // over 32 then fails the name check.
    const std::string name = c->name ? std::string(c->name, ::strnlen(c->name, 64)) : "";
    if (!LabContenderNameValid(name)) {
        error = shown + ": its name " + QuoteWord(name) + " is not 1 to 32 of a-z, 0-9, _ and -";
        return std::nullopt;
    }
    // create and collide are required; destroy, last_error and description may be null and are
    // tested wherever they are used.
    if (!c->create || !c->collide) {
        error = shown + ": " + name + " has no " + (!c->create ? "create" : "collide") + " function";
        return std::nullopt;
    }
    // Made once here, so that a contender that cannot start says so before
    // the run, not from a worker thread.
    const char* opts = hasOptions ? options.c_str() : nullptr;
    void* probe = c->create(opts);
    if (!probe) {
        // No instance exists yet, so last_error is asked with a null self.
        std::string said = c->last_error ? Trimmed(c->last_error(nullptr)) : "";
        error = shown + ": " + name + " would not start" + (hasOptions ? " with options " + QuoteWord(options) : "") +
                (said.empty() ? "" : ": " + said);
        return std::nullopt;
    }
    // The trial instance is discarded; workers make their own through create.
    if (c->destroy) c->destroy(probe);

    LabContender out;
    LabContenderRecord& r = out.record;
    r.name = name;
    // Read to at most 512 characters, with line breaks and tabs turned into spaces so the
    // description stays on one line in tables and JSON lines.
    std::string description = c->description ? std::string(c->description, ::strnlen(c->description, 512)) : "";
    for (char& ch : description)
        if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    r.description = description.empty() ? "a contender from " + path : description;
    r.colour = PaletteColour(order);
    r.gives.features = (c->flags & BOXBED_GIVES_FEATURES) != 0;
    r.specifier = path + (hasOptions ? ":" + options : "");
    r.options = options;
    // The identity holds the file's size and hash as well as the name, so a different build at the
    // same path counts as a different contender.
    r.identity = "library " + name + " (" + FileDigest(path) + ")" + (hasOptions ? " options " + options : "");
    InstallLabCrashGuard();
    // The lambda keeps its own copy of the options as an optional, since the opts pointer above
    // points into the caller's string.
    out.create = [c, opts = hasOptions ? std::optional<std::string>(options) : std::nullopt,
                  name](std::string& why) -> std::unique_ptr<LabContenderInstance> {
        void* self = c->create(opts ? opts->c_str() : nullptr);
        if (!self) {
            const std::string said = c->last_error ? Trimmed(c->last_error(nullptr)) : "";
            why = name + " would not start" + (said.empty() ? "" : ": " + said);
            return nullptr;
        }
        return std::make_unique<LibraryInstance>(c, self, name);
    };
    return out;
}

// A function's contender: the caller's function, called as it is.
class FunctionInstance final : public LabContenderInstance {
public:
    explicit FunctionInstance(std::function<LabCollideStatus(const LabBatch&)> f) : f_(std::move(f)) {}
    LabCollideStatus Collide(const LabBatch& batch) override { return f_(batch); }

private:
    std::function<LabCollideStatus(const LabBatch&)> f_;
};

// The returned function copies args into every instance it makes, and its error string is never
// set, since these constructors cannot fail.
template <class Instance, class... Args>
std::function<std::unique_ptr<LabContenderInstance>(std::string&)> Maker(Args... args) {
    return [=](std::string&) -> std::unique_ptr<LabContenderInstance> { return std::make_unique<Instance>(args...); };
}

// Treated as a path: anything with a slash, anything ending in ".so", or anything with ".so:" (a
// bare library name followed by options).
bool IsPath(std::string_view specifier) {
    return specifier.find('/') != std::string_view::npos ||
           (specifier.size() >= 3 && specifier.substr(specifier.size() - 3) == ".so") || specifier.find(".so:") != std::string_view::npos;
}

}  // namespace

// Only 1 to 32 characters, each a lowercase letter, a digit, '_' or '-'.
bool LabContenderNameValid(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

// Gives false only for "chipmunk" in a build without the peer; every other specifier, paths
// included, gives true.
bool LabContenderBuiltIn(std::string_view specifier) { return specifier != "chipmunk" || PeerAvailable(); }

std::vector<std::string> LabDefaultContenderSpecs() {
    std::vector<std::string> specs{"core"};
    if (PeerAvailable()) specs.push_back("chipmunk");
    return specs;
}

// Only contenders whose name is still "rules" and whose specifier starts with "rules:" are
// renamed, in list order: three of them become rules1, rules2, rules3.
void LabNumberContenders(std::vector<LabContender>& contenders) {
    std::size_t rules = 0;
    for (LabContender& c : contenders)
        if (c.record.name == "rules" && c.record.specifier.rfind("rules:", 0) == 0) c.record.name = "rules" + std::to_string(++rules);
}

LabColour LabContenderColour(std::size_t order) { return PaletteColour(order); }

std::optional<LabContender> MakeLabContender(std::string_view specifier, std::size_t order, std::string* error) {
    std::string why;
    const auto fail = [&](std::string message) -> std::optional<LabContender> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    LabContender out;
    LabContenderRecord& r = out.record;
    // Kept as given, except for rules, where it is rewritten to the formatted form further down.
    r.specifier = std::string(specifier);
    // The palette colour is set here for every kind; chipmunk then replaces it with grey, though
    // its position still uses up a palette slot.
    r.colour = PaletteColour(order);
    if (specifier == "core") {
        r.name = "core";
        r.description = "CollideBoxes, boxbed's own contact generator";
        r.gives = {true, true, true, true, true};
        // The core's options record the default face-choice rules.
        r.options = FormatFaceChoiceRules(FaceChoiceRules{});
        r.identity = "core";
        out.create = Maker<CoreInstance>();
        return out;
    }
    if (specifier == "chipmunk") {
        if (!PeerAvailable()) return fail("chipmunk: this build has no Chipmunk2D (libchipmunk-dev)");
        r.name = "chipmunk";
        r.description = "Chipmunk2D's cpCollide on two box polygons, the peer";
        r.colour = kPeerGrey;
        r.gives = {true, true, false, false, true};
        r.identity = "chipmunk";
        out.create = Maker<ChipmunkInstance>();
        return out;
    }
    if (specifier == "recorded") {
        r.name = "recorded";
        r.description = "the contacts the case file's lines record";
        r.gives = {true, true, true, true, false};
        r.identity = "recorded";
        out.create = Maker<RecordedInstance>();
        return out;
    }
    // The rules text is parsed, and the specifier is rebuilt from the formatted rules, so equal
    // rules spelled differently (1 against 1.0) get the same specifier and identity.
    if (specifier.substr(0, 6) == "rules:") {
        const std::optional<FaceChoiceRules> rules = ParseFaceChoiceRules(specifier.substr(6), &why);
        if (!rules) return fail(why);
        // Named rules1, rules2, ... by the caller, which knows how many there are.
        r.name = "rules";
        r.options = FormatFaceChoiceRules(*rules);
        r.description = "the step-by-step generator under face-choice rules " + r.options;
        r.gives = {true, true, true, true, true};
        r.specifier = "rules:" + r.options;
        r.identity = r.specifier;
        out.create = Maker<RulesInstance>(*rules);
        return out;
    }
    // Tried only after every built-in name, so a built-in name is never taken for a library path.
    if (IsPath(specifier)) {
        // PATH[:OPTIONS]: the options start after the first colon that
        // follows the path's last slash and its ".so", if any.
        std::string path(specifier), options;
        bool hasOptions = false;
        const std::size_t slash = path.rfind('/');
        // The ".so" is looked for from the last slash on, and the colon from after that ".so": for
        // "/opt/x:y/libf.so:fast" the slash is at 8, the ".so" at 12 and the colon at 15, so the
        // colon in the directory is ignored and the options are "fast".
        const std::size_t so = path.find(".so", slash == std::string::npos ? 0 : slash);
        // Without a ".so", the first colon after the last slash splits off the options.
        const std::size_t colon = path.find(':', so != std::string::npos ? so : (slash == std::string::npos ? 0 : slash));
        if (colon != std::string::npos) {
            options = path.substr(colon + 1);
            path.resize(colon);
            hasOptions = true;
        }
        auto loaded = LoadLibrary(path, options, hasOptions, order, why);
        if (!loaded) return fail(why);
        return loaded;
    }
    return fail("no contender " + QuoteWord(specifier) +
                ": core, chipmunk, recorded, rules:REL,ABS,SCALE, or a library's path (holding a / or ending in .so)");
}

// Stops at the first specifier that fails and hands back its message; no partial list is returned.
std::optional<std::vector<LabContender>> MakeLabContenderList(const std::vector<std::string>& specifiers,
                                                              std::size_t firstColour, std::string* error) {
    std::vector<LabContender> out;
    for (const std::string& specifier : specifiers) {
        std::string why;
        // Colours run on from firstColour by position in the list, so the first contender takes
        // firstColour itself.
        std::optional<LabContender> c = MakeLabContender(specifier, firstColour + out.size(), &why);
        if (!c) {
            if (error) *error = why;
            return std::nullopt;
        }
        out.push_back(std::move(*c));
    }
    // Numbering comes before the duplicate check, so several rules contenders do not clash, while
    // two identical library names still do.
    LabNumberContenders(out);
    if (const std::string why = CheckLabContenders(out); !why.empty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    return out;
}

// Pairs are compared by name, and the first repeat found is reported along with both specifiers;
// an empty string means no repeats.
std::string CheckLabContenders(const std::vector<LabContender>& contenders) {
    for (std::size_t i = 0; i < contenders.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (contenders[i].record.name == contenders[j].record.name)
                return "two contenders are named " + QuoteWord(contenders[i].record.name) + " (" +
                       QuoteWord(contenders[j].record.specifier) + " and " + QuoteWord(contenders[i].record.specifier) + ")";
    return {};
}

LabContender LabFunctionContender(LabContenderRecord record,
                                  std::function<LabCollideStatus(const LabBatch& batch)> collide) {
    LabContender out;
    out.record = std::move(record);
    // Every instance wraps its own copy of the same function, so a function used by several
    // workers at once must cope with that itself.
    out.create = [collide](std::string&) -> std::unique_ptr<LabContenderInstance> {
        return std::make_unique<FunctionInstance>(collide);
    };
    return out;
}

bool LabManifoldValid(const boxbed_manifold& m) {
    // A manifold with no points is valid whatever its normal holds.
    if (m.count == 0) return true;
    if (m.count < 0 || m.count > 2) return false;
    // The length's square against the bounds' squares: no root on the
    // lab's hot path, and NaN fails every comparison.
    const double l2 = double(m.nx) * double(m.nx) + double(m.ny) * double(m.ny);
    // The bounds are 0.999² and 1.001²; (0.6, 0.8) gives exactly 1, and a NaN component makes both
    // comparisons false.
    if (!(l2 >= (1 - 1e-3) * (1 - 1e-3) && l2 <= (1 + 1e-3) * (1 + 1e-3))) return false;
    for (std::int32_t i = 0; i < m.count; ++i) {
        const boxbed_point& p = m.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.separation)) return false;
    }
    return true;
}

// Returns empty for a valid manifold; otherwise the checks run in the same order as
// LabManifoldValid, and the normal's length is what remains when count and finiteness pass.
std::string LabManifoldProblem(const boxbed_manifold& m) {
    if (LabManifoldValid(m)) return {};
    if (m.count < 0 || m.count > 2) return "count " + std::to_string(m.count) + ", not 0 to 2";
    if (!std::isfinite(m.nx) || !std::isfinite(m.ny)) return "a normal that is not finite";
    for (std::int32_t i = 0; i < m.count; ++i) {
        const boxbed_point& p = m.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.separation))
            return "point " + std::to_string(i) + " is not finite";
    }
    // Reached, for example, with the normal (0.5, 0.5), whose length is about 0.707.
    return "a normal of length " + FormatDouble(std::hypot(double(m.nx), double(m.ny))) + ", not 1 within 1e-3";
}

boxbed_box LabBox(const Body& body) {
    return {body.position.x, body.position.y, body.rotation, body.width.x, body.width.y};
}

Body LabBody(const boxbed_box& box) {
    Body b{};
    b.position = {box.x, box.y};
    b.rotation = box.angle;
    b.width = {box.width, box.height};
    return b;
}

LabContacts LabContactsFromManifold(const boxbed_manifold& m) {
    LabContacts out;
    boxbed_manifold checked = m;
    // The count is clamped to 0 to 2 before conversion, so a bad count from a caller that skipped
    // validation cannot index beyond the two points.
    checked.count = std::clamp<std::int32_t>(m.count, 0, 2);
    out.count = ManifoldToContacts(checked, out.contacts);
    return out;
}

boxbed_manifold LabManifoldFromContacts(std::int32_t count, const std::array<Contact, 2>& contacts) {
    return ContactsToManifold(contacts, std::clamp<std::int32_t>(count, 0, 2));
}

// Builds a batch of one pair with every span holding one element, so the instance may also write
// the axis and a skip reason, and may read the recorded line.
LabContacts RunLabContender(LabContenderInstance& instance, const std::array<Body, 2>& pair, const CaseLine* recorded) {
    const boxbed_box a = LabBox(pair[0]), b = LabBox(pair[1]);
    boxbed_manifold m{};
    std::int32_t axis = 0;
    std::string skipped;
    const CaseLine* lines[1] = {recorded};
    const LabBatch batch{{&a, 1}, {&b, 1}, {&m, 1}, {&axis, 1}, {&skipped, 1}, {lines, 1}};
    const LabCollideStatus status = instance.Collide(batch);
    LabContacts out;
    // A failed Collide or a manifold that fails the checks returns only the invalid reason; count,
    // axis and skipped keep their defaults.
    if (status.kind != LabCollideStatus::Ok) {
        out.invalid = status.why;
        return out;
    }
    if (const std::string problem = LabManifoldProblem(m); !problem.empty()) {
        out.invalid = problem;
        return out;
    }
    // The conversion replaces out in full, which is why axis and skipped are set after it.
    out = LabContactsFromManifold(m);
    out.axis = axis;
    out.skipped = std::move(skipped);
    return out;
}

std::optional<FaceChoiceRules> ParseFaceChoiceRules(std::string_view text, std::string* error) {
    const auto fail = [&](std::string why) -> std::optional<FaceChoiceRules> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::string form = "rules must be REL,ABS,SCALE (for example 1.0,0,none) with SCALE own, larger, smaller or none";
    std::string_view parts[3];
    std::size_t n = 0;
    // Splits on commas, refusing a fourth part before it is stored, so "1,0,none," fails; fewer
    // than three parts fail after the loop.
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        if (n == 3) return fail(form + ", not " + QuoteWord(text));
        parts[n++] = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (n != 3) return fail(form + ", not " + QuoteWord(text));
    FaceChoiceRules rules;
    const std::optional<double> relative = ParseNumber(parts[0]);
    // Each tolerance must be a finite number of zero or more; a negative one or unparsable text
    // names the part that failed.
    if (!relative || *relative < 0)
        return fail("bad relative tolerance " + QuoteWord(parts[0]) + ": a finite number, not negative");
    const std::optional<double> absolute = ParseNumber(parts[1]);
    if (!absolute || *absolute < 0)
        return fail("bad absolute tolerance " + QuoteWord(parts[1]) + ": a finite number, not negative");
    rules.relative = *relative;
    rules.absolute = *absolute;
    // The scale must match one of the four words exactly, case included.
    if (parts[2] == "own") rules.scale = FaceScale::Own;
    else if (parts[2] == "larger") rules.scale = FaceScale::Larger;
    else if (parts[2] == "smaller") rules.scale = FaceScale::Smaller;
    else if (parts[2] == "none") rules.scale = FaceScale::None;
    else return fail("bad scale " + QuoteWord(parts[2]) + ": own, larger, smaller or none");
    return rules;
}

const char* FaceScaleName(FaceScale scale) {
    switch (scale) {
        case FaceScale::Own: return "own";
        case FaceScale::Larger: return "larger";
        case FaceScale::Smaller: return "smaller";
        case FaceScale::None: return "none";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

// Gives REL,ABS,SCALE in the form ParseFaceChoiceRules reads, for example 1,0,none, with the
// numbers as FormatDouble prints them.
std::string FormatFaceChoiceRules(const FaceChoiceRules& rules) {
    return FormatDouble(rules.relative) + "," + FormatDouble(rules.absolute) + "," + FaceScaleName(rules.scale);
}

}  // namespace boxbed
