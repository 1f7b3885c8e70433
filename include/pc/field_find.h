// The field overlay's tables found on the player's disc through the table
// finder: the stage table anchors the overlay (the search for the others
// stays inside the file that holds it), the actor kinds' animation entries
// are known by naming field sprite archives, and the eight partners' archive
// names follow from them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/disc_finder.h"

enum { FIELD_STAGE_DISC_ROW = 12 };

// The field's stage table as the overlay stores it ({mode, file, start
// function} rows, then a mode 0 row), told by every mode and file.
const DfTable* ffStagesTable();
// The area names as the open disc is searched for them: besides their form,
// every row's area and place is an entry of the area-name and place-name text
// files in each language the disc holds them in.
const DfTable* ffAreaNamesTable();
// The actor kinds' animation entries; its check reads the entry counts given
// to ffSetArchives.
const DfTable* ffFileEntriesTable();
// Per file number (FILE_COUNT values): the entries of that file's field sprite
// archive, 0 for a file that is none. Null forgets them.
void ffSetArchives(const uint16_t* entryCounts);
// The entry counts of the open disc's field sprite archives, read from each
// archive's offset table (FILE_COUNT values).
void ffArchivesFromDisc(uint16_t* entryCounts);
// How many of the first `count` 4-byte rows from `rows` hold, in their last
// two bytes, a field mode (0x200-0x2EE) or `extra` (0: none) that no row
// before holds: how near a place comes to a table of the modes' rows (all
// rows counted, so that a copy shifted by a few rows comes less near).
int ffModeRows(const uint8_t* rows, int count, uint16_t extra);
// The engine file number of the file the field's stage table was found in on
// this start, -1 when it was not found.
int32_t pcFieldOverlayFile();
// The animation entries found on this start (FIELD_ACTOR_KINDS values), or null.
const int32_t* pcFoundFileEntries();
