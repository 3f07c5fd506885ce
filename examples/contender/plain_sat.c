/* plain_sat: a contact generator for boxbed's lab, in plain C99 with nothing
 * but <boxbed/contender.h> and the C library. Copy it to start your own.
 *
 *   cc -std=c99 -O2 -shared -fPIC -I src examples/contender/plain_sat.c -o plain_sat.so -lm
 *
 * The method, pair by pair:
 *   1. Separating axes: the four face normals (two of each box). If the boxes
 *      are apart by more than the slop along any of them, there is no contact.
 *   2. The reference face: the face whose separation is largest (the least
 *      overlap). B's face must beat A's by a small margin, so that two nearly
 *      equal faces do not take turns from one frame to the next.
 *   3. The incident face: the face of the other box whose normal is most
 *      anti-parallel to the reference face's; it holds the other box's
 *      deepest corner.
 *   4. Its two corners are clipped against the two side lines of the
 *      reference face; the clipped points whose separation is at most the
 *      slop are the contacts. They are reported where they are: on the incident face,
 *      that is, points of the box that does not hold the reference face.
 *   5. Should the clipping leave nothing although the boxes overlap, the
 *      incident box's deepest corner is the contact, so that no overlapping
 *      pair goes without one.
 *
 * A row with NaN, an infinity or a negative extent is not a box and touches
 * nothing; extents of 0 (a segment, a point) are boxes.
 *
 * Options: none (NULL or "") or "slop=D", D >= 0 in world units (default 0).
 * A point is a contact when its separation is <= slop; with the default,
 * boxes that only touch may or may not give contacts, as rounding falls.
 *
 * Everything is worked out in double from the single inputs and rounded to
 * single when stored. examples/contender/plain_sat.py is the same generator on
 * NumPy arrays, step for step in the same order, so that the two agree.
 */
#include <boxbed/contender.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* B's face must have a separation above REL * A's + ABS * (the smallest half
   extent of the pair) to be the reference: A's face wins ties and near-ties.
   The absolute part is measured on the smaller box, for the margin must not
   let a big box's face win against a small box whose face overlaps much less:
   that face's contacts could lie beyond the small box. */
#define PLAIN_SAT_REL 0.98
#define PLAIN_SAT_ABS 0.001

/* Edges (faces) are numbered as the core numbers them, counter-clockwise in
   the box's own frame: 1 the +y side, 2 the -x side, 3 the -y side, 4 the +x
   side. A feature key packs four of these numbers, one a byte (A's two, then
   B's two, the first in the low byte):
     - on the reference box: the reference face, then the side edge whose line
       cut the point (0 when the point is a corner of the incident box);
     - on the incident box: a corner's incoming and outgoing edge, or, for a
       cut point, the incident face and 0.
   The reference face is never 0, so neither is a key. */
static uint32_t feature_key(int ref_is_b, unsigned ref_face, unsigned ref_side, unsigned inc_first,
                            unsigned inc_second)
{
    uint32_t ref = (uint32_t)ref_face | (uint32_t)ref_side << 8;
    uint32_t inc = (uint32_t)inc_first | (uint32_t)inc_second << 8;
    return ref_is_b ? (inc | ref << 16) : (ref | inc << 16);
}

/* A box in world terms: centre, unit axes u (its x) and v (its y), half extents. */
typedef struct frame {
    double px, py, ux, uy, vx, vy, hu, hv;
} frame;

/* The sine and cosine of an angle, by our own steps rather than the C
   library's: NumPy's sin and cos differ from libm's in the last bit now and
   then, and where two faces tie exactly (boxes at right angles, say) one bit
   picks the other face. With these, plain_sat.py gives the same bits. The
   angle is brought within an eighth of a turn of k pi/2, with pi/2 in two
   parts, the first of 33 significant bits so that k times it is exact; Taylor
   series to degree 17 and 18 are then good to about an ulp. Angles of a
   million radians and more are first brought within a turn (less exactly).
   NaN and infinities give NaN. */
#define PLAIN_SAT_TWO_PI 6.28318530717958647692
#define PLAIN_SAT_TWO_OVER_PI 0.636619772367581343076
#define PLAIN_SAT_PI_2_HI 1.57079632673412561417
#define PLAIN_SAT_PI_2_LO 6.07710050650619224932e-11

