// The after-battle report (mode 0x1400): the partner growth rules, the
// report screen that shares out a won battle's experience, money and item,
// and the panel that raises one partner and announces what it gained.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/fade.h"
#include "engine/game_state.h"
#include "engine/task.h"
#include "shared/menu_kit.h"
#include "shared/menu_sounds.h"

enum {
    REPORT_TEXT_BASE = 85,
    REPORT_CREATURE_TEXT_BASE = 78,
    REPORT_ITEM_TEXT_BASE = 106,
    REPORT_TECH_TEXT_BASE = 162,
    REPORT_IMAGE_FILE = 1952,
    REPORT_SHEET_FILE = 1951,
    REPORT_ARROW_FILE = 646,
    REPORT_REWARD_ROWS = 335,
    REPORT_EXP_MAX = 999999,
    REPORT_FORM_EXP_MAX = 9999999,
    REPORT_MONEY_MAX = 9999999,
    REPORT_ITEM_MAX = 99,
    REPORT_EXP_ITEM = 321,    // worn: a fifth more experience
    REPORT_MONEY_ITEM = 322,  // worn by the named member: a fifth more money
    REPORT_PARTNER_LEVEL_MAX = 99,
    REPORT_FORM_LEVEL_MAX = 99,
    REPORT_FORM_ID_MIN = 3,  // creature ids below are empty form slots
    REPORT_ENTRY_LIST = 256,
};

// Sounds of the report.
enum : int32_t {
    REPORT_SOUND_FORM_LEVEL = 0x4000C,
    REPORT_SOUND_LEVEL = 0x4000B,
};

// The panel's substates the report and outside readers watch.
enum {
    PARTNER_SHOWN = 5,
    PARTNER_HIDDEN = 15,
    PARTNER_RAISING = 20,
    PARTNER_FORM_WAIT = 25,
    PARTNER_LEVEL_WAIT = 45,
};

// One encounter's reward row.
struct BattleReward {
    int32_t vaskrelExp;
    int32_t exp;
    int32_t money;
};

// Growth tables.
extern int32_t STFGTREP_levelExp[4];
extern int32_t STFGTREP_vitalCuts[4];
extern int32_t STFGTREP_vitalRandom[9];
extern int32_t STFGTREP_statGains[6][9];
extern int32_t STFGTREP_resistGains[8];

// Growth operations; partners by partner number, forms by creature id.
void STFGTREP_raiseStats(int32_t p, int32_t level);
int32_t STFGTREP_addExp(int32_t p, int32_t exp);
int32_t STFGTREP_addVaskrelExp(int32_t p, int32_t id, int32_t exp);
int32_t STFGTREP_getVaskrelExp(int32_t p, int32_t id, int32_t exp, int32_t used);
int32_t STFGTREP_addSkill(int32_t p, int32_t id);
int32_t STFGTREP_learnSkill(int32_t p, int32_t id);
int32_t STFGTREP_learnVaskrel(int32_t p);

struct PcEvolution;

struct FightReportFuncs {
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
    int32_t (*addExp)(int32_t p, int32_t exp);
    int32_t (*learnVaskrel)(int32_t p);
    int32_t (*addVaskrelExp)(int32_t p, int32_t id, int32_t exp);
    int32_t (*addSkill)(int32_t p, int32_t id);
    int32_t (*learnSkill)(int32_t p, int32_t id);
    int32_t (*getVaskrelExp)(int32_t p, int32_t id, int32_t exp, int32_t used);
};
extern FightReportFuncs STFGTREP_funcs;
extern const MenuKitCopy STFGTREP_kit;

struct ReportBlink {
    int32_t on;
    int32_t frame;  // 0-10
    int32_t time;
};

struct FightReport;

