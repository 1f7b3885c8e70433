// The voice layer: VAB sound banks in three slots, their bodies in the kit's
// sound RAM, and 24 voices allocated by priority with the ADSR envelope run in
// software once per output sample.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    SND_VAB_SLOTS = 3,
    SND_VOICES = 24,
    SND_PROGS = 128,
    SND_TONES = 16,
    SND_VAGS = 256,
    SND_VAB_HEAD_MAX = 39456,  // 72 program blocks
    SND_OUT_RATE = 44100,
    SND_PCM_ADDR = 0x40000000,
};

// Voice sources: an effect, a sequence note that is music, one that is not.
enum { SND_SRC_UT = 0, SND_SRC_SEP = 1, SND_SRC_SEP_FX = 2 };

enum { SND_ENV_ATTACK = 0, SND_ENV_DECAY, SND_ENV_SUSTAIN, SND_ENV_RELEASE, SND_ENV_DONE };

struct SndTone {
    uint8_t vag, vol, pan, center, shift, min, max;
    int8_t prior;
    uint16_t adsr1, adsr2;
    int16_t prog;
    uint8_t pbDown, pbUp;
};

struct SndVab {
    int used;
    int16_t slot;
    unsigned long spuAddr;
    int progs, vagCount;
    uint8_t progVol[SND_PROGS], progPan[SND_PROGS];
    uint8_t mvol;
    int rank[SND_PROGS];
    SndTone tone[SND_PROGS][SND_TONES];
    unsigned long vagSize[SND_VAGS], vagOfs[SND_VAGS];
    unsigned long bodyBytes;
    int bodyLoaded;
    uint8_t vagLoops[SND_VAGS];
    unsigned long vagEnd[SND_VAGS];
    unsigned long vagAddr[SND_VAGS];
};

struct SndEnv {
    uint16_t adsr1, adsr2;
    int phase, level, counter;
};

struct SndNote {
    unsigned long addr, loopAddr;
    uint16_t pitch;
    int16_t volL, volR;
};

struct SndVoice {
    char live;
    int16_t vabId, prog, tone, note;
    SndEnv env;
    int16_t baseL, baseR;
    int appliedLevel;
    uint32_t appliedGen;
    char looping;
    unsigned long endSamples;
    double pos;
    uint16_t pitch;
    char warned;
    char src;
    unsigned long age;
    int8_t prior;
    unsigned long serial;
    int16_t allocAge;
};

extern SndVab sndVabs[SND_VAB_SLOTS];
extern SndVoice sndVoiceInfo[SND_VOICES];

// Once: reads SND_DEBUG, QZK_SND_MUTE (which pins OpenAL to its null
// backend) and QZK_SND_NOENV, then starts the kit's sound.
void sndInit();
// The two switches as read from the environment; tests set them directly.
void sndVoiceSetSwitches(int mute, int noenv);

int sndParseVab(const uint8_t* header, size_t length, SndVab* out);
int sndVabOpen(const uint8_t* head, int slot, unsigned long spuAddr);
// The same, reading at most length bytes of header (SND_VAB_HEAD_MAX at most).
int sndVabOpenBounded(const uint8_t* head, size_t length, int slot, unsigned long spuAddr);
int sndVabTransBody(const uint8_t* body, int vabId);
int sndVabTransCompleted();
void sndVabClose(int vabId);
unsigned long sndVagEndSamples(const uint8_t* adpcm, unsigned long size);

int sndNotePrepare(int vabId, int prog, int tone, int note, int fine, int volL, int volR, SndNote* out);
int sndPickTones(int vabId, int prog, int note, int* tones, int cap);
int sndPickTone(int vabId, int prog, int note);

int sndKeyOnSrc(int vabId, int prog, int tone, int note, int fine, int volL, int volR, int src);
int sndKeyOn(int vabId, int prog, int tone, int note, int fine, int volL, int volR);
int sndKeyOff(int voice);
void sndAllKeyOff(int mode);

void sndVoiceBend(int voice, int msb);
int sndBendPitch(int vabId, int prog, int tone, int note, int msb, uint16_t* pitch);
void sndBendNote(int msb, int pbUp, int pbDown, int note, int* outNote, int* outFine);

void sndEnvInit(SndEnv* env, uint16_t adsr1, uint16_t adsr2);
void sndEnvKeyOff(SndEnv* env);
int sndEnvStep(SndEnv* env);
const char* sndEnvPhaseName(int phase);
void sndEnvTick();
void sndEnvAdvance(int samples);

int sndEnvVoiceLive(int voice);
int sndEnvVoiceLevel(int voice);
unsigned long sndVoiceSerial(int voice);
int sndVoiceIsMusic(int voice);
int sndSrcIsMusic(int src);
int sndVoiceOutVol(int voice, int* left, int* right);

// The bytes of sample body a VAB's header announces (0 for a bad id), so that
// a caller can check that its body buffer holds them before the transfer.
unsigned long sndVabBodyBytes(int vabId);

// Between the bank and voice halves of the layer: a slot's mod replacements
// are dropped and re-applied under the voice lock after each body write.
void sndDropReplacements(int slot);
void sndApplyReplacements(int slot);
