// The sequence engine: SEP packages (several MIDI-like records each) parsed
// into flat event lists, up to 8 open packages and 32 plays advanced once per
// tick of the vertical-blank callback, delivering notes to an event sink.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    SND_SEP_SLOTS = 8,
    SND_SEP_RECS = 64,
    SND_SEP_EVENTS = 16384,
    SND_SEP_MAX_LEN = 0xE000,
    SND_PLAYS = 32,
    SND_HELD = 64,
    SND_SEP_BANK_RECS = 16,  // records a package counts for in its bank's numbering
};

enum { SND_EV_NOTE_ON, SND_EV_NOTE_OFF, SND_EV_PROGRAM, SND_EV_CONTROL, SND_EV_TEMPO, SND_EV_END, SND_EV_BEND };

struct SndEv {
    unsigned long tick, datum;
    uint8_t kind, ch, note, data;
};

struct SndSepRec {
    uint16_t id, res;
    unsigned long tempo;
    uint8_t num, den;
    unsigned long first, count;
    long loopBody;
    unsigned long loopStartTick, loopEndTick;
    uint16_t loopCount;
};

struct SndSep {
    int16_t vabId;
    int recCount;
    SndSepRec recs[SND_SEP_RECS];
    SndEv* evs;  // SND_SEP_EVENTS entries; null marks a free slot
};

struct SndChState {
    uint8_t prog, vol, pan, expr;
};

struct SndHeld {
    uint8_t ch, note;
    int16_t voice;
    unsigned long serial;
};

struct SndPlay {
    char playing, music;
    int mod;
    SndSep* sep;
    int rec;
    unsigned long pos256, tempo, nextEv;
    int16_t passesLeft, jumpsLeft;
    int16_t volL, volR;
    char fading;
    unsigned long accL, accR, fadeStep;
    unsigned long noteLog;
    SndChState ch[16];
    SndHeld held[SND_HELD];
    int16_t heldCount;
};

struct SndEvSink {
    int (*keyOn)(void* ctx, int vabId, int prog, int note, int volL, int volR, int* voices);
    void (*keyOff)(void* ctx, int voice);
    void (*bend)(void* ctx, int voice, int msb);
};

typedef int (*SndMusicQuery)(int sepId, int rec);

extern SndSep sndSeps[SND_SEP_SLOTS];
extern SndPlay sndPlays[SND_PLAYS];
extern const SndEvSink sndEngineSink;

void sndSepInit();
void sndSepSetSink(const SndEvSink* sink, void* ctx);
void sndSepSetMusicQuery(SndMusicQuery query);

int sndParseSep(const uint8_t* data, size_t length, SndSep* out);
void sndSepFree(SndSep* sep);
// The data is read at most up to length bytes (SND_SEP_MAX_LEN at most).
int sndSepOpenBounded(const uint8_t* data, size_t length, int vabId);
int sndSepOpen(const uint8_t* data, int vabId);
void sndSepClose(int sepId);

int sndSepPlayStart(int sepId, int rec, int playMode, int loopCount, int volL, int volR);
void sndSepPlayStop(int sepId, int rec);
void sndSepPlaySetVol(int sepId, int rec, int volL, int volR);
void sndSepPlayDecrescendo(int sepId, int rec, int vol, long ticks);

void sndSetMasterVol(int left, int right);
void sndSetTickHz(int hz);
int sndTickHz();
int sndTickHzFromMode(long mode);
unsigned long sndSepStep256(unsigned res, unsigned long tempo, int hz);
int sndEnvTickSamples();

void sndSepTbyT();