struct ReportPartner {
    Task task;
    FightReport* report;
    int32_t layer;
    int32_t depth;
    int32_t index;
    int32_t exp;
    int32_t boosted;
    int32_t selected;
    int32_t frame, frameTime;
    int16_t slots[3];
    int32_t entries[REPORT_ENTRY_LIST];
    PartnerEntry entry;
    int32_t slot;
    ReportBlink levelBlink;
    ReportBlink slotBlinks[3];
    int32_t learned;
    int32_t sound;
    int16_t voice;
    int32_t shownExp;
    int32_t targetExp;
    int32_t rollTime;
    PanelAnim fade;
    int32_t cursorFrame, cursorTime;
    void (*show)(ReportPartner* panel);
    void (*hide)(ReportPartner* panel);
    void (*raise)(ReportPartner* panel);
    int32_t (*boostExp)(ReportPartner* panel);
    void (*select)(ReportPartner* panel);
};

enum {
    PARTNER_WIN_NAME,
    PARTNER_WIN_LEVEL,
    PARTNER_WIN_LEVEL_LABEL,
    PARTNER_WIN_EXP,
    PARTNER_WIN_EXP_LABEL,
    PARTNER_WIN_SLOT_NAME,  // three: name, level of each form slot
    PARTNER_WIN_MESSAGE = PARTNER_WIN_SLOT_NAME + 6,
    PARTNER_WINDOWS,
};

struct FightReport {
    Task task;
    int32_t layer;
    int32_t depth;
    int32_t bgScroll;
    int32_t bgSkip;
    int32_t count;
    int32_t exp[3];
    int32_t used;
    int32_t arrowOn, arrowTime, arrowFrame;
    PanelAnim header;
    PanelAnim footer;
};

enum {
    REPORT_CHILD_EXP,
    REPORT_CHILD_EXP_LABEL,
    REPORT_CHILD_MESSAGE,
    REPORT_CHILD_PARTNERS,
    REPORT_CHILD_FADE = REPORT_CHILD_PARTNERS + 3,
    REPORT_CHILDREN,
};

Task* STFGTREP_start();
void STFGTREP_updateScene(Task* task, Task** children);
FightReport* STFGTREP_createScreen();
void STFGTREP_updateReport(Task* task, Task** children);
void STFGTREP_loadFiles();
int32_t STFGTREP_filesLoading();
ScreenFade* STFGTREP_createFader();

ReportPartner* STFGTREP_createPartner(FightReport* report, int32_t index, int32_t exp);
void STFGTREP_updatePartner(Task* task, Task** children);
int32_t STFGTREP_rollExp(ReportPartner* panel);

struct TextWindow;

// Shared by the screen and its panels: the report's text files and sheets.
const uint8_t* reportText(int32_t base);
const uint8_t* reportSheet(uint32_t file);
// Entry `entry` of the report's texts, typed out in m as its message. A text
// the file cannot give (a damaged or missing file) is named once and the
// message left empty, so that the report goes on without it.
void reportSay(TextWindow* m, int32_t entry);
// The message has ended: read to its end, or empty, or there is no window.
bool reportMessageDone(TextWindow* m);
// A page of the message turned by the confirm button, or its arrow shown
// while the message waits for the button.
void reportTurnPage(FightReport* r, TextWindow* m);

// The game's reward rows and evolution lists, installed once from the
// player's disc (or by tests): each install checks the table's shape and
// answers 0, or -1 with the reason and nothing installed.
int32_t STFGTREP_installRewards(const BattleReward* rows, int32_t count, char* why, size_t cap);
int32_t STFGTREP_installEvolutions(const PcEvolution* lists, int32_t count, char* why, size_t cap);
void STFGTREP_clearTables();
// Row `encounter` of the installed rewards, or null (none installed, or a
// number outside the rows).
const BattleReward* STFGTREP_rewardRow(int32_t encounter);
// The installed rows, writable for the table patches; null when none are installed.
BattleReward* STFGTREP_rewardRows();
// The disc's evolution lists, the eight partners' 44 rules one after the
// other, writable for the table patches; null when none are installed.
PcEvolution* STFGTREP_evolutionLists();
// Partner p's evolution list of the disc, or null (none installed, or not a
// disc partner).
const PcEvolution* STFGTREP_discEvolutions(int32_t p);