static void sine_cosine(float angle, double *sine, double *cosine)
{
    double x = fabs((double)angle) < 1e6 ? (double)angle : fmod((double)angle, PLAIN_SAT_TWO_PI);
    double k = rint(x * PLAIN_SAT_TWO_OVER_PI);
    double r = (x - k * PLAIN_SAT_PI_2_HI) - k * PLAIN_SAT_PI_2_LO;
    double r2 = r * r;
    double s = r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800
               + r2 * (1.0 / 6227020800 + r2 * (-1.0 / 1307674368000 + r2 * (1.0 / 355687428096000))))))));
    double c = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800
               + r2 * (1.0 / 479001600 + r2 * (-1.0 / 87178291200 + r2 * (1.0 / 20922789888000
               + r2 * (-1.0 / 6402373705728000)))))))));
    /* k is a whole number below a million, or NaN: then s and c are NaN too */
    int quarter = k == k ? (int)k & 3 : 0;
    switch (quarter) {
    case 0: *sine = s; *cosine = c; break;
    case 1: *sine = c; *cosine = -s; break;
    case 2: *sine = -s; *cosine = -c; break;
    default: *sine = -c; *cosine = s; break;
    }
}

static frame frame_of(const boxbed_box *b)
{
    frame f;
    double c, s;
    sine_cosine(b->angle, &s, &c);
    f.px = b->x;
    f.py = b->y;
    f.ux = c;
    f.uy = s;
    f.vx = -s;
    f.vy = c;
    f.hu = 0.5 * (double)b->width;
    f.hv = 0.5 * (double)b->height;
    return f;
}

/* How far box o lies beyond box r's face of normal (ax, ay) and half extent h
   along it; d is the vector from r's centre to o's. Negative means overlap. */
static double face_separation(double dx, double dy, double ax, double ay, double h, const frame *o)
{
    double along = fabs(dx * ax + dy * ay);
    double reach = o->hu * fabs(ax * o->ux + ay * o->uy) + o->hv * fabs(ax * o->vx + ay * o->vy);
    return along - h - reach;
}

typedef struct clip_point {
    double x, y;
    int kept;
    unsigned side; /* the side edge that cut it, 0 for a corner */
} clip_point;

/* Keeps the part of segment q[0]-q[1] where dist <= 0. A point beyond the
   line moves to where the segment crosses it when the other point is kept and
   strictly inside; otherwise it is dropped. A point exactly on the line stays. */
static void clip_segment(clip_point q[2], double d0, double d1, unsigned side)
{
    if (d0 > 0 && q[1].kept && d1 < 0) {
        double t = d0 / (d0 - d1);
        q[0].x = q[0].x + t * (q[1].x - q[0].x);
        q[0].y = q[0].y + t * (q[1].y - q[0].y);
        q[0].side = side;
    } else if (d0 > 0) {
        q[0].kept = 0;
    }
    if (d1 > 0 && q[0].kept && d0 < 0) {
        double t = d0 / (d0 - d1);
        q[1].x = q[0].x + t * (q[1].x - q[0].x);
        q[1].y = q[0].y + t * (q[1].y - q[0].y);
        q[1].side = side;
    } else if (d1 > 0) {
        q[1].kept = 0;
    }
}

static void store_point(boxbed_point *p, double x, double y, double separation, uint32_t feature)
{
    p->x = (float)x;
    p->y = (float)y;
    p->separation = (float)separation;
    p->feature = feature;
}

/* A row with NaN, an infinity or a negative extent is no box: it touches nothing. */
static int is_box(const boxbed_box *b)
{
    return isfinite(b->x) && isfinite(b->y) && isfinite(b->angle) && isfinite(b->width) && isfinite(b->height)
           && b->width >= 0 && b->height >= 0;
}

