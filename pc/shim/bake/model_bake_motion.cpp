// A motion slot's entry in model.json read into a motion spec, and glTF
// animation samplers evaluated at a time (LINEAR with slerp for rotations,
// STEP, CUBICSPLINE).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// A number truncated toward zero; a value of another kind, an infinity or a
// value past the int range is refused rather than cast.
void wholeInto(Bk* b, const ExtJson* o, const char* key, int slot, int* out) {
    const ExtJson* v = extJsonGet(o, key);
    // A missing key leaves *out alone, so the default set by makeSpec stands.
    if (!v) return;
    char shown[64];
    if (v->t != EXT_NUMBER || !(v->num > -2147483649.0 && v->num < 2147483648.0))
        fail(b, "motion slot %d: \"%s\" %s is not a number of frames from -2147483648 to 2147483647", slot, key,
             extShown(shown, sizeof shown, v));
    *out = int(v->num);
}

[[noreturn]] void unknownAnimation(Bk* b, int slot, const char* name, const AnimList* al) {
    char list[200] = "none";
    size_t n = 0;
    // A name is started only while at most 149 characters are used. With a separator of 2 and a
    // name cut to 40 that ends at 191, within the 200 of the buffer.
    for (int i = 0; i < al->n && n <= 149; i++) {
        n += size_t(snprintf(list + n, sizeof list - n, "%s%.40s", i ? ", " : "", al->name[i]));
        if (n >= sizeof list) n = sizeof list - 1;
    }
    fail(b, "motion slot %d: the glTF has no animation \"%s\" (it has: %s)", slot, name, list);
}

void slerp(double* out, const double* a, const double* bq, double u) {
    double c[4] = {bq[0], bq[1], bq[2], bq[3]};
    double d = a[0] * c[0] + a[1] * c[1] + a[2] * c[2] + a[3] * c[3];
    // A quaternion and its negative are the same rotation, so flipping one end makes the blend
    // take the shorter way round.
    if (d < 0) {
        for (double& x : c) x = -x;
        d = -d;
    }
    // For nearly equal rotations sin(th) comes close to zero and the division below would lose
    // precision. A straight blend is close enough there, and normalise restores the length.
    if (d > 0.9995) {
        for (int i = 0; i < 4; i++) out[i] = a[i] + (c[i] - a[i]) * u;
    } else {
        double th = acos(d), s = sin(th);
        for (int i = 0; i < 4; i++) out[i] = (a[i] * sin((1 - u) * th) + c[i] * sin(u * th)) / s;
    }
    normalise(out, 4);
}

}  // namespace

void makeSpec(Bk* b, Spec* sp, int slot, const ExtJson* v, const AnimList* al) {
    *sp = Spec{};
    // Slots 0 and 1 loop by default and start without a blend; other slots play once and blend in
    // over 10 frames.
    sp->loop = slot == 0 || slot == 1;
    sp->blendIn = sp->loop ? 0 : 10;
    sp->blendOut = 10;
    sp->speed = 1;
    // The short form is a bare string that names the animation; the long form is an object with
    // the name under "animation".
    const ExtJson* name = v && v->t == EXT_STRING ? v : extJsonGet(v, "animation");
    const bool object = v && v->t == EXT_OBJECT;
    if (!name || name->t != EXT_STRING)
        fail(b, "motion slot %d: expected an animation name or {\"animation\": ...}", slot);
    static const char* const kKeys[] = {"animation", "speed", "loop", "blendIn", "blendOut", "loopStart", "end"};
    char unknown[EXT_WHY_MAX];
    if (*extUnknownKey(unknown, sizeof unknown, v, kKeys, int(sizeof kKeys / sizeof *kKeys)))
        fail(b, "motion slot %d: %s", slot, unknown);
    // The search runs from the end, so among equal names the last one wins: with Walk, Run, Walk
    // the name Walk gives 2.
    sp->anim = -1;
    for (int i = al->n - 1; i >= 0 && sp->anim < 0; i--)
        if (!strcmp(al->name[i], name->str)) sp->anim = i;
    if (sp->anim < 0) unknownAnimation(b, slot, name->str, al);
    sp->used = 1;
    // The short form has no further settings, so the defaults above are final.
    if (!object) return;
    char shown[64];
    if (const ExtJson* speed = extJsonGet(v, "speed")) {
        // Written as a negated comparison so that a NaN is refused as well.
        if (speed->t != EXT_NUMBER || !(speed->num > 0))
            fail(b, "motion slot %d: \"speed\" %s is not a number above 0", slot, extShown(shown, sizeof shown, speed));
        sp->speed = speed->num;
    }
    // This comes after the blend defaults were chosen by slot, so a "loop" given here does not
    // change them: slot 5 with loop true keeps a blendIn of 10.
    if (const ExtJson* loop = extJsonGet(v, "loop")) {
        if (loop->t != EXT_LITERAL)
            fail(b, "motion slot %d: \"loop\" %s is not true or false", slot, extShown(shown, sizeof shown, loop));
        sp->loop = loop->num != 0;
    }
    wholeInto(b, v, "blendIn", slot, &sp->blendIn);
    wholeInto(b, v, "blendOut", slot, &sp->blendOut);
    wholeInto(b, v, "loopStart", slot, &sp->loopStart);
    // Without "end", hold stays false, the same as "idle".
    if (const ExtJson* end = extJsonGet(v, "end")) {
        bool hold = end->t == EXT_STRING && !strcmp(end->str, "hold");
        if (!hold && !(end->t == EXT_STRING && !strcmp(end->str, "idle")))
            fail(b, "motion slot %d: \"end\" is \"idle\" or \"hold\", not %s", slot, extShown(shown, sizeof shown, end));
        sp->hold = hold;
    }
}

