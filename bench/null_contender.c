/* A contender that does nothing: every pair gets no contact. What the lab
   pays for a library's call and the checks of its answers, measured by
   bench/lab_bench.cpp. */
#include <string.h>

#include <boxbed/contender.h>

static int self_of_null;

static void *create(const char *options) {
    (void)options;
    return &self_of_null;
}

static void destroy(void *self) { (void)self; }

static int collide(void *self, size_t n, const boxbed_box *a, const boxbed_box *b, boxbed_manifold *out) {
    (void)self;
    (void)a;
    (void)b;
    memset(out, 0, n * sizeof *out);
    return 0;
}

static const boxbed_contender null_contender = {
    BOXBED_CONTENDER_ABI, "null", "answers no contact, at once", 0u, create, destroy, collide, NULL,
};

const boxbed_contender *boxbed_contender_v1(void) { return &null_contender; }
