// VAB banks: header parsing, the body's transfer to sound RAM, and the note
// arithmetic (tones answering a note, pitch, volume, pan, bend).
#include <climits>
#include <cmath>
#include <cstring>

#include "libspu.h"
#include "pc/audio_mod.h"
#include "pc/snd_debug.h"
#include "pc/snd_voice.h"
#include "shared/le_bytes.h"

SndVab sndVabs[SND_VAB_SLOTS];

namespace {

// Programs start at 32 with 16 bytes each, so 128 of them end at 2080, where the tones begin.
// HEAD_FIXED adds the 512-byte size table behind the tones, and BLOCK_BYTES is 16 tones of 32
// bytes.
enum { HEAD_FIXED = 2592, PROG_ATTRS = 32, TONE_ATTRS = 2080, BLOCK_BYTES = 512 };


// Volume bytes run 0-127 on the console; a bank's larger byte is taken as
// full volume, which keeps a note's level within its 16 bits.
uint8_t volumeByte(uint8_t v) { return v > 127 ? 127 : v; }

SndVab* vabOf(int vabId) {
    // Bank ids run from 1, slots from 0.
    if (vabId < 1 || vabId > SND_VAB_SLOTS || !sndVabs[vabId - 1].used) return nullptr;
    return &sndVabs[vabId - 1];
}

// The tone a note names, or null: program 0-127, tone 0-15, a block that exists.
const SndTone* toneOf(const SndVab* v, int prog, int tone) {
    if (!v || prog < 0 || prog >= SND_PROGS || tone < 0 || tone >= SND_TONES) return nullptr;
    // rank turns a program number into its block of tones; -1 means that the bank has no such
    // program.
    int b = v->rank[prog];
    if (b < 0 || b >= v->progs) return nullptr;
    return &v->tone[b][tone];
}

bool sampleUsable(const SndVab* v, int vag) { return vag != 0 && vag <= v->vagCount && v->vagSize[vag] != 0; }

// A pan byte above 127 would turn the level negative and its square past 16
// bits: it is taken as hard right.
void pan(int p, int* l, int* r) {
    if (p > 127) p = 127;
    // Lowers one side and leaves the other: 96 scales the left by 31/63, 32 halves the right, and
    // 64 changes neither.
    if (p > 64)
        *l = (127 - p) * *l / 63;
    else
        *r = p * *r / 64;
}

}  // namespace

int sndParseVab(const uint8_t* h, size_t length, SndVab* out) {
    if (!out) return -1;
    memset(out, 0, sizeof *out);
    // Set before the header is checked, so that a refused header leaves no program pointing at a
    // block.
    for (int& r : out->rank) r = -1;
    if (!h || length < 32 || memcmp(h, "pBAV", 4) != 0) return -1;
    int progs = int(leU16(h + 18)), vags = int(leU16(h + 22));
    if (progs < 1 || progs > SND_PROGS || vags < 1 || vags > 255) return -1;
    // Covers the tone blocks and the size table, so the reads below need no checks of their own.
    if (length < size_t(progs) * BLOCK_BYTES + HEAD_FIXED) return -1;
    out->progs = progs;
    out->vagCount = vags;
    out->mvol = volumeByte(h[24]);
    // All program entries are read, whatever progs says, because a program's number is not its
    // block's number.
    for (int p = 0; p < SND_PROGS; p++) {
        out->progVol[p] = volumeByte(h[PROG_ATTRS + 16 * p + 1]);
        out->progPan[p] = h[PROG_ATTRS + 16 * p + 4];
    }
    for (int i = 0; i < progs * SND_TONES; i++) {
        const uint8_t* t = h + TONE_ATTRS + 32 * i;
        SndTone& d = out->tone[i / SND_TONES][i % SND_TONES];
        d.prior = int8_t(t[0]);
        d.vol = volumeByte(t[2]);
        d.pan = t[3];
        d.center = t[4];
        d.shift = t[5];
        d.min = t[6];
        d.max = t[7];
        d.pbDown = t[12];
        d.pbUp = t[13];
        d.adsr1 = uint16_t(leU16(t + 16));
        d.adsr2 = uint16_t(leU16(t + 18));
        d.prog = int16_t(leU16(t + 20));
        int vag = int16_t(leU16(t + 22));
        // 0 stands for no sample, which sampleUsable turns away.
        d.vag = uint8_t(vag >= 1 && vag <= 255 ? vag : 0);
        // A tone names its own program, and the first block with a valid sample number claims it;
        // later blocks cannot take it over.
        if (d.prog >= 0 && d.prog < SND_PROGS && vag >= 1 && vag <= 255 && out->rank[d.prog] == -1)
            out->rank[d.prog] = i / SND_TONES;
    }
    const uint8_t* sizes = h + TONE_ATTRS + BLOCK_BYTES * progs;
    unsigned long ofs = 0;
    for (int s = 1; s <= vags; s++) {
        // Sizes are stored in units of 8 bytes, so 100 means 800. Samples lie end to end in the
        // body, which makes each offset the sum of the sizes before it. Entry 0 is skipped, as
        // samples count from 1.
        out->vagSize[s] = leU16(sizes + 2 * s) * 8UL;
        out->vagOfs[s] = ofs;
        ofs += out->vagSize[s];
    }
    out->bodyBytes = ofs;
    return 0;
}

