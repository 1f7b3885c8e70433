// Motion baking: the slot map of model.json, each needed animation sampled at
// 60 frames a second into a clip on the shared timeline, every slot's steps,
// and every bone's sampled values reduced to the keys that keep them within a
// tolerance.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/model_bake_internal.h"

namespace bake {

namespace {

// Clips start at frame 10, since keysOf puts the rest pose at the front of the timeline. The last
// limit is frames times bones: 100 bones allow 44444 frames in a clip.
constexpr int kFirstFrame = 10, kSamplesMax = 1600, kBoneSamplesMax = 4444444;
constexpr int MIN_SLOTS[9] = {0, 1, 2, 3, 4, 10, 11, 12, 14};
// The index 0, 1, 2 means the same part in both tables and in a pose, where part c starts at value
// 3 * c. These names are also the keys allowed in "tolerance".
const char* const kComp[3] = {"position", "rotation", "scale"};
const char* const kPaths[3] = {"translation", "rotation", "scale"};

// One animation's channels, read once and shared by the clips made from it. The times span the
// earliest and latest key of the channels in use.
struct Chans {
    int built;
    Sampler* s;  // 3 per node; n 0 where no channel targets it
    double tmin, tmax;
};
// A sampled run of an animation, with `base` as its first frame on the timeline. Bone i of sample
// f is at poses[f * nb + i].
struct Clip {
    int anim, loop, n, base;
    double speed, tmin, dur;
    double (*poses)[9];  // n x nb
};
// A key before rounding; keysOf makes the 16 bit one at the end.
struct DKey {
    double v[3];
    int f;
};

// "motion_" and one or more numerals: the slot (saturated), else -1.
long motionSlotName(const char* s) {
    if (strncmp(s, "motion_", 7) || !s[7]) return -1;
    long v = 0;
    for (const char* p = s + 7; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        // Saturating keeps a very long number large, so the caller's range check refuses it
        // instead of seeing a wrapped value. "motion_07" gives 7, while "motion_1b" gives -1 and
        // is treated as an ordinary name.
        v = v > LONG_MAX / 10 - 1 ? LONG_MAX / 10 : v * 10 + (*p - '0');
    }
    return v;
}

// A leading minus is let through so that "-3" is reported as out of range and not as no number.
// strtol saturates, so the range test covers overlong input too.
long slotKey(Bk* b, const char* key) {
    const char* p = key + (key[0] == '-');
    if (!*p) fail(b, "motion slot \"%s\" is not a number", key);
    for (const char* q = p; *q; q++)
        if (*q < '0' || *q > '9') fail(b, "motion slot \"%s\" is not a number", key);
    errno = 0;
    long v = strtol(key, nullptr, 10);
    if (v < 0 || v > SLOT_COUNT - 1) fail(b, "motion slot %ld is outside 0..%d", v, SLOT_COUNT - 1);
    return v;
}

// Fills the specs from "motions", or from animation names when that is absent; if two names give
// the same slot, the later animation wins. Slots with their own clip come first, then copies, then
// "fill" for what is still unused, so a copy cannot refer to a slot that just "fill" would define.
void slotMap(Build* bd, const AnimList* al, Spec* spec) {
    Bk* b = bd->b;
    const ExtJson* motions = extJsonGet(bd->meta, "motions");
    if (!motions) {
        long slotOf[SLOT_COUNT];
        int any = 0;
        for (int s = 0; s < SLOT_COUNT; s++) slotOf[s] = -1;
        for (int a = 0; a < al->n; a++) {
            long s = motionSlotName(al->name[a]);
            if (s < 0) continue;
            if (s > SLOT_COUNT - 1) fail(b, "motion slot %ld is outside 0..%d", s, SLOT_COUNT - 1);
            slotOf[s] = a;
            any = 1;
        }
        if (!any) fail(b, "\"motions\" is required (slot -> animation) or name the animations motion_NN");
        for (int s = 0; s < SLOT_COUNT; s++) {
            if (slotOf[s] < 0) continue;
            // Wraps the name as a JSON string so that makeSpec serves both ways of mapping.
            ExtJson v{};
            v.t = EXT_STRING;
            v.str = const_cast<char*>(al->name[slotOf[s]]);
            makeSpec(b, &spec[s], s, &v, al);
        }
    } else {
        for (int i = 0; i < motions->n; i++) {
            long s = slotKey(b, motions->keys[i]);
            if (motions->v[i].t != EXT_NUMBER) makeSpec(b, &spec[s], int(s), &motions->v[i], al);
        }
        // A copy may name another copy, in any order of the document; it ends at
        // a slot that names its own clip.
        int copyOf[SLOT_COUNT];
        for (int s = 0; s < SLOT_COUNT; s++) copyOf[s] = -1;
        for (int i = 0; i < motions->n; i++) {
            if (motions->v[i].t != EXT_NUMBER) continue;
            long s = slotKey(b, motions->keys[i]);
            double from = motions->v[i].num;
            // The range is tested before the cast because converting a double that does not fit an
            // int is undefined. NaN fails the test as well and ends up as -1.
            int src = from > -1e9 && from < 1e9 ? int(from) : -1;
            if (src < 0 || src > SLOT_COUNT - 1)
                fail(b, "motion slot %d copies slot %d, which is outside 0..%d", int(s), src, SLOT_COUNT - 1);
            copyOf[s] = src;
        }
        for (int s = 0; s < SLOT_COUNT; s++) {
            if (copyOf[s] < 0) continue;
            int by = s, at = copyOf[s];
            // With 5 copying 7 and 7 copying 2, `at` goes from 7 to 2 and slot 5 gets the spec of
            // 2. Returning to s is a loop; the step limit catches a loop that s leads into without
            // being part of it.
            for (int steps = 0; copyOf[at] >= 0; steps++) {
                if (steps >= SLOT_COUNT || at == s)
                    fail(b, "motion slot %d copies slot %d, and the copies go round in a loop: give one of them an "
                            "animation", s, copyOf[s]);
                by = at;
                at = copyOf[at];
            }
            // `by` is the last copier on the chain, so the message names the link that is broken.
            if (!spec[at].used) fail(b, "motion slot %d copies slot %d, which is not defined", by, at);
            spec[s] = spec[at];
        }
    }
    if (const ExtJson* fill = extJsonGet(bd->meta, "fill"))
        for (int s = 0; s < SLOT_COUNT; s++)
            if (!spec[s].used) {
                makeSpec(b, &spec[s], s, fill, al);
                // Filled slots play their animation once, whatever "fill" says about looping.
                spec[s].loop = 0;
            }
}

// Sorts an animation's channels into three samplers per node, indexed node * 3 + part. Parts
// without a channel keep n at 0 and stay at rest in sampleClip. If two channels target the same
// part, the later one wins.
void channelsOf(Build* bd, Chans* ch, int a) {
    Bk* b = bd->b;
    const Gltf* g = bd->g;
    if (ch->built) return;
    if (!g->anims || a < 0 || a >= g->anims->n) fail(b, "glTF: %s %d does not exist", "animation", a);
    const ExtJson* an = &g->anims->v[a];
    const ExtJson* chans = extJsonGet(an, "channels");
    const ExtJson* samps = extJsonGet(an, "samplers");
    if (!chans || !samps || chans->t != EXT_ARRAY || samps->t != EXT_ARRAY)
        fail(b, "glTF: animation %d has no channels or samplers", a);
    int nn = bd->sc->nn;
    ch->s = static_cast<Sampler*>(aalloc(b, sizeof(Sampler) * 3 * (size_t(nn) + 1)));
    bool any = false;
    for (int c = 0; c < chans->n; c++) {
        const ExtJson* target = extJsonGet(&chans->v[c], "target");
        const char* path = jstr(target, "path");
        if (!extJsonGet(target, "path") || !extJsonGet(target, "node") || !path) continue;
        int k = -1;
        for (int i = 0; i < 3; i++)
            if (!strcmp(path, kPaths[i])) k = i;
        // Paths other than the three in kPaths, such as "weights", have no place in a bone pose.
        if (k < 0) continue;
        int node = gltfIndex(b, extJsonGet(target, "node"), "an animation target");
        if (node >= nn) fail(b, "glTF: an animation targets a node that does not exist");
        int si = jint(b, &chans->v[c], "sampler", -1);
        if (si < 0 || si >= samps->n) fail(b, "glTF: %s %d does not exist", "sampler", si);
        const ExtJson* sj = &samps->v[si];
        int in = gltfIndex(b, extJsonGet(sj, "input"), "sampler input");
        int outI = gltfIndex(b, extJsonGet(sj, "output"), "sampler output");
        int n, nc, m, mc;
        const double* times = accessor(b, g, in, &n, &nc);
        // Must come before times[0] and times[n - 1] are read below.
        if (n == 0) continue;
        const double* vals = accessor(b, g, outI, &m, &mc);
        const char* interp = jstr(sj, "interpolation");
        int mode = interp && !strcmp(interp, "STEP") ? INTERP_STEP
                   : interp && !strcmp(interp, "CUBICSPLINE") ? INTERP_CUBIC
                                                               : INTERP_LINEAR;
        int want = k == 1 ? 4 : 3;
        // A cubic spline stores an in-tangent, a value and an out-tangent per key, hence three
        // outputs per time. Rotations are quaternions with four parts.
        if (nc != 1 || mc != want || m < (mode == INTERP_CUBIC ? 3 * n : n))
            fail(b, "glTF: an animation sampler does not match its target (%s)", path);
        ch->s[node * 3 + k] = Sampler{n, mc, mode, times, vals};
        double lo = times[0], hi = times[n - 1];
        if (!any || lo < ch->tmin) ch->tmin = lo;
        if (!any || hi > ch->tmax) ch->tmax = hi;
        any = true;
    }
    ch->built = 1;
}

// Evaluates each bone below the root at every sample time and converts it with localGame, as was
// done for the rest pose.
void sampleClip(Build* bd, Clip* cl, const Chans* ch, int nb) {
    const Bone* bones = bonesOf(bd);
    cl->poses = static_cast<double(*)[9]>(aalloc(bd->b, sizeof(double[9]) * size_t(cl->n) * size_t(nb)));
    for (int f = 0; f < cl->n; f++) {
        // Samples are spread so that the first and last fall on the ends of the animation; 0.5 s
        // in 31 samples gives steps of 0.5 / 30. A single sample would divide by zero, so it takes
        // the start time.
        double t = cl->n == 1 ? cl->tmin : cl->tmin + f * cl->dur / (cl->n - 1);
        for (int i = 1; i < nb; i++) {
            int node = bones[i].node;
            Rest r = bd->sc->rest[node];
            const Sampler* s = ch->s + node * 3;
            if (s[0].n) evalSampler(r.t, &s[0], t, 0);
            if (s[1].n) evalSampler(r.q, &s[1], t, 1);
            if (s[2].n) evalSampler(r.s, &s[2], t, 0);
            double* out = cl->poses[size_t(f) * size_t(nb) + size_t(i)];
            double rot[9];
            localGame(bd, i, r.t, r.q, r.s, out, rot, out + 6);
            // Angles follow on from the previous sample, and the first sample from the rest pose,
            // so a turn beyond 4096 goes on counting instead of jumping back.
            const double* prev = f ? cl->poses[size_t(f - 1) * size_t(nb) + size_t(i)] + 3 : bd->rest[i] + 3;
            rawAngles(out + 3, rot, prev);
        }
    }
}

// Keeps the samples a piecewise-linear line needs to stay within tol.
int reduceTrack(Bk* b, const double (*v)[3], const int* f, int n, double tol, uint8_t* keep) {
    memset(keep, 0, size_t(n));
    // Both ends stay, which also covers n == 1, where they are the same sample.
    keep[0] = keep[n - 1] = 1;
    Vec stack{};
    if (n > 2) ipush(b, &stack, 0), ipush(b, &stack, n - 1);
    while (stack.n) {
        int hi = static_cast<int*>(stack.p)[--stack.n], lo = static_cast<int*>(stack.p)[--stack.n];
        if (hi <= lo + 1) continue;
        double worst = -1;
        int at = -1;
        for (int m = lo + 1; m < hi; m++) {
            double e = 0;
            for (int c = 0; c < 3; c++) {
                double line = v[lo][c] + (v[hi][c] - v[lo][c]) * double(f[m] - f[lo]) / double(f[hi] - f[lo]);
                e = fmax(e, fabs(v[m][c] - line));
            }
            if (e > worst) worst = e, at = m;
        }
        // Keeps the worst sample and tests both halves again. For 0, 1, 2, 1, 0 with tolerance 0.5
        // the flat line misses the middle by 2, so that is kept; both halves then fit exactly and
        // 3 samples remain.
        if (worst > tol) {
            keep[at] = 1;
            ipush(b, &stack, lo), ipush(b, &stack, at);
            ipush(b, &stack, at), ipush(b, &stack, hi);
        }
    }
    int k = 0;
    for (int i = 0; i < n; i++) k += keep[i];
    return k;
}

// Builds one part of one bone over the whole timeline: the rest value, the reduced samples of the
// clips in rising frame order, and a closing key at FRAME_END.
Track keysOf(Build* bd, int bone, int comp, double tol, const Clip* clips, int nclips, int nb) {
    Bk* b = bd->b;
    const double* rest = bd->rest[bone] + 3 * comp;
    Vec keys{};
    DKey* k0 = static_cast<DKey*>(vpush(b, &keys, sizeof(DKey)));
    memcpy(k0->v, rest, sizeof k0->v);
    bool moves = false;
    for (int c = 0; c < nclips; c++) {
        const Clip& cl = clips[c];
        double(*v)[3] = static_cast<double(*)[3]>(aalloc(b, sizeof(double[3]) * size_t(cl.n)));
        int* f = static_cast<int*>(aalloc(b, sizeof(int) * size_t(cl.n)));
        uint8_t* keep = static_cast<uint8_t*>(aalloc(b, size_t(cl.n)));
        for (int i = 0; i < cl.n; i++) {
            memcpy(v[i], cl.poses[size_t(i) * size_t(nb) + size_t(bone)] + 3 * comp, sizeof v[i]);
            f[i] = cl.base + i;
            for (int a = 0; a < 3; a++) moves |= fabs(v[i][a] - rest[a]) > tol;
        }
        reduceTrack(b, v, f, cl.n, tol, keep);
        for (int i = 0; i < cl.n; i++)
            if (keep[i]) {
                DKey* k = static_cast<DKey*>(vpush(b, &keys, sizeof(DKey)));
                memcpy(k->v, v[i], sizeof k->v);
                k->f = f[i];
            }
    }
    // A part that stays within tolerance of rest in all clips falls back to the rest value, so
    // just two equal keys remain.
    if (!moves) keys.n = 1;
    DKey last = static_cast<DKey*>(keys.p)[keys.n - 1];
    last.f = FRAME_END;
    *static_cast<DKey*>(vpush(b, &keys, sizeof(DKey))) = last;
    Track t{keys.n, static_cast<Key*>(aalloc(b, sizeof(Key) * size_t(keys.n)))};
    Key* out = const_cast<Key*>(t.k);
    for (int i = 0; i < keys.n; i++) {
        const DKey& d = static_cast<DKey*>(keys.p)[i];
        int16_t c[3];
        for (int a = 0; a < 3; a++) {
            double r = rint(d.v[a]);
            // Rotations can get here as well: angles keep counting through turns, and 8 full turns
            // are already 32768.
            if (!(r >= -32768 && r <= 32767)) {
                if (a == 0)
                    fail(b,
                         "glTF: %s of bone %d = %.0f does not fit the game's 16 bit values (lower "
                         "\"scale\"/\"fitHeight\" or move the root)",
                         kComp[comp], bone, r);
                fail(b,
                     "glTF: %s = %.0f does not fit the game's 16 bit values (lower \"scale\"/\"fitHeight\" or move "
                     "the root)",
                     kComp[comp], r);
            }
            c[a] = int16_t(r);
        }
        out[i] = Key{c[0], c[1], c[2], int16_t(d.f)};
        // 48 / 4096 is 0.01171875, the limit named in the note.
        if (comp == 2 && c[0] > 0 && c[1] > 0 && c[2] > 0 && c[0] <= 48 && c[1] <= 48 && c[2] <= 48)
            note(b, 1, "glTF: bone %d has a scale of %.4f or less: the game hides such a bone", bone, 0.01171875);
    }
    return t;
}

// Writes a slot's steps as index, count, frame and end. With blend-in 4, 30 samples and blend-out
// 6, the steps start at 0, 4 and 34, and the end step is at 40.
void writeSteps(Bk* b, Vec* steps, int slot, const Spec& sp, const Clip& cl) {
    auto push = [&](int index, int count, int frame, int end) {
        *static_cast<Step*>(vpush(b, steps, sizeof(Step))) =
            Step{int16_t(index), int16_t(count), int16_t(frame), int16_t(end)};
    };
    int bi = sp.blendIn > 0 ? sp.blendIn : 0;
    long so = 0;
    if (bi > 0) push(0, bi, 0, 0);
    push(bi, cl.n, cl.base, cl.base + cl.n - 1);
    so = long(bi) + cl.n;
    if (sp.loop) {
        // A loop returns to the first sample after the blend-in by default. With blend-in 4, 30
        // samples and loopStart 10 the target is 14; a start past the clip becomes its last
        // sample.
        long target = sp.loopStart < 0 ? bi : sp.loopStart < cl.n ? long(bi) + sp.loopStart : long(bi) + cl.n - 1;
        if (so <= kSamplesMax - 1) push(int(so), 0, -32768, int(target));
    } else {
        if (!sp.hold && sp.blendOut > 0) {
            if (so <= kSamplesMax - 1) push(int(so), sp.blendOut > 32767 ? 32767 : sp.blendOut, 0, 0);
            so += sp.blendOut;
        }
        if (so <= kSamplesMax - 1) push(int(so), 0, -1, 0);
    }
    // The index of the last step may be at most 1599. The tests above hold back steps beyond that
    // until this one reports the total.
    if (so > kSamplesMax - 1)
        fail(b, "motion slot %d has %ld steps (the game keeps %d): speed it up or shorten it", slot, so, kSamplesMax);
    if (so > 1500) note(b, 1, "motion slot %d has %ld steps (limit %d)", slot, so, kSamplesMax);
    push(0x7FFF, 0, 0, 0);
}

}  // namespace

// Maps slots to animations, samples the clips they need, writes the steps and then builds the
// tracks. It reads bd->rest, the height and the scale, so bakeBody sets those first.
void bakeMotions(Build* bd, int nb, Motions* out) {
    Bk* b = bd->b;
    const Gltf* g = bd->g;
    // Positions may be off by a thousandth of the height in game units, at least 0.5: a model 3400
    // high gets 3.4. Angles get 4 of 4096, about a third of a degree, and scale 16 of 4096.
    double tol[3] = {fmax(0.5, bd->height * 0.001 * bd->s), 4, 16};
    if (const ExtJson* t = extJsonGet(bd->meta, "tolerance")) {
        char unknown[EXT_WHY_MAX];
        if (*extUnknownKey(unknown, sizeof unknown, t, kComp, 3)) fail(b, "\"tolerance\": %s", unknown);
        for (int c = 0; c < 3; c++) {
            const ExtJson* v = extJsonGet(t, kComp[c]);
            if (v && !(v->t == EXT_NUMBER && v->num >= 0))
                fail(b, "\"tolerance.%s\" %s is not a number of 0 or more", kComp[c], extShown(unknown, sizeof unknown, v));
            if (v) tol[c] = v->num;
        }
    }
    AnimList al{g->anims ? g->anims->n : 0, nullptr};
    al.name = static_cast<const char**>(aalloc(b, sizeof(char*) * (size_t(al.n) + 1)));
    for (int a = 0; a < al.n; a++) {
        const char* name = jstr(&g->anims->v[a], "name");
        if (name && name[0]) {
            al.name[a] = name;
        } else {
            char* gen = static_cast<char*>(aalloc(b, 24));
            // Unnamed animations get a name from their number, such as "animation_2", so that the
            // slot map can still refer to them.
            snprintf(gen, 24, "animation_%d", a);
            al.name[a] = gen;
        }
    }
    Spec spec[SLOT_COUNT] = {};
    slotMap(bd, &al, spec);

    Chans* chans = static_cast<Chans*>(aalloc(b, sizeof(Chans) * (size_t(al.n) + 1)));
    Clip* clips = static_cast<Clip*>(aalloc(b, sizeof(Clip) * SLOT_COUNT));
    int nclips = 0, next = kFirstFrame;
    for (int s = 0; s < SLOT_COUNT; s++) {
        const Spec& sp = spec[s];
        if (!sp.used) continue;
        int ci = -1;
        // Slots with the same animation, speed and loop setting share a clip. Loop counts because
        // a looping clip may lose its last sample below; blends and the loop start belong to the
        // slot and are applied in writeSteps.
        for (int c = 0; c < nclips && ci < 0; c++)
            if (clips[c].anim == sp.anim && clips[c].speed == sp.speed && clips[c].loop == sp.loop) ci = c;
        if (ci < 0) {
            Chans* ch = &chans[sp.anim];
            channelsOf(bd, ch, sp.anim);
            Clip& cl = clips[ci = nclips++];
            cl.anim = sp.anim, cl.loop = sp.loop, cl.speed = sp.speed;
            cl.tmin = ch->tmin, cl.dur = ch->tmax - ch->tmin;
            // 1.5 s at speed 2 gives 1.5 * 60 / 2 + 1 = 46 samples, both ends included.
            double n = rint(cl.dur * 60.0 / sp.speed) + 1;
            if (!(n >= 1)) n = 1;
            // Compared as a double, before the cast to int could overflow.
            if (n > double(FRAME_END))
                fail(b, "the motions need more than %d frames on the shared timeline: shorten or speed up some (\"speed\")",
                     FRAME_END);
            cl.n = int(n);
            if (double(cl.n) * nb > kBoneSamplesMax) fail(b, "a motion is too long to sample");
            sampleClip(bd, &cl, ch, nb);
            if (cl.loop && cl.n > 2) {
                // If the last pose equals the first to within one unit, a loop would show it
                // twice, so it is dropped. This has to happen before the clip takes its place on
                // the timeline.
                bool same = true;
                for (int i = 1; i < nb && same; i++)
                    for (int v = 0; v < 9 && same; v++)
                        same = fabs(cl.poses[size_t(cl.n - 1) * size_t(nb) + size_t(i)][v] - cl.poses[i][v]) < 1;
                if (same) cl.n--;
            }
            cl.base = next;
            // Two frames stay free between clips: 31 samples from frame 10 end at 40, and the next
            // clip starts at 43.
            next += cl.n + 2;
            if (next > FRAME_END - 11)
                fail(b, "the motions need more than %d frames on the shared timeline: shorten or speed up some (\"speed\")",
                     FRAME_END);
        }
        writeSteps(b, &out->steps[s], s, sp, clips[ci]);
        out->nslots++;
    }
    if (!spec[0].used) fail(b, "motion slot 0 (idle) is required: map an animation to it");
    if (!spec[1].used) fail(b, "motion slot 1 (idle) is required: map an animation to it");
    char list[80] = "";
    // Starts at 1 because a missing slot 0 has already failed above.
    for (int i = 1; i < 9; i++)
        if (!spec[MIN_SLOTS[i]].used)
            snprintf(list + strlen(list), sizeof list - strlen(list), "%s%d", list[0] ? ", " : "", MIN_SLOTS[i]);
    if (list[0])
        note(b, 1,
             "motion slots [%s] are not mapped: fighters need [0, 1, 2, 3, 4, 10, 11, 12, 14] (the effect scripts of "
             "the donor play them; see \"fill\")",
             list);
    out->nclips = nclips;
    out->tracks = static_cast<Track*>(aalloc(b, sizeof(Track) * 3 * (size_t(nb) + 1)));
    // Runs after the loop over the slots, since a track spans all clips. Index 0 is the root,
    // whose three tracks are left as allocated.
    for (int i = 1; i < nb; i++)
        for (int c = 0; c < 3; c++) out->tracks[i * 3 + c] = keysOf(bd, i, c, tol[c], clips, nclips, nb);
}

}  // namespace bake
