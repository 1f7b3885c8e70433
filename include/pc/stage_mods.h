// Stage patches of mods: the host record through which the loader asks the
// rest of the program about stages, encounters, characters, texts and
// sprites; the patch file records read from every mod's stage documents at
// start-up; and the loader that reads them once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/stage_data.h"

struct StageCodeEnv;
struct ExtJson;

enum {
    SM_WHY_CAP = 300,
    SM_CHAR_FIRST = 16384,  // the first character a mod sprite gets
    SM_SPRITES_MAX = 16383,
    SM_TEXT_BASE = 65536,  // a talk entry naming text 65536 + index
    SM_TEXT_FILES = 50,
    SM_NEW_PASSES = 260,
    SM_STAGE_LABEL_CAP = 104,
    SM_EXAMPLE_TEXT_FILE = 204,  // a stage text file of the game, named in messages
};

// What the sprite bank reports of one mod sprite.
struct SmSprite {
    int32_t entry, width, w, h;
};

struct SmNewInfo {
    int32_t slots, battleAreas;
};

// One entry to a stage as the validation sets it up: the story progress and
// the place the player comes from (GAME.place, which an exit slot or warp
// sets).
struct SmEntryAt {
    int32_t progress, place;
};

// The loader's questions; any slot may be null.
struct SmHost {
    const StageCodeEnv* env;
    int (*stageExists)(int number);
    int (*textFirst)(int k);
    void (*textChanged)(int k);
    int (*stageMode)(int number);
    int (*encounterOk)(int row);
    int (*encounterByName)(const char* name);
    const char* (*encounterName)(int row);
    int (*characterOk)(int character);
    int (*spriteAdd)(const char* dir, const char* label, SmSprite* out, char* why, size_t cap);
    void (*spritesDone)();
    int (*stageByName)(const char* name);
    const char* (*stageName)(int number);
    int (*newCheck)(const char* name, const SmNewInfo* info, char* why, size_t cap);
    void (*stageRefused)(const char* name);
    // 1 when a new stage of that name was refused (not merely never made).
    int (*stageIsRefused)(const char* name);
    // The new stage of the same mod nearest to a name that is none, or null.
    const char* (*stageNearest)(const char* name);
    // The first language's text file a stage of the game shows its talks
    // from, as its setup gives it; -1 when nothing gives the stage one.
    int (*stageTextFile)(int number);
    // Where the player put at (x, y) of the new stage key stands (NS_OPEN,
    // NS_CLOSED, NS_OFF_MAP or NS_UNKNOWN of stage_new.h), with the map's
    // size in pixels in *w and *h when it is known.
    int (*landing)(const char* key, int x, int y, int* w, int* h);
    // Calls fn with the record each entry to stage `number` hands its
    // patches, once for each set of entries (a story progress 0 to 99 and
    // the place the player comes from, listed in at) whose setup gives the
    // same; a new stage's once with no list (n 0); never for a stage that
    // cannot be set up.
    void (*stageVariants)(int number, void (*fn)(void* ud, SdStage* s, const SmEntryAt* at, int32_t n), void* ud);
    // How many fight stages the disc's stage table holds (a battle's
    // "stage" is one of 0 up to it); 0 when it is not known.
    int (*fightStages)();
};

// Actor fields by bit.
enum { SM_F_CHARACTER, SM_F_IMAGE, SM_F_X, SM_F_Y, SM_F_DIR, SM_F_CONDITIONS, SM_F_TALKS };
// Slot fields by bit.
enum {
    SM_S_TYPE,
    SM_S_ARG,
    SM_S_X,
    SM_S_Y,
    SM_S_DIR,
    SM_S_HIDE_ANIM,
    SM_S_PLACE,
    SM_S_PLACE_ARG,
    SM_S_CONDITIONS,
    SM_S_AREA
};
// Battle fields by bit.
enum { SM_B_ENCOUNTER, SM_B_STAGE, SM_B_MUSIC, SM_B_RATE };

struct SmEdit {
    int32_t index;
    char* key;
    uint32_t mask;
    int32_t v[5];  // character, image, x, y, dir
    SdList cond;
    SdTalk* talks;
    int32_t ntalks;
    SdTalk* prepend;
    int32_t nprepend;
};
struct SmAdd {
    char* key;
    SdActor actor;
};
struct SmRef {
    int32_t index;
    char* key;
};
struct SmSlotEdit {
    int32_t index;
    char* key;
    int32_t isAdd;
    uint32_t mask;
    int32_t v[8];  // type, arg, x, y, dir, hideAnim, place, placeArg
    int32_t stage;
    SdList cond;
    int32_t ax, ay, aw, ah, facing;
};
struct SmEventEdit {
    int32_t id;
    char* key;
    int32_t isAdd;
    int32_t evId;
    int32_t hasScript;
    uint16_t* script;
    int32_t nscript;
    int32_t* nameOff;
    int32_t* nameId;
    int32_t nnames;
    int32_t hasText, textFile, textEntry;
};
struct SmBattleEdit {
    int32_t isAdd;
    int32_t area;
    uint32_t mask;
    int32_t v[4];  // encounter, stage, music, rate
    uint32_t slots;
    SdAreaBattle b[SD_AREA_BATTLES];
};
struct SmFishEdit {
    SmRef ref;
    SdCatchList cell[2];
};

// One stage document of one mod.
struct SmFile {
    char* mod;
    char* path;
    const char* file;  // the path within the mod's folder: the end of path
    int32_t stage;
    int32_t isNew;
    SmEdit* edits;
    int32_t nedits;
    SmAdd* adds;
    int32_t nadds;
    SmRef* rems;
    int32_t nrems;
    SmSlotEdit* sedits;
    int32_t nsedits;
    SmRef* srems;
    int32_t nsrems;
    SmEventEdit* eedits;
    int32_t needits;
    SmBattleEdit* bedits;
    int32_t nbedits;
    SmFishEdit* fishEdits;
    int32_t nfishEdits;
    SdCatchList fishDef[2];
    SdSpot* spots;
    int32_t nspots;
    SdCatchList prize[2];
};

