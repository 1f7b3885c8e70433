// The field's data no search of the disc can find, taken from files of the
// data folder, and its installation with what the disc gave (the encounter
// and enemy tables) before the first mode starts.
//
// "field/actor_widths.txt": the width in pixels of each of the 408 actor
// kinds, in kind order: 408 decimal numbers 0-255 separated by spaces or line
// ends; '#' starts a comment that runs to the line's end. Any other text, a
// number out of range, or a count other than 408 refuses the whole file.
//
// "field/stage_rows.txt": the setup rows of the stages, one stage a line:
//   <stage> <text base> <background> <stage archive> <sheet entry>
//   <image archive> <start x> <start y> <sound bank> <levels>
// in decimal, the start in whole pixels, <levels> the map levels the setup
// stores as level:entry pairs joined by commas ("0:1,7:2,4:3"), or "-" for a
// stage that stores none. '#' starts a comment that runs to the line's end.
// The facing, music track, tint and child slots are the stage's own and not
// given. A row is checked as the field checks it (the stage exists, every
// column within its bounds, the levels the stage stores), no two stages share
// a stage or image archive, a background serves at most two stages (one of
// each stage table), and a row of a stage the program knows in full must
// equal it. Any fault, a stage given twice or any other text refuses the
// whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FieldStageRow;

#include "field/field_mode.h"

// The data folder's folder of these files, and the setup rows' file in it.
constexpr char kFieldDataDir[] = "field";
constexpr char kFieldRowsFile[] = "field/stage_rows.txt";

// Reads the widths file at path into out (FIELD_ACTOR_WIDTHS values): 1; 0
// when there is no such file; -1 with "<path>: line <n>: <fault>" in *why.
int fieldWidthsRead(const char* path, uint8_t* out, std::string* why);
// Reads the rows file at path: 1 with the rows the program does not know in
// full in *out (without lists) and the number of lines given in *given; 0
// when there is no such file; -1 with "<path>: line <n>: <fault>" in *why.
int fieldRowsRead(const char* path, std::vector<FieldStageRow>* out, int* given, std::string* why);
// Start-up, after the disc's tables: reads the data folder's files (dataDir
// may be null), notes each of the field's data in the start's data report
// (found, supplied or missing) and installs what there is. 1 when installed.
int pcFieldDataInit(const char* dataDir);
