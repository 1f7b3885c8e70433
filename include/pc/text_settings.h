// Text settings: the talk-box width (resolved once at start), the switches of
// the talk-box and text-fit code read from the environment, and the re-flow
// configuration built from layout.json, which the width adjusts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/text_reflow.h"

enum { TD_TALK_BOX_ORIGINAL = 139, TD_TALK_BOX_MAX = 280, TD_TALK_BOX_DEFAULT = 180 };

int tdTalkBoxWidth();
void tdSetTalkBoxWidth(int px);
// Resolves the width from QZK_TALK_BOX_WIDTH, else settings.ini at path (null:
// the user's), else the default; logs the width when it is not the original.
int tdResolveTalkBoxWidth(const char* settingsPath);

int tdTalkBoxFlip();
void tdTalkBoxLog(int type, int x, int y, int width, int height);
int tdTextFitOn();
int tdTextFitGrid();
int tdTextFitSeed();
void tdTextFitLog(int screen, int x, int y, int width, int budget, int scale);
// Forgets the cached environment answers (they are otherwise kept for the run).
void tdTextSwitchesReset();

// metrics null: the game's own glyph widths. 0 with re-flow on, -1 off.
int tdReflowConfigure(const char* json, size_t len, const TrOptions* metrics);
void tdReflowOff();
int tdReflowActive();
const TrLayout* tdReflowLayout();
const TrOptions* tdReflowOptions();
uint64_t tdReflowHash();
