// Captures of automated runs and the developer dumps of the frame drawing.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "pc/boot.h"

enum { CAPTURE_MAX = 8, ART_REGION_MAX = 4, CAPTURE_PATH_BUFFER = 1024 };

void pcBootPresentInit(int frames, const char* shot);
void pcBootMultiCaptureInit(const int32_t* indices, int count);
void pcBootStopInMode(int32_t mode, int32_t frames);
void pcBootArtInit(int frame, const PcArtRegion* regions, int count);
int32_t pcBootPresented();
int32_t hostPresentFrame();
// Counts the frame just presented (and the primitives drawn in it).
void hostPresentedAdvance();
void hostAddPrimitives(int32_t count);
int hostCapturePath(char* out, int outSize, int32_t index);
// 1 when the run has reached its frame target or its frames in the stop mode.
int32_t hostRunEndReached();
[[noreturn]] void hostEndPresent();
void hostMultiCaptureCheck();

// Frame numbers the dump variables arm; -1 when unset.
int32_t dumpFrameOf(const char* value);
// "N" or "N-M": *low and *high; an unset variable gives the empty range -1..-2.
void dumpRangeOf(const char* value, int32_t* low, int32_t* high);

void hostCallbackDump();
void hostViewDump(Layer* layer);
void hostEnvDump(const char* kind, int32_t id, const DRAWENV* env, int32_t otLen);
int32_t hostEnvDumpArmed();
void hostOtDump(Layer* layer, int32_t id);
void hostVramDump();
int32_t hostOtDumpArmed();
void hostArtDump(Layer* layer);
void hostCallbackList(const char* name, int32_t id, const Layer* layer);

int32_t hostArtFrame();
int32_t hostArtRegionCount();
const PcArtRegion* hostArtRegion(int32_t i);
