/* A small contender for the lab's tests: the separating axis of least
 * overlap among the four face axes, and one contact, B's deepest corner.
 * Plain C against <boxbed/contender.h> alone. Its options plant what the
 * lab must catch, on every EVERY-th pair of a batch (pair i with
 * i % EVERY == 0):
 *
 *   (none)         every answer keeps the contract (the uncovered point,
 *                  and the normal of an empty answer, hold NaN)
 *   count,EVERY    count 3
 *   negative,EVERY count -1
 *   nan,EVERY      the covered point's x is NaN
 *   inf,EVERY      the normal's y is infinite
 *   normal,EVERY   a normal of length 1.01
 *   fail           collide returns 5 on every batch shorter than 256
 *   refuse         create fails, and last_error says why
 *   segv, abort    collide crashes the process on the first pair it is given
 */
#include <boxbed/contender.h>

#include <math.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

enum mode { PLAIN, COUNT, NEGATIVE, NOT_A_NUMBER, INFINITE, LONG_NORMAL, FAIL, SEGV, ABORT };

typedef struct sat {
    enum mode mode;
    size_t every;
} sat;

static const char *refused = "refused: the options ask it to";

static void *create(const char *options) {
    sat *s = calloc(1, sizeof *s);
    if (!s) return NULL;
    s->mode = PLAIN;
    s->every = 1;
    if (options) {
        static const struct { const char *word; enum mode mode; } words[] = {
            {"count", COUNT}, {"negative", NEGATIVE}, {"nan", NOT_A_NUMBER}, {"inf", INFINITE},
            {"normal", LONG_NORMAL}, {"fail", FAIL}, {"segv", SEGV}, {"abort", ABORT}};
        const char *comma = strchr(options, ',');
        size_t length = comma ? (size_t)(comma - options) : strlen(options);
        int known = 0;
        for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
            if (strlen(words[i].word) == length && strncmp(options, words[i].word, length) == 0) {
                s->mode = words[i].mode;
                known = 1;
            }
        if (comma) s->every = (size_t)strtoul(comma + 1, NULL, 10);
        if (!known || s->every == 0) {
            free(s);
            return NULL;
        }
    }
    return s;
}

static void destroy(void *self) { free(self); }

static const char *last_error(void *self) { return self ? "collide was told to fail" : refused; }

/* The projection of a box's half extents onto the unit axis (ux, uy). */
static float radius(const boxbed_box *b, float ux, float uy) {
    const float c = cosf(b->angle), s = sinf(b->angle);
    return 0.5f * b->width * fabsf(c * ux + s * uy) + 0.5f * b->height * fabsf(-s * ux + c * uy);
}

static void answer(const boxbed_box *a, const boxbed_box *b, boxbed_manifold *m) {
    const float nan = NAN;
    const float axes[4][2] = {{cosf(a->angle), sinf(a->angle)}, {-sinf(a->angle), cosf(a->angle)},
                              {cosf(b->angle), sinf(b->angle)}, {-sinf(b->angle), cosf(b->angle)}};
    const float dx = b->x - a->x, dy = b->y - a->y;
    float best = INFINITY, nx = 0, ny = 0;
    for (int k = 0; k < 4; ++k) {
        const float d = dx * axes[k][0] + dy * axes[k][1];
        const float overlap = radius(a, axes[k][0], axes[k][1]) + radius(b, axes[k][0], axes[k][1]) - fabsf(d);
        if (!(overlap < best)) continue;
        best = overlap;
        nx = d >= 0 ? axes[k][0] : -axes[k][0];
        ny = d >= 0 ? axes[k][1] : -axes[k][1];
    }
    memset(m, 0, sizeof *m);
    m->nx = nan;
    m->ny = nan;
    m->points[1].x = m->points[1].y = m->points[1].separation = nan;
    if (!(best >= 0) || !isfinite(best)) return;
    /* B's corner deepest against the normal. */
    const float c = cosf(b->angle), s = sinf(b->angle);
    const float sx = (c * nx + s * ny) > 0 ? -1.0f : 1.0f, sy = (-s * nx + c * ny) > 0 ? -1.0f : 1.0f;
    const float px = b->x + 0.5f * b->width * sx * c - 0.5f * b->height * sy * s;
    const float py = b->y + 0.5f * b->width * sx * s + 0.5f * b->height * sy * c;
    if (!isfinite(px) || !isfinite(py)) return;
    m->count = 1;
    m->nx = nx;
    m->ny = ny;
    m->points[0].x = px;
    m->points[0].y = py;
    m->points[0].separation = -best;
    m->points[0].feature = 0;
}

static int collide(void *self, size_t n, const boxbed_box *a, const boxbed_box *b, boxbed_manifold *out) {
    const sat *s = self;
    if (s->mode == FAIL && n < 256) return 5;
    for (size_t i = 0; i < n; ++i) {
        if (s->mode == SEGV) {
            volatile int *nowhere = NULL;
            *nowhere = 1;
        }
        if (s->mode == ABORT) abort();
        answer(&a[i], &b[i], &out[i]);
        if (i % s->every != 0) continue;
        switch (s->mode) {
            case COUNT: out[i].count = 3; break;
            case NEGATIVE: out[i].count = -1; break;
            case NOT_A_NUMBER: out[i].count = 1; out[i].nx = 1; out[i].ny = 0; out[i].points[0].x = NAN; break;
            case INFINITE: out[i].count = 1; out[i].nx = 0; out[i].ny = INFINITY; break;
            case LONG_NORMAL: out[i].count = 1; out[i].nx = 1.01f; out[i].ny = 0; out[i].points[0].x = a[i].x; break;
            default: break;
        }
    }
    return 0;
}

static const boxbed_contender contender = {
    BOXBED_CONTENDER_ABI, "sat", "the axis of least overlap and B's deepest corner", 0,
    create, destroy, collide, last_error};

const boxbed_contender *boxbed_contender_v1(void) { return &contender; }
