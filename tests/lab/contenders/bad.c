/* A contender library with one fault, chosen when it is built: each is a
 * library the lab must refuse to load, saying why. */
#include <boxbed/contender.h>

#include <stddef.h>

/* Some faults leave a part unused. */
#define MAYBE_UNUSED __attribute__((unused))

MAYBE_UNUSED static void *create(const char *options) {
    (void)options;
    static int self;
    return &self;
}

static void destroy(void *self) { (void)self; }

MAYBE_UNUSED static int collide(void *self, size_t n, const boxbed_box *a, const boxbed_box *b, boxbed_manifold *out) {
    (void)self, (void)a, (void)b;
    for (size_t i = 0; i < n; ++i) out[i].count = 0;
    return 0;
}

MAYBE_UNUSED static const boxbed_contender contender = {
#ifdef BAD_ABI
    7,
#else
    BOXBED_CONTENDER_ABI,
#endif
#ifdef BAD_NAME
    "Bad Name",
#else
    "bad",
#endif
    "a library with a fault", 0,
#ifdef BAD_NO_CREATE
    NULL,
#else
    create,
#endif
    destroy,
#ifdef BAD_NO_COLLIDE
    NULL,
#else
    collide,
#endif
    NULL};

#ifdef BAD_NO_SYMBOL
/* The entry point under another name: the lab looks for the one it knows. */
const boxbed_contender *boxbed_contender_v2(void) { return &contender; }
#else
const boxbed_contender *boxbed_contender_v1(void) {
#ifdef BAD_NULL
    return NULL;
#else
    return &contender;
#endif
}
#endif
