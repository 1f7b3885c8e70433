// What the creature kind's modules share: the fighters file as read, the
// placements' reading, and the creature records they all look at.
#pragma once

#include "battle/battle_mode/battle.h"
#include "pc/ext_json.h"
#include "pc/vaskrel_ext.h"

#include <cstddef>
#include <cstdint>

enum { VASKREL_NAME_MAX = 95, VASKREL_EVO_MAX = 4, VASKREL_BLAST = 5, VASKREL_SCRIPT_SLOTS = 18 };
// The fighters file's records: partner forms come first, enemy kinds from
// VASKREL_ENEMY_KIND; a form's and an enemy's info rows; the disc's sector.
enum {
    VASKREL_PARTNER_FORMS = 52,
    VASKREL_ENEMY_KIND = 58,
    VASKREL_PARTNER_INFO = 196,
    VASKREL_ENEMY_INFO = 72,
    VASKREL_SECTOR = 2048
};

// Whether `size` bytes at `off` lie wholly within a file of `len` bytes.
inline bool vaskrelInside(int64_t off, int64_t size, size_t len) {
    return off >= 0 && size >= 0 && off + size <= (int64_t)len;
}

struct VaskrelEvo {
    int partner, nNeeds;
    char need[2][VASKREL_NAME_MAX + 1];
    int needLevel[2];
    int stat, value;
};

// A technique script copied into an own fighter's effects: target slot, the
// donor creature and its slot.
struct VaskrelScript {
    int slot, donor, donorSlot;
};

// An own fighter: references of the model, motions and effects files (kind 0
// the template's own, 1 a file number and entry, 2 the file named `refName`
// and entry, 3 the same reference of an original fighter given in `file`),
// placement overrides, the motion slot filling the empty ones and the script
// copies.
struct VaskrelOwn {
    int own;
    int refKind[3], refFile[3], refEntry[3];
    char refName[3][VASKREL_NAME_MAX + 1];
    int32_t height, distance;  // INT32_MIN when unset
    int fill;                  // -1 none
    int nScripts;
    VaskrelScript scripts[VASKREL_SCRIPT_SLOTS];
};

struct VaskrelNew {
    uint8_t row[VASKREL_REC_BYTES];
    int facet, baseId, model;
    int nBlast;
    char blast[VASKREL_BLAST][VASKREL_NAME_MAX + 1];
    int hasPair;
    char pair[VASKREL_NAME_MAX + 1];
    int nEvo;
    VaskrelEvo evo[VASKREL_EVO_MAX];
    int modelGiven;
    VaskrelOwn own;
};

// The fighters file kept at start (null when none) and its entry for an id:
// 1 with the info row index and kind, else 0. Every offset is checked
// against the file's length.
const uint8_t* vaskrelFighters(size_t* len);
int vaskrelFighterEntry(const uint8_t* file, size_t len, int32_t id, int* index, int* kind);
// The info row of an entry inside the file (partner rows 196 bytes, enemy
// rows 72), or null.
const uint8_t* vaskrelFighterInfo(const uint8_t* file, size_t len, int index, int kind);
// The "model" field of a new creature: an original fighter, or an own
// fighter object.
void vaskrelTakeModel(ContentEntry* e, const ExtJson* v);
void vaskrelTakeOwn(ContentEntry* e, const ExtJson* v);
// A model source "<mod>:<key>" of the model baker as the creature's own
// fighter; 0 after the refusal line when the baker does not know the name.
int takeSourceModel(ContentEntry* e, const char* name);
// An original fighter of the side (partner: kind below 58 and a partner form),
// or -1.
long vaskrelSideFighter(const ExtJson* v, int facet);
// Builds the own info row of a new creature from its template (null info:
// none); 1 with the row and its size, else 0 after its line.
int vaskrelOwnRow(const char* name, const VaskrelNew* r, const uint8_t* file, size_t len, uint8_t* row, int* size);
// The file number of a kind-2 reference's name through the file resolver
// (1..65535), or -1; the reset forgets the names served so far.
int32_t vaskrelResolveFile(const char* name);
void vaskrelModFilesReset();
// The slot table of entry `entry` of an effects archive: its offset and slot
// count (its first offset / 4), inside the file.
bool vaskrelSlotTable(const uint8_t* file, size_t len, int entry, int64_t* at, int* slots);
// The disc reader start-up handed over (null when none).
VaskrelDiscReader vaskrelDiscReader();
// The motions of an own row: a fill of the empty slots and, on the partner
// side, the held last pose ended; a changed copy becomes a virtual file. The
// motions reference to use.
uint32_t vaskrelMotionsCopy(const char* name, const VaskrelOwn* own, bool partnerSide, uint32_t ref);
// The own row's script copies placed in a virtual copy of its effects file;
// the effects reference to use. enemySide, height and distance are the row's.
uint32_t vaskrelScriptsCopy(const char* name, const VaskrelOwn* own, bool enemySide, int height, int distance,
                            uint32_t ref);
// The new creature of an id (null when none) and the set's size.
const VaskrelNew* vaskrelNewRec(int32_t id);
// One mod's content/encounters.json; the placements are dropped by the reset.
void vaskrelReadPlacements(int mod);
void vaskrelPlacementsReset();
// A mod file read as a document: 0 when it cannot be read, or after the line
// that it is not valid JSON.
int vaskrelReadDocument(const char* path, ExtJson* doc);
int vaskrelHasEnemyTable();

// A change being read: value and mask bytes over a row, and what changed.
struct VrRec {
    int32_t id;
    char name[100];
    int32_t probe;  // the creature whose fighter the script checks ask about
    int defer;      // script checks wait for publication
    int facet;
    uint8_t val[VASKREL_REC_BYTES];
    uint8_t mask[VASKREL_REC_BYTES];
    char note[360];
};

// A field of a facet's row.
struct VrField {
    const char* name;
    const char* const* keys;  // null: elements keyed "0".."9"
    int count;                // 0 for a single value
    int off, width;
    long lo, hi;
    bool original;  // the value must be one some original row has
};
const VrField* vaskrelFields(int facet, int* count);
// One member of a facet object: 0 when the key is no field of the facet.
int vaskrelTakeKey(const char* path, VrRec* r, const char* key, const ExtJson* v);
// The keys vaskrelTakeKey takes for facet (0: for either) into out, at most
// cap: the count (what a key typed wrong is offered).
int vaskrelKeyNames(int facet, const char** out, int cap);
void vaskrelRefuse(const char* path, const VrRec* r, const char* label, const char* reason);
// A technique reference (0, 1..443, "qzk:tech/<id>" or "<mod>:<key>"), or -1.
long vaskrelTechOf(const ExtJson* v);

// The original rows: a partner form's row as before the changes, the held
// enemy rows and the battle file's copy.
struct VaskrelData;
const VaskrelData* vaskrelOriginalRow(int row);
const uint8_t* vaskrelHeldEnemy(int index);
int vaskrelHeldEnemyCount();
const uint8_t* vaskrelEnemyFile(size_t* len);

// The new creatures through the content registry.
int vaskrelNewLoad();
void vaskrelNewUnload();

// The kind's describe operation: the JSON members of an original creature.
int vaskrelDescribe(int id, char* out, size_t cap);
