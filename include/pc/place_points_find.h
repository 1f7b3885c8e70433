// The place-point lists of the 34 stages that copy their exits by the way
// the player came in, found on the player's disc inside each stage's own
// file (the stage tables name it). A list is an array of entry pointers
// ended by null; each entry holds its key and a chain of points. Pointers
// are console addresses, so only their distances are known: a list is taken
// where one load address makes every pointer land on records of the right
// shape, and the rows so read pass the field's own checks of the stage's
// list (entry count, points per entry, the places keyed, telling rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/disc_finder.h"

struct StagePlaceList;
struct StagePlaceRow;

// The description of a stage's list (null for a stage without one), pinned
// to the stage's file (-1 when the stage tables name none).
const DfTable* ppTable(int32_t stage);
// Reads the list whose pointer array lies at `at` of a file's bytes into
// rows (entry by entry, each point with its entry's key): 1; or 0 with what
// failed in why, and in *held (may be null) how near the place came (the
// list's closing word, its entry pointers and the points read, in order).
int ppRowsAt(const StagePlaceList* l, const uint8_t* file, size_t len, size_t at, std::vector<StagePlaceRow>* rows,
             char* why, size_t cap, int* held = nullptr);
// Start-up: searches every stage's list (places cached in cacheDir, may be
// null) and notes each in the data report.
void pcPlacePointsInit(const char* cacheDir);
// The rows found of a stage's list, null (and *size 0) when none was found.
const StagePlaceRow* pcFoundPlacePoints(int32_t stage, size_t* size);
