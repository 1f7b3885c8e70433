// The 24 voices: allocation by priority with stealing, key-on through the
// kit, the software envelope per output sample, and the user volumes.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "libspu.h"
#include "pc/audio_mod.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/snd_debug.h"
#include "pc/snd_sep.h"
#include "pc/snd_voice.h"
#include "pc/snd_volume.h"

// A record counts only while its live field is nonzero. freeVoice clears live alone, so the other
// fields keep their last values until the next key-on or sndAllKeyOff wipes them.
SndVoice sndVoiceInfo[SND_VOICES];

namespace {

// Guards the voice records, sndSerialNext, sndPcmBuf and voicePcm.
std::mutex sndVoiceLock;
// Starts at 1 so that sndVoiceSerial can return 0 for a voice that is not live.
unsigned long sndSerialNext = 1;
// Indexed by bank slot, which is vabId - 1, and then by sample number; 0 means the sample has no
// replacement buffer.
int sndPcmBuf[SND_VAB_SLOTS][SND_VAGS];
bool voicePcm[SND_VOICES];  // the voice plays a replacement buffer
// Atomic because sndVoiceSetSwitches writes them without taking sndVoiceLock.
std::atomic<bool> muted{false}, noEnv{false};

// Ten seconds of output at 44100 samples a second.
enum { WARN_SAMPLES = 441000 };

const char* srcName(int src) { return src == SND_SRC_UT ? "ut" : src == SND_SRC_SEP ? "sep" : "sep-fx"; }

// Scales the note's base volumes by the envelope level and then by the user's gain in thousandths.
// With g = 250, level 16384 and baseL 8000, the envelope gives 16384 * 8000 / 32767 = 4000 and the
// gain brings that to 1000. Only SND_SRC_SEP follows the music volume; the other sources follow
// the effects volume. The caller holds sndVoiceLock.
void outVolLocked(const SndVoice& v, int* left, int* right) {
    int g = sndUserGainPermille(v.src == SND_SRC_SEP ? SND_VOL_MUSIC : SND_VOL_EFFECTS);
    *left = g * (v.env.level * v.baseL / 0x7FFF) / 1000;
    *right = g * (v.env.level * v.baseR / 0x7FFF) / 1000;
}

// Records the level and volume generation before looking at the mute switch, so a muted voice also
// counts as up to date and sndEnvAdvance does not come back here until something changes.
void voiceApplyGain(int n) {
    SndVoice& v = sndVoiceInfo[n];
    int l, r;
    outVolLocked(v, &l, &r);
    v.appliedLevel = v.env.level;
    v.appliedGen = sndVolGeneration();
    if (muted) return;
    if (voicePcm[n])
        audioModPcmVolume(n, int16_t(l), int16_t(r));
    else
        SpuSetVoiceVolume(n, int16_t(l), int16_t(r));
}

// Picks the output by voicePcm, so it has to run while that flag still describes what the voice is
// playing.
void stopOutput(int n) {
    if (muted) return;
    if (voicePcm[n])
        audioModPcmStop(n);
    else
        SpuSetKey(SPU_OFF, SPU_VOICECH(n));
}

// Stops the sound before clearing voicePcm; the other way round, a replacement buffer would play
// on while the SPU channel was keyed off instead.
void freeVoice(int n) {
    stopOutput(n);
    voicePcm[n] = false;
    sndVoiceInfo[n].live = 0;
}

void logVoice(const char* what, int n) {
    const SndVoice& v = sndVoiceInfo[n];
    sndDebugLine("%s voice=%d vab=%d prog=%d tone=%d note=%d src=%s age=%lu samples\n", what, n, v.vabId, v.prog,
                 v.tone, v.note, srcName(v.src), v.age);
}

// Returns the lowest-numbered free voice, or else steals one, or gives -1 when every voice has a
// higher prior than q. Among voices with prior up to q, the lowest prior loses, then the lowest
// envelope level, then the greatest allocAge. With q = 5 and voices of prior 7, 5 and 3, the one
// with 3 is taken. The caller holds sndVoiceLock.
int findVoice(int q) {
    int chosen = -1;
    for (int n = 0; n < SND_VOICES && chosen < 0; n++)
        if (!sndVoiceInfo[n].live) chosen = n;
    if (chosen < 0) {
        // bestLevel starts above any envelope level, so the first voice whose prior equals q
        // already qualifies.
        int t = q, bestLevel = 0xFFFF, bestAge = 0;
        for (int n = 0; n < SND_VOICES; n++) {
            const SndVoice& v = sndVoiceInfo[n];
            bool take = v.prior < t ||
                        (v.prior == t && (v.env.level < bestLevel || (v.env.level == bestLevel && v.allocAge > bestAge)));
            if (!take) continue;
            chosen = n;
            // Lowers the bar to the voice just chosen, so a later voice must beat that one and not
            // merely the request.
            t = v.prior;
            bestLevel = v.env.level;
            bestAge = v.allocAge;
        }
        if (chosen < 0) {
            // A refusal returns before the ageing pass below, so it leaves every allocAge as it
            // was.
            sndDebugLine("voice refused prior=%d: every voice is busier\n", q);
            return -1;
        }
        const SndVoice& v = sndVoiceInfo[chosen];
        sndDebugLine("voice steal voice=%d prior=%d <- prior=%d level=%d\n", chosen, v.prior, q, v.env.level);
    }
    // Saturates so that a voice held through 32768 allocations stays the oldest.
    for (SndVoice& v : sndVoiceInfo)
        if (v.allocAge < INT16_MAX) v.allocAge++;
    // Reset after the pass that ages all voices, which makes the chosen voice the newest at 0 and
    // not at 1.
    sndVoiceInfo[chosen].allocAge = 0;
    return chosen;
}

bool validVoice(int n) { return n >= 0 && n < SND_VOICES; }

}  // namespace