static void collide_pair(double slop, const boxbed_box *box_a, const boxbed_box *box_b, boxbed_manifold *m)
{
    frame a = frame_of(box_a), b = frame_of(box_b);
    double dx = b.px - a.px, dy = b.py - a.py;
    double sep_au = face_separation(dx, dy, a.ux, a.uy, a.hu, &b);
    double sep_av = face_separation(dx, dy, a.vx, a.vy, a.hv, &b);
    double sep_bu = face_separation(dx, dy, b.ux, b.uy, b.hu, &a);
    double sep_bv = face_separation(dx, dy, b.vx, b.vy, b.hv, &a);
    const frame *r, *inc;
    int ref_is_b, ref_on_u;
    double sep_a, sep_b, h_min, ax, ay, nx, ny, fx, fy, front, tx, ty, ht, mid, eu, ev;
    unsigned ref_face, inc_face, neg_side, pos_side;
    uint32_t corner_key[2];
    double su0, sv0, su1, sv1;
    clip_point q[2], corner[2];
    int i, count = 0;

    memset(m, 0, sizeof *m);
    if (!is_box(box_a) || !is_box(box_b))
        return;
    if (!(sep_au <= slop && sep_av <= slop && sep_bu <= slop && sep_bv <= slop))
        return;

    /* Each box's better face: on a tie its x axis. */
    sep_a = sep_av > sep_au ? sep_av : sep_au;
    sep_b = sep_bv > sep_bu ? sep_bv : sep_bu;
    h_min = fmin(fmin(a.hu, a.hv), fmin(b.hu, b.hv));
    ref_is_b = sep_b > PLAIN_SAT_REL * sep_a + PLAIN_SAT_ABS * h_min;
    r = ref_is_b ? &b : &a;
    inc = ref_is_b ? &a : &b;
    ref_on_u = ref_is_b ? !(sep_bv > sep_bu) : !(sep_av > sep_au);
    ax = ref_on_u ? r->ux : r->vx;
    ay = ref_on_u ? r->uy : r->vy;

    /* The normal from A towards B; the reference face's own normal points from
       its box towards the other, so it is the opposite when that box is B. */
    if (dx * ax + dy * ay > 0) {
        nx = ax;
        ny = ay;
    } else {
        nx = -ax;
        ny = -ay;
    }
    fx = ref_is_b ? -nx : nx;
    fy = ref_is_b ? -ny : ny;
    front = (fx * r->px + fy * r->py) + (ref_on_u ? r->hu : r->hv);
    if (ref_on_u)
        ref_face = fx * r->ux + fy * r->uy > 0 ? 4u : 2u;
    else
        ref_face = fx * r->vx + fy * r->vy > 0 ? 1u : 3u;
    /* The side lines run along the reference face's other axis. */
    tx = ref_on_u ? r->vx : r->ux;
    ty = ref_on_u ? r->vy : r->uy;
    ht = ref_on_u ? r->hv : r->hu;
    mid = tx * r->px + ty * r->py;
    /* neg_side is the edge at the -t end of the face, pos_side at the +t end */
    neg_side = ref_on_u ? 3u : 2u;
    pos_side = ref_on_u ? 1u : 4u;

    /* The incident face, its corners in counter-clockwise order as signs of
       the half extents, and the corners' edges. */
    eu = fx * inc->ux + fy * inc->uy;
    ev = fx * inc->vx + fy * inc->vy;
    if (fabs(eu) > fabs(ev)) {
        inc_face = eu > 0 ? 2u : 4u;
    } else {
        inc_face = ev > 0 ? 3u : 1u;
    }
    switch (inc_face) {
    case 4: su0 = 1; sv0 = -1; su1 = 1; sv1 = 1; break;
    case 1: su0 = 1; sv0 = 1; su1 = -1; sv1 = 1; break;
    case 2: su0 = -1; sv0 = 1; su1 = -1; sv1 = -1; break;
    default: su0 = -1; sv0 = -1; su1 = 1; sv1 = -1; break;
    }
    /* the first corner's incoming edge is the face before, the second's outgoing the face after */
    corner_key[0] = feature_key(ref_is_b, ref_face, 0, inc_face == 1 ? 4u : inc_face - 1, inc_face);
    corner_key[1] = feature_key(ref_is_b, ref_face, 0, inc_face, inc_face == 4 ? 1u : inc_face + 1);
    q[0].x = (inc->px + (su0 * inc->hu) * inc->ux) + (sv0 * inc->hv) * inc->vx;
    q[0].y = (inc->py + (su0 * inc->hu) * inc->uy) + (sv0 * inc->hv) * inc->vy;
    q[1].x = (inc->px + (su1 * inc->hu) * inc->ux) + (sv1 * inc->hv) * inc->vx;
    q[1].y = (inc->py + (su1 * inc->hu) * inc->uy) + (sv1 * inc->hv) * inc->vy;
    q[0].kept = q[1].kept = 1;
    q[0].side = q[1].side = 0;
    corner[0] = q[0];
    corner[1] = q[1];

    {
        double t0 = (tx * q[0].x + ty * q[0].y) - mid, t1 = (tx * q[1].x + ty * q[1].y) - mid;
        clip_segment(q, -t0 - ht, -t1 - ht, neg_side);
        t0 = (tx * q[0].x + ty * q[0].y) - mid;
        t1 = (tx * q[1].x + ty * q[1].y) - mid;
        clip_segment(q, t0 - ht, t1 - ht, pos_side);
    }

    for (i = 0; i < 2; ++i) {
        double sep = (fx * q[i].x + fy * q[i].y) - front;
        if (!q[i].kept || !(sep <= slop))
            continue;
        store_point(&m->points[count], q[i].x, q[i].y, sep,
                    q[i].side ? feature_key(ref_is_b, ref_face, q[i].side, inc_face, 0) : corner_key[i]);
        ++count;
    }
    /* The separating axes say the boxes overlap, yet the clipping left no
       point: the incident box's deepest corner lies beyond the reference
       face's side lines (which the bias towards A's faces allows). That
       corner, as deep as the reference face's separation says, is the
       contact rather than none. */
    if (count == 0) {
        double sep0 = (fx * corner[0].x + fy * corner[0].y) - front;
        double sep1 = (fx * corner[1].x + fy * corner[1].y) - front;
        double sep = sep1 < sep0 ? sep1 : sep0;
        i = sep1 < sep0;
        if (sep <= slop) {
            store_point(&m->points[0], corner[i].x, corner[i].y, sep, corner_key[i]);
            count = 1;
        }
    }
    /* A manifold without points stays all zero. */
    if (count > 0) {
        m->count = count;
        m->nx = (float)nx;
        m->ny = (float)ny;
    }
}

