// The batch generator against CollideBoxes, bit for bit, on every instruction
// set this processor has (each forced in turn), and its lists.
#include <boxbed/collision/CollideBoxPairs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <boxbed/collision/detail/CollideBoxPoses.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/contact/ContactManifold.hpp>
#include <boxbed/physics/modBody.hpp>

#include "PairSamples.hpp"

namespace boxbed {

// Test names and messages say the level by name.
void PrintTo(SimdLevel level, std::ostream* os) { *os << SimdLevelName(level); }

namespace {

constexpr unsigned char kPattern = 0xA5;
constexpr SimdLevel kAllLevels[] = {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512};

template <typename T>
std::vector<T> Filled(std::size_t n) {
    std::vector<T> v(n);
    std::memset(static_cast<void*>(v.data()), kPattern, n * sizeof(T));
    return v;
}

bool Untouched(const void* from, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(from);
    for (std::size_t i = 0; i < bytes; ++i)
        if (p[i] != kPattern) return false;
    return true;
}

// A sample's pairs as the two lists the batch takes.
struct PairLists {
    std::vector<Body> a, b;
    explicit PairLists(const std::vector<BoxPair>& sample) {
        for (const BoxPair& p : sample) {
            a.push_back(p.a);
            b.push_back(p.b);
        }
    }
};

// The batch's results for pairs [0, n) of a and b, each against CollideBoxes
// on a list filled the same way: the same count, the same bytes in each
// contact written (reserved words included: neither writes them), and the
// reserved words of the contacts past the count still as they were. Returns
// the number of pairs that differ; the first few are reported.
int CountDisagreements(const std::vector<Body>& a, const std::vector<Body>& b, const std::vector<Contact>& contacts,
                       const std::vector<std::int32_t>& counts, std::size_t n) {
    int failures = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::array<Contact, 2> one;
        std::memset(one.data(), kPattern, sizeof one);
        const std::int32_t expected = CollideBoxes(one, a[i], b[i]);
        bool same = counts[i] == expected &&
                    std::memcmp(one.data(), &contacts[2 * i], std::size_t(expected) * sizeof(Contact)) == 0;
        for (std::size_t k = std::size_t(expected); k < 2; ++k)
            same = same && Untouched(contacts[2 * i + k].reserved, sizeof(Contact::reserved));
        if (!same && ++failures <= 3)
            ADD_FAILURE() << "pair " << i << ": " << DescribePair(a[i], b[i]) << ": CollideBoxes gives " << expected
                          << ", the batch " << counts[i];
    }
    return failures;
}

// The same for manifolds: each is what ContactsToManifold makes of
// CollideBoxes' result, all 44 bytes (the zeros past the count included).
int CountManifoldDisagreements(const std::vector<Body>& a, const std::vector<Body>& b,
                               std::span<const boxbed_manifold> manifolds, std::size_t n) {
    int failures = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::array<Contact, 2> one;
        const boxbed_manifold expected = ContactsToManifold(one, CollideBoxes(one, a[i], b[i]));
        if (std::memcmp(&expected, &manifolds[i], sizeof expected) != 0 && ++failures <= 3)
            ADD_FAILURE() << "pair " << i << ": " << DescribePair(a[i], b[i]) << ": CollideBoxes gives "
                          << expected.count << " contacts, the manifold " << manifolds[i].count;
    }
    return failures;
}

// Runs each test on one instruction set, skipped where the processor lacks it.
class OnEachLevel : public testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (GetParam() > SimdLevelSupported())
            GTEST_SKIP() << "this processor has no " << SimdLevelName(GetParam());
    }
    SimdLevel Level() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Simd, OnEachLevel, testing::ValuesIn(kAllLevels),
                         [](const testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(SimdLevelName(info.param));
                         });

