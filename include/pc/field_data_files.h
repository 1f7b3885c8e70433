// The field's data no search of the disc can find, taken from files of the
// data folder, and its installation with what the disc gave (the encounter
// and enemy tables) before the first mode starts.
//
// "field/actor_widths.txt": the width in pixels of each of the 408 actor
// kinds, in kind order: 408 decimal numbers 0-255 separated by spaces or line
// ends; '#' starts a comment that runs to the line's end. Any other text, a
// number out of range, or a count other than 408 refuses the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "field/field_mode.h"

// Reads the widths file at path into out (FIELD_ACTOR_WIDTHS values): 1; 0
// when there is no such file; -1 with "<path>: line <n>: <fault>" in *why.
int fieldWidthsRead(const char* path, uint8_t* out, std::string* why);
// Start-up, after the disc's tables: reads the data folder's files (dataDir
// may be null), notes each of the field's data in the start's data report
// (found, supplied or missing) and installs what there is. 1 when installed.
int pcFieldDataInit(const char* dataDir);
