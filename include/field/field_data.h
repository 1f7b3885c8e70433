// The one way in for the stage data the game carries but this program does
// not: each stage's setup row and its lists (objects, images, characters,
// trigger slots, battle sets, events, entry points), the actor kind tables and
// the hub stage's lists. They come from the player's disc or a data-folder
// file, or from tests; every value is checked against what is known of it
// before anything is installed.
#pragma once

#include <cstddef>
#include <cstdint>

struct FieldEncRow;
struct BattleEnemy;

enum FieldListId {
    FL_OBJECTS,
    FL_IMAGES,
    FL_ACTORS,
    FL_SLOTS,
    FL_SLOTS0,
    FL_SLOTS1,
    FL_EVENTS,
    FL_BATTLES,
    FL_BATTLES0,
    FL_BATTLES1,
    FL_BATTLES2,
    FL_PLACE_POINTS,
    FL_SCRIPTS,  // the event scripts' words, which the events' script pointers name
    FIELD_LISTS,
};

enum { FIELD_LEVEL_NONE = -1 };

struct FieldBlob {
    const void* data;
    size_t size;  // 0: the stage has no such list
};

// One stage's setup row as the game writes it; files are engine file
// numbers, the start is in whole pixels, levels hold the entry index in the
// stage archive of each map level the setup stores (FIELD_LEVEL_NONE: none).
struct FieldStageRow {
    int32_t stage;
    int32_t textBase;
    int32_t mapFile;  // 0: no streamed background
    int32_t archive;
    int32_t sheetIndex;
    int32_t imageFile;
    int32_t startX, startY;
    int32_t soundBank;
    int8_t levels[8];
    FieldBlob lists[FIELD_LISTS];
};

struct FieldData {
    const FieldStageRow* stages;
    int32_t stageCount;
    const int32_t* fileEntries;  // 406 values, or null
    const uint8_t* actorWidths;  // 408 values, or null
    FieldBlob hubImages;
    FieldBlob hubActors;
    // The hub's events that carry a script (FieldEvent records ended by id
    // -1, only their ids and scripts count) and the scripts' words, which
    // the events' script pointers name.
    FieldBlob hubEvents;
    FieldBlob hubScripts;
    // The encounter and enemy tables every battle starts from (none: empty).
    const FieldEncRow* encounters;
    int32_t encounterCount;
    const BattleEnemy* enemies;
    int32_t enemyCount;
};

// Checks everything and then installs it in place of what was installed
// before: 0; or -1 with the first fault (naming the stage and the field) in
// why, and nothing changed.
int fieldDataInstall(const FieldData* data, char* why, size_t cap);
// The checks the installation makes of one stage's row and lists: 0, or -1
// with the fault (naming the stage and the field) in why.
int fieldDataCheckRow(const FieldStageRow* row, char* why, size_t cap);
void fieldDataClear();

// An installed stage: its row and its lists as the stage runs them. The lists
// start from the installed copy whenever the stage's own data is restored.
struct FieldStageData {
    FieldStageRow row;  // lists point at `working`
    void* pristine[FIELD_LISTS];
    void* working[FIELD_LISTS];
    size_t sizes[FIELD_LISTS];      // installed bytes
    size_t allocated[FIELD_LISTS];  // working bytes (battle sets are padded for the search)
};

const FieldStageData* fieldDataStage(int32_t stage);
void fieldDataRestoreLists(int32_t stage);
const int32_t* fieldDataFileEntries();
const uint8_t* fieldDataActorWidths();
enum { FIELD_HUB_IMAGES, FIELD_HUB_ACTORS, FIELD_HUB_EVENTS, FIELD_HUB_SCRIPTS, FIELD_HUB_LISTS };
const FieldBlob* fieldDataHubList(int which);  // a FIELD_HUB_ list
// The bytes from p to the end of the installed list p points into; 0 when p
// lies in no installed list.
size_t fieldDataBytesAt(const void* p);
// The records of that size from p to the end of the installed list; SIZE_MAX
// when p lies in no installed list (one the program built, which carries its
// own end record).
size_t fieldDataRecordsAt(const void* p, size_t recordSize);