void sndVoiceSetSwitches(int mute, int noenv) {
    muted = mute != 0;
    noEnv = noenv != 0;
}

// The switches go on when their environment variables exist at all, whatever their value, and are
// read once per process. Later calls do nothing.
void sndInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        sndVoiceSetSwitches(getenv("QZK_SND_MUTE") != nullptr, getenv("QZK_SND_NOENV") != nullptr);
        if (muted) {
            // Set before SpuInit so the choice of driver is in place when the audio output is
            // opened; the last argument replaces a value the user may have set.
            setenv("ALSOFT_DRIVERS", "null", 1);
            sndDebugLine("mute: OpenAL pinned to the null backend\n");
        }
        SpuInit();
        sndDebugLine("spu init: PsyX_SPUAL through SpuInit, %d voices\n", SND_VOICES);
    });
}

// Starts a note and returns its voice number, or -1 when the note cannot be prepared or no voice
// may be taken. Nothing is changed on a failed prepare, since that comes before the voice search.
// The bank, program and tone indexes below are used without another check, on the strength of
// sndNotePrepare returning 0.
int sndKeyOnSrc(int vabId, int prog, int tone, int note, int fine, int volL, int volR, int src) {
    SndNote prepared;
    if (sndNotePrepare(vabId, prog, tone, note, fine, volL, volR, &prepared) != 0) return -1;
    // Bank ids count from 1 and slots from 0, so vabId 1 is slot 0.
    const SndVab& vab = sndVabs[vabId - 1];
    const SndTone& t = vab.tone[vab.rank[prog]][tone];
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    int n = findVoice(t.prior);
    if (n < 0) return -1;
    SndVoice& v = sndVoiceInfo[n];
    int16_t allocAge = v.allocAge;
    // Clears what a stolen voice left behind, notably pos, age and warned; a leftover pos could
    // end the new note at once.
    memset(&v, 0, sizeof v);
    v.live = 1;
    v.vabId = int16_t(vabId);
    v.prog = int16_t(prog);
    v.tone = int16_t(tone);
    v.note = int16_t(note);
    v.src = char(src);
    v.baseL = prepared.volL;
    v.baseR = prepared.volR;
    v.prior = t.prior;
    // Each key-on gets a new number, so a caller can tell its own note from a later one that
    // reuses the same voice.
    v.serial = sndSerialNext++;
    v.looping = char(vab.vagLoops[t.vag]);
    // A value of 0 means the note has no end by position, and sndEnvAdvance then skips that test.
    v.endSamples = vab.vagEnd[t.vag];
    v.pitch = prepared.pitch;
    v.allocAge = allocAge;
    sndEnvInit(&v.env, t.adsr1, t.adsr2);
    if (noEnv) {
        // Full level, held for the whole note, because sndEnvAdvance does not step envelopes in
        // this mode.
        v.env.level = 0x7FFF;
    } else {
        // Runs half a tick of the envelope first, because the volume written below stands until
        // the next advance; it then reflects the middle of that span and not its first sample.
        for (int i = sndEnvTickSamples() / 2; i > 0; i--) sndEnvStep(&v.env);
    }
    // Matches the volume sent below, so the next advance writes again only if the level or a user
    // volume has changed.
    v.appliedLevel = v.env.level;
    v.appliedGen = sndVolGeneration();
    int slot = vabId - 1;
    // The address marks a sample that sndApplyReplacements has redirected, and the table must
    // still hold a buffer for it; if either fails, the note goes to the SPU.
    bool pcm = prepared.addr >= SND_PCM_ADDR && sndPcmBuf[slot][t.vag] != 0;
    if (!muted) {
        int l, r;
        outVolLocked(v, &l, &r);
        if (pcm) {
            // The voice may have been stolen from a note still sounding on the SPU channel, which
            // would otherwise be heard under the buffer.
            SpuSetKey(SPU_OFF, SPU_VOICECH(n));
            audioModPcmPlay(n, sndPcmBuf[slot][t.vag], v.looping, v.pitch, int16_t(l), int16_t(r));
        } else {
            // voicePcm still describes the previous note here, so a buffer left playing by it is
            // stopped before the SPU takes over.
            if (voicePcm[n]) audioModPcmStop(n);
            SpuVoiceAttr attr = {};
            attr.voice = SPU_VOICECH(n);
            attr.mask = SPU_VOICE_VOLL | SPU_VOICE_VOLR | SPU_VOICE_PITCH | SPU_VOICE_WDSA | SPU_VOICE_LSAX;
            attr.volume.left = int16_t(l);
            attr.volume.right = int16_t(r);
            attr.pitch = v.pitch;
            attr.addr = prepared.addr;
            attr.loop_addr = prepared.loopAddr;
            SpuSetKeyOnWithAttr(&attr);
        }
    }
    // Updated last, because the code above needs the old value to silence the previous note.
    voicePcm[n] = pcm;
    return n;
}