TEST_P(OnEachLevel, AgreesWithCollideBoxesBitForBit) {
    // Ordinary, tied, touching, coincident and hostile pairs (NaN, ±inf, ±0,
    // subnormals, huge and tiny sizes, angles near and beyond ±65536).
    constexpr std::size_t kPairs = 120000;
    const auto [a, b] = PairLists(SamplePairs(kPairs, 914));
    std::vector<Contact> contacts = Filled<Contact>(2 * kPairs);
    std::vector<std::int32_t> counts = Filled<std::int32_t>(kPairs);
    ASSERT_EQ(CollideBoxPairs(a, b, contacts, counts, Level()), kPairs);
    EXPECT_EQ(CountDisagreements(a, b, contacts, counts, kPairs), 0);

    // The sample holds every count, so that the agreement means something.
    std::array<int, 3> seen{};
    for (const std::int32_t n : counts)
        if (n >= 0 && n <= 2) ++seen[std::size_t(n)];
    for (const int c : seen) EXPECT_GT(c, 1000);
}

TEST_P(OnEachLevel, EveryListLengthAroundTheLanes) {
    // Lengths that are and are not multiples of 2, 4, 8 and 16 lanes (and of
    // the blocks of groups), starting at offsets that leave the data
    // unaligned; nothing past the pairs done is written.
    const std::vector<BoxPair> sample = SamplePairs(200, 77);
    for (const std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 48, 49, 63, 65,
                                100, 255, 256, 257, 273}) {
        for (const std::size_t offset : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << n << " pairs from entry " << offset);
            std::vector<Body> a(offset + n), b(offset + n);
            for (std::size_t i = 0; i < n; ++i) {
                a[offset + i] = sample[(i * 7 + offset) % sample.size()].a;
                b[offset + i] = sample[(i * 7 + offset) % sample.size()].b;
            }
            constexpr std::size_t kSpare = 3;
            std::vector<Contact> contacts = Filled<Contact>(offset * 2 + 2 * n + 2 * kSpare);
            std::vector<std::int32_t> counts = Filled<std::int32_t>(offset + n + kSpare);
            const std::size_t done = CollideBoxPairs(std::span(a).subspan(offset), std::span(b).subspan(offset),
                                                     std::span(contacts).subspan(2 * offset, 2 * n),
                                                     std::span(counts).subspan(offset, n), Level());
            ASSERT_EQ(done, n);
            const std::vector<Body> pa(a.begin() + std::ptrdiff_t(offset), a.end());
            const std::vector<Body> pb(b.begin() + std::ptrdiff_t(offset), b.end());
            const std::vector<Contact> pc(contacts.begin() + std::ptrdiff_t(2 * offset), contacts.end());
            const std::vector<std::int32_t> pn(counts.begin() + std::ptrdiff_t(offset), counts.end());
            EXPECT_EQ(CountDisagreements(pa, pb, pc, pn, n), 0);
            EXPECT_TRUE(Untouched(contacts.data(), 2 * offset * sizeof(Contact)));
            EXPECT_TRUE(Untouched(&contacts[2 * (offset + n)], 2 * kSpare * sizeof(Contact)));
            EXPECT_TRUE(Untouched(counts.data(), offset * sizeof(std::int32_t)));
            EXPECT_TRUE(Untouched(&counts[offset + n], kSpare * sizeof(std::int32_t)));
        }
    }
}

