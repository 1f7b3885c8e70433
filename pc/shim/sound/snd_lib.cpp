/*
 * Maps the console sound library's calls onto the shim's own voice, bank and sequence functions,
 * narrowing their results to short. The init calls share one start routine, which sets up the
 * voices and the sequencer before it hooks the vertical blank. From then on that hook drives the
 * sequences first and the envelopes after them.
 */
#include "pc/snd_lib.h"

#include "kit_record.h"
#include "libetc.h"
#include "pc/audio_mod.h"
#include "pc/snd_sep.h"
#include "pc/snd_voice.h"
#include "pc/snd_xa.h"

// The sequences run first, so the key-ons and key-offs of this tick are made before sndEnvTick
// runs.
void sndSepVsyncHook(void) {
    sndSepTbyT();
    sndEnvTick();
    sndXaTick();
    audioModPump();
}

namespace {

// Three library calls lead here, so it can run more than once; sndSepInit returns early on a
// repeat and leaves running plays alone.
void start() {
    sndInit();
    sndSepInit();
    sndXaUseOpenAl();
    VSyncCallback(sndSepVsyncHook);
}

}  // namespace

void SsInit(void) {
    kitRecord("SsInit");
    start();
}

void SsSetTableSize(char* table, short seqCount, short sepCount) { start(); }

void SsStart2(void) { start(); }

void SsSetTickMode(long tickMode) { sndSetTickHz(sndTickHzFromMode(tickMode)); }
void SsSeqCalledTbyT(void) { sndSepTbyT(); }
void SsSetMVol(short left, short right) { sndSetMasterVol(left, right); }

// The CD audio input and reverb are not emulated.
void SsSetSerialAttr(char port, char attr, char value) {}
void SsSetSerialVol(char port, short left, short right) {}
short SsUtSetReverbType(short type) { return 0; }
void SsUtSetReverbDepth(short left, short right) {}
void SsUtReverbOn(void) {}

short SsUtKeyOn(short vabId, short prog, short tone, short note, short fine, short volL, short volR) {
    return short(sndKeyOn(vabId, prog, tone, note, fine, volL, volR));
}

// The voice number alone picks what is released; the bank, program, tone and note are ignored.
short SsUtKeyOff(short voice, short vabId, short prog, short tone, short note) { return short(sndKeyOff(voice)); }

void SsUtAllKeyOff(short mode) { sndAllKeyOff(mode); }

short SsVabOpenHeadSticky(unsigned char* head, short slot, unsigned long spuAddr) {
    return short(sndVabOpen(head, slot, spuAddr));
}

short SsVabTransBody(unsigned char* body, short vabId) { return short(sndVabTransBody(body, vabId)); }
short SsVabTransCompleted(short immediate) { return short(sndVabTransCompleted()); }
void SsVabClose(short vabId) { sndVabClose(vabId); }

// sepCount is ignored, as the parser finds the number of records itself.
short SsSepOpen(unsigned char* sep, short vabId, short sepCount) { return short(sndSepOpen(sep, vabId)); }
void SsSepClose(short seqId) { sndSepClose(seqId); }

void SsSepPlay(short seqId, short sepId, char playMode, short loopCount) {
    sndSepPlayStart(seqId, sepId, playMode, loopCount, 127, 127);
}

void SsSepStop(short seqId, short sepId) { sndSepPlayStop(seqId, sepId); }
void SsSepSetVol(short seqId, short sepId, short volL, short volR) { sndSepPlaySetVol(seqId, sepId, volL, volR); }

void SsSepSetDecrescendo(short seqId, short sepId, short vol, long frames) {
    sndSepPlayDecrescendo(seqId, sepId, vol, frames);
}
