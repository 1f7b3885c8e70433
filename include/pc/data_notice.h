// The window's word on the game's data: the first time in a run that the
// game reaches a stage the data folder gives nothing for, the player is told
// over the picture what is missing, where the README explains it and where
// the data folder is (standard error, which says the same, is not seen by a
// player started from the desktop).
#pragma once

#include <cstdint>
#include <string>

enum { DATA_NOTICE_FRAMES = 1200 };  // twenty seconds at 60 frames a second

// The notice for a stage without installed data: knownRow when the program
// knows the stage's setup row (then only its lists are missing), fileThere
// when the data folder holds the file that should give them (so it was
// refused, or has no row for the stage), dataDir the data folder (null when
// there is none); in Spanish when the game's language is.
std::string dataNoticeText(int32_t stage, bool knownRow, bool fileThere, const char* dataDir, bool spanish);
// At each stage's start: shows the notice when the stage has no installed
// data, the first time only in a run.
void dataNoticeStageStart(int32_t stage);
// Forgets that the notice was shown, and takes it down (tests).
void dataNoticeReset();