int sndKeyOn(int vabId, int prog, int tone, int note, int fine, int volL, int volR) {
    return sndKeyOnSrc(vabId, prog, tone, note, fine, volL, volR, SND_SRC_UT);
}

// Normally only moves the envelope into its release: the voice stays live and sounding until
// sndEnvAdvance sees the envelope finish. Without envelopes no such end would come, so the voice
// is freed at once. The result is 0 in every case.
int sndKeyOff(int voice) {
    if (!validVoice(voice)) return 0;
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    if (!sndVoiceInfo[voice].live) return 0;
    if (noEnv)
        freeVoice(voice);
    else
        sndEnvKeyOff(&sndVoiceInfo[voice].env);
    return 0;
}

// Silences everything without a release and wipes all records. Buffers are stopped before voicePcm
// is cleared, since that flag tells which voices have one. sndSerialNext and sndPcmBuf are kept,
// so old serials do not come back and replacements stay usable.
void sndAllKeyOff(int mode) {
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    for (int n = 0; n < SND_VOICES; n++)
        if (voicePcm[n]) audioModPcmStop(n);
    SpuSetKey(SPU_OFF, SPU_ALLCH);
    memset(sndVoiceInfo, 0, sizeof sndVoiceInfo);
    memset(voicePcm, 0, sizeof voicePcm);
}

