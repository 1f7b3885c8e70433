// Each stage's lists from the data folder: "stage-v1" documents, one a stage
// ("field/stages/s<nnn>.json") and one for each list a stage's setup picks
// by the story ("field/stages/s<nnn>-<k>.json"), read strictly and turned into
// the field's own tables, which join the stage's setup row; the hub stage's
// document gives the hub's images and characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FieldData;
struct FieldStageRow;
struct SdStage;

enum { STAGE_LIST_VARIANTS = 30 };  // the base document and 29 variants at most

// Reads and checks one document for the stage: 1 with the record in out, 0
// when there is no such file, -1 with "<path>: <field>: <fault>" in why (or
// "<path>: <fault>" for a file not read: a link out of the data folder, a
// named pipe, a device or a folder).
// A variant takes only "slots" and "battles".
int pcStageListsRead(const char* path, int32_t stage, bool variant, SdStage* out, std::string* why);

// Looks for every stage's documents in dataDir, joins the lists of each
// stage read whole to its row in rows (adding the row of a stage the program
// knows in full) and the hub's to data, and notes what it took and what it
// refused or missed on the data report. The tables stay until the next call.
void pcStageListsAttach(const char* dataDir, std::vector<FieldStageRow>* rows, FieldData* data);

// 1 when the stage's lists came from the data folder on this start.
int pcStageListsSupplied(int32_t stage);
// The stage's own document in the data folder: "field/stages/s<nnn>.json".
std::string pcStageListsDocName(int32_t stage);
