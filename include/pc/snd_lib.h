// The console sound library's calls the game makes, under their own names,
// served by the voice layer and the sequence engine; plus the per-tick hook
// the vertical-blank thread runs.
#pragma once

#include <cstdint>

// The once-only start of every sound module and the vertical-blank hook.
void SsInit(void);
void SsSetTableSize(char* table, short seqCount, short sepCount);
void SsStart2(void);
// Runs the sequence tick, the envelope tick, the XA pump and the audio mods'
// pump, in that order.
void sndSepVsyncHook(void);

void SsSetTickMode(long tickMode);
void SsSeqCalledTbyT(void);
void SsSetMVol(short left, short right);
void SsSetSerialAttr(char port, char attr, char value);
void SsSetSerialVol(char port, short left, short right);
short SsUtSetReverbType(short type);
void SsUtSetReverbDepth(short left, short right);
void SsUtReverbOn(void);

short SsUtKeyOn(short vabId, short prog, short tone, short note, short fine, short volL, short volR);
short SsUtKeyOff(short voice, short vabId, short prog, short tone, short note);
void SsUtAllKeyOff(short mode);

short SsVabOpenHeadSticky(unsigned char* head, short slot, unsigned long spuAddr);
short SsVabTransBody(unsigned char* body, short vabId);
short SsVabTransCompleted(short immediate);
void SsVabClose(short vabId);

short SsSepOpen(unsigned char* sep, short vabId, short sepCount);
void SsSepClose(short seqId);
void SsSepPlay(short seqId, short sepId, char playMode, short loopCount);
void SsSepStop(short seqId, short sepId);
void SsSepSetVol(short seqId, short sepId, short volL, short volR);
void SsSepSetDecrescendo(short seqId, short sepId, short vol, long frames);