void sndVoiceBend(int voice, int msb) {
    if (!validVoice(voice)) return;
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    SndVoice& v = sndVoiceInfo[voice];
    uint16_t pitch;
    if (!v.live || sndBendPitch(v.vabId, v.prog, v.tone, v.note, msb, &pitch) != 0) return;
    // Stored even when muted, because sndEnvAdvance uses the pitch to work out when the sample
    // ends.
    v.pitch = pitch;
    if (!muted) {
        if (voicePcm[voice])
            audioModPcmPitch(voice, pitch);
        else
            SpuSetVoicePitch(voice, pitch);
    }
    sndDebugLine("bend voice=%d note=%d msb=%#x -> pitch=%#x\n", voice, v.note, unsigned(msb), unsigned(pitch));
}

void sndEnvTick() { sndEnvAdvance(sndEnvTickSamples()); }

// Moves every live voice on by the given number of output samples: first its place in the sample,
// which may end it, then its envelope, which may also end it, and last the output volume. Muted
// voices go through the same steps, so they end at the same time as audible ones.
void sndEnvAdvance(int samples) {
    if (samples <= 0) return;
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    uint32_t gen = sndVolGeneration();
    for (int n = 0; n < SND_VOICES; n++) {
        SndVoice& v = sndVoiceInfo[n];
        if (!v.live) continue;
        v.age += (unsigned long)samples;
        if (v.endSamples) {
            // Pitch 4096 plays one source sample per output sample, so 800 output samples at pitch
            // 2048 move pos by 400. pos is a double, which keeps the fraction from one call to the
            // next.
            v.pos += double(samples) * v.pitch / 4096.0;
            if (v.pos >= double(v.endSamples)) {
                logVoice("sample end", n);
                freeVoice(n);
                continue;
            }
        }
        if (noEnv) {
            // The level is constant in this mode, so only a change of the user volumes calls for a
            // new write.
            if (v.appliedGen != gen) voiceApplyGain(n);
        } else {
            for (int i = 0; i < samples && v.env.phase != SND_ENV_DONE; i++) sndEnvStep(&v.env);
            if (v.env.phase == SND_ENV_DONE) {
                logVoice("env end", n);
                freeVoice(n);
                continue;
            }
            // Skips the output call while neither the level nor the user volumes have moved, as in
            // a steady sustain.
            if (v.env.level != v.appliedLevel || v.appliedGen != gen) voiceApplyGain(n);
        }
        // Logged once per note; the key-on clears warned again.
        if (!v.warned && v.age > WARN_SAMPLES) {
            v.warned = 1;
            sndDebugLine("WARN voice=%d held >10 s: %s vab=%d prog=%d tone=%d note=%d src=%s adsr=%04x/%04x phase=%s "
                         "level=%d\n",
                         n, v.looping ? "looping sample" : "one-shot sample", v.vabId, v.prog, v.tone, v.note,
                         srcName(v.src), v.env.adsr1, v.env.adsr2, sndEnvPhaseName(v.env.phase), v.env.level);
        }
    }
}

int sndEnvVoiceLive(int voice) {
    if (!validVoice(voice)) return 0;
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    return sndVoiceInfo[voice].live ? 1 : 0;
}

// Does not look at live, so a voice that has ended reports the last level it had.
int sndEnvVoiceLevel(int voice) {
    if (!validVoice(voice)) return 0;
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    return sndVoiceInfo[voice].env.level;
}

unsigned long sndVoiceSerial(int voice) {
    if (!validVoice(voice)) return 0;
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    return sndVoiceInfo[voice].live ? sndVoiceInfo[voice].serial : 0;
}

