// The window's word on a change the settings file will not keep: when the
// player changes a setting, or picks the disc, and settings.ini cannot take
// it (a file the game cannot read, or a write the system refuses), the
// player reads over the picture at once that the change lasts only until
// the game closes, and why, rather than finding the old value at the next
// start.
#pragma once

#include <string>

enum { SETTINGS_NOTICE_FRAMES = 600 };  // ten seconds at 60 frames a second

// The notice for the settings file at path, which is not saved for why (the
// log's words: "is UTF-16 text ...", "cannot be written (...)"): about the
// disc the player picked when disc, else about a change; in Spanish when
// asked.
std::string settingsNoticeText(const char* path, const char* why, bool disc, bool spanish);
// Shows that notice in the game's language, in place of any other.
void settingsNoticeShow(const char* path, const char* why, bool disc);