TEST_P(OnEachLevel, RareAnglesInTheMiddleOfAGroup) {
    // One lane of a group needs the C library's sine (beyond the fast range,
    // NaN, infinite, or a guarded angle) while its neighbours do not.
    // On sixteen lanes each box's guard is tested per half and the halves'
    // masks joined: A's rare angle in one half and B's in the other, both ways.
    for (const float angle : HostileAngles()) {
        for (const std::size_t lane : {0, 1, 3, 6, 7}) {
            for (const bool aHigh : {false, true}) {
                std::vector<Body> a(16), b(16);
                for (std::size_t i = 0; i < 16; ++i) {
                    a[i] = SampleBox({0, 0}, 0.3f * float(i), {2, 3});
                    b[i] = SampleBox({1, 0.5f}, 0.1f * float(i), {2, 2});
                }
                a[aHigh ? lane + 8 : lane].rotation = angle;
                b[aHigh ? lane : lane + 8].rotation = angle;
                std::vector<Contact> contacts = Filled<Contact>(32);
                std::vector<std::int32_t> counts = Filled<std::int32_t>(16);
                ASSERT_EQ(CollideBoxPairs(a, b, contacts, counts, Level()), 16u);
                EXPECT_EQ(CountDisagreements(a, b, contacts, counts, 16), 0)
                    << "angle " << angle << " in lane " << lane << (aHigh ? " + 8 of A" : " of A");
                std::vector<boxbed_manifold> manifolds = Filled<boxbed_manifold>(16);
                ASSERT_EQ(CollideBoxPairManifolds(a, b, manifolds, Level()), 16u);
                EXPECT_EQ(CountManifoldDisagreements(a, b, manifolds, 16), 0)
                    << "angle " << angle << " in lane " << lane << (aHigh ? " + 8 of A" : " of A");
            }
        }
    }
}

// ---- lists that do not fit ----