int sndVabOpen(const uint8_t* head, int slot, unsigned long spuAddr) {
    return sndVabOpenBounded(head, SND_VAB_HEAD_MAX, slot, spuAddr);
}

int sndVabOpenBounded(const uint8_t* head, size_t length, int slot, unsigned long spuAddr) {
    if (slot < 0 || slot >= SND_VAB_SLOTS || !head) return -1;
    SndVab& v = sndVabs[slot];
    // Parses straight into the slot, so opening over an older bank replaces it, and a refusal
    // leaves the slot empty.
    if (sndParseVab(head, length < size_t(SND_VAB_HEAD_MAX) ? length : size_t(SND_VAB_HEAD_MAX), &v) != 0) {
        memset(&v, 0, sizeof v);
        sndDebugLine("vab open refused: slot %d\n", slot);
        return -1;
    }
    v.used = 1;
    v.slot = int16_t(slot);
    v.spuAddr = spuAddr;
    v.bodyLoaded = 0;
    // Comes after the slot is marked as used and its address is set.
    audioModBankOpened(slot);
    if (sndDebugOn()) {
        sndDebugLine("vab open id=%d progs=%d vags=%d mvol=%d body=%lu at %#lx\n", slot + 1, v.progs, v.vagCount,
                     v.mvol, v.bodyBytes, spuAddr);
        for (int p = 0; p < SND_PROGS; p++) {
            if (v.rank[p] < 0) continue;
            for (int t = 0; t < SND_TONES; t++) {
                const SndTone& d = v.tone[v.rank[p]][t];
                if (d.vag)
                    sndDebugLine("  prog %d tone %d vag=%d notes %d-%d center=%d prior=%d adsr=%04x/%04x\n", p, t,
                                 d.vag, d.min, d.max, d.center, d.prior, d.adsr1, d.adsr2);
            }
        }
    }
    return slot + 1;
}

// Length in samples up to a final end flag. A block is 16 bytes and 28 samples, so an end in the
// tenth block gives 280. Returns 0 when the end flag comes with the repeat flag, or when no end is
// found.
unsigned long sndVagEndSamples(const uint8_t* adpcm, unsigned long size) {
    if (!adpcm) return 0;
    for (unsigned long i = 0; (i + 1) * 16 <= size; i++) {
        uint8_t flags = adpcm[i * 16 + 1];
        if (flags & 1) return (flags & 2) ? 0 : (i + 1) * 28;
    }
    return 0;
}

// Writes the body to sound RAM, then notes for each sample whether it loops and where it ends.
// Returns the bank's id, or -1 if the bank is closed or the write falls short.
int sndVabTransBody(const uint8_t* body, int vabId) {
    SndVab* v = vabOf(vabId);
    if (!v || !body) return -1;
    if (!SpuSetTransferStartAddr(v->spuAddr) || SpuWrite(const_cast<uint8_t*>(body), v->bodyBytes) < v->bodyBytes) {
        v->bodyLoaded = 0;
        sndDebugLine("body write refused id=%d base=%#lx bytes=%lu\n", vabId, v->spuAddr, v->bodyBytes);
        return -1;
    }
    v->bodyLoaded = 1;
    for (int s = 1; s <= v->vagCount; s++) {
        unsigned long ofs = v->vagOfs[s], size = v->vagSize[s];
        // Looks at the flag byte of the last whole block, which for 800 bytes is at 784 + 1; end
        // and repeat together mean a loop. The size test keeps size - 16 from wrapping.
        v->vagLoops[s] = size > 15 && ofs + size <= v->bodyBytes &&
                         (body[ofs + ((size - 16) & ~15UL) + 1] & 3) == 3;
        v->vagEnd[s] = sndVagEndSamples(body + ofs, size);
    }
    // sndNotePrepare prefers a non-zero address here to the bank's own sample, so old entries are
    // cleared before replacements are applied.
    memset(v->vagAddr, 0, sizeof v->vagAddr);
    sndApplyReplacements(vabId - 1);
    sndDebugLine("body write id=%d base=%#lx bytes=%lu\n", vabId, v->spuAddr, v->bodyBytes);
    return vabId;
}

