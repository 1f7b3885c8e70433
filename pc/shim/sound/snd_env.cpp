// The ADSR envelope, one step per output sample, as the sound chip runs it.
#include "pc/snd_voice.h"

namespace {

// How the level moves in one phase: shift sets how often or how far, step is the signed amount
// before scaling.
struct Rate {
    int shift, step;
    bool exponential, rising;
};

Rate rateOf(const SndEnv& e) {
    switch (e.phase) {
    case SND_ENV_ATTACK:
        return {(e.adsr1 >> 10) & 31, 7 - ((e.adsr1 >> 8) & 3), (e.adsr1 & 0x8000) != 0, true};
    case SND_ENV_DECAY:
        return {(e.adsr1 >> 4) & 15, -8, true, false};
    case SND_ENV_SUSTAIN: {
        bool down = (e.adsr2 & 0x4000) != 0;
        int s = (e.adsr2 >> 6) & 3;
        return {(e.adsr2 >> 8) & 31, down ? -8 + s : 7 - s, (e.adsr2 & 0x8000) != 0, !down};
    }
    default:
        return {e.adsr2 & 31, -8, (e.adsr2 & 0x20) != 0, false};
    }
}

}  // namespace

void sndEnvInit(SndEnv* env, uint16_t adsr1, uint16_t adsr2) {
    env->adsr1 = adsr1;
    env->adsr2 = adsr2;
    env->phase = SND_ENV_ATTACK;
    env->level = 0;
    env->counter = 0;
}

void sndEnvKeyOff(SndEnv* env) {
    if (env->phase == SND_ENV_DONE) return;
    env->phase = SND_ENV_RELEASE;
    env->counter = 0;
}

int sndEnvStep(SndEnv* e) {
    if (e->phase == SND_ENV_DONE) return e->level;
    Rate r = rateOf(*e);
    // A shift above 11 makes the level move once in several samples, so shift 13 waits for 4; a
    // shift below 11 multiplies the step instead, so shift 9 with step 7 gives 28.
    int cycles = 1 << (r.shift > 11 ? r.shift - 11 : 0);
    if (r.exponential && r.rising && e->level > 0x6000) cycles *= 4;
    if (++e->counter < cycles) return e->level;
    e->counter = 0;  // also the reset every phase change needs
    int step = r.step;
    if (r.shift < 11) step *= 1 << (11 - r.shift);
    // A fall shrinks with the level. The right shift rounds towards minus infinity, so at level 1
    // a step of -8 still gives -1 and the level reaches zero.
    if (r.exponential && !r.rising) step = (step * e->level) >> 15;
    int level = e->level + step;
    e->level = level < 0 ? 0 : level > 0x7FFF ? 0x7FFF : level;
    switch (e->phase) {
    case SND_ENV_ATTACK:
        if (e->level > 0x7FFE) e->phase = SND_ENV_DECAY;
        break;
    case SND_ENV_DECAY:
        // The low four bits set the sustain level: 7 gives 16384, and 15 gives 32768, above the
        // top level, so decay then ends on its first move.
        if (e->level <= ((e->adsr1 & 15) + 1) * 2048) e->phase = SND_ENV_SUSTAIN;
        break;
    case SND_ENV_SUSTAIN:
        // A rising sustain has no end of its own and lasts until key-off.
        if (!r.rising && e->level == 0) e->phase = SND_ENV_DONE;
        break;
    default:
        if (e->level == 0) e->phase = SND_ENV_DONE;
        break;
    }
    return e->level;
}

const char* sndEnvPhaseName(int phase) {
    static const char* const names[] = {"attack", "decay", "sustain", "release", "done"};
    return phase >= 0 && phase <= SND_ENV_DONE ? names[phase] : "?";
}