TEST(CollideBoxPairs, ShortOrUnevenListsDoOnlyThePairsThatFit) {
    auto [a, b] = PairLists(SamplePairs(10, 3));
    struct Case {
        const char* what;
        std::size_t bodiesA, bodiesB, contacts, counts;
        std::size_t done;
    } cases[] = {
        {"fewer bodies in b", 10, 7, 20, 10, 7},
        {"fewer bodies in a", 6, 10, 20, 10, 6},
        {"count list too short", 10, 10, 20, 5, 5},
        {"contact list too short", 10, 10, 9, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Contact> contacts = Filled<Contact>(24);
        std::vector<std::int32_t> counts = Filled<std::int32_t>(12);
        // a and b by init-capture: clang before 16 cannot capture structured bindings.
        const auto call = [&, &a = a, &b = b] {
            return CollideBoxPairs(std::span(a).first(c.bodiesA), std::span(b).first(c.bodiesB),
                                   std::span(contacts).first(c.contacts), std::span(counts).first(c.counts));
        };
#ifdef NDEBUG
        // Release builds do the pairs that fit and say how many; nothing past them is written.
        ASSERT_EQ(call(), c.done);
        EXPECT_EQ(CountDisagreements(a, b, contacts, counts, c.done), 0);
        EXPECT_TRUE(Untouched(&contacts[2 * c.done], (24 - 2 * c.done) * sizeof(Contact)));
        EXPECT_TRUE(Untouched(&counts[c.done], (12 - c.done) * sizeof(std::int32_t)));
#else
        EXPECT_DEATH(call(), "CollideBoxPairs");
#endif
    }
}

// ---- the kernel on one lane ----

TEST(KernelOnOneLane, AgreesWithCollideBoxesBitForBit) {
    // The scalar level is CollideBoxes' own form; the kernel on one lane is
    // kept beside it and must give the same bits too, at every list length.
    constexpr std::size_t kPairs = 60000;
    const auto [a, b] = PairLists(SamplePairs(kPairs, 31337));
    std::vector<Contact> contacts = Filled<Contact>(2 * kPairs);
    std::vector<std::int32_t> counts = Filled<std::int32_t>(kPairs);
    ASSERT_EQ(CollidePairsOnOneLane(a, b, contacts, counts), kPairs);
    EXPECT_EQ(CountDisagreements(a, b, contacts, counts, kPairs), 0);
    for (const std::size_t n : {0, 1, 255, 256, 257}) {
        std::vector<Contact> some = Filled<Contact>(2 * n + 2);
        std::vector<std::int32_t> someCounts = Filled<std::int32_t>(n + 1);
        ASSERT_EQ(CollidePairsOnOneLane(std::span(a).first(n), std::span(b).first(n), std::span(some).first(2 * n),
                                        std::span(someCounts).first(n)),
                  n);
        EXPECT_EQ(CountDisagreements(a, b, some, someCounts, n), 0) << n << " pairs";
        EXPECT_TRUE(Untouched(&some[2 * n], 2 * sizeof(Contact)));
        EXPECT_TRUE(Untouched(&someCounts[n], sizeof(std::int32_t)));
    }
}

// ---- pairs by index ----

// Every body of the sample once in one list, pairs naming them by index: the
// a's first, then the b's.
struct IndexedSample : PairLists {
    std::vector<Body> bodies;
    std::vector<BodyPair> pairs;
    explicit IndexedSample(const std::vector<BoxPair>& sample) : PairLists(sample) {
        const std::size_t n = sample.size();
        bodies = a;
        bodies.insert(bodies.end(), b.begin(), b.end());
        for (std::size_t i = 0; i < n; ++i) pairs.push_back({std::int32_t(i), std::int32_t(n + i)});
    }
};

TEST_P(OnEachLevel, PosesAreTheScalarPosesBitForBit) {
    // The poses' sines and cosines come from the lanes' own trigonometry on
    // the wider levels: the hostile angles of the sample included.
    // An odd number of bodies: the scalar level makes them two at a time.
    const IndexedSample s(SamplePairs(20000, 5));
    const std::span<const Body> bodies = std::span(s.bodies).first(s.bodies.size() - 1);
    std::vector<BoxPose> poses = Filled<BoxPose>(bodies.size() + 1);
    std::vector<BoxPose> scalar(bodies.size());
    MakeBoxPoses(bodies, std::span(poses).first(bodies.size()), Level());
    MakeBoxPoses(bodies, scalar, SimdLevel::Scalar);
    int failures = 0;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Body& body = bodies[i];
        // The body's pose: half its width, SinCosSingle of its angle.
        const BoxPose p = MakeBoxPose(body);
        const bool exact = std::memcmp(&p.position, &body.position, sizeof p.position) == 0 &&
                           std::memcmp(&scalar[i], &p, sizeof p) == 0 && std::memcmp(&poses[i], &p, sizeof p) == 0;
        if (!exact && ++failures <= 3) ADD_FAILURE() << "body " << i << ": " << DescribePair(body, body);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(Untouched(&poses.back(), sizeof(BoxPose)));
}

TEST_P(OnEachLevel, ShortPoseListsAreMadeWholeAndNothingPastThem) {
    // Lengths around the scalar level's two bodies at a time and the lanes'
    // groups (two groups of sixteen at a time at the widest), the empty one
    // included.
    const IndexedSample s(SamplePairs(40, 11));
    for (const std::size_t n : {0, 1, 2, 3, 4, 5, 31, 32, 33, 63, 64, 65}) {
        const std::span<const Body> bodies = std::span(s.bodies).first(n);
        std::vector<BoxPose> poses = Filled<BoxPose>(n + 1);
        MakeBoxPoses(bodies, std::span(poses).first(n), Level());
        for (std::size_t i = 0; i < n; ++i) {
            const BoxPose p = MakeBoxPose(bodies[i]);
            EXPECT_EQ(std::memcmp(&poses[i], &p, sizeof p), 0) << n << " bodies: body " << i;
        }
        EXPECT_TRUE(Untouched(&poses[n], sizeof(BoxPose))) << n << " bodies";
    }
}

TEST_P(OnEachLevel, IndexedPairsAgreeWithCollideBoxesBitForBit) {
    constexpr std::size_t kPairs = 60000;
    const IndexedSample s(SamplePairs(kPairs, 2718));
    std::vector<BoxPose> poses(s.bodies.size());
    MakeBoxPoses(s.bodies, poses, Level());
    std::vector<Contact> contacts = Filled<Contact>(2 * kPairs);
    std::vector<std::int32_t> counts = Filled<std::int32_t>(kPairs);
    ASSERT_EQ(CollideIndexedPairs(poses, s.pairs, contacts, counts, Level()), kPairs);
    EXPECT_EQ(CountDisagreements(s.a, s.b, contacts, counts, kPairs), 0);

    // The same bodies named in another order, with repeats and a body against
    // itself, as a broad phase hands them over.
    std::vector<Body> a, b;
    std::vector<BodyPair> pairs;
    for (std::size_t i = 0; i < 5000; ++i) {
        const auto x = std::int32_t((i * 7919) % s.bodies.size());
        const auto y = std::int32_t(i % 97 == 0 ? x : (i * 104729 + 13) % s.bodies.size());
        pairs.push_back({x, y});
        a.push_back(s.bodies[std::size_t(x)]);
        b.push_back(s.bodies[std::size_t(y)]);
    }
    std::vector<Contact> shuffled = Filled<Contact>(2 * pairs.size());
    std::vector<std::int32_t> shuffledCounts = Filled<std::int32_t>(pairs.size());
    ASSERT_EQ(CollideIndexedPairs(poses, pairs, shuffled, shuffledCounts, Level()), pairs.size());
    EXPECT_EQ(CountDisagreements(a, b, shuffled, shuffledCounts, pairs.size()), 0);
}

TEST_P(OnEachLevel, IndexedListsOfEveryLengthAroundTheLanes) {
    const IndexedSample s(SamplePairs(300, 41));
    std::vector<BoxPose> poses(s.bodies.size());
    MakeBoxPoses(s.bodies, poses, Level());
    for (const std::size_t n : {0, 1, 2, 3, 5, 15, 16, 17, 33, 255, 256, 257, 300}) {
        SCOPED_TRACE(testing::Message() << n << " pairs");
        constexpr std::size_t kSpare = 3;
        std::vector<Contact> contacts = Filled<Contact>(2 * n + 2 * kSpare);
        std::vector<std::int32_t> counts = Filled<std::int32_t>(n + kSpare);
        ASSERT_EQ(CollideIndexedPairs(poses, std::span(s.pairs).first(n), std::span(contacts).first(2 * n),
                                      std::span(counts).first(n), Level()),
                  n);
        EXPECT_EQ(CountDisagreements(s.a, s.b, contacts, counts, n), 0);
        EXPECT_TRUE(Untouched(&contacts[2 * n], 2 * kSpare * sizeof(Contact)));
        EXPECT_TRUE(Untouched(&counts[n], kSpare * sizeof(std::int32_t)));
    }
}

TEST_P(OnEachLevel, AnIndexOutsideThePosesIsACallerError) {
    const IndexedSample s(SamplePairs(40, 8));
    std::vector<BoxPose> poses(s.bodies.size());
    MakeBoxPoses(s.bodies, poses, Level());
    const auto n = std::int32_t(poses.size());
    // Bad indices in the middle of a group, beside good ones.
    std::vector<BodyPair> pairs = s.pairs;
    const std::vector<std::size_t> bad = {1, 6, 17, 18, 39};
    const BodyPair wrong[] = {{n, 0}, {0, -1}, {INT32_MIN, 3}, {2, INT32_MAX}, {n + 5, n}};
    for (std::size_t i = 0; i < bad.size(); ++i) pairs[bad[i]] = wrong[i];
    std::vector<Contact> contacts = Filled<Contact>(2 * pairs.size());
    std::vector<std::int32_t> counts = Filled<std::int32_t>(pairs.size());
    const auto call = [&] { return CollideIndexedPairs(poses, pairs, contacts, counts, Level()); };
#ifdef NDEBUG
    // Skipped, counted as 0; every other pair as it should be.
    ASSERT_EQ(call(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (std::find(bad.begin(), bad.end(), i) != bad.end()) {
            EXPECT_EQ(counts[i], 0) << "pair " << i;
            continue;
        }
        Contact one[2];
        std::memset(one, kPattern, sizeof one);  // neither writes the reserved words
        const std::int32_t expected = CollideBoxes(one, s.a[i], s.b[i]);
        EXPECT_EQ(counts[i], expected) << "pair " << i;
        EXPECT_EQ(std::memcmp(one, &contacts[2 * i], std::size_t(expected) * sizeof(Contact)), 0) << "pair " << i;
    }
    // No poses at all: every pair skipped.
    std::vector<std::int32_t> none = Filled<std::int32_t>(pairs.size());
    ASSERT_EQ(CollideIndexedPairs({}, pairs, contacts, none, Level()), pairs.size());
    for (const std::int32_t c : none) EXPECT_EQ(c, 0);
#else
    EXPECT_DEATH(call(), "outside the poses");
#endif
}

// ---- manifolds ----

TEST_P(OnEachLevel, ManifoldsAgreeWithCollideBoxesBitForBit) {
    // The sample of AgreesWithCollideBoxesBitForBit, hostile pairs included,
    // both ways in: bodies pair by pair, and poses by index.
    constexpr std::size_t kPairs = 120000;
    const IndexedSample s(SamplePairs(kPairs, 914));
    std::vector<boxbed_manifold> manifolds = Filled<boxbed_manifold>(kPairs);
    ASSERT_EQ(CollideBoxPairManifolds(s.a, s.b, manifolds, Level()), kPairs);
    EXPECT_EQ(CountManifoldDisagreements(s.a, s.b, manifolds, kPairs), 0);

    std::array<int, 3> seen{};
    for (const boxbed_manifold& m : manifolds)
        if (m.count >= 0 && m.count <= 2) ++seen[std::size_t(m.count)];
    for (const int c : seen) EXPECT_GT(c, 1000);

    std::vector<BoxPose> poses(s.bodies.size());
    MakeBoxPoses(s.bodies, poses, Level());
    std::vector<boxbed_manifold> indexed = Filled<boxbed_manifold>(kPairs);
    ASSERT_EQ(CollideIndexedManifolds(poses, s.pairs, indexed, Level()), kPairs);
    EXPECT_EQ(CountManifoldDisagreements(s.a, s.b, indexed, kPairs), 0);

    // Named in another order, with repeats and a body against itself.
    std::vector<Body> a, b;
    std::vector<BodyPair> pairs;
    for (std::size_t i = 0; i < 5000; ++i) {
        const auto x = std::int32_t((i * 7919) % s.bodies.size());
        const auto y = std::int32_t(i % 97 == 0 ? x : (i * 104729 + 13) % s.bodies.size());
        pairs.push_back({x, y});
        a.push_back(s.bodies[std::size_t(x)]);
        b.push_back(s.bodies[std::size_t(y)]);
    }
    std::vector<boxbed_manifold> shuffled = Filled<boxbed_manifold>(pairs.size());
    ASSERT_EQ(CollideIndexedManifolds(poses, pairs, shuffled, Level()), pairs.size());
    EXPECT_EQ(CountManifoldDisagreements(a, b, shuffled, pairs.size()), 0);
}

TEST_P(OnEachLevel, ManifoldListsOfEveryLengthAroundTheLanes) {
    // Both functions, lengths around the lanes and the blocks, from unaligned
    // offsets; nothing before or past the pairs done is written.
    const IndexedSample s(SamplePairs(300, 41));
    std::vector<BoxPose> poses(s.bodies.size());
    MakeBoxPoses(s.bodies, poses, Level());
    for (const std::size_t n : {0, 1, 2, 3, 5, 15, 16, 17, 33, 255, 256, 257, 300}) {
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << (indexed ? " pairs by index" : " pairs of bodies"));
            constexpr std::size_t kOffset = 1, kSpare = 3;
            std::vector<boxbed_manifold> out = Filled<boxbed_manifold>(kOffset + n + kSpare);
            const std::span<boxbed_manifold> place = std::span(out).subspan(kOffset, n);
            const std::size_t done =
                indexed ? CollideIndexedManifolds(poses, std::span(s.pairs).first(n), place, Level())
                        : CollideBoxPairManifolds(std::span(s.a).first(n), std::span(s.b).first(n), place, Level());
            ASSERT_EQ(done, n);
            EXPECT_EQ(CountManifoldDisagreements(s.a, s.b, place, n), 0);
            EXPECT_TRUE(Untouched(out.data(), kOffset * sizeof(boxbed_manifold)));
            EXPECT_TRUE(Untouched(&out[kOffset + n], kSpare * sizeof(boxbed_manifold)));
        }
    }
}