int sndSrcIsMusic(int src) { return src == SND_SRC_SEP ? 1 : 0; }

// Gives -1 for a bad number or a voice that is not live, which keeps "no note" apart from 0, "not
// music".
int sndVoiceIsMusic(int voice) {
    if (!validVoice(voice)) return -1;
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    return sndVoiceInfo[voice].live ? sndSrcIsMusic(sndVoiceInfo[voice].src) : -1;
}

// Computes the volumes afresh and ignores the mute switch, so it shows what would be heard.
// Without a live voice both are 0; either pointer may be null.
int sndVoiceOutVol(int voice, int* left, int* right) {
    int l = 0, r = 0, live = 0;
    if (validVoice(voice)) {
        std::lock_guard<std::mutex> lock(sndVoiceLock);
        if (sndVoiceInfo[voice].live) {
            outVolLocked(sndVoiceInfo[voice], &l, &r);
            live = 1;
        }
    }
    if (left) *left = l;
    if (right) *right = r;
    return live;
}

// Frees the voices playing this slot's buffers before releasing the buffers, so that none is
// released while in use. Entries are zeroed, which makes a second call harmless.
void sndDropReplacements(int slot) {
    if (slot < 0 || slot >= SND_VAB_SLOTS) return;
    std::lock_guard<std::mutex> lock(sndVoiceLock);
    for (int n = 0; n < SND_VOICES; n++) {
        if (sndVoiceInfo[n].live && voicePcm[n] && sndVoiceInfo[n].vabId == slot + 1) freeVoice(n);
    }
    for (int& b : sndPcmBuf[slot]) {
        if (b) audioModPcmRelease(b);
        b = 0;
    }
}

// Loads the replacement samples for one bank slot and rewrites that slot's sample table to point
// at them. Old buffers go first, also when the slot turns out to have no folder. A sample that
// fails to load keeps its table entry, so the game's own sample plays.
void sndApplyReplacements(int slot) {
    sndDropReplacements(slot);
    const char* folder = audioModBankOf(slot);
    if (!folder[0]) return;
    SndVab& v = sndVabs[slot];
    int replaced = 0;
    unsigned long bytes = 0;
    // Sample numbers start at 1; entry 0 is left alone.
    for (int s = 1; s <= v.vagCount && s < SND_VAGS; s++) {
        AudioModVag vag{};
        if (!v.vagSize[s] || !audioModVagReplacement(folder, s, &vag)) continue;
        uint8_t* adpcm = vag.adpcm;
        unsigned long size = vag.size;
        int loops = vag.loops;
        int buf = audioModPcmBuffer(adpcm, size, loops);
        if (buf) {
            {
                std::lock_guard<std::mutex> lock(sndVoiceLock);
                sndPcmBuf[slot][s] = buf;
            }
            // Gives each slot and sample a distinct address from SND_PCM_ADDR up: sample 5 of slot
            // 2 gets SND_PCM_ADDR + 2 * SND_VAGS + 5. sndKeyOnSrc recognises replacements by this
            // range.
            v.vagAddr[s] = SND_PCM_ADDR + (unsigned long)slot * SND_VAGS + (unsigned long)s;
            v.vagSize[s] = size;
            v.vagLoops[s] = uint8_t(loops != 0);
            v.vagEnd[s] = sndVagEndSamples(adpcm, size);
            replaced++;
            bytes += size;
        } else {
            plogLine(kLogAudio,
                     "%s: vag_%03d.wav could not be loaded for playing (no audio output, or out of memory): the game's "
                     "sample stays\n",
                     folder, s);
        }
        // The ADPCM data belongs to this loop once audioModVagReplacement succeeds, so it is freed
        // whether or not a buffer was made.
        free(adpcm);
    }
    sndDebugLine("mod samples: %d replaced in slot %d, %lu bytes of ADPCM played as PCM\n", replaced, slot, bytes);
}
