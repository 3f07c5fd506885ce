/* boxbed/contender.h: a contact generator as boxbed's lab judges it, and the
 * 44-byte manifold that bulk callers of the core receive.
 *
 * Plain C99, usable from C and C++; it needs no other boxbed header. The
 * names and layouts below are fixed at version 1, so that a contender built
 * against it keeps loading.
 *
 * A contender library exports one symbol, boxbed_contender_v1, which returns
 * a description of the generator. The lab calls `create` once per worker
 * thread (with the options text after the library's path, or NULL when there
 * is none), then `collide` only from that thread, on batches of up to 256
 * pairs, and `destroy` at the end.
 *
 * The core's own contacts map onto a manifold losslessly: positions,
 * separations and the normal are the same singles, and a point's feature key
 * packs the four edge numbers of its ContactFeature, 8 bits each:
 *
 *     feature = inEdgeA | outEdgeA << 8 | inEdgeB << 16 | outEdgeB << 24
 *
 * so that a contender's keys can be compared with the core's by eye.
 */
#ifndef BOXBED_CONTENDER_H
#define BOXBED_CONTENDER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BOXBED_CONTENDER_ABI 1

/* centre, angle in radians, full extents: the rows of the Python module */
typedef struct boxbed_box { float x, y, angle, width, height; } boxbed_box;

/* world position; separation < 0 is overlap; feature: a key that stays the same while the
   same features touch, 0 for none */
typedef struct boxbed_point { float x, y, separation; uint32_t feature; } boxbed_point;

/* count 0..2; (nx, ny) the unit normal from a towards b */
typedef struct boxbed_manifold { int32_t count; float nx, ny; boxbed_point points[2]; } boxbed_manifold;

enum { BOXBED_GIVES_FEATURES = 1u };

typedef struct boxbed_contender {
    uint32_t abi;                            /* BOXBED_CONTENDER_ABI */
    const char *name;                        /* [a-z0-9_-], 1 to 32 characters */
    const char *description;                 /* one line */
    uint32_t flags;                          /* BOXBED_GIVES_FEATURES when the keys mean something */
    void *(*create)(const char *options);    /* one instance per thread of the lab; NULL on failure */
    void (*destroy)(void *self);
    int (*collide)(void *self, size_t n, const boxbed_box *a, const boxbed_box *b,
                   boxbed_manifold *out);    /* pair i is (a[i], b[i]); 0, or an error code */
    const char *(*last_error)(void *self);   /* may be NULL; self is NULL after a failed create */
} boxbed_contender;

/* the one symbol a contender library exports */
const boxbed_contender *boxbed_contender_v1(void);

/* The feature key of the core's edge numbers (each 0..4), as above. */
#define BOXBED_FEATURE_KEY(inEdgeA, outEdgeA, inEdgeB, outEdgeB)                                     \
    ((uint32_t)(uint8_t)(inEdgeA) | (uint32_t)(uint8_t)(outEdgeA) << 8 | (uint32_t)(uint8_t)(inEdgeB) << 16 | \
     (uint32_t)(uint8_t)(outEdgeB) << 24)

#ifdef __cplusplus
}
#endif

#endif /* BOXBED_CONTENDER_H */