/* ---- the contender interface ---- */

typedef struct plain_sat {
    double slop;
    char error[128];
} plain_sat;

/* Why the last create failed, for last_error(NULL). Every thread of the lab
   asks with the same options, so they all write the same text. */
static char create_error[160];

static void *plain_sat_create(const char *options)
{
    plain_sat *self;
    double slop = 0.0;
    if (options && *options) {
        char *end = NULL;
        if (strncmp(options, "slop=", 5) != 0) {
            snprintf(create_error, sizeof create_error, "plain_sat: unknown option \"%.100s\" (takes slop=D)",
                     options);
            return NULL;
        }
        slop = strtod(options + 5, &end);
        if (end == options + 5 || *end != '\0' || !(slop >= 0.0) || !isfinite(slop)) {
            snprintf(create_error, sizeof create_error,
                     "plain_sat: slop must be a number >= 0, not \"%.100s\"", options + 5);
            return NULL;
        }
    }
    self = (plain_sat *)calloc(1, sizeof *self);
    if (!self) {
        snprintf(create_error, sizeof create_error, "plain_sat: out of memory");
        return NULL;
    }
    self->slop = slop;
    return self;
}

static void plain_sat_destroy(void *self)
{
    free(self);
}

static int plain_sat_collide(void *opaque, size_t n, const boxbed_box *a, const boxbed_box *b,
                             boxbed_manifold *out)
{
    plain_sat *self = (plain_sat *)opaque;
    size_t i;
    if (!self)
        return 1;
    if (n > 0 && (!a || !b || !out)) {
        snprintf(self->error, sizeof self->error, "plain_sat: collide was given a NULL array");
        return 2;
    }
    for (i = 0; i < n; ++i)
        collide_pair(self->slop, &a[i], &b[i], &out[i]);
    return 0;
}

static const char *plain_sat_last_error(void *opaque)
{
    plain_sat *self = (plain_sat *)opaque;
    return self ? self->error : create_error;
}

const boxbed_contender *boxbed_contender_v1(void)
{
    static const boxbed_contender contender = {
        BOXBED_CONTENDER_ABI,
        "plain_sat",
        "face normals as separating axes, one incident face clipped to the reference face (C example)",
        BOXBED_GIVES_FEATURES,
        plain_sat_create,
        plain_sat_destroy,
        plain_sat_collide,
        plain_sat_last_error,
    };
    return &contender;
}
