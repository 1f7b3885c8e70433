// The fighter's motions as glTF animations: each slot's expanded motion
// sampled once per game frame (1/60 s), every bone's translation, rotation
// (kept in one hemisphere from key to key) and scale stored as one series, or
// as one key when the channel never moves.
#include <cmath>
#include <cstring>

#include "pc/model_export_internal.h"

namespace mexp {

using bake::aalloc;
using bake::fail;

namespace {

// Layout of one bone in one frame: translation at 0 to 2, rotation at 3 to 6, scale at 7 to 9.
enum { PER_BONE = 10 };

// A run of floats in an animation's data block that later becomes one accessor. off is its byte
// offset in the block, and nmm how many min and max values go with it, 0 for none.
struct Sec {
    size_t off;
    int atype, count, nmm;
    double mn, mx;
};

// Returns the section's index in secs, which callers keep in place of an accessor number until the
// accessors exist. The offset is noted after the padding and before the floats are written; the
// padding gives the 4-byte alignment glTF asks of float data.
int secPut(Bk* b, bake::Buf* blk, Vec* secs, const double* v, int nv, int atype, int count, int nmm, double mn,
           double mx) {
    bake::bpad(b, blk, 4);
    Sec* s = static_cast<Sec*>(bake::vpush(b, secs, sizeof(Sec)));
    *s = Sec{blk->n, atype, count, nmm, mn, mx};
    for (int i = 0; i < nv; i++) putF32(b, blk, v[i]);
    return secs->n - 1;
}

}  // namespace

// Every slot with frames gets one animation, one data block and one buffer view. Frames are first
// posed into series, then read back channel by channel. used tells modelSource which slots came
// out; empty ones stay 0.
void buildAnimations(Bk* b, const Model* m, const Motions* mo, Gb* g, int idle, double us, Vec* out,
                     uint8_t used[SLOTS_MAX]) {
    memset(used, 0, SLOTS_MAX);
    const int nb = m->nb;
    BP* rest = static_cast<BP*>(aalloc(b, sizeof(BP) * size_t(nb)));
    BP* cur = static_cast<BP*>(aalloc(b, sizeof(BP) * size_t(nb)));
    BP* src = static_cast<BP*>(aalloc(b, sizeof(BP) * size_t(nb)));
    poseAt(b, m, idle, rest);
    double* series = nullptr;
    size_t seriesCap = 0;
    for (int slot = 0; slot < mo->n && slot < SLOTS_MAX; slot++) {
        if (mo->slot[slot].n == 0) continue;
        int n = 0, loopStart = NO_LOOP, ends = 0;
        const Sample* smp = expandMotion(b, &mo->slot[slot], idle, &n, &loopStart, &ends);
        if (n == 0) continue;
        used[slot] = 1;
        const size_t need = size_t(n) * size_t(nb) * PER_BONE;
        if (need > seriesCap) {
            // The cap is divided instead of multiplying need, so the byte count cannot overflow.
            // 30 frames of 20 bones need 6000 doubles; a later slot reuses the array unless it
            // needs more.
            if (need > bake::ARENA_CAP / sizeof(double)) fail(b, "out of memory");
            series = static_cast<double*>(aalloc(b, need * sizeof(double)));
            seriesCap = need;
        }
        for (int i = 0; i < n; i++) {
            const Sample& s = smp[i];
            if (!s.blend) {
                poseAt(b, m, s.frame, cur);
            } else {
                // A blended sample starts from its own source frame if it has one, otherwise from
                // the idle pose, and moves toward s.to by the weight s.w.
                const BP* from = rest;
                if (s.hasSrc) {
                    poseAt(b, m, s.src, src);
                    from = src;
                }
                blendPose(m, from, s.to, s.w, cur);
            }
            // Bone 0 gets no channels, so its places in series stay unwritten and must not be
            // read.
            for (int bi = 1; bi < nb; bi++) {
                double* e = series + (size_t(i) * size_t(nb) + size_t(bi)) * PER_BONE;
                nodeTRS(&cur[bi], us, e, e + 3, e + 7);
                if (i > 0) {
                    // The same bone's rotation one frame earlier, which is nb bones back. A
                    // quaternion and its negative are the same rotation, but a negative dot
                    // product would send interpolation the long way round. The earlier one has
                    // already been flipped where needed, so the whole series stays in one
                    // hemisphere.
                    const double* prev = e - size_t(nb) * PER_BONE + 3;
                    double dot = 0;
                    for (int k = 0; k < 4; k++) dot += prev[k] * e[3 + k];
                    if (dot < 0)
                        for (int k = 0; k < 4; k++) e[3 + k] = -e[3 + k];
                }
            }
        }
        bake::Buf blk{};
        Vec secs{};
        double* times = static_cast<double*>(aalloc(b, sizeof(double) * size_t(n)));
        for (int i = 0; i < n; i++) times[i] = i / 60.0;
        const double zero = 0;
        // The times must be section 0 and the single zero section 1, because sIn below picks
        // between them by those numbers. glTF requires min and max on key times, hence the 1 for
        // nmm.
        secPut(b, &blk, &secs, times, n, T_SCALAR, n, 1, 0, (n - 1) / 60.0);
        secPut(b, &blk, &secs, &zero, 1, T_SCALAR, 1, 1, 0, 0);
        AnimOut* a = static_cast<AnimOut*>(bake::vpush(b, out, sizeof(AnimOut)));
        a->slot = slot, a->frames = n, a->ends = ends, a->loopStart = loopStart;
        a->nch = 3 * (nb - 1);
        // One allocation split into four arrays of nch entries; a model with bone 0 alone has nch
        // 0 and still asks for room.
        int* ch = static_cast<int*>(aalloc(b, sizeof(int) * 4 * size_t(a->nch ? a->nch : 1)));
        a->sIn = ch, a->sOut = ch + a->nch, a->cNode = ch + 2 * a->nch, a->cPath = ch + 3 * a->nch;
        double* vals = static_cast<double*>(aalloc(b, sizeof(double) * size_t(n) * 4));
        for (int bi = 1; bi < nb; bi++)
            for (int path = 0; path < 3; path++) {
                const int at = path == 0 ? 0 : path == 1 ? 3 : 7, width = path == 1 ? 4 : 3;
                const double* first = series + size_t(bi) * PER_BONE + size_t(at);
                double diff = 0;
                for (int i = 0; i < n; i++) {
                    const double* e = series + (size_t(i) * size_t(nb) + size_t(bi)) * PER_BONE + size_t(at);
                    for (int k = 0; k < width; k++) {
                        vals[size_t(i) * size_t(width) + size_t(k)] = e[k];
                        // Measured against the first frame, not the one before, so a slow drift
                        // adds up and is not mistaken for standing still.
                        diff = fmax(diff, fabs(e[k] - first[k]));
                    }
                }
                // Three channels per bone: the rotation of bone 3 is channel 7.
                const int k = (bi - 1) * 3 + path;
                const bool still = diff < 1e-6;
                a->sIn[k] = still ? 1 : 0;
                // A still channel stores its first value as one key at time 0; a moving one stores
                // n keys packed without gaps.
                a->sOut[k] = secPut(b, &blk, &secs, still ? first : vals, still ? width : n * width,
                                    path == 1 ? T_VEC4 : T_VEC3, still ? 1 : n, 0, 0, 0);
                a->cNode[k] = bi, a->cPath[k] = path;
            }
        const int view = gbView(b, g, blk.p, blk.n, 0);
        const Sec* ss = static_cast<const Sec*>(secs.p);
        int firstAcc = -1;
        for (int i = 0; i < secs.n; i++) {
            const int acc = gbAcc(b, g, view, C_FLOAT, ss[i].count, ss[i].atype, ss[i].off, ss[i].nmm, &ss[i].mn,
                                  &ss[i].mx);
            if (i == 0) firstAcc = acc;
        }
        // Turns section indexes into accessor numbers: with firstAcc 40, section 5 becomes 45.
        // This relies on the loop above making the accessors in section order with consecutive
        // numbers.
        for (int k = 0; k < a->nch; k++) a->sIn[k] += firstAcc, a->sOut[k] += firstAcc;
    }
}

}  // namespace mexp
