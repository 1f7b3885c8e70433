// Sound RAM and the 24 voices: each voice walks its ADPCM blocks, obeys their
// loop-start, end and repeat marks, and is resampled linearly to 44.1 kHz.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kit_record.h"
#include "libspu.h"
#include "spu_internal.h"

namespace {

// Turns ADPCM blocks in sound RAM into a stereo mix. Key-on decodes a voice's first block;
// rendering then steps each sounding voice by its pitch, decodes another block when 28 samples are
// used up, and sums the voices into clamped 16-bit frames. The setters and the renderer share one
// Spu object under one mutex, as rendering also runs on the output's feeder thread. Sample data
// must be in place before key-on, which reads the first block at once.
constexpr int kBlockSamples = 28;
// Weights of the last two samples in 64ths: {60, 0} adds 60/64 of the last one.
constexpr int kFilters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

struct Voice {
    bool on;
    uint32_t start, loop, addr;  // addr: the block being played
    uint16_t pitch;
    int16_t volL, volR;
    uint8_t flags;  // of the block being played
    int16_t buf[kBlockSamples];
    int idx;
    int s1, s2;     // decoder history
    int prev, cur;  // the two samples the output lies between
    uint32_t phase; // 1/4096 of an input sample
};

struct Spu {
    std::mutex m;
    uint8_t ram[SPU_RAM_SIZE];
    uint32_t transfer;
    Voice voices[SPU_VOICES];
};

Spu& spu() {
    static Spu s;
    return s;
}

int16_t clamp16(int v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void decodeBlock(Spu& s, Voice& v) {
    const uint8_t* b = s.ram + (v.addr & (SPU_RAM_SIZE - 1) & ~15u);
    v.flags = b[1];
    // This mark moves the loop point to the current block, so a later repeat returns here.
    if (v.flags & 4) v.loop = v.addr;
    spuDecodeBlock(b, &v.s1, &v.s2, v.buf);
    v.idx = 0;
}

// The next input sample; a block's end mark without repeat ends the voice.
int nextSample(Spu& s, Voice& v) {
    if (v.idx == kBlockSamples) {
        if (v.flags & 1) {
            if (!(v.flags & 2)) {
                v.on = false;
                return 0;
            }
            v.addr = v.loop;
        } else {
            v.addr = (v.addr + 16) & (SPU_RAM_SIZE - 1);
        }
        decodeBlock(s, v);
    }
    return v.buf[v.idx++];
}

void keyOn(Spu& s, Voice& v) {
    v.on = true;
    v.addr = v.start;
    v.s1 = v.s2 = 0;
    v.phase = 0;
    v.prev = 0;
    decodeBlock(s, v);
    // decodeBlock has set idx to 0, so this takes the block's first sample; the output slides
    // towards it from prev, which is 0.
    v.cur = nextSample(s, v);
}

bool validVoice(int n) { return n >= 0 && n < SPU_VOICES; }

}  // namespace

void spuDecodeBlock(const uint8_t* b, int* s1, int* s2, int16_t* out) {
    int shift = b[0] & 15;
    int filter = b[0] >> 4;
    if (shift > 12) shift = 9;
    if (filter > 4) filter = 4;
    for (int i = 0; i < kBlockSamples; i++) {
        int nib = (b[2 + i / 2] >> ((i & 1) * 4)) & 15;
        // The nibble goes to the top four bits to gain its sign, then shifts down: 15 becomes
        // -4096, and with shift 12 that is -1.
        int raw = int16_t(uint16_t(nib << 12)) >> shift;
        int x = clamp16(raw + ((*s1 * kFilters[filter][0] + *s2 * kFilters[filter][1] + 32) >> 6));
        out[i] = int16_t(x);
        *s2 = *s1;
        *s1 = x;
    }
}

void SpuInit(void) {
    kitRecord("SpuInit");
    Spu& s = spu();
    {
        std::lock_guard<std::mutex> lock(s.m);
        memset(s.ram, 0, sizeof s.ram);
        memset(s.voices, 0, sizeof s.voices);
        s.transfer = SPU_RAM_USER;
    }
    // Called after the lock is released: opening renders the first buffers, and PsyX_SPU_Render
    // takes the same mutex.
    spuOutputOpen();
}

void SpuQuit(void) {
    kitRecord("SpuQuit");
    spuOutputClose();
}

unsigned long SpuSetTransferStartAddr(unsigned long addr) {
    kitRecord("SpuSetTransferStartAddr(%#lx)", addr);
    if (addr < SPU_RAM_USER || addr >= SPU_RAM_SIZE) return 0;
    Spu& s = spu();
    std::lock_guard<std::mutex> lock(s.m);
    // Rounded down to 8 bytes, 0x2345 becoming 0x2340; the caller gets the address really used.
    s.transfer = uint32_t(addr & ~7UL);
    return s.transfer;
}

unsigned long SpuWrite(unsigned char* addr, unsigned long size) {
    kitRecord("SpuWrite(%lu)", size);
    if (!addr) return 0;
    Spu& s = spu();
    std::lock_guard<std::mutex> lock(s.m);
    unsigned long room = SPU_RAM_SIZE - s.transfer;
    // Data past the end of sound RAM is cut off, and the return value tells how much went in. The
    // transfer address stays put, so another write starts at the same place.
    unsigned long n = size < room ? size : room;
    memcpy(s.ram + s.transfer, addr, n);
    return n;
}

void SpuSetKeyOnWithAttr(SpuVoiceAttr* attr) {
    if (!attr) return;
    kitRecord("SpuSetKeyOnWithAttr(%#lx,%#lx)", attr->voice, attr->mask);
    Spu& s = spu();
    std::lock_guard<std::mutex> lock(s.m);
    for (int n = 0; n < SPU_VOICES; n++) {
        if (!(attr->voice & SPU_VOICECH(n))) continue;
        Voice& v = s.voices[n];
        if (attr->mask & SPU_VOICE_VOLL) v.volL = attr->volume.left;
        if (attr->mask & SPU_VOICE_VOLR) v.volR = attr->volume.right;
        if (attr->mask & SPU_VOICE_PITCH) v.pitch = attr->pitch;
        if (attr->mask & SPU_VOICE_WDSA) v.start = uint32_t(attr->addr & (SPU_RAM_SIZE - 1) & ~15UL);
        keyOn(s, v);
        // Set after keyOn, whose first block may carry a loop mark that would otherwise replace
        // this address.
        if (attr->mask & SPU_VOICE_LSAX) v.loop = uint32_t(attr->loop_addr & (SPU_RAM_SIZE - 1) & ~15UL);
    }
}

void SpuSetKey(long on_off, unsigned long voice_bit) {
    kitRecord("SpuSetKey(%ld,%#lx)", on_off, voice_bit);
    Spu& s = spu();
    std::lock_guard<std::mutex> lock(s.m);
    for (int n = 0; n < SPU_VOICES; n++) {
        if (!(voice_bit & SPU_VOICECH(n))) continue;
        // Key-on restarts a voice already sounding from its start address; key-off cuts it at
        // once, with no fade.
        if (on_off == SPU_ON)
            keyOn(s, s.voices[n]);
        else
            s.voices[n].on = false;
    }
}

void SpuSetVoiceVolume(int vNum, short volL, short volR) {
    if (!validVoice(vNum)) return;
    Spu& s = spu();
    std::lock_guard<std::mutex> lock(s.m);
    s.voices[vNum].volL = volL;
    s.voices[vNum].volR = volR;
}

void SpuSetVoicePitch(int vNum, unsigned short pitch) {
    if (!validVoice(vNum)) return;
    Spu& s = spu();
    std::lock_guard<std::mutex> lock(s.m);
    s.voices[vNum].pitch = pitch;
}

long SpuGetKeyStatus(unsigned long voice_bit) {
    Spu& s = spu();
    std::lock_guard<std::mutex> lock(s.m);
    for (int n = 0; n < SPU_VOICES; n++)
        if ((voice_bit & SPU_VOICECH(n)) && s.voices[n].on) return 1;
    return 0;
}

int PsyX_SPU_Render(short* out, int frames) {
    if (!out || frames <= 0) return 0;
    Spu& s = spu();
    std::lock_guard<std::mutex> lock(s.m);
    for (int f = 0; f < frames; f++) {
        int l = 0, r = 0;
        for (Voice& v : s.voices) {
            if (!v.on) continue;
            // Phase is the fraction between prev and cur: 100 and 200 at phase 1024 give 125. The
            // 64-bit cast keeps a falling difference negative, which a product with the unsigned
            // phase would not.
            int x = v.prev + int((int64_t(v.cur - v.prev) * v.phase) >> 12);
            l += (x * v.volL) >> 14;
            r += (x * v.volR) >> 14;
            v.phase += v.pitch;
            // Pitch 4096 uses one input sample per output frame, 8192 two. The on test stops the
            // loop as soon as an end mark silences the voice.
            while (v.phase >= 4096 && v.on) {
                v.phase -= 4096;
                v.prev = v.cur;
                v.cur = nextSample(s, v);
            }
        }
        out[2 * f] = clamp16(l);
        out[2 * f + 1] = clamp16(r);
    }
    return frames;
}
