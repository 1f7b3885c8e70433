// --validate-mod(s): the log of a validation run attributed to the mods it
// names, static checks of each mod's mod.json keys and folder tree that find
// files no reader would open, and the report with its exit code.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

enum { MV_PROBLEMS_MAX = 2000, MV_TEXT_MAX = 1000, MV_ERROR = 0, MV_WARNING = 1, MV_NOT_CHECKED = 2 };

// What the start-up hands to the validator; every callback gets ud (the
// data folder) and may be null.
struct ModToolsLayers {
    void (*run)(void* ud);                           // the validation run, before the capture ends
    int (*discHas)(void* ud, const char* discPath);  // null when no disc is known
    const char* covered;                             // top folders the run's readers check ("a,b")
    void* ud;
    int (*spriteKind)(void* ud, const char* folder);  // 0 no archive, 1 a sprite archive, 2 a partner's follower
    int (*partnerOriginal)(void* ud, const char* key);
    int (*partnerTraining)(void* ud, const char* name);
    int (*partnerDataEdited)(void* ud, const char* key);
};

// 0 when no printed mod has an error, 1 when one has, 2 when the target
// names no mod or the findings cannot be had. path is the target as the
// modder wrote it when it was a path (null for a name): a path that names no
// mod is told by the folder it names.
int modToolsValidate(const char* target, const char* path, const ModToolsLayers* layers, FILE* out);
// The start-up's validation against the open disc and the data folder.
int pcValidateMods(const char* target, const char* path, const char* dataDir);
void pcValidateRun(void* ud);
int pcValidateDiscHas(void* ud, const char* discPath);
int pcValidateStageOnDisc(const char* discPath);
// 1 when the disc has the tile pack of stage (AAA/DAT/Z_STAGE/S<nnn>...).
int pcValidateTilesOnDisc(int stage);
// 1 when that pack has the tile at row, col (a mod's <RR>_<CC>.png), read
// then through the game's tile reader (which says what it refuses and which
// mod it takes); 0 when not, -1 when the disc has no readable pack of stage.
int pcValidateTileOnDisc(int stage, int row, int col);
int pcValidateSpriteKind(void* ud, const char* folder);
int pcValidatePartnerOriginal(void* ud, const char* name);
int pcValidatePartnerTraining(void* ud, const char* name);
int pcValidatePartnerDataEdited(void* ud, const char* key);

// Shared by the validator's modules.
void addProblem(int mod, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int mvOnlyOne();
// Whether the validation run looks at the mod called name: every mod, or
// only the one asked for (whose findings alone are printed).
int mvLooksAt(const char* name);
// A log message about report row `row`'s mod as its finding reads: the mod's
// folder left out of the paths, the mod's name out of the start.
std::string mvFinding(int row, const std::string& msg);
// The static tree check of report row `row`.
void mvCheckTree(int row, const ModToolsLayers* layers);
// The entries of folder dir of the mod in folder root, in name order, with
// whether each is a folder, as the readers see them (hidden names, unless
// they end in ext, and what a link takes out of the mod left out).
std::vector<std::pair<std::string, bool>> mvEntries(const std::string& root, const std::string& dir,
                                                    const char* ext = nullptr);
// Files of report row `row`'s mod that their folder's reader passes over in
// silence: config files of no tuning, text files and language folders the
// text layer never opens.
void mvCheckUnread(int row);
// Whether the text/ folder of the mod in folder dir holds one of the game's
// text files, whose entries only a run with the disc matches with the disc's
// file (the rest of the folder is checked, or ignored and said to be).
bool mvTextUnchecked(const std::string& dir);
// A well-named picture of the mod's images folder ("images/<folder>/<file>/
// <nn>.png") that the disc has no place for.
void mvCheckPicture(int row, const std::string& sub);
// Things two mods both change, each said at the mod whose change is lost
// (and at the target, when one mod is asked for) with the mod that wins.
void mvReportOverrides(int target);
// Sound files of a mod's audio folder past what their bank plays (the
// validation run's, with the disc open).
void mvCheckAudioIndexes(const char* modDir, const char* modName);