TEST_P(OnEachLevel, AManifoldForAnIndexOutsideThePosesIsEmpty) {
    const IndexedSample s(SamplePairs(40, 8));
    std::vector<BoxPose> poses(s.bodies.size());
    MakeBoxPoses(s.bodies, poses, Level());
    const auto n = std::int32_t(poses.size());
    std::vector<BodyPair> pairs = s.pairs;
    const std::vector<std::size_t> bad = {1, 6, 17, 18, 39};
    const BodyPair wrong[] = {{n, 0}, {0, -1}, {INT32_MIN, 3}, {2, INT32_MAX}, {n + 5, n}};
    for (std::size_t i = 0; i < bad.size(); ++i) pairs[bad[i]] = wrong[i];
    std::vector<boxbed_manifold> out = Filled<boxbed_manifold>(pairs.size());
    const auto call = [&] { return CollideIndexedManifolds(poses, pairs, out, Level()); };
#ifdef NDEBUG
    // Such a pair's manifold is all zeros; every other pair's as it should be.
    ASSERT_EQ(call(), pairs.size());
    constexpr boxbed_manifold kEmpty{};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (std::find(bad.begin(), bad.end(), i) != bad.end())
            EXPECT_EQ(std::memcmp(&out[i], &kEmpty, sizeof kEmpty), 0) << "pair " << i;
        else
            EXPECT_EQ(CountManifoldDisagreements({s.a[i]}, {s.b[i]}, std::span(out).subspan(i, 1), 1), 0)
                << "pair " << i;
    }
    // No poses at all: every manifold empty.
    std::vector<boxbed_manifold> none = Filled<boxbed_manifold>(pairs.size());
    ASSERT_EQ(CollideIndexedManifolds({}, pairs, none, Level()), pairs.size());
    for (const boxbed_manifold& m : none) EXPECT_EQ(std::memcmp(&m, &kEmpty, sizeof kEmpty), 0);