void evalSampler(double* out, const Sampler* sm, double t, int isQuat) {
    const int nc = sm->nc, n = sm->n;
    const bool cubic = sm->interp == INTERP_CUBIC;
    // Cubic samplers store three groups per key: in-tangent, value, out-tangent. With nc = 4, key
    // 1 has them at 12, 16 and 20; the other modes store only values, so key 1 is at 4.
    auto value = [&](int k) { return sm->vals + (cubic ? (3 * k + 1) * nc : k * nc); };
    int k = -1;
    // Times outside the keys hold the first or last value. The sampler needs at least one key,
    // with times in ascending order for the search below.
    if (n == 1 || t <= sm->times[0]) {
        k = 0;
    } else if (t >= sm->times[n - 1]) {
        k = n - 1;
    } else {
        int lo = 0, hi = n;  // the first time greater than t
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (sm->times[mid] > t)
                hi = mid;
            else
                lo = mid + 1;
        }
        // t lies strictly between the first and last time here, so lo is from 1 to n - 1 and both
        // at and at + 1 are valid keys. For times 0, 1, 2 and t = 1, lo is 2 and at is 1.
        int at = lo - 1;
        double t0 = sm->times[at], t1 = sm->times[at + 1];
        if (t0 == t1 || sm->interp == INTERP_STEP) {
            k = at;
        } else {
            double u = (t - t0) / (t1 - t0);
            const double *a = value(at), *bv = value(at + 1);
            if (cubic) {
                // The tangents are slopes per unit of time, so the Hermite terms multiply them by
                // the length dt of the interval.
                double dt = t1 - t0, u2 = u * u, u3 = u2 * u;
                const double* outT = sm->vals + (3 * at + 2) * nc;
                const double* inT = sm->vals + (3 * (at + 1)) * nc;
                for (int c = 0; c < nc; c++)
                    out[c] = a[c] * (2 * u3 - 3 * u2 + 1) + outT[c] * dt * (u3 - 2 * u2 + u) +
                             bv[c] * (3 * u2 - 2 * u3) + inT[c] * dt * (u3 - u2);
                // Blending component by component does not keep unit length, which a rotation
                // needs.
                if (isQuat) normalise(out, nc);
            } else if (isQuat) {
                slerp(out, a, bv, u);
            } else {
                for (int c = 0; c < nc; c++) out[c] = a[c] + (bv[c] - a[c]) * u;
            }
            return;
        }
    }
    // Only the held and stepped cases get here; they copy the key's value unchanged.
    memcpy(out, value(k), sizeof(double) * size_t(nc));
}

}  // namespace bake