int sndVabTransCompleted() { return 1; }

void sndVabClose(int vabId) {
    SndVab* v = vabOf(vabId);
    if (!v) return;
    // From here on vabOf returns null for this id, so new notes on it are refused. The other
    // fields stay until the slot is opened again.
    v->used = 0;
    sndDropReplacements(vabId - 1);
    audioModBankClosed(vabId - 1);
}

unsigned long sndVabBodyBytes(int vabId) {
    const SndVab* v = vabOf(vabId);
    return v ? v->bodyBytes : 0;
}

// Works out address, pitch and volumes for one tone without starting a voice. Returns -1 and
// leaves out untouched if the bank, program, tone or sample is missing.
int sndNotePrepare(int vabId, int prog, int tone, int note, int fine, int volL, int volR, SndNote* out) {
    const SndVab* v = vabOf(vabId);
    const SndTone* t = toneOf(v, prog, tone);
    if (!t || !out || !sampleUsable(v, t->vag)) return -1;
    out->addr = v->vagAddr[t->vag] ? v->vagAddr[t->vag] : v->spuAddr + v->vagOfs[t->vag];
    out->loopAddr = out->addr;
    // shift is signed, and it and fine count in 1/128 of a semitone. Pitch 4096 is the sample's
    // own rate, so a note 12 above the centre gives 8192.
    double semis = double(int8_t(t->shift) + fine) / 128.0 + double(note - t->center);
    double pitch = 4096.0 * std::pow(2.0, semis / 12.0);
    // Keeps the result within the 16 bits of the pitch field and above zero.
    if (pitch < 64) pitch = 64;
    if (pitch > 65535) pitch = 65535;
    out->pitch = uint16_t(pitch);
    int vol = (volL + volR) / 2;
    vol = vol < 0 ? 0 : vol > 127 ? 127 : vol;
    vol = vol * t->vol / 127 * v->progVol[prog] / 127 * v->mvol / 127;
    // Level 127 becomes 16256, and squaring below brings it to 16129. Level 64 becomes 8192 and
    // then 4096, so half the level gives about a quarter of the volume.
    vol <<= 7;
    int l = vol, r = vol;
    pan(t->pan, &l, &r);
    pan(v->progPan[prog], &l, &r);
    out->volL = int16_t(l * l / 16384);
    out->volR = int16_t(r * r / 16384);
    return 0;
}

int sndPickTones(int vabId, int prog, int note, int* tones, int cap) {
    const SndVab* v = vabOf(vabId);
    // Also proves that rank[prog] names an existing block, which the loop relies on.
    if (!toneOf(v, prog, 0) || !tones) return 0;
    int n = 0;
    for (int t = 0; t < SND_TONES && n < cap; t++) {
        const SndTone& d = v->tone[v->rank[prog]][t];
        if (sampleUsable(v, d.vag) && d.min <= note && note <= d.max) tones[n++] = t;
    }
    return n;
}

// The lowest-numbered tone that answers the note, or -1.
int sndPickTone(int vabId, int prog, int note) {
    int t;
    return sndPickTones(vabId, prog, note, &t, 1) == 1 ? t : -1;
}

void sndBendNote(int msb, int pbUp, int pbDown, int note, int* outNote, int* outFine) {
    if (msb > 64) {
        // Upward, 63 steps reach the full range: 127 with pbUp 2 gives 126, which is two semitones
        // and fine 0. At 96 it gives 64, one semitone and fine 2.
        int t = (msb - 64) * pbUp;
        *outNote = note + t / 63;
        *outFine = (t % 63) * 2;
    } else if (msb == 64) {
        *outNote = note;
        *outFine = 0;
    } else {
        int t = (msb - 64) * pbDown;
        // Division rounds towards zero, so the remainder is 0 or negative. Going one note lower
        // and adding 127 keeps fine between 1 and 127: msb 0 with pbDown 2 gives note - 3 and fine
        // 127, about two semitones down.
        int q = t / 64;
        *outNote = note + q - 1;
        *outFine = (t - 64 * q) * 2 + 127;
    }
}

int sndBendPitch(int vabId, int prog, int tone, int note, int msb, uint16_t* pitch) {
    const SndTone* t = toneOf(vabOf(vabId), prog, tone);
    if (!t || !pitch) return -1;
    int n, fine;
    sndBendNote(msb, t->pbUp, t->pbDown, note, &n, &fine);
    SndNote prepared;
    // The volumes are passed as 0 because only the pitch is used. On failure the caller's pitch
    // keeps its value.
    if (sndNotePrepare(vabId, prog, tone, n, fine, 0, 0, &prepared) != 0) return -1;
    *pitch = prepared.pitch;
    return 0;
}