#else
    EXPECT_DEATH(call(), "outside the poses");
#endif
}

TEST(CollideBoxPairManifolds, ShortOrUnevenListsDoOnlyThePairsThatFit) {
    // Named lists, not a structured binding: clang 14 lets no lambda capture one.
    PairLists lists(SamplePairs(10, 3));
    std::vector<Body>& a = lists.a;
    std::vector<Body>& b = lists.b;
    struct Case {
        const char* what;
        std::size_t bodiesA, bodiesB, manifolds;
        std::size_t done;
    } cases[] = {
        {"fewer bodies in b", 10, 7, 10, 7},
        {"fewer bodies in a", 6, 10, 10, 6},
        {"manifold list too short", 10, 10, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<boxbed_manifold> out = Filled<boxbed_manifold>(12);
        const auto call = [&] {
            return CollideBoxPairManifolds(std::span(a).first(c.bodiesA), std::span(b).first(c.bodiesB),
                                           std::span(out).first(c.manifolds));
        };
#ifdef NDEBUG
        ASSERT_EQ(call(), c.done);
        EXPECT_EQ(CountManifoldDisagreements(a, b, out, c.done), 0);
        EXPECT_TRUE(Untouched(&out[c.done], (12 - c.done) * sizeof(boxbed_manifold)));
#else
        EXPECT_DEATH(call(), "CollideBoxPairManifolds");
#endif
    }
}

TEST_P(OnEachLevel, TheDataFloorStoresWhatItIsTold) {
    // The benchmark's yardstick takes each pair's count as known; its other
    // values mean nothing, but it must write each pair's result whole, the
    // count it was told, and nothing past the list (the sanitizers' builds
    // watch its loads).
    const IndexedSample s(SamplePairs(300, 6));
    std::vector<BoxPose> poses(s.bodies.size());
    MakeBoxPoses(s.bodies, poses, Level());
    std::vector<std::int32_t> known(s.pairs.size());
    for (std::size_t i = 0; i < known.size(); ++i) known[i] = std::int32_t(i % 3);
    for (const std::size_t n : {1, 17, 257, 300}) {
        SCOPED_TRACE(testing::Message() << n << " pairs");
        std::vector<boxbed_manifold> out = Filled<boxbed_manifold>(n + 1);
        const std::size_t done =
            CollideIndexedManifoldFloor(poses, std::span(s.pairs).first(n), known, std::span(out).first(n), Level());
        std::vector<Contact> contacts = Filled<Contact>(2 * n + 2);
        std::vector<std::int32_t> counts = Filled<std::int32_t>(n + 1);
        const std::size_t doneContacts = CollideIndexedFloor(poses, std::span(s.pairs).first(n), known,
                                                             std::span(contacts).first(2 * n),
                                                             std::span(counts).first(n), Level());
#if defined(__x86_64__) && !defined(BOXBED_NO_VECTOR_EXTENSIONS)
        ASSERT_EQ(done, n);
        ASSERT_EQ(doneContacts, n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].count, known[i]) << "pair " << i;
            EXPECT_EQ(counts[i], known[i]) << "pair " << i;
        }
        EXPECT_TRUE(Untouched(&out[n], sizeof(boxbed_manifold)));
        EXPECT_TRUE(Untouched(&contacts[2 * n], 2 * sizeof(Contact)));
        EXPECT_TRUE(Untouched(&counts[n], sizeof(std::int32_t)));
#else
        EXPECT_EQ(done, 0u);  // no lanes, no floor
        EXPECT_EQ(doneContacts, 0u);
#endif
    }
}