// Reads every active mod's texts, sprites and stage documents; the number
// of kept patch file records.
int smLoad(const SmHost* host);
void smUnload();
int smPatchCount();
// The validation's look at each stage the kept documents change: every
// entry its visits skip, applied as each visit applies them, once for each
// story progress its setup gives alike, with the document's path and, when
// it is skipped at some of them only, the story progress values.
void smCheckApplied();
// An actor's or a slot's field that documents of two mods set, put on the
// ledger of overrides once the documents are read, as a visit to the stage
// would say it: each mod before the last to set it loses to that one.
void smCheckOverrides();
// The validation's look at what the game passes over in the kept stage
// documents: a new stage's banner naming no line, an actor patch or removal
// by a key no document adds before it, a talk's entry past the lines of the
// stage's text file, a named text's speaker entry past its file's lines.
void smCheckPassedOver();
// Says each exit slot and talk's warp of a document read that puts the
// player on a closed cell of a new stage's floor or off its map.
void smCheckLandings(const SmHost* host, const SmFile* f);
// Says each talk list of a document read with talks after one that has no
// conditions: the first that holds plays, so they never do.
void smCheckTalkOrder(const SmFile* f);
// Calls fn with each talk list of a document's actor patches and additions:
// the actor as its lines name it ("patch \"<key>\"", "patch index <n>",
// "add \"<key>\"") and the list's name.
typedef void (*SmTalkListFn)(void* ud, const char* who, const char* list, const SdTalk* talks, int32_t n);
void smEachTalkList(const SmFile* f, SmTalkListFn fn, void* ud);
int smHasPatches(int stage);
const SmFile* smPatchAt(int i);
// The loader's copy of the host (every slot null before smLoad).
const SmHost* smHostNow();
// A stage as the log names it: a mod's new stage by its name, "<mod>:<name>",
// a stage of the game by its number.
struct SmStageLabel {
    char text[SM_STAGE_LABEL_CAP];
};
SmStageLabel smStageLabel(int stage);

// The reason a key outside the null-ended list `allowed` is refused, with
// the allowed key nearest to it when one is near: "<label>: unknown key ...",
// or without a label for a key of the document's top level.
void smUnknownKey(char* why, size_t cap, const char* label, const char* key, const char* const* allowed);
// 1, with the reason, when a document's top level is refused: a "format"
// other than `format`, then a key outside `allowed` (so that "fromat" or
// "strat" is named as a key typed wrong), then no "format".
int smTopFault(const ExtJson* doc, const char* format, const char* const* allowed, char* why, size_t cap);
// The top-level keys of a stage patch's document (isNew 0) or a new
// stage's (1), null-ended.
const char* const* smTopKeys(int isNew);

// Reads one document into f (mod, stage and isNew already set); 1 when
// accepted, else 0 with the reason in why (SM_WHY_CAP bytes).
int smParsePatch(const SmHost* host, const StageCodeEnv* env, const char* text, size_t len, SmFile* f, char* why);
void smFileFree(SmFile* f);

// Named stage texts.
int smTextNames();
int smTextCount(int k);
const char* smTextOf(int k, int i, const char* langDir);
// The registry index of a named text, or -1; hasEnglish tells whether it has
// an English line.
int smTextFind(const char* name, int* hasEnglish);
// 1 when the English document of the mod that a text's name "<mod>:<key>"
// names was refused whole at load.
int smTextEnglishRefused(const char* name);
const char* smTextName(int index);
// The named text of name's mod nearest to name (one typed wrong), or null.
const char* smTextNearest(const char* name);
// A named text's line in language lang (EXT_LANGS order) as its document
// wrote it, or null when that language has none.
const char* smTextLine(int index, int lang);
void smTextsLoad();
// Appends the named texts of every kept record of a stage to the list of
// text file k, in a fixed order, so each keeps one entry for the run; the
// file's first appendable entry, or -1 when it cannot be extended.
int smTextsAppendStage(const SmHost* host, int stage, int k);
// The position of text index in file k's appended list, or -1.
int smTextEntry(int k, int index);
void smTextsReset();
// For the mod validator: one line per stage document whose lines cannot be
// shown (named texts of a new stage, or of a patch of a stage of the game
// whose setup gives its text file, without a text file the port can extend;
// or a new stage's "textFile" that is no stage text file of the game); the
// number of such documents.
int smCheckStageTexts();

// Mod sprites: character 16384 + k is the k-th registered sprite.
int smSpriteCount();
const char* smSpriteName(int character);
int smSpriteFind(const char* label);
// 1 when the sprite of that label was refused (its own line says why).
int smSpriteRefused(const char* label);
int smSpriteInfo(int character, SmSprite* out);
void smSpritesLoad(const SmHost* host);
void smSpritesReset();
void smBannersLoad(const SmHost* host);

// The entries of a folder, sorted by name (byte order), as a walk of one
// level meets them (mod_walk.h): without the names a reader passes over, and
// without a link to the folder itself or to one listed already, which is said
// once on the channel "stages"; *n their count. Null (n 0) when the folder
// has none or cannot be read. The caller frees each name and the list.
char** smListDir(const char* dir, int* n);
void smListFree(char** names, int n);
// A list of names such as those: a copy of name added once (left out when
// memory runs short), and whether the list holds it.
void smListAdd(char*** names, int* n, const char* name);
int smListHas(char* const* names, int n, const char* name);
