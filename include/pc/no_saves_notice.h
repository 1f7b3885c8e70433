// The window's word on a run that keeps no saves or no settings: when the
// user folder (or the folder named for one kind) cannot be used, the player
// is told over the picture at the game's start, with why and what to do,
// rather than finding the saves gone later or put where nobody looks.
#pragma once

#include <cstddef>
#include <string>

enum { NO_SAVES_NOTICE_FRAMES = 1200 };  // twenty seconds at 60 frames a second

// The notice: what this run keeps not (saves, settings or both), the folder
// that cannot be used (null when the system gives none), the length of its
// whole path, the variable that named it (null for the system's own folder)
// and the system's reason when the folder cannot be made or written (null or
// empty when its path is too long); in Spanish when asked.
std::string noSavesNoticeText(bool saves, bool settings, const char* folder, size_t length, const char* variable,
                              const char* why, bool spanish);
// At the game's start: says on "saves" and shows in the window, once a run,
// that the saves or the settings have no place, when they have none.
void noSavesNoticeStart();
// Forgets that the notice was given, and takes it down (tests).
void noSavesNoticeReset();