// ---- the level ----

TEST(SimdLevels, ALevelTheProcessorLacksFallsBackWithTheSameResults) {
    const auto [a, b] = PairLists(SamplePairs(3000, 12));
    // Out-of-range values too: below scalar is scalar, above the widest the widest.
    for (const SimdLevel level : {SimdLevel(-3), SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2,
                                  SimdLevel::Avx512, SimdLevel(9)}) {
        SCOPED_TRACE(SimdLevelName(level));
        std::vector<Contact> contacts = Filled<Contact>(2 * a.size());
        std::vector<std::int32_t> counts = Filled<std::int32_t>(a.size());
        ASSERT_EQ(CollideBoxPairs(a, b, contacts, counts, level), a.size());
        EXPECT_EQ(CountDisagreements(a, b, contacts, counts, a.size()), 0);
        std::vector<boxbed_manifold> manifolds = Filled<boxbed_manifold>(a.size());
        ASSERT_EQ(CollideBoxPairManifolds(a, b, manifolds, level), a.size());
        EXPECT_EQ(CountManifoldDisagreements(a, b, manifolds, a.size()), 0);
    }
}

TEST(SimdLevels, NamesBothWays) {
    for (const SimdLevel level : kAllLevels) EXPECT_EQ(SimdLevelNamed(SimdLevelName(level)), level);
    EXPECT_STREQ(SimdLevelName(SimdLevel::Scalar), "scalar");
    EXPECT_STREQ(SimdLevelName(SimdLevel::Sse2), "sse2");
    EXPECT_STREQ(SimdLevelName(SimdLevel::Avx2), "avx2");
    EXPECT_STREQ(SimdLevelName(SimdLevel::Avx512), "avx512");
    EXPECT_STREQ(SimdLevelName(SimdLevel(9)), "unknown");
    for (const char* other : {"", "AVX2", "avx", "unknown", "avx512 ", "sse2\n"})
        EXPECT_EQ(SimdLevelNamed(other), std::nullopt) << other;
}

}  // namespace
}  // namespace boxbed
