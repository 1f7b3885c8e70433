// The whole program over one synthetic whole-game disc, driven by key
// scripts from power-on: each row is a path between modes that must keep
// working together, run headless through the real binary and ended by
// reaching its mode, with its screenshot and captures looked at by an
// independent reader.
//
// Paths of the end-to-end table this disc cannot carry yet, and what stops each:
// - power-on to the first stage: the language selection's and the title's
//   sheets draw from pictures of our own (squares and blocks of flat
//   colours), checked by windows; the title's background animations keep
//   sheets of 2x2 parts with no image under them, so they draw nothing;
// - naming and the starter team: the first stage's opening event leaves for
//   the player naming, where the name drive types the script's name on the
//   screen's own keyboard (over the name standing there), keeps the first
//   team and confirms, into the stage after the naming (785, mode 0x2D8);
//   the name is read back from the state the run ends with, as its text
//   codes; the screen's pictures, its backdrop and its keyboard are
//   pictures of our own (squares of the screen's and the keyboard's
//   colours over an orange grid), checked by windows;
// - walk, talk, a lift and an event script in the stage after the naming:
//   its character, talk and event come from the data folder and its map
//   from the stage's archive (flat ground); the lift's platform is a map
//   object of the data folder (field/stage_objects.txt) whose sheet and
//   picture are a flat bar of one colour, so a capture while the lift
//   carries the player is checked by that colour in the platform's window,
//   not by its look; the stage has no trigger slots, so the sign and the
//   choice are another stage's;
// - a sign: stage 210's, reached after power-on, a new game and the naming
//   by the talk of a character of the stage after the naming, whose event
//   leaves for stage 210's field at its setup row's start (no stage's exit
//   on this disc leads there); the trigger layer names the sign's slot in
//   one 32-pixel square only, above that start; the route (fieldwalk:,
//   run from the step that starts the players once the field is up) walks
//   up onto it over flat ground, and the field's trace in stage 210 shows
//   the field free on the cells before it and the slot's event started on
//   it; the sign is an event slot (no sign text: the script leaves for stage
//   780's field);
// - a choice: stage 210's own first question (its event 9; the stage has no
//   character to ask it, so the trigger layer's right column does), reached
//   by walking there after another character's talk of the stage after the
//   naming, which sets the flag that turns the sign off (no story step of
//   this disc sets it) and leaves for stage 210 the same way; its two
//   answers' events are the stage document's and leave for two stages; the
//   question's pack is the fixture's; its panel is the system sheet's, a
//   band of blocks of our own under its texts, checked by its window, and
//   the texts by the font's ink;
// - an encounter, a won, a lost and a fled battle, each met in a field:
//   the stage after the naming stores only its map level 0, so the battle
//   areas walked into are stage 210's (reached by that talk, the sign off):
//   its battle layer's left column, whose battles are all the easy encounter
//   36, and the third column's top block, whose battles are all the hard
//   encounter 19 (the lost battle's), each at the rate of a battle at the
//   first step (the step count of a new game is the game's own roll, with
//   its seed fixed at start); the won and the fled battle come back to stage
//   210's field, seen by its mode, its setup run again and a capture of it;
//   the lost battle goes to the title, seen by the windows of its pictures
//   once it shows its prompt (but for its top left corner, where a 2x2 part
//   of the backgrounds' animation, with no picture of its own, shows what
//   the battle left in video memory); the item used in the won battle is
//   given by the same talk (a talk's item action); the report's pictures
//   are flat squares of one colour (each sheet frame one 8x8 part), so its
//   screen is checked by windows, not by its look; the report's experience
//   message waits for a button after its first glyph (a wait code in the
//   disc's text), so the arrow that blinks while it waits, drawn from the
//   system sheet of our own, is checked by its window; the won battle's run
//   goes twice, the first movie's streamed sound and the sequences' notes
//   playing in both, with the same battle trace, frames and captures; the
//   fighters file lists the creatures the battles fight (the starter team's
//   partners 52, 218 and 192, the encounters' enemies 60 and 62) after its
//   ranges (218 no longer among the enemies), each fighter a cube of our own whose texture place holds no
//   picture of ours (its faces show what video memory holds there), so the
//   fighters are seen by their lit pixels below the HP bars against a run
//   over a copy of the disc whose fighters file lacks them (GameRunBattle),
//   not by their look, and which cube is whose is not told apart; the
//   partners' technique script is a white flash, seen by the screen turning
//   white; fight stage 10 has a model of its own (a cube in a file past the
//   enemies') whose faces draw the texture it uploads, all green, seen in
//   the middle of the view against the same copy, whose stage 10 has no
//   model; that copy's report texts are damaged, and its report, its
//   messages empty, still reaches the field;
// - field menu, save, load from the title (GameRunSaves): after power-on, a
//   new game and the naming (ALMA typed on the keyboard), a talk in the stage
//   after the naming gives item 402 (the card screen's key), and another's
//   event leaves for stage 200, whose data folder's row and document give it
//   a trigger layer (stage 210's, in an archive of its own) and a character:
//   the walk up to it crosses the square whose slot starts the stage's event
//   52, and the stage's own end of that event sets story step 4, from which
//   the field menu opens (the first stage after a new game is below it; the
//   stage's own rule starts event 52 only at step 3, which no event a talk
//   can start sets, so a slot of the stage document starts it); the
//   character's talk leaves for stage 225's field, where the data folder's
//   document stands a character whose talk starts an event that leaves for
//   the memory-card mode, as a save point does: both saves, before and after
//   the load, go the game's own way from a talk (walkto:, then cross); the
//   card screen's strip option is there after the load because the saved
//   game holds the item 402 the talk gave; a save the disk refuses (a
//   folder where the slot's temporary copy goes, then a named pipe in the
//   place of the slot's ".bak") is made by the same talk
//   after a warp to stage 225, over a slot two earlier saves wrote: the
//   screen's failure message is checked by the windows of its texts and its
//   prompt arrow (which message it is, by the screen's state in its own
//   test), and the play that goes on by the field and a second talk;
//   the menu's and the area map's sheets draw from pictures of our own
//   (squares, a dim backdrop over the screen, a green map), so the items,
//   the map, the form panel, the status and the equipment panel are each
//   checked by the windows of their texts and pictures and differ from each
//   other and the field; the system sheet, whose texture place is the font
//   image's, draws from squares of our own below the font's glyphs, so the
//   pages' and the title's panels (its frames 21-24) are checked by windows
//   on the items screen; the party order is seen by what it changes
//   (carried through the save and the load) and the card
//   screen by its texts and by leaving for the album; the memory-card
//   screen's sheet (every frame it draws) and picture are ours too, squares
//   over a purple backdrop, checked by windows while the save's bar runs;
// - the lab, gym, item shop and partner naming: each is opened by the talk
//   of a character of the stage after the naming (its document from the
//   data folder), walked up to after power-on, a new game and the naming,
//   and goes back to that stage's field; what a screen needs the talk gives
//   where an action can (partner 1 joining outside the party, 5000 and items
//   42-45 for the shop), and a won battle before the lab and the gym gives
//   the rest by the report's growth: the talk of another character of the
//   stage starts the stage's event battle (its fourth battle list, the easy
//   encounter 36), whose report gives partner 0 its second level (training
//   points for the gym) and eight forms, three of them slotted and the rest
//   free for the lab's slots; the screens' sheets and pictures are our own
//   (squares in a colour of each screen's own, and the system sheet's),
//   checked by windows while the panels unfold, but what each did is read
//   from the state dump at the end (QZK_ITEM_DUMP: slots, party, money, bag,
//   trained stats and names), not from the screens; the creature rows' stats
//   are the content table's noise, so the gym's gain is seen on a noisy stat;
// - the card game: the card shop (with the deck editor it leads to and back)
//   and the duel are opened by talks of the same stage, and the album from
//   the field menu's card screen, whose item 402 a talk gives; the menu opens
//   from story step 4, which the album's run reaches as the saves' run does
//   (through stage 200's event), and it ends in stage 200's field; the card
//   pack comes from the shop's talk; the item shop that sells the pack is
//   shop 30, which no path of the game opens: a talk's shop action opens
//   shops 0-29 only (30 opens the inn),
//   and every other way out of the field (an event's leave, an exit, a port
//   action's warp) leaves with the mode argument -1, which names no shop; no
//   lower shop stocks the pack, so that row still jumps from the first menu
//   (mode:F00,30), and the jump also gives the money (5000 at least) and
//   one each of items 1-63; the deck editor, which no action
//   opens, is reached from the card shop and seen to go back to it, the mode
//   it came from; what was bought, opened and edited is read from the state
//   the run prints at its end (QZK_ITEM_DUMP), the cards' pictures from the
//   screens;
// - options and mods (GameRunOptions): the runs of the options screen and
//   of the mod go from power-on through a new game and the naming to a talk
//   in the stage after the naming, which gives item 4 (the search needs it)
//   and leaves for stage 225's field; the options screen is opened by F1
//   over the field and driven by its keys, each sent down the keyboard's
//   event path by the key script (key:); the next run searches with the key
//   bound there; the text speed is seen in the pace of a talk's text window
//   (stage 225's character, from the data folder): the glyphs of its line
//   captured as they come, in a run before the change and one after, both
//   still warped to stage 225: the text speed also sets the pace of the
//   naming screen's texts, so on the way through the naming the talk would
//   come at other frames in the two runs, and the captures are taken at
//   fixed frames; the mod's stage patch puts a hidden spot before the player
//   in stage 225, whose search finds the mod's item, named in the state
//   dump's bag (no screen on this path draws item names: no glyphs); the
//   next run finds it again and uses it in the battle that the talk of
//   another character of stage 225 starts (the stage document's event
//   battle); the mod's technique is taught (learnedBy) to creature 100, the
//   first form a won battle of the stage after the naming gives partner 0,
//   whose fighter's scripts archive holds the technique's animation slot;
//   the same talk's next battle, in which the partner changes into that
//   form and is switched out (the battle plan's f and s: the new form has no
//   technique and its attack adds to the partner's noisy stats, so it cannot
//   win), gives the form its second level and the technique, seen in the
//   partner's skills in the state dump;
// - the exports read back (GameExport): the partners' screen pages are files
//   no screen of the game loads, so an edited portrait is seen read back by
//   the partner art packer's line, not on a screen; the edited text is seen
//   in the lab; an edited sample of the lab's sound bank, in a mod, is seen
//   encoded anew by the audio mod path's line; the field menu's two rows go
//   by the names of a menu screen of our own (STMENUTM/STMENUCS), so the
//   menu export cuts them into pieces, and its backdrop piece, recoloured in
//   the data folder, is seen in the items screen's capture by its colour
//   (a run without the edit shows the dim it replaced); the menu is reached
//   as the saves' run reaches it (through stage 200's event, after power-on,
//   a new game and the naming), the lab by its talk in the stage after the
//   naming and stage 785 as the naming leaves the player there; an edited
//   model (enemy 200's, made twice as tall) is the model of a mod's new
//   creature based on that enemy, the one of the disc's battle table with a
//   fighter entry: it is seen baked by the model packer's lines (its
//   height); the same mod adds a field encounter of the creature and
//   patches a talk of stage 785 to start it, and the battle shows the
//   creature's name where a run with enemy 200's encounter shows that
//   enemy's, but not its model: the run ends as the battle's mode is
//   reached, before the fighters stand; stages 785 and 210 carry tile
//   packs and map objects (MASK, TMPK); a tile's picture is 32 x 32 at its
//   128-pixel cell's top left, the rest of the cell black, and the map layer
//   is held hidden until the stage shows (its tiles in view unpacked), so an
//   edited tile is seen in a later capture of stage 785 by its colour in the
//   picture's window, where a run without the edit shows the colour it
//   replaced, beside the tile overrides' line and its palette row in video
//   memory; an edited object piece, stage 785's lift platform, is seen in a
//   capture of that stage by its colour.
#include "battle/battle_mode/stage.h"
#include "battle/report.h"
#include "engine/file.h"
#include "fixtures/battle/battle_fixture.h"
#include "fixtures/game_disc.h"
#include "fixtures/game_disc_stage.h"
#include "fixtures/memcard/memcard_env.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/program_run.h"
#include "pc/text_numbering.h"
#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Shot {
    const char* file;     // "shot.png" or a capture "shot_f<N>.png"
    int minLit;           // pixels that are not black, at least
    const char* colours;  // "r,g,b;..." each present
    const char* window = "";  // "x0,y0,x1,y1" (ends excluded): only that part is looked at; "" the whole screen
};

struct Row {
    const char* name;
    const char* script;
    const char* captures;
    std::vector<const char*> lines;  // in this order in standard output
    std::vector<Shot> shots;
    const char* env;
    std::vector<const char*> errLines = {};  // in this order in standard error
};

// The row's name stands for it in test listings.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The field's first frame draws two lines of its own over black.
const char* const kFieldLines = "57,57,206;0,231,255";
// The one ink of the disc's font (GAME_DISC_INK) over the screens' clear colour.
const char* const kInk = "255,214,0";
// Keys that take a town or card screen that leaves at the third key out (a
// key left over would be pressed in the field the run ends in).
#define TOWN_OUT_KEYS "triangle,triangle,triangle"
// Power-on, a new game and the naming, into the stage after it (785), whose
// characters' talks open the town's and the card game's screens.
#define AFTER_NAMING "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait,wait,namedrive,field,"
// From the stage after the naming to the story step the field menu opens
// from: character 11's talk leaves for stage 200, where the walk up to its
// character crosses the square whose event's end sets step 4.
#define STORY_STEP_4 "walkto:char:11,cross,wait,field,walkto:char:0,"
// From there into stage 210's field by the talk of character 8 of that stage
// (its sign on) or 9 (the sign off by flag 1A:1E, item 43 given), at the
// setup row's start (300, 400); the route and the pilots start there.
#define TO_THE_SIGN AFTER_NAMING "walkto:char:8,cross,wait,field,players,"
#define TO_210 AFTER_NAMING "walkto:char:9,cross,wait,field,players,"
// Then the talk of that stage's character 10, whose event battle (the easy
// encounter 36) the pilot wins by techniques; its report grows partner 0
// (its second level, eight forms) and the run is back in the stage's field.
#define AFTER_A_BATTLE "walkto:char:10,cross,wait,battleplan:t,wait,wait,"
// The battle's HP bars.
const char* const kHpBars = "0,132,41;0,165,49";
// The colour of the battle report's pictures (GAME_DISC_REPORT_INK).
const char* const kReportInk = "49,231,165";
// The face of every card of the disc (GAME_DISC_CARD_FACE).
const char* const kCardFace = "255,0,255";
// The colours of the disc's pictures of our own (GAME_DISC_SQUARE and the
// blocks): the front end's and the field menu's sheets draw squares and
// grids of blocks.
const char* const kSquare = "255,66,66";
const char* const kDim = "33,33,82";
const char* const kGreen = "49,115,49";
const char* const kPurple = "82,33,115";
const char* const kOrange = "255,165,33";
// Stage 785's lift platform (GAME_DISC_PLATFORM_INK), 32x8 pixels.
const char* const kPlatformInk = "66,255,66";
// The squares of the naming screen, its keyboard, the partner naming, the
// lab, the gym and the item shop, and the system sheet's colour (GAME_DISC_NAMING_SQUARE and on).
const char* const kNamingSquare = "255,255,132";
const char* const kKeysSquare = "132,255,255";
const char* const kPartnerNamingSquare = "66,132,255";
const char* const kLabSquare = "66,255,255";
const char* const kGymSquare = "255,132,255";
const char* const kShopSquare = "132,132,255";
const char* const kSystemInk = "198,198,255";
// The memory-card screen's squares (GAME_DISC_MEMCARD_SQUARE).
const char* const kMemCardSquare = "132,0,255";

// Where a row's screen must show a colour: at least `least` pixels of it
// inside [x0, x1) x [y0, y1), and at most `most` when that is given.
struct Window {
    const char* row;
    const char* file;
    int x0, y0, x1, y1;
    const char* colour;
    int least;
    int most = -1;
};
const Window kWindows[] = {
    // The language selection over its purple backdrop: its three panels
    // unfolded at the top, the right edge and the left.
    {"PowerOnToTheFirstStage", "shot_f40.png", 0, 0, 320, 240, kPurple, 60000},
    {"PowerOnToTheFirstStage", "shot_f40.png", 148, 0, 212, 64, kOrange, 64 * 64},
    {"PowerOnToTheFirstStage", "shot_f40.png", 256, 20, 320, 84, kOrange, 64 * 64},
    {"PowerOnToTheFirstStage", "shot_f40.png", 0, 158, 64, 222, kOrange, 64 * 64},
    // The six cards the pack gave, in the shop's grid (42 apart from x 39).
    {"CardPackOpenedAndADeckEditedInTheCardShop", "shot_f1500.png", 39, 70, 291, 102, kCardFace, 6 * 28 * 28},
    // The deck's 40 places, and the first one framed in card 61's own colour
    // (the fixture's 61 x 37 as 15 bits), not card 24's (198,222,0).
    {"CardPackOpenedAndADeckEditedInTheCardShop", "shot_f2180.png", 16, 58, 304, 218, kCardFace, 40 * 28 * 28},
    {"CardPackOpenedAndADeckEditedInTheCardShop", "shot_f2180.png", 16, 58, 48, 90, "140,49,16", 32 * 32 - 28 * 28},
    // The duel's two hands, six cards in a row 41 apart from x 30, at y 42 and 160.
    {"CardMatchAgainstTheComputerToItsEnd", "shot_f1820.png", 28, 40, 264, 72, kCardFace, 6 * 28 * 28},
    {"CardMatchAgainstTheComputerToItsEnd", "shot_f1820.png", 28, 158, 264, 190, kCardFace, 6 * 28 * 28},
    // The album's first page: cards 1-12, two rows of six 42 and 54 apart.
    {"CardAlbumFromTheFieldMenusCardScreen", "shot_f2200.png", 39, 52, 291, 138, kCardFace, 12 * 28 * 28},
    // The lift's platform at rest under the player (one of its rows lies
    // under a line the field draws there), and carried up with the player:
    // as the camera follows him 51 pixels up, the platform stays where it
    // was on the screen, and nothing of it is left 51 pixels lower, where
    // a platform that stayed behind would show.
    {"AfterTheNamingAWalkATalkALiftAndAnEventScript", "shot_f1000.png", 144, 142, 176, 150, kPlatformInk, 32 * 7},
    {"AfterTheNamingAWalkATalkALiftAndAnEventScript", "shot_f1200.png", 144, 142, 176, 150, kPlatformInk, 32 * 7},
    {"AfterTheNamingAWalkATalkALiftAndAnEventScript", "shot_f1200.png", 0, 151, 320, 240, kPlatformInk, 0, 0},
    // The naming screen: its welcome dialog over the orange backdrop, with
    // the dialog's two pictures; the keyboard page's title and the
    // keyboard's side keys and cursor; the confirmation's two panels and the
    // team's three partners.
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming", "shot_f500.png", 0, 0, 320, 240, kOrange, 70000},
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming", "shot_f500.png", 56, 47, 64, 55, kNamingSquare, 64},
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming", "shot_f500.png", 75, 184, 83, 192, kNamingSquare, 64},
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming", "shot_f700.png", 24, 21, 32, 29, kNamingSquare, 64},
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming", "shot_f700.png", 203, 153, 254, 203, kKeysSquare, 300},
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming", "shot_f700.png", 29, 84, 37, 92, kKeysSquare, 64},
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming", "shot_f900.png", 55, 47, 63, 97, kNamingSquare, 2 * 64},
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming", "shot_f900.png", 87, 108, 207, 116, kKeysSquare, 3 * 64},
    // The battle report's arrow, on since its message waited for the button.
    {"EncounterBattleReportAndBackToTheField", "shot_f1826.png", 291, 208, 299, 216, kSystemInk, 64},
    // Stage 210's question: its panel, a band of blocks under the texts.
    {"AStagesQuestionAnsweredYesLeadsToTheFirstStage", "shot_f1291.png", 0, 172, 320, 236, kSystemInk, 20000},
    // The town's screens: each one's panels in its own colour and the
    // system sheet's pieces among them (the panels still unfolding).
    {"TownLabSlotsAFormExchangesAPartnerAndBackToItsField", "shot_f2320.png", 40, 15, 304, 31, kLabSquare, 600},
    {"TownLabSlotsAFormExchangesAPartnerAndBackToItsField", "shot_f2320.png", 88, 127, 276, 135, kSystemInk, 300},
    {"TownItemShopBuysAndSellsAndBackToTheField", "shot_f1400.png", 210, 15, 312, 23, kShopSquare, 300},
    {"TownItemShopBuysAndSellsAndBackToTheField", "shot_f1400.png", 0, 29, 8, 57, kShopSquare, 200},
    {"TownItemShopBuysAndSellsAndBackToTheField", "shot_f1400.png", 40, 36, 179, 44, kSystemInk, 2 * 64},
    {"TownGymTrainsAndTheGainLeavesTheGym", "shot_f2220.png", 143, 15, 304, 34, kGymSquare, 400},
    {"TownGymTrainsAndTheGainLeavesTheGym", "shot_f2220.png", 0, 15, 8, 83, kSystemInk, 2 * 64},
    // The partner naming: its first page over the green backdrop, with two
    // of its pictures; then the keyboard's side keys and cursor.
    {"TownPartnerRenamedByTypedLettersAndBackToTheField", "shot_f1200.png", 0, 0, 320, 240, kGreen, 70000},
    {"TownPartnerRenamedByTypedLettersAndBackToTheField", "shot_f1200.png", 24, 21, 32, 29, kPartnerNamingSquare, 64},
    {"TownPartnerRenamedByTypedLettersAndBackToTheField", "shot_f1200.png", 198, 192, 206, 200, kPartnerNamingSquare, 64},
    {"TownPartnerRenamedByTypedLettersAndBackToTheField", "shot_f1300.png", 203, 153, 254, 203, kKeysSquare, 300},
    {"TownPartnerRenamedByTypedLettersAndBackToTheField", "shot_f1300.png", 29, 84, 37, 92, kKeysSquare, 64},
};
// The title's windows, in each capture that shows it: its three backgrounds
// side by side over the top half, the logo's pieces at the top left and the
// bottom left, and the prompt. The dim background's window leaves out its
// top left corner, where a 2x2 part of the backgrounds' animation (no
// picture of its own) shows what video memory holds there: after the lost
// battle, what the battle left.
const Window kTitleWindows[] = {
    {"", "", 2, 0, 128, 128, kDim, 126 * 128 - 3 * 64},
    {"", "", 128, 0, 256, 128, kGreen, 128 * 128 - 64},
    {"", "", 256, 0, 320, 128, kPurple, 64 * 128 - 64},
    {"", "", 8, 24, 32, 40, kSquare, 64},
    {"", "", 16, 200, 40, 224, kSquare, 2 * 64},
    {"", "", 72, 160, 88, 176, kSquare, 64},
};
const struct {
    const char* row;
    const char* file;
} kTitleShots[] = {
    {"PowerOnToTheFirstStage", "shot_f200.png"},
    // At the prompt, once the lost battle has come back to the title.
    {"LostBattleBackToTheTitle", "shot.png"},
};
// Where a row's first event in a stage must start: from the trace line
// `from` on, the field's trace (QZK_LOG_CHANNELS field) first shows the field
// busy with the player inside [x0, x1) x [y0, y1); before that the field is
// free and the player outside it, first seen at least `walked` pixels from
// where the event starts.
const struct {
    const char* row;
    const char* from;
    int x0, y0, x1, y1, walked;
} kFirstBusy[] = {
    // The sign's square in stage 210 (its setup's first line): the cells on
    // the way to it name no slot.
    {"ATalkLeadsToAStageWhoseSignStartsAnEvent", "[stages] WSTAG210 ", GAME_DISC_SIGN_X, GAME_DISC_SIGN_Y,
     GAME_DISC_SIGN_X + 32, GAME_DISC_SIGN_Y + 32, 60},
};
// The mode a row's run enters next after a mode, as the boot's lines name them.
const struct {
    const char* row;
    const char* mode;
    const char* next;
} kNextMode[] = {
    // The deck editor goes back to the mode it came from, the card shop.
    {"CardPackOpenedAndADeckEditedInTheCardShop", "boot: mode 0x400 ", "boot: mode 0x1300 "},
};
// What a row's standard output must not hold.
const struct {
    const char* row;
    const char* text;
} kAbsent[] = {
    {"CardPackOpenedAndADeckEditedInTheCardShop", " 394="},  // the pack is used up
    // The field's roll starts these battles, not the harness.
    {"EncounterBattleReportAndBackToTheField", "pad: battle fired"},
    {"LostBattleBackToTheTitle", "pad: battle fired"},
    {"FledBattleBackToTheField", "pad: battle fired"},
    // A talk starts the battle whose growth the lab and the gym use.
    {"TownLabSlotsAFormExchangesAPartnerAndBackToItsField", "pad: battle fired"},
    {"TownGymTrainsAndTheGainLeavesTheGym", "pad: battle fired"},
};

const Row kRows[] = {
    {"PowerOnToTheFirstStage",
     "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,reach:2D7", "40,200",
     {"boot: mode 0x1600 (country select)\n", "pad: barrier 2 is satisfied (mode 0xE02)",
      "boot: mode 0xE00 (STQZTITL", "pad: step 7's key took effect", "boot: mode 0x2D7 (FIELDSTG (the field))\n",
      "end: reached mode 0x2D7 -> end of run\n"},
     {{"shot_f40.png", 320 * 240, "82,33,115;255,165,33"},
      {"shot_f200.png", 320 * 128, "33,33,82;49,115,49;82,33,115;255,66,66"},
      {"shot.png", 200, kFieldLines}},
     ""},
    // Stage 210's field, reached by the talk of character 9 of stage 785
    // (which turns the sign off and gives item 43): the player runs left
    // into the battle layer's left column, battle area 1, whose first
    // counted step runs the step count out; the field's roll picks one of the
    // area's battles (the easy encounter 36). A technique, an item and the win over
    // its one enemy: its HP falls 51 -> 31 -> 11 -> 0 and the item heals the
    // partner; the report pays partner 0 the encounter's 400 experience, its
    // second level, and the run comes back to stage 210's field (its setup
    // runs again). At frame 1430 the battle shows its HP bars; at 1826 the
    // report shows partner 0's experience: its window and label, the three
    // partners' panels with their level and experience labels (partner 0's
    // square under the cursor that selects it), the footer and the message's
    // first glyph. The report's growth gives partner 0 new forms, the
    // first three into its empty form slots (creature ids).
    {"EncounterBattleReportAndBackToTheField",
     TO_210 "fieldwalk:40:400,battleplan:ti,wait,wait,wait,reach:203", "1430,1826",
     {"pad: walkto: character 9 at (360, 460) faced from ", ": the players start in mode 0x203 at frame ",
      "boot: mode 0x600 (FIGHTSTG (battle))\n",
      ": command menu, Tech -> cross", ": tech menu, usable technique -> cross", ": command menu, Item -> cross",
      ": item menu, usable item -> cross", ": command menu, Tech -> cross",
      "boot: mode 0x1400 (STFGTREP (battle report))\n", ": results partner message -> cross",
      "boot: mode 0x203 (FIELDSTG (the field))\n", "end: reached mode 0x203 -> end of run\n",
      " 0(qzk:partner/0) level 2 exp 400 ", "\n[state] slots: 0=100,373,360 6=0,0,0 7=0,0,0 (creature ids)\n"},
     {{"shot_f1430.png", 320 * 200, kHpBars},
      {"shot_f1826.png", 40, kInk, "40,18,90,33"},
      {"shot_f1826.png", 60, kInk, "60,54,125,80"},
      {"shot_f1826.png", 20, kReportInk, "17,38,27,48"},
      {"shot_f1826.png", 40, kReportInk, "17,88,27,98"},
      {"shot_f1826.png", 40, kReportInk, "17,138,27,148"},
      {"shot_f1826.png", 20, kReportInk, "11,188,19,205"},
      {"shot_f1826.png", 10, kInk, "20,192,34,207"},
      {"shot.png", 150, kFieldLines}},
     "QZK_BATTLE_EVENT_LOG=1 QZK_ITEM_DUMP=1 QZK_LOG=trace QZK_LOG_CHANNELS=field,stages SND_DEBUG=1",
     {"[stages] WSTAG785 event 1205: a script\n", "[stages] WSTAG210 slot 1: ", "[field] field: area battle ",
      ": encounter 36, stage 10, music 2\n", "| E id=60 hp=51 ", "| P id=52 hp=119 fl=00 spd=2292 | E id=60 hp=31 ",
      "| P id=52 hp=194 fl=00 spd=2292 | E id=60 hp=31 ", "| E id=60 hp=11 ", "| E id=60 hp=0 ",
      "POP other type=1 ", "[stages] WSTAG210 slot 1: "}},
    // Stage 210's field, reached as above: the player runs up (across the
    // sign's square, turned off) into the top block of the third column,
    // battle area 2, whose battles are the hard encounter 19. Its enemy knocks the three partners out one by one (the
    // battle plan attacks each turn by the command menu's keys, the pilot sends the next partner in):
    // the lost battle goes to the title, not back to the field, each partner
    // kept at 1 HP. The battle outlasts a barrier's usual 900 frames
    // (wait:1500); the run ends once the title shows its prompt.
    {"LostBattleBackToTheTitle", TO_210 "fieldwalk:300:60,battleplan:aaa,wait,wait:1500,waittitle,reach:E00", "1553",
     {": the players start in mode 0x203 at frame ", "boot: mode 0x600 (FIGHTSTG (battle))\n",
      ": command menu, Attack -> cross", ": switch menu, healthy partner -> cross",
      ": command menu, Attack -> cross", ": switch menu, healthy partner -> cross",
      ": command menu, Attack -> cross", "boot: mode 0xE00 (STQZTITL", "pad: barrier 18 is satisfied (mode 0xE00)",
      "pad: barrier 19 is satisfied (mode 0xE00)", "end: reached mode 0xE00 -> end of run\n",
      " 0(qzk:partner/0) level 1 exp 0 hp 1/194 "},
     {{"shot_f1553.png", 320 * 200, kHpBars}, {"shot.png", 320 * 128, "33,33,82;49,115,49;82,33,115;255,66,66"}},
     "QZK_LOG=trace QZK_LOG_CHANNELS=field",
     {"[field] field: area battle ", ": encounter 19, stage 10, music 2\n"}},
    // Running away at the first turn of the easy encounter met in stage
    // 210's battle area 1: back to that field (its setup runs again), with
    // no report and nothing paid.
    {"FledBattleBackToTheField", TO_210 "fieldwalk:40:400,battleplan:r,wait,wait,reach:203", "",
     {": the players start in mode 0x203 at frame ", "boot: mode 0x600 (FIGHTSTG (battle))\n",
      ": command menu, Run away -> cross", "boot: mode 0x203 (FIELDSTG (the field))\n",
      "end: reached mode 0x203 -> end of run\n", " 0(qzk:partner/0) level 1 exp 0 hp 194/194 "},
     {{"shot.png", 150, kFieldLines}},
     "QZK_LOG=trace QZK_LOG_CHANNELS=field,stages",
     {"[stages] WSTAG210 slot 1: ", "[field] field: area battle ", ": encounter 36, stage 10, music 2\n",
      "[stages] WSTAG210 slot 1: "}},
    // The disc's first movie holds 4 of the 1776 frames the title plays it
    // to: once its stream runs dry the movie ends by itself and the title
    // comes, though the script's skip never pressed Start.
    {"AMovieThatRunsDryEndsIntoTheTitle", "start,wait,movieskip:2,waittitle,startuntil,newgame,confirm,reach:2D7", "",
     {"boot: mode 0xE02 (STQZTITL", "pad: barrier 2 is satisfied (mode 0xE02)", "boot: mode 0xE00 (STQZTITL", "pad: barrier 3 is satisfied (mode 0xE00)",
      "boot: mode 0x2D7 (FIELDSTG (the field))\n", "end: reached mode 0x2D7 -> end of run\n"},
     {{"shot.png", 200, kFieldLines}},
     ""},
    // A talk in the stage after the naming starts the duel with opponent 2;
    // the pilot plays it through (cardplay: its outcome is said once back in
    // the field); the computer takes both rounds, so the duel's win flag
    // 00:10 stays clear. At frame 1820 both hands of six cards are dealt.
    {"CardMatchAgainstTheComputerToItsEnd", AFTER_NAMING "walkto:char:6,cross,wait,cardplay,reach:2D8", "1820",
     {"pad: walkto: character 6 at (480, 200) faced from ", "boot: mode 0x700",
      ": the card battle (arg 5) started from the field\n", "auto ", ": deck choice -> cross",
      ": round end message -> cross", " wins 0/2", "boot: mode 0x2D8 (FIELDSTG (the field))\n",
      ": back in mode 0x2D8 (prev 0x700): flag 00:10 = 0, ", "end: reached mode 0x2D8 -> end of run\n"},
     {{"shot_f1820.png", 320 * 240, kCardFace}, {"shot.png", 150, kFieldLines}},
     ""},
    // The town's screens and the card game's, each opened by the talk of a
    // character of the stage after the naming (walked up to after power-on,
    // a new game and the naming), driven by the keys until it leaves for the
    // stage's field; their texts are drawn with the disc's font, in its one
    // ink. Confirm is cross, cancel triangle.
    // The lab's talk lets partner 1 join outside the party. A won battle
    // before it gave partner 0 its forms, the first three in its form slots
    // (100, 373, 360): the slot service puts an unslotted one, form 365 (the
    // grid's second row, right), into the first slot; the party service then
    // exchanges partner 0 for partner 1.
    {"TownLabSlotsAFormExchangesAPartnerAndBackToItsField",
     AFTER_NAMING AFTER_A_BATTLE "walkto:char:1,cross,wait,"
     "still,down,cross,still,cross,still,cross,still,cross,still,down,still,right,still,cross,"  // a form
     "still,triangle,still,triangle,still,triangle,still,up,cross,still,cross,still,cross,"     // exchange
     "still,triangle,still,triangle,reach:2D8", "2320",
     {"pad: walkto: character 10 at (200, 460) faced from ", ": the battle (encounter 36) started from the field\n",
      "boot: mode 0x1400 (STFGTREP (battle report))\n", "pad: walkto: character 1 at (120, 200) faced from ",
      "boot: mode 0xD00 (STGVKLAB", "boot: mode 0x2D8 (FIELDSTG (the field))\n",
      "end: reached mode 0x2D8 -> end of run\n", "boot: final party 1,6,7;", "[state] entries: 0=8(room 44)",
      "[state] slots: 0=365,373,360 "},
     {{"shot_f2320.png", 1000, kInk}, {"shot.png", 150, kFieldLines}},
     "QZK_ITEM_DUMP=1"},
    // The shop's talk pays 5000 and gives items 42-45: one item 43 bought,
    // one 44 sold.
    {"TownItemShopBuysAndSellsAndBackToTheField",
     AFTER_NAMING "walkto:char:2,cross,wait,"
     "still,cross,still,cross,still,cross,still,cross,still,triangle,"     // buy one
     "still,down,cross,still,cross,still,cross,still,cross,still,cross,"   // sell one
     "still,triangle,still,triangle,still,triangle,reach:2D8", "1400",
     {"pad: walkto: character 2 at (180, 200) faced from ", "boot: mode 0xF00",
      "boot: mode 0x2D8 (FIELDSTG (the field))\n", "end: reached mode 0x2D8 -> end of run\n",
      "[state] items: 42=1 43=2 45=1 (3 kinds)\n", "[state] money: 5030\n"},
     {{"shot_f1400.png", 150, kInk}, {"shot.png", 150, kFieldLines}},
     "QZK_ITEM_DUMP=1"},
    // A training of the first partner, its tries shown and the gym left: the
    // attack the training raised (-15169 on the disc's noisy creature row
    // after the level a won battle gave, 2 up on each of the two tries that
    // work) is the partner's in the field. The training points it costs are
    // that level's.
    {"TownGymTrainsAndTheGainLeavesTheGym",
     AFTER_NAMING AFTER_A_BATTLE
     "walkto:char:3,cross,wait,gymdrive,still,cross,still,cross,still,triangle,still,triangle,reach:2D8", "2220",
     {"pad: walkto: character 10 at (200, 460) faced from ", ": the battle (encounter 36) started from the field\n",
      "boot: mode 0x1400 (STFGTREP (battle report))\n", "pad: walkto: character 3 at (240, 200) faced from ",
      "boot: mode 0xA00 (STGTRAIN", "pad: gym drive done after 4 exact press(es)",
      "boot: mode 0x2D8 (FIELDSTG (the field))\n", "end: reached mode 0x2D8 -> end of run\n",
      " 0(qzk:partner/0) level 2 exp 400 ", "[state] stats: 0=-15165,"},
     {{"shot_f2220.png", 1000, kInk}, {"shot.png", 150, kFieldLines}},
     "QZK_ITEM_DUMP=1"},
    // The first member's name as the new game gives it (10 2B 35 in the
    // game's bytes) typed over on the keyboard: its first two keys, the
    // capitals A and B (0x0E, 0x0F), then Start and the end key; the name is
    // the partner's in the field.
    {"TownPartnerRenamedByTypedLettersAndBackToTheField",
     AFTER_NAMING "walkto:char:4,cross,wait,still,cross,still,cross,right,cross,still,start,cross,still,triangle,"
     "reach:2D8", "1200,1300",
     {"pad: walkto: character 4 at (360, 200) faced from ", "boot: mode 0xB00 (STVKNAME",
      "boot: mode 0x2D8 (FIELDSTG (the field))\n", "end: reached mode 0x2D8 -> end of run\n",
      "[state] names: 0=0E0F35 "},
     {{"shot_f1300.png", 200, kInk}, {"shot.png", 150, kFieldLines}},
     "QZK_ITEM_DUMP=1"},
    {"CardShopAndBackToTheField", AFTER_NAMING "walkto:char:5,cross,wait,still:60," TOWN_OUT_KEYS ",reach:2D8", "1250",
     {"pad: walkto: character 5 at (420, 200) faced from ", "boot: mode 0x1300",
      "boot: mode 0x2D8 (FIELDSTG (the field))\n", "end: reached mode 0x2D8 -> end of run\n"},
     {{"shot_f1250.png", 150, kInk}, {"shot.png", 150, kFieldLines}},
     ""},
    // The album from the field menu's card screen: a talk gives item 402
    // (the card screen's key) and cards 1-12; another leaves for stage 200,
    // where the player, walking up to the character there, crosses the
    // square whose event's end moves the story on to step 4, the step from
    // which the menu opens. The album goes back to the menu, the menu to
    // stage 200's field.
    {"CardAlbumFromTheFieldMenusCardScreen",
     AFTER_NAMING "walkto:char:7,cross,still," STORY_STEP_4 "still,start,still,down,still,down,still,down,still,down,"
     "still,down,still,cross,wait,still,cross,wait,still:90,triangle,wait,still,triangle,still,triangle,reach:200",
     "2200",
     {"pad: walkto: character 7 at (60, 200) faced from ", "pad: walkto: character 11 at (60, 480) faced from ",
      "boot: mode 0x200 (FIELDSTG (the field))\n", "pad: walkto: character 0 at (304, 240) faced from ",
      "boot: mode 0x1000 (STSTATUS", "boot: mode 0x1200", "boot: mode 0x1000 (STSTATUS",
      "boot: mode 0x200 (FIELDSTG (the field))\n", "end: reached mode 0x200 -> end of run\n"},
     {{"shot_f2200.png", 150, kInk}, {"shot.png", 150, kFieldLines}},
     "QZK_LOG=trace QZK_LOG_CHANNELS=field",
     {"[field] field: an event's end sets the story to step 0\n",
      "[field] field: an event's end sets the story to step 4\n"}},
    // A card pack bought at the last item shop (shop 30 lists it 44th: page
    // 6, right, down): the money falls by its price, 5000 -> 3800, and the
    // pack is held.
    {"CardPackBoughtAtTheItemShop",
     "mode:F00,30,until:207,reach:207,still:90,cross,still,r1,still,r1,still,r1,still,r1,still,r1,still,right,still,"
     "down,still,cross,still,cross,still,cross,still,triangle,still,triangle",
     "500",
     {"pad: mode fired: mode 0xF00, modeArg 30, from mode 0x1600\n", "boot: mode 0xF00",
      "boot: mode 0x207 (FIELDSTG (the field))\n", "end: reached mode 0x207 -> end of run\n", " 394=1 ",
      "\n[state] money: 3800\n"},
     {{"shot_f500.png", 150, kInk}, {"shot.png", 150, kFieldLines}},
     "QZK_ITEM_DUMP=1"},
    // A pack (the card shop's talk gives one) opened in the card shop: its
    // six slots give the cards 59-64 of the disc's candidate rows, shown in
    // the shop's grid; then the deck editor puts card 61 into deck 0's first
    // place (the third line of the spare cards) and the run goes back through
    // the shop to the field.
    {"CardPackOpenedAndADeckEditedInTheCardShop",
     AFTER_NAMING "walkto:char:5,cross,wait,still:90,down,still,cross,still,cross,still:100,triangle,"  // open it
     "still,down,still,cross,still:90,cross,still,cross,still:60,cross,still,down,down,still,"  // deck 0
     "cross,still:60,triangle,still,triangle,still:90,triangle,reach:2D8",
     "1500,2180",
     {"pad: walkto: character 5 at (420, 200) faced from ", "boot: mode 0x1300", "boot: mode 0x400",
      "boot: mode 0x1300", "boot: mode 0x2D8 (FIELDSTG (the field))\n", "end: reached mode 0x2D8 -> end of run\n",
      "[state] money: 0\n", " 59=2 60=2 61=1 62=1 63=1 64=1 ", "[state] decks: 0:61,24,24,45,45,50,59,60,",
      " 1:24,24,24,45,45,50,59,60,"},
     {{"shot_f1500.png", 4704, kCardFace}, {"shot_f2180.png", 31360, kCardFace}, {"shot.png", 150, kFieldLines}},
     "QZK_ITEM_DUMP=1"},
    // The first stage's opening event (its script from the data folder)
    // leaves for the player naming; the name drive types ALMA on the
    // keyboard, over the name standing there, and takes the first team
    // (party 0,6,7) into the stage after the naming. The naming screen's
    // texts are drawn in the font's ink.
    {"PowerOnThroughTheFirstStagesOpeningEventAndTheNaming",
     "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait,wait,name:ALMA,namedrive,reach:2D8", "500,700,900",
     {"boot: mode 0xE00 (STQZTITL", "boot: mode 0x2D7 (FIELDSTG (the field))\n",
      "boot: mode 0x500 (STPLNMET (player name entry))\n", "pad: name welcome page 1: ",
      "pad: name typing 1: cross types the letter\n", "pad: name typed on the keyboard: ALMA\n",
      "pad: name accept ", "pad: partners ", "pad: name confirm ", "boot: mode 0x2D8 (FIELDSTG (the field))\n",
      "end: reached mode 0x2D8 -> end of run\n", "boot: final party 0,6,7; starter team 0 ",
      // A, L, M, A in the game's text, as the keyboard's keys typed them.
      "boot: player name 0E 19 1A 0E\n"},
     {{"shot_f900.png", 200, kInk}, {"shot.png", 200, kFieldLines}},
     ""},
    // In the stage after the naming the player walks up to the stage's
    // character and talks to it: the talk sets flag 1A:1F and starts the
    // stage's event, whose script takes the player up 127 pixels on a lift
    // and leaves for stage 780's field, where the character there says the
    // line the flag picks. The lift's platform is drawn under the player
    // before the talk (frame 1000) and while it carries the player up
    // (frame 1200, 51 pixels up, the platform under him).
    {"AfterTheNamingAWalkATalkALiftAndAnEventScript",
     "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait,wait,namedrive,field,walkto:char:0,cross,"
     "reach:2D7",
     "1000,1200",
     {"boot: mode 0x2D8 (FIELDSTG (the field))\n",
      "pad: walkto: character 0 at (300, 360) faced from (300, 3", "pad: press 6 of 6 (step 13)\n",
      "boot: mode 0x2D7 (FIELDSTG (the field))\n", "end: reached mode 0x2D7 -> end of run\n"},
     {{"shot.png", 200, kFieldLines}},
     "QZK_LOG=trace QZK_LOG_CHANNELS=stages,field",
     {"[stages] WSTAG785 actor 0: character 40 image 0 at (300, 360) dir 2: created; says talk 1 (entry 8)",
      "[stages] WSTAG785 event 1200: a script\n", ": pos=300,382 held=", "field 1200: pos=300,331 held=0000 flags=0,0,1,0\n",
      ": pos=300,255 held=",
      "[stages] WSTAG780 actor 0: character 40 image 0 at (420, 300) dir 2: created; says talk 0 (entry 7)"}},
    // After the naming, the talk of character 8 of stage 785 starts an event
    // that leaves for stage 210's field, whose trigger layer names the sign's
    // slot (slot 1, an event slot) in one square above the player's start:
    // the route walks up onto it, and the slot's event starts there
    // (kFirstBusy); its script leaves for stage 780's field.
    {"ATalkLeadsToAStageWhoseSignStartsAnEvent", TO_THE_SIGN "fieldwalk:304:300,reach:2D7", "",
     {"pad: walkto: character 8 at (300, 440) faced from ", ": the players start in mode 0x203 at frame ", "fieldwalk ",
      "boot: mode 0x2D7 (FIELDSTG (the field))\n",
      "end: reached mode 0x2D7 -> end of run\n"},
     {{"shot.png", 200, kFieldLines}},
     "QZK_LOG=trace QZK_LOG_CHANNELS=stages,field",
     {"[stages] WSTAG785 event 1205: a script\n", "[stages] WSTAG210 slot 1: type 8 arg 1300 to (0, 0) dir 0",
      "[stages] WSTAG210 event 1300: a script\n"}},
    // The talk of character 9 sets flag 1A:1E, which turns stage 210's sign
    // off, and leaves for that stage: the player walks right into the
    // trigger layer's right column (slot 2), which asks stage 210's own
    // question (event 9); the first answer's event 13 leaves for stage 780's
    // field, the second's event 14 for stage 785's. At frame 1291 the panel
    // waits for the answer: the question and its two answers are written in
    // the font's ink, each in its own line.
    {"AStagesQuestionAnsweredYesLeadsToTheFirstStage", TO_210 "fieldwalk:440:400,askpick:yes,reach:2D7",
     "1291",
     {": the players start in mode 0x203 at frame ", "the question waits -> cross (answer yes)",
      "boot: mode 0x2D7 (FIELDSTG (the field))\n", "end: reached mode 0x2D7 -> end of run\n"},
     {{"shot_f1291.png", 40, kInk, "18,176,60,189"},
      {"shot_f1291.png", 40, kInk, "28,190,60,203"},
      {"shot_f1291.png", 30, kInk, "28,204,60,217"},
      {"shot.png", 200, kFieldLines}},
     "QZK_LOG=trace QZK_LOG_CHANNELS=stages",
     {"[stages] WSTAG785 event 1205: a script\n", "[stages] WSTAG210 slot 1: type 8 arg 1300 ",
      "[stages] WSTAG210 slot 2: type 8 arg 9 "}},
    {"AStagesQuestionAnsweredNoLeadsToTheStageAfterTheNaming",
     TO_210 "fieldwalk:440:400,askpick:no,reach:2D8", "",
     {": the players start in mode 0x203 at frame ", "the question waits -> Down (answer no)",
      "the question waits -> cross (answer no)", "boot: mode 0x2D8 (FIELDSTG (the field))\n",
      "end: reached mode 0x2D8 -> end of run\n"},
     {{"shot.png", 200, kFieldLines}},
     ""},
};

// "w h lit" and, for each wanted colour, 1 when the picture holds it; lit
// and the colours within the window when one is given: the reading is
// Pillow's, not the program's.
std::string shotFacts(const std::string& path, const char* colours, const char* window = "") {
    std::string cmd = "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                      "im = Image.open(sys.argv[1]).convert('RGB')\nsize = im.size\n"
                      "if sys.argv[3]: im = im.crop(tuple(int(v) for v in sys.argv[3].split(',')))\n"
                      "px = set(im.getdata())\n"
                      "lit = sum(1 for p in im.getdata() if p != (0, 0, 0))\n"
                      "want = [tuple(int(v) for v in c.split(',')) for c in sys.argv[2].split(';')]\n"
                      "print(size[0], size[1], lit, ''.join('1' if c in px else '0' for c in want))\" '" +
                      path + "' '" + colours + "' '" + window + "' 2>&1";
    return commandOutput(cmd);
}

// How many pixels of the colour "r,g,b" lie in the window, by Pillow.
int windowCount(const std::string& path, const Window& w) {
    char box[64];
    snprintf(box, sizeof box, "%d,%d,%d,%d", w.x0, w.y0, w.x1, w.y1);
    const std::string out = commandOutput(
        "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB').crop(tuple(int(v) for v in sys.argv[2].split(',')))\n"
        "want = tuple(int(v) for v in sys.argv[3].split(','))\n"
        "print(sum(1 for p in im.getdata() if p == want))\" '" + path + "' '" + box + "' '" + w.colour + "' 2>&1");
    return atoi(out.c_str());
}

// The window of the capture in dir holds its colour at least w.least times.
void expectWindow(const std::string& dir, const Window& w) {
    SCOPED_TRACE(std::string(w.row) + " " + w.file);
    const int count = windowCount(dir + "/" + w.file, w);
    EXPECT_GE(count, w.least) << w.colour << " in " << w.x0 << "," << w.y0 << " - " << w.x1 << "," << w.y1;
    if (w.most >= 0) {
        EXPECT_LE(count, w.most) << w.colour << " in " << w.x0 << "," << w.y0 << " - " << w.x1 << "," << w.y1;
    }
}

size_t colourCount(const char* colours) {
    const std::string list(colours);
    return (size_t)std::count(list.begin(), list.end(), ';') + 1;
}

std::vector<std::string> traceLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = err.find("battle-trace: ", at)) != std::string::npos;) {
        size_t end = err.find('\n', at);
        lines.push_back(err.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Said when the setup of a stage without data runs first in a load, and once
// for all such stages when the first start's export runs every setup.
const std::string kNoData = "field: stage 201 has no installed data";
const std::string kNoDataCount = " stages have no installed data: they run without their lists";

size_t timesSaid(const std::string& text, const std::string& line) {
    size_t said = 0;
    for (size_t p = 0; (p = text.find(line, p)) != std::string::npos; p += line.size()) said++;
    return said;
}

// The size and change time of a file, "" when it has none.
std::string fileStamp(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_size) + "." + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// The whole-game disc and a user folder as the first start over it leaves
// them (its data folder with the rows' stage files and the start's exports,
// some 4000 files, and the cache of the tables found on the disc), made once
// for every process of this build's tests (the table's shards run in
// processes of their own) and kept in the temporary folder under a name of
// this build's test program (not beside it: the program's own start looks for
// a disc there). It is made anew when the program or this test program
// changes. Each test process holds the lock shared while it runs, so none is
// made anew under a running table. True with the disc's image and the
// prepared user folder.
// The prepared folder's copy of the disc's data folder files, which each
// user folder starts from.
const char kDiscData[] = "disc_data";

bool preparedGame(DiscImage* img, std::string* user, std::string* why) {
    static int lock = -1;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char name[64];
    snprintf(name, sizeof name, "/tmp/qzk-game_run-prepared-%016zx", std::hash<std::string>()(self));
    const std::string base = name;
    const std::string key = fileStamp(QZK_EXE) + " " + fileStamp(self) + "\n";
    img->cue = base + "/disc.cue";
    img->bin = base + "/disc.bin";
    *user = base + "/user";
    if (lock < 0) lock = open((base + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_SH) != 0) {
        *why = "the lock of " + base + " cannot be taken";
        return false;
    }
    if (fileText(base + "/key") == key) return true;
    flock(lock, LOCK_EX);
    bool made = fileText(base + "/key") == key;
    if (!made) {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        std::filesystem::create_directories(*user + "/data");
        GameDisc g;
        std::string err;
        made = gameDiscBuild(&g, base + "/disc", img, &err);
        for (const std::string& m : g.missing) err += " missing " + m;
        for (const auto& f : g.dataFiles) {
            const std::string path = base + "/" + kDiscData + "/" + f.first;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << f.second;
        }
        std::filesystem::copy(base + "/" + kDiscData, *user + "/data", std::filesystem::copy_options::recursive);
        // One frame: the start's exports and finds are done before it.
        ProgramRun first = made ? runProgram(base, "", {img->cue, "1", "", "0"}) : ProgramRun{};
        if (made && first.code != 0) err += " the first start failed: " + first.err.substr(0, 2000);
        // The first start's stage data export runs every setup: the stages
        // without data are counted in one line, not named one by one.
        if (made && (timesSaid(first.err, kNoDataCount) != 1 || timesSaid(first.err, kNoData) != 0))
            err += " the first start did not say once: " + kNoDataCount + ", or named a stage";
        made = made && err.empty() && first.code == 0;
        if (made) std::ofstream(base + "/key") << key;
        *why = err;
    }
    flock(lock, LOCK_SH);
    return made;
}

// The prepared user folder's data and cache in tmp's user folder, their
// files linked, not copied: the program replaces a file it writes (a new
// file renamed over the old), so the prepared ones stay as they are.
void linkPrepared(const std::string& user, const std::string& tmp) {
    std::filesystem::create_directories(tmp + "/user");
    for (const char* part : {"/data", "/cache"})
        std::filesystem::copy(user + part, tmp + "/user" + part,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::create_hard_links);
}

// The disc's own data folder files (the stage rows and documents, kept
// beside the prepared user folder) put anew in tmp's user folder. A file
// already there is removed first, not written over: after linkPrepared it is
// a link to the prepared folder's own, which the runs of other test
// processes are reading meanwhile, and a copy over it would empty it under
// them.
void putDiscData(const std::string& user, const std::string& tmp) {
    const std::filesystem::path from = std::filesystem::path(user).parent_path() / kDiscData;
    for (const auto& e : std::filesystem::recursive_directory_iterator(from)) {
        if (!e.is_regular_file()) continue;
        const std::filesystem::path to = std::filesystem::path(tmp + "/user/data") / e.path().lexically_relative(from);
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::remove(to);
        std::filesystem::copy_file(e.path(), to);
    }
}

// Every file of the prepared user folder with its size and change time: the
// same before and after a test that links it, as no link is written through.
std::string preparedStamps(const std::string& user) {
    std::string stamps;
    for (const auto& e : std::filesystem::recursive_directory_iterator(user))
        if (e.is_regular_file()) stamps += e.path().string() + " " + fileStamp(e.path().string()) + "\n";
    return stamps;
}

class GameRun : public ::testing::TestWithParam<Row> {
  protected:
    static void SetUpTestSuite() {
        dir = discTempDir("game_run");
        ok = preparedGame(&img, &user, &why);
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }

    // The disc's own data folder files in tmp's user folder: for a run that
    // does not start from the prepared folder.
    static void putDataFiles(const std::string& tmp) { putDiscData(user, tmp); }

    // A row's user folder starts as the prepared one's data and cache.
    ProgramRun run(const Row& row, const std::string& tmp) {
        linkPrepared(user, tmp);
        std::vector<std::string> args = {img.cue, "8000", tmp + "/shot.png", "0", row.script};
        if (row.captures[0]) args.push_back(row.captures);
        return runProgram(tmp, row.env, args);
    }

    static std::string dir, why, user;
    static DiscImage img;
    static bool ok;
};

std::string GameRun::dir, GameRun::why, GameRun::user;
DiscImage GameRun::img;
bool GameRun::ok;

TEST_P(GameRun, TheScriptReachesItsModeAndTheScreensShowIt) {
    ASSERT_TRUE(ok) << why;
    ASSERT_EQ(why, "");
    const Row& row = GetParam();
    const std::string tmp = dir + "/" + row.name;
    ProgramRun r = run(row, tmp);
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000);
    size_t at = 0;
    for (const char* line : row.lines) {
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << ":\n" << r.out.substr(at, 3000);
        at = found;
    }
    at = 0;
    for (const char* line : row.errLines) {
        const size_t found = r.err.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << " of standard error";
        at = found;
    }
    EXPECT_EQ(r.out.find("presented 8000 frames"), std::string::npos) << "the script ran out of frames";
    // A step that gave up stops the script, and reach: then ends the run in
    // its mode without the steps after it.
    EXPECT_EQ(r.err.find("the script stops"), std::string::npos) << "a step of the script gave up";
    // What a stage lacks is said once per load, not on every run of its
    // setup (the first start's stage data export runs them all).
    EXPECT_LE(timesSaid(r.err, kNoData), 1u) << kNoData;
    // The fighters file lists every creature the table's battles fight.
    EXPECT_EQ(r.err.find("[battle] fighters file 460: no record of creature "), std::string::npos)
        << r.err.substr(0, 4000);
    // A faulty file entry a screen reads every frame is named once a run.
    const std::string entryFault = "file cache: entry ";
    std::set<std::string> named;
    for (size_t p = 0; (p = r.err.find(entryFault, p)) != std::string::npos;) {
        const std::string line = r.err.substr(p, r.err.find('\n', p) - p);
        EXPECT_TRUE(named.insert(line).second) << "said again: " << line;
        p += line.size();
    }
    for (const Shot& s : row.shots) {
        SCOPED_TRACE(std::string(s.file) + " " + s.window);
        int w = 0, h = 0, lit = 0;
        char have[16] = "";
        const std::string facts = shotFacts(tmp + "/" + s.file, s.colours, s.window);
        ASSERT_EQ(sscanf(facts.c_str(), "%d %d %d %15s", &w, &h, &lit, have), 4) << facts;
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        EXPECT_GE(lit, s.minLit) << "the screen is black where it must show its mode";
        EXPECT_EQ(std::string(have), std::string(colourCount(s.colours), '1'))
            << "a colour the screen must hold is missing: " << s.colours;
    }
    for (const Window& w : kWindows)
        if (strcmp(w.row, row.name) == 0) expectWindow(tmp, w);
    for (const auto& t : kTitleShots) {
        if (strcmp(t.row, row.name) != 0) continue;
        for (Window w : kTitleWindows) {
            w.row = t.row;
            w.file = t.file;
            expectWindow(tmp, w);
        }
    }
    for (const auto& b : kFirstBusy) {
        if (strcmp(b.row, row.name) != 0) continue;
        int frame = 0, x = 0, y = 0, firstX = -1, firstY = -1, frozen = 0, menu = 0, busy = 0, starting = 0;
        unsigned held = 0;
        bool found = false;
        const size_t from = r.err.find(b.from);
        ASSERT_NE(from, std::string::npos) << b.from;
        for (size_t p = from; (p = r.err.find("[field] field ", p)) != std::string::npos; p++) {
            if (sscanf(r.err.c_str() + p, "[field] field %d: pos=%d,%d held=%x flags=%d,%d,%d,%d", &frame, &x, &y,
                       &held, &frozen, &menu, &busy, &starting) != 8)
                continue;
            found = busy != 0;
            if (found) break;
            EXPECT_FALSE(x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) << "free inside it at frame " << frame;
            if (firstX < 0 && (x || y)) firstX = x, firstY = y;  // (0, 0): no player yet
        }
        ASSERT_TRUE(found) << "the field never turned busy";
        EXPECT_TRUE(x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1)
            << "busy first at frame " << frame << " at (" << x << ", " << y << ")";
        EXPECT_GE(abs(firstX - x) + abs(firstY - y), b.walked) << "from (" << firstX << ", " << firstY << ")";
    }
    for (const auto& n : kNextMode) {
        if (strcmp(n.row, row.name) != 0) continue;
        const size_t entered = r.out.find(n.mode);
        ASSERT_NE(entered, std::string::npos) << n.mode;
        const size_t next = r.out.find("boot: mode ", entered + 1);
        ASSERT_NE(next, std::string::npos) << "no mode after " << n.mode;
        EXPECT_EQ(r.out.compare(next, strlen(n.next), n.next), 0) << r.out.substr(next, 60);
    }
    for (const auto& a : kAbsent) {
        if (strcmp(a.row, row.name) != 0) continue;
        EXPECT_EQ(r.out.find(a.text), std::string::npos) << a.text;
    }
    if (!strstr(row.env, "QZK_BATTLE_EVENT_LOG")) return;
    // A second run of the same script, the movie's streamed sound and the
    // sequences' notes playing in both, gives the same battle, the same
    // frames presented and the same pictures: headless runs keep the
    // frames' time, not the wall's.
    const std::vector<std::string> first = traceLines(r.err);
    ASSERT_FALSE(first.empty()) << "no battle trace";
    ProgramRun again = run(row, tmp + "_again");
    ASSERT_EQ(again.code, 0);
    EXPECT_EQ(traceLines(again.err), first);
    for (const ProgramRun* each : {&r, &again}) {
        const size_t xa = each->err.find("snd: xa done ");
        ASSERT_NE(xa, std::string::npos) << "no streamed sound";
        const size_t peak = each->err.find(" peak=", xa);
        ASSERT_NE(peak, std::string::npos);
        EXPECT_GT(atol(each->err.c_str() + peak + 6), 0) << "the streamed sound was silent";
        EXPECT_NE(each->err.find(" src=sep "), std::string::npos) << "no sequence played a note";
    }
    const size_t presented = r.out.find("presented ");
    ASSERT_NE(presented, std::string::npos);
    const std::string line = r.out.substr(presented, r.out.find('\n', presented) - presented);
    EXPECT_NE(again.out.find(line + "\n"), std::string::npos) << line;
    std::set<std::string> pictures;
    for (const Shot& shot : row.shots) pictures.insert(shot.file);
    for (const std::string& file : pictures) {
        const std::string picture = fileText(tmp + "/" + file);
        EXPECT_FALSE(picture.empty()) << file;
        EXPECT_EQ(fileText(tmp + "_again/" + file), picture) << file;
    }
}

// An exporter's closing line in standard error, "[kind] Done: ..." without
// its newline; "" when it said none.
std::string doneLine(const std::string& err, const std::string& kind) {
    const std::string head = "[" + kind + "] Done: ";
    const size_t at = err.find(head);
    return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

// The number a Done line gives just before `what` (" written", " failed");
// -1 when it gives none.
long doneCount(const std::string& line, const std::string& what) {
    const size_t at = line.find(what);
    if (at == std::string::npos) return -1;
    size_t from = at;
    while (from > 0 && line[from - 1] >= '0' && line[from - 1] <= '9') from--;
    return from == at ? -1 : atol(line.c_str() + from);
}

// How many halfwords of a video memory dump (1024 x 512, little-endian)
// hold the 15-bit colour (the mask bit aside) in the rows the field's tiles
// take their palettes from (240-251) and elsewhere, "in out", by Python.
std::string tilePaletteHolds(const std::string& dump, int colour) {
    return commandOutput("/usr/bin/python3 -c \"import struct, sys\n"
                         "v = struct.unpack('<524288H', open(sys.argv[1], 'rb').read())\n"
                         "rows = [i // 1024 for i in range(len(v)) if v[i] & 0x7FFF == int(sys.argv[2])]\n"
                         "n = sum(1 for r in rows if 240 <= r < 252)\n"
                         "print(n, len(rows) - n)\" '" + dump + "' " + std::to_string(colour) + " 2>&1");
}

// Every exporter over the whole disc into the user folder's data folder;
// what it wrote read back by the independent tools (pngcheck, soxi, ffprobe,
// the Khronos glTF validator); a start of the game over the same folder
// finds every exported file as it wrote it, and the lab still runs to the
// field beside the exported portraits; then a picture and a text edited in
// the data folder, and the same two as a mod with an edited sound sample, are
// read back by the next starts and the edited text is seen in the lab; a stage
// tile and a stage object piece likewise, in the stage they belong to, and a
// menu piece in the field menu; a mod's new creature on an edited model is
// met in a battle.
// The field menu's items screen over its backdrop, opened from stage 200's
// field once its event has set story step 4, the step the menu opens from
// (the way the album's and the saves' runs take).
const char* const kItemsScreen = AFTER_NAMING STORY_STEP_4 "still,start,still,cross,wait,still,reach:1000";
// The frame at which the lab, opened by a talk after the naming, shows its
// title (its panels still unfolding).
#define LAB_TITLE_FRAME "1240"

class GameExport : public GameRun {};

TEST_F(GameExport, EveryKindIsWrittenAndReadBackByTheIndependentTools) {
    ASSERT_TRUE(ok) << why;
    const std::string tmp = dir + "/export";
    std::filesystem::create_directories(tmp);
    // The stage rows: the stage data export names each stage's sprite sheet
    // from them, and the stage-object exporter reads it there.
    putDataFiles(tmp);
    ProgramRun r = runProgram(tmp, "", {img.cue, "--export-all"});
    ASSERT_EQ(r.code, 0) << r.out << r.err.substr(0, 4000);
    EXPECT_NE(r.out.find("export-all: Done\n"), std::string::npos) << r.out;
    const std::string data = tmp + "/user/data";
    for (const std::string& done : std::vector<std::string>
         {"[video] Done: 1 movies in " + data + "/video, 0 failed\n", "[audio] Done: 71 banks in " + data + "/audio, 0 failed\n",
          "[models] Done: 95 models in " + data + "/vaskrel, 0 failed\n",
          "[menus] Done: 8 screens in " + data + "/menus, ",
          // The partners' field sprites too: their archives are named by the actors' animation entries.
          "[partners] Done: 8 partners in " + data + "/partners, 648 written, 0 kept, 0 new beside edited, 0 failed, ",
          // The other characters' archives; the partners' are the partners' export's.
          "[sprites] Done: 2 sprites (4 frames) ",
          // The five card files' 64 cards each: a face and a card.json for every one.
          "[cards] Done: 320 cards in " + data + "/cards, 640 written, 0 kept, 0 new beside edited, 0 failed, ",
          // Stages 785, 210 and 780 (the first stage's own background):
          // sixteen tiles each and the pack's tiles.json.
          "[stages] Done: 3 stages in " + data + "/stages, 0 failed, 48 tiles, 51 files written, ",
          // Their map objects and each stage's objects.json: 785's lift
          // platform, the two pieces of 210's sheet.
          "[stage objects] Done: 2 stages in " + data + "/stages with 3 pieces (0 with pixels past their pages), "
          "0 pieces listed without a PNG, 0 stages without objects, 5 written, 0 kept, 0 new beside edited, 0 failed, "})
        EXPECT_NE(r.err.find(done), std::string::npos) << done;
    // Every kind the disc gives closes with its Done line: something written
    // (the movies, banks and models: converted) and nothing failed.
    for (const auto& [kind, count] : std::vector<std::pair<const char*, const char*>>{
             {"video", " movies"}, {"audio", " banks"}, {"models", " models"}, {"raw", " written"},
             {"partners", " written"}, {"menus", " written"}, {"cards", " written"}, {"sprites", " written"},
             {"stages", " files written"}, {"stage objects", " written"}}) {
        const std::string line = doneLine(r.err, kind);
        EXPECT_GT(doneCount(line, count), 0) << kind << ": " << line;
        EXPECT_EQ(doneCount(line, " failed"), 0) << kind << ": " << line;
    }
    // Each kind's progress ends with its count of everything it wrote (the
    // lines between are throttled), in the table's order, before "Done".
    EXPECT_EQ("", firstLineOutOfOrder(r.out, {"export-all: Videos 1/1\n", "export-all: Audio 71/71\n",
                                              "export-all: Models 95/95\n", "export-all: Stages 3/3\n",
                                              "export-all: Done\n"}))
        << r.out;
    for (const char* kind : {"Videos", "Audio", "Models", "Stages"}) {
        const std::string head = std::string("export-all: ") + kind + " ";
        const size_t last = r.out.rfind(head);
        ASSERT_NE(last, std::string::npos) << kind;
        const std::string line = r.out.substr(last + head.size(), r.out.find('\n', last) - last - head.size());
        const size_t slash = line.find('/');
        EXPECT_TRUE(slash != std::string::npos && line.substr(0, slash) == line.substr(slash + 1)) << kind << ": " << line;
    }
    // Each kind's files, then what the tools make of them.
    const std::string find = "find '" + data + "' -type f -name ";
    EXPECT_EQ(commandOutput(find + "'*.png' | wc -l | awk '$1 > 500 {print \"many\"}'"), "many\n");
    EXPECT_EQ(commandOutput(find + "'*.png' -print0 | xargs -0 pngcheck -q 2>&1; echo $?"), "0\n");
    // Card 61's face as the exporter wrote it, read by Pillow (its last line:
    // Pillow warns of the palette's transparent index): the disc's face
    // colour framed in the card's own (61 x 37 as 15 bits).
    EXPECT_EQ(commandOutput(find + "'face.png' -path '*/cards/c*' | wc -l"), "320\n");
    const std::string face = shotFacts(data + "/cards/c061/face.png", "255,0,255;140,49,16");
    EXPECT_EQ(face.substr(face.rfind('\n', face.size() - 2) + 1), "32 32 1024 11\n") << face;
    // Stage 785's first tile: its 32 x 32 picture in the pack's colours, the
    // first (1: 5,1,0 as 15 bits) at its top left, the last (125: 17,16,4)
    // at its bottom right.
    EXPECT_EQ(commandOutput(find + "'*.png' -path '*/stages/s*/tiles/*' | wc -l"), "48\n");
    EXPECT_EQ(shotFacts(data + "/stages/s785/tiles/00_00.png", "41,8,0;140,132,33"), "32 32 1024 11\n");
    EXPECT_EQ(commandOutput(find + "'*.wav' -print0 | xargs -0 -n1 soxi -t 2>&1 | sort | uniq -c | awk '{print $1, $2}'"),
              "142 wav\n");
    EXPECT_EQ(commandOutput(find + "'*.wav' -print0 | xargs -0 -n1 soxi -r 2>&1 | sort -u"), "44100\n");
    EXPECT_EQ(commandOutput("ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 '" + data +
                            "/video/MOVIEOPN.avi' 2>&1"),
              "video,32,32\naudio\n");
    const std::string node = "node ";  // NODE_PATH names the validator's modules
    if (commandOutput(node + "-e \"require('gltf-validator')\" 2>/dev/null && echo yes") == "yes\n") {
        const std::string report =  commandOutput(find + "'*.gltf' -print0 | xargs -0 " + node + QZK_SOURCE_DIR +
                                                 "/tests/fixtures/model/validate_gltf.js | awk '{print $2, $3, $4, $5}' | sort | uniq -c");
        EXPECT_EQ(report, "     95 errors 0 warnings 0\n") << report;
    } else {
        ADD_FAILURE() << "the gltf-validator package is missing (./dev test installs it)";
    }

    // The next start finds every exported file as it wrote it.
    // The lab, opened by the talk of character 1 of the stage after the
    // naming, and left at once.
    const char* const lab = AFTER_NAMING "walkto:char:1,cross,wait,still,triangle,reach:2D8";
    ProgramRun again = runProgram(tmp, "", {img.cue, "8000", tmp + "/shot.png", "0", lab, LAB_TITLE_FRAME});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("end: reached mode 0x2D8 -> end of run\n"), std::string::npos) << again.out;
    EXPECT_NE(again.err.find("[raw] Done: 4 kinds (4 up to date) in " + data + "/raw, 0 files looked at, 0 written, "),
              std::string::npos);
    // The partners, the screens' pieces, the sprites, the cards and the stage
    // objects are up to date: nothing to say.
    EXPECT_EQ(again.err.find("[partners] Done"), std::string::npos);
    EXPECT_EQ(again.err.find("[menus] Done"), std::string::npos);
    EXPECT_EQ(again.err.find("[sprites] Done"), std::string::npos);
    EXPECT_EQ(again.err.find("[cards] Done"), std::string::npos);
    EXPECT_EQ(again.err.find("[stage objects] Done"), std::string::npos);
    EXPECT_EQ(again.err.find(" override "), std::string::npos) << "nothing is edited yet";
    // The lab's title (entry 1 of its texts) ends before this window: no ink in it.
    const char* const titleEnd = "187,18,215,36";
    const std::string shorter = shotFacts(tmp + "/shot_f" LAB_TITLE_FRAME ".png", kInk, titleEnd);
    EXPECT_EQ(shorter.substr(0, 8) + shorter.substr(shorter.size() - 2), "320 240 0\n") << shorter;

    // A pixel of partner 0's portrait and a line of the lab's texts edited
    // in the data folder: the partner art packer and the text layer read
    // them back at the next start, and the lab's title is drawn three times
    // as long.
    const std::string keep = tmp + "/unedited";
    std::filesystem::create_directories(keep);
    std::string key = commandOutput("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/edit_export.py '" + data + "' '" +
                                    keep + "' 2>&1");
    ASSERT_FALSE(key.empty());
    key.pop_back();
    const std::string portrait = "partners/" + key + "/portrait.png", texts = "text/eng/esvklabo.json";
    EXPECT_EQ(commandOutput("pngcheck -q '" + data + "/" + portrait + "'; echo $?"), "0\n");
    ProgramRun edited = runProgram(tmp, "QZK_TEXT_TRACE=1", {img.cue, "8000", tmp + "/edited.png", "0", lab, LAB_TITLE_FRAME});
    ASSERT_EQ(edited.code, 0) << edited.out;
    EXPECT_NE(edited.out.find("end: reached mode 0x2D8 -> end of run\n"), std::string::npos) << edited.out;
    EXPECT_NE(edited.err.find("[partners] override " + key + "/portrait.png from data\n"), std::string::npos) << edited.err;
    EXPECT_NE(edited.err.find(" ESVKLABO.BIN served from data (edited) "), std::string::npos);
    const std::string longer = shotFacts(tmp + "/edited_f" LAB_TITLE_FRAME ".png", kInk, titleEnd);
    EXPECT_EQ(longer.substr(0, 8) + longer.substr(longer.size() - 2), "320 240 1\n") << longer;

    // Stage 785's tile 03_02 (in view where the naming leaves the player,
    // left of the lift's platform) with one colour made green
    // (0x03E0), and the colour of the stage's one map object piece (the
    // lift's platform) made blue, edited in the data folder: in that stage
    // the tile overrides serve the edited tile, which the field loads into
    // video memory (its palette row holds the green) and draws in the map
    // layer once the stage shows, and the stage-object packer puts the
    // piece's palette into the stage's MASK file as the field loads it, so
    // the platform is drawn blue.
    const auto inStage = [&](const std::string& name) {
        return runProgram(tmp,
                          "QZK_LOG=trace QZK_LOG_CHANNELS=images QZK_OT_DUMP=1000 QZK_VRAM_DUMP='" + tmp + "/" + name +
                              ".vram'",
                          {img.cue, "8000", tmp + "/" + name + ".png", "0", AFTER_NAMING "still:60,reach:2D8"});
    };
    // The platform's 32 x 8 pixels in the last frame: all blue, none of its own ink.
    const auto expectBluePlatform = [&](const std::string& name) {
        const std::string shot = tmp + "/" + name + ".png";
        EXPECT_EQ(windowCount(shot, {"", "", 144, 124, 176, 132, "0,0,255", 0}), 32 * 8) << name;
        EXPECT_EQ(windowCount(shot, {"", "", 0, 0, 320, 240, kPlatformInk, 0}), 0) << name;
    };
    // The tile's 32 x 32 picture in the last frame, where the camera puts
    // its cell (the platform covers two of the pixels in the edited colour):
    // the colour the edit replaces (the tile's 13,10,0), or the green.
    const auto expectTile = [&](const std::string& name, const char* colour, const char* other) {
        const std::string shot = tmp + "/" + name + ".png";
        EXPECT_EQ(windowCount(shot, {"", "", 116, 124, 148, 156, colour, 0}), 9) << name << " " << colour;
        EXPECT_EQ(windowCount(shot, {"", "", 116, 124, 148, 156, other, 0}), 0) << name << " " << other;
    };
    const char* const tileColour = "107,82,0";
    const char* const green = "0,255,0";
    // The stage as exported, then edited.
    ProgramRun plain = inStage("plain");
    ASSERT_EQ(plain.code, 0) << plain.out;
    expectTile("plain", tileColour, green);
    EXPECT_EQ(windowCount(tmp + "/plain.png", {"", "", 144, 124, 176, 132, kPlatformInk, 0}), 32 * 8);
    EXPECT_EQ(tilePaletteHolds(tmp + "/plain.vram", 0x03E0), "0 0\n");
    const std::string stageKeep = tmp + "/unedited_stage";
    std::filesystem::create_directories(stageKeep);
    const std::string stageEdits = commandOutput("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/edit_stage_export.py '" +
                                                 data + "' '" + stageKeep + "' 2>&1");
    const std::string tile = "stages/s785/tiles/03_02.png", piece = "stages/s785/objects/f000p00.png";
    ASSERT_EQ(stageEdits, tile + "\n" + piece + "\n");
    ProgramRun stage = inStage("stage");
    ASSERT_EQ(stage.code, 0) << stage.out;
    EXPECT_NE(stage.out.find("end: reached mode 0x2D8 -> end of run\n"), std::string::npos) << stage.out;
    EXPECT_NE(stage.err.find("[images] override stages/s785/tiles/03_02.png from data (edited)\n"), std::string::npos)
        << stage.err;
    EXPECT_NE(stage.err.find("[stage objects] override s785/objects/f000p00.png (colours) from data (edited)\n"),
              std::string::npos)
        << stage.err;
    EXPECT_NE(stage.err.find("[images] load <piece page> (override)\n"), std::string::npos);
    expectBluePlatform("stage");
    expectTile("stage", green, tileColour);
    // Its palette row holds the green once; the frame drawn by the dump's
    // frame holds the tile's nine pixels of it.
    EXPECT_EQ(tilePaletteHolds(tmp + "/stage.vram", 0x03E0), "1 9\n");

    // The field menu's backdrop piece (its screen's pages and sheet are the
    // menu's two rows) with its colour made blue in the data folder: the
    // piece packer patches the palette into the pages as the menu loads
    // them, and the backdrop's grid behind the items screen is drawn blue.
    const auto inMenu = [&](const std::string& name) {
        return runProgram(tmp, "QZK_LOG=trace QZK_LOG_CHANNELS=menus",
                          {img.cue, "8000", tmp + "/" + name + ".png", "0", kItemsScreen, "1"});
    };
    // The backdrop's colour over the whole last frame, the screen's texts
    // and pictures aside: the dim of the disc's block, or the blue.
    const auto expectBackdrop = [&](const std::string& name, const char* colour, const char* other) {
        const std::string shot = tmp + "/" + name + ".png";
        EXPECT_GT(windowCount(shot, {"", "", 0, 0, 320, 240, colour, 0}), 60000) << name << " " << colour;
        EXPECT_EQ(windowCount(shot, {"", "", 0, 0, 320, 240, other, 0}), 0) << name << " " << other;
    };
    const char* const blue = "0,0,255";
    ProgramRun menuPlain = inMenu("menu_plain");
    ASSERT_EQ(menuPlain.code, 0) << menuPlain.out;
    EXPECT_NE(menuPlain.out.find("end: reached mode 0x1000 -> end of run\n"), std::string::npos) << menuPlain.out;
    expectBackdrop("menu_plain", kDim, blue);
    const std::string menuPiece = commandOutput("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/edit_menu_export.py '" +
                                                data + "' '" + stageKeep + "' 2>&1");
    ASSERT_EQ(menuPiece, "menus/stmenu/f029p00.png\n");
    ProgramRun menu = inMenu("menu");
    ASSERT_EQ(menu.code, 0) << menu.out;
    EXPECT_NE(menu.out.find("end: reached mode 0x1000 -> end of run\n"), std::string::npos) << menu.out;
    EXPECT_NE(menu.err.find("[menus] override stmenu/f029p00.png (colours) from data (edited)\n"), std::string::npos)
        << menu.err.substr(0, 4000);
    expectBackdrop("menu", blue, kDim);

    // The same files as a mod of their own, over a data folder put back
    // as exported: the mod's copies are served.
    const std::string mod = tmp + "/user/mods/relabel";
    for (const std::string& f : {tile, piece}) {
        std::filesystem::create_directories(std::filesystem::path(mod + "/" + f).parent_path());
        std::filesystem::rename(data + "/" + f, mod + "/" + f);
        std::filesystem::copy_file(stageKeep + "/" + std::filesystem::path(f).filename().string(), data + "/" + f);
    }
    for (const std::string& f : {portrait, texts}) {
        std::filesystem::create_directories(std::filesystem::path(mod + "/" + f).parent_path());
        std::filesystem::rename(data + "/" + f, mod + "/" + f);
        std::filesystem::copy_file(keep + "/" + std::filesystem::path(f).filename().string(), data + "/" + f);
    }
    // And a sample of the lab's sound bank, its exported WAV at half the
    // loudness: the audio mod path encodes it anew when the bank opens.
    const std::string sample = "audio/BANK01/vag_001.wav";
    std::filesystem::create_directories(mod + "/audio/BANK01");
    EXPECT_EQ(commandOutput("/usr/bin/python3 -c \"import sys, wave, array\n"
                            "r = wave.open(sys.argv[1])\n"
                            "p = r.getparams()\n"
                            "a = array.array('h', r.readframes(p.nframes))\n"
                            "w = wave.open(sys.argv[2], 'wb')\n"
                            "w.setparams(p)\n"
                            "w.writeframes(array.array('h', (v // 2 for v in a)).tobytes())\n"
                            "print(p.nframes)\" '" + data + "/" + sample + "' '" + mod + "/" + sample + "' 2>&1"),
              "112\n");
    std::ofstream(mod + "/mod.json") << "{\"format\": \"mod-v1\"}\n";
    // And enemy 200's exported model, made twice as tall, as the model of a
    // content mod's new creature based on that enemy: the model packer bakes
    // the edited mesh as the creatures are installed.
    const std::string remodel = tmp + "/user/mods/remodel";
    std::filesystem::create_directories(remodel);
    std::ofstream(remodel + "/mod.json") << "{\"format\": \"mod-v1\", \"kind\": \"content\"}\n";
    EXPECT_EQ(commandOutput("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/edit_model_export.py '" + data + "' '" +
                            remodel + "' 200 spiky 2>&1"),
              "4\n");
    std::ofstream(tmp + "/user/settings.ini", std::ios::app)
        << "[mods]\norder = relabel, remodel\n[debug]\nlog = mods\n";
    ProgramRun modded = runProgram(tmp, "QZK_TEXT_TRACE=1", {img.cue, "8000", tmp + "/modded.png", "0", lab, LAB_TITLE_FRAME});
    ASSERT_EQ(modded.code, 0) << modded.out;
    EXPECT_NE(modded.out.find("end: reached mode 0x2D8 -> end of run\n"), std::string::npos) << modded.out;
    EXPECT_NE(modded.err.find("[partners] override " + key + "/portrait.png from mods/relabel\n"), std::string::npos)
        << modded.err;
    EXPECT_NE(modded.err.find(" ESVKLABO.BIN served from mods "), std::string::npos);
    EXPECT_NE(modded.err.find(modsFixtureSampleTaken("relabel", "audio/BANK01/vag_001.wav") +
                              "44100 Hz mono, 112 frames at 44100 Hz, 64 ADPCM bytes, plays once)\n"),
              std::string::npos)
        << modded.err.substr(0, 4000);
    EXPECT_EQ(shotFacts(tmp + "/modded_f" LAB_TITLE_FRAME ".png", kInk, titleEnd), longer);
    size_t at = 0;
    for (const char* line : {"[vaskrel] vaskrel remodel:spiky = id 471 (based on 200)\n",
                             "[models] remodel:spiky: model: 2 bones, 12 polygons, rest height 4 glTF units, scale "
                             "1000 -> 4000 game units high\n",
                             "[models] remodel:spiky: baked 2 bones, 12 polygons, ",
                             "[vaskrel] vaskrel \"remodel:spiky\": own enemy info row 52 (template qzk:vaskrel/200)\n"}) {
        at = modded.err.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << modded.err.substr(0, 4000);
    }
    ProgramRun stageModded = inStage("modded");
    ASSERT_EQ(stageModded.code, 0) << stageModded.out;
    // The next start takes the baked model from the cache.
    const size_t cached = stageModded.err.find("[models] remodel:spiky: ");
    EXPECT_NE(stageModded.err.find(" bytes from the cache in ", cached), std::string::npos)
        << stageModded.err.substr(0, 4000);
    EXPECT_NE(stageModded.err.find("[images] override stages/s785/tiles/03_02.png from mods/relabel\n"),
              std::string::npos)
        << stageModded.err;
    EXPECT_NE(stageModded.err.find("[stage objects] override s785/objects/f000p00.png (colours) from mods/relabel\n"),
              std::string::npos)
        << stageModded.err;
    expectBluePlatform("modded");
    expectTile("modded", green, tileColour);
    EXPECT_EQ(tilePaletteHolds(tmp + "/modded.vram", 0x03E0), "1 9\n");

    // The new creature in a battle: the mod adds a field encounter of it and
    // one of enemy 200 as it was, and patches the talk of stage 785's
    // character 10 to start one of them (a port action). The battle's
    // capture shows the enemy's name: the creature's own (Spiky) where the
    // unedited enemy's stands in the other run.
    std::filesystem::create_directories(remodel + "/tables");
    std::filesystem::create_directories(remodel + "/stages/s785");
    std::ofstream(remodel + "/tables/field_encounters.json")
        << "{\"format\": \"field_encounters-v1\", \"rows\": {"
           "\"remodel:plain\": {\"enemies\": [{\"enemy\": 200, \"level\": 1, \"hp\": 30, \"mp\": 0, \"strength\": 1}]}, "
           "\"remodel:spiky\": {\"enemies\": [{\"enemy\": \"remodel:spiky\", \"level\": 1, \"hp\": 30, \"mp\": 0, "
           "\"strength\": 1}]}}}\n";
    const auto inBattle = [&](const std::string& name) {
        std::ofstream(remodel + "/stages/s785/stage.json")
            << "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 10, \"talks\": [{\"entry\": 8, "
               "\"actions\": [[\"start-battle\", \"remodel:" + name + "\", 10, 2]]}]}], \"add\": [], \"remove\": []}}\n";
        ProgramRun b = runProgram(tmp, "", {img.cue, "8000", tmp + "/battle_" + name + ".png", "0",
                                            AFTER_NAMING "walkto:char:10,cross,wait,still,reach:600", "1"});
        EXPECT_EQ(b.code, 0) << b.out;
        EXPECT_EQ("", firstLineOutOfOrder(b.out, {"boot: mode 0x600 (FIGHTSTG (battle))\n", "end: reached mode 0x600 -> end of run\n"}))
            << b.out;
        return b;
    };
    const ProgramRun plainBattle = inBattle("plain"), spikyBattle = inBattle("spiky");
    EXPECT_NE(plainBattle.err.find("[stages] starting the field battle 335 (fight stage 10, music 2)\n"), std::string::npos)
        << plainBattle.err.substr(0, 4000);
    EXPECT_NE(spikyBattle.err.find("[stages] starting the field battle 336 (fight stage 10, music 2)\n"), std::string::npos)
        << spikyBattle.err.substr(0, 4000);
    // The fight stage is one of our own: every model the battle makes reads
    // a whole header.
    for (const ProgramRun* b : {&plainBattle, &spikyBattle})
        EXPECT_EQ(b->err.find("a model header is missing"), std::string::npos) << b->err.substr(0, 4000);
    // The enemy's name at the top left, in the font's ink: the glyphs of
    // another name.
    const int plainInk = windowCount(tmp + "/battle_plain.png", {"", "", 16, 16, 64, 36, kInk, 0});
    const int spikyInk = windowCount(tmp + "/battle_spiky.png", {"", "", 16, 16, 64, 36, kInk, 0});
    EXPECT_GT(plainInk, 0);
    EXPECT_GT(spikyInk, 0);
    EXPECT_NE(spikyInk, plainInk);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, GameRun, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The field menu's screens from a field stage, a save from the field, and
// after the program has quit a load from the title: the loaded game, saved
// again into the next slot, is the first save byte for byte but for the play
// time and the checksum over it. The play time must differ: it counts every
// frame, and frames pass between the load and the second save, so the
// second save's is checked to be the later one instead. The first run goes
// from power-on through a new game and the naming (ALMA typed on the
// keyboard) into the stage after it, whose talks give item 402 and lead on
// through stage 200 (story step 4, from which the field menu opens) to
// stage 225's field. The loaded game holds item 402, so the field menu
// offers its sixth option, the card screen, which leaves for the card album.
const char* const kMenusAndSave =
    "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait,wait,name:ALMA,namedrive,field,"
    "walkto:char:7,cross,still," STORY_STEP_4 "cross,wait,field,"                 // into stage 225
    "still,start,still,cross,wait,still,triangle,"                               // the items screen
    "still,down,still,cross,still,cross,still,down,still,cross,still,triangle,"  // party order: 1 and 3 trade
    "still,down,still,cross,still,triangle,"                                     // the map
    "still,down,still,down,still,cross,still,cross,still,cross,still,triangle,"  // status, the form panel
    "still,down,still,cross,still,triangle,still,triangle,still,triangle,"       // the equipment panel
    "still,triangle,wait,field,still,"                                           // back to the field
    "walkto:char:0,cross,wait,still,cross,still,cross,still,cross,still:200,cross,"  // create the file, save slot 1
    "still,triangle,still,triangle,wait,field,reach:207";
// Frames of the first run at which each screen the menu opens stands: the
// items, the map, the form panel, the status and the equipment panel.
#define MENU_SCREEN_FRAMES "2420,2865,3230,3320,3400"
// Each screen's own windows: where its texts stand (the disc's font) and
// where its pictures do.
const Window kMenuWindows[] = {
    // The items screen: the item list's names, and the list's pictures;
    // the system sheet's title panel and the three pages' panels.
    {"items", "shot_f2420.png", 176, 48, 224, 128, kInk, 190},
    {"items", "shot_f2420.png", 96, 64, 112, 128, kSquare, 64},
    {"items", "shot_f2420.png", 34, 13, 42, 21, kSystemInk, 64},
    {"items", "shot_f2420.png", 0, 17, 8, 118, kSystemInk, 3 * 64},
    {"items", "shot_f2420.png", 103, 19, 107, 120, kSystemInk, 3 * 32},
    // The map: its picture under the menu's top line, the spots and the cursor.
    {"map", "shot_f2865.png", 0, 16, 320, 240, kGreen, 60000},
    {"map", "shot_f2865.png", 100, 60, 300, 200, kSquare, 4 * 64},
    // The form panel: its two columns of texts, and two pictures.
    {"form panel", "shot_f3230.png", 96, 112, 160, 224, kInk, 250},
    {"form panel", "shot_f3230.png", 224, 96, 304, 128, kInk, 50},
    {"form panel", "shot_f3230.png", 64, 96, 80, 112, kSquare, 64},
    // The status: the partner's values, and two pictures beside them.
    {"status", "shot_f3320.png", 160, 112, 224, 224, kInk, 220},
    {"status", "shot_f3320.png", 160, 48, 176, 64, kSquare, 64},
    {"status", "shot_f3320.png", 160, 112, 176, 128, kSquare, 64},
    // The equipment panel: the slots' texts, and the panel's picture.
    {"equipment", "shot_f3400.png", 160, 48, 224, 144, kInk, 220},
    {"equipment", "shot_f3400.png", 144, 32, 176, 48, kSquare, 64},
};

// The memory-card screen while the save's bar runs: its backdrop a purple
// grid over the screen, the backdrop's edge (frame 31 at 25, 0) and the main
// window (frame 33 at 5, 89) squares of the screen's own colour.
#define MEMCARD_SCREEN_FRAME "4050"
const Window kMemCardWindows[] = {
    {"memory card", "shot_f4050.png", 0, 0, 320, 240, kPurple, 60000},
    {"memory card", "shot_f4050.png", 25, 0, 33, 8, kMemCardSquare, 64},
    {"memory card", "shot_f4050.png", 5, 89, 13, 97, kMemCardSquare, 64},
};

// The fewest pixels in which any two of the pictures differ, by Pillow.
int fewestDifferingPixels(const std::vector<std::string>& paths) {
    std::string cmd = "/usr/bin/python3 -c \"import sys, itertools\nfrom PIL import Image\n"
                      "ims = [list(Image.open(p).convert('RGB').getdata()) for p in sys.argv[1:]]\n"
                      "print(min(sum(1 for p, q in zip(a, b) if p != q) for a, b in itertools.combinations(ims, 2)))\"";
    for (const std::string& p : paths) cmd += " '" + p + "'";
    return atoi(commandOutput(cmd + " 2>&1").c_str());
}

// Frames of the second run at which the field menu's strip stands with its
// six options, and the card screen with its choices.
#define STRIP_FRAME "2000"
#define CARD_SCREEN_FRAME "2350"
const char* const kLoadAndSaveAgain =
    "start,wait,skipmovie,waittitle,startuntil,still,down,still,cross,wait,"  // continue
    "still,cross,still,cross,still:200,cross,wait,field,"                     // load slot 1
    "still,walkto:char:0,cross,wait,still,cross,still,right,still,cross,still:200,cross,"  // save slot 2
    "still,triangle,still,triangle,wait,field,"
    "still,start,still,down,still,down,still,down,still,down,still,down,still,cross,wait,still,"  // the card screen
    "cross,reach:1200";                                                                            // the album

// The bytes of the game block that hold the count of item 402 and the play time.
enum { CARD_ITEM_COUNT_AT = 124 + 402, PLAY_TIME_AT = 72, PLAY_TIME_END = 84 };

// The independent reader's place of the game block in a slot file's bytes:
// where it starts and its length.
const char* const kGameBlockAt =
    "def block(d):\n"
    "    assert d[:8] == b'QZKSAVE\\\\0'\n"
    "    at = d.index(b'GAME')\n"
    "    return at + 8, struct.unpack_from('<I', d, at + 4)[0]\n";

// The game blocks of the two slot files as the independent reader sees
// them: "same" or the offsets that differ, each block's own checksum, the
// count of item 402 and whether the second play time is the later one.
std::string compareSlots(const std::string& saves) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, struct\n" + std::string(kGameBlockAt) +
        "def game(path):\n"
        "    d = open(path, 'rb').read()\n"
        "    g, n = block(d)\n"
        "    return d[g:g + n]\n"
        "a, b = game(sys.argv[1] + '/slot0.qzksave'), game(sys.argv[1] + '/slot1.qzksave')\n"
        "def sealed(g):\n"
        "    x = 0\n"
        "    for v in g[4:]: x ^= v\n"
        "    return x == g[0]\n"
        "diff = [i for i in range(len(a)) if a[i] != b[i]]\n"
        "party = struct.unpack_from('<3i', a, 112)\n"
        "def played(g):\n"
        "    f, h, m, s = struct.unpack_from('<i3h', g, " + std::to_string(PLAY_TIME_AT) + ")\n"
        "    return (h, m, s, f)\n"
        "print(len(a), len(b), sealed(a), sealed(b), 'name=' + ''.join(chr(c - 0x0E + 65) for c in a[84:88]), 'party=%d,%d,%d' % party,\n"
        "      'item402=%d,%d' % (a[" + std::to_string(CARD_ITEM_COUNT_AT) + "], b[" + std::to_string(CARD_ITEM_COUNT_AT) + "]),\n"
        "      'later' if played(b) > played(a) else 'not later',\n"
        "      'same' if all(i == 0 or " + std::to_string(PLAY_TIME_AT) + " <= i < " + std::to_string(PLAY_TIME_END) +
        " for i in diff) else diff[:8])\" '" + saves + "' 2>&1";
    return memcard_test::runCommand(cmd);
}

TEST(GameRunSaves, TheFieldMenuSavesQuitsAndTheLoadedGameSavesTheSameBlock) {
    const std::string dir = discTempDir("game_run_saves");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run";
    // The disc's data folder files hold the rows and documents of the
    // stages on the way (785, 200) and of stage 225, whose character the
    // save is made by.
    putDiscData(prepared, tmp);
    ProgramRun a = runProgram(tmp, "", {img.cue, "8000", tmp + "/shot.png", "0", kMenusAndSave,
                                        MENU_SCREEN_FRAMES "," MEMCARD_SCREEN_FRAME});
    ASSERT_EQ(a.code, 0) << a.out.substr(0, 4000) << a.err;
    size_t at = 0;
    for (const char* line : {"pad: name typed on the keyboard: ALMA\n", "pad: walkto: character 7 at (60, 200)",
                             "boot: mode 0x200 (FIELDSTG", "boot: mode 0x207 (FIELDSTG", "boot: mode 0x1000 (STSTATUS",
                             "boot: mode 0x207 (FIELDSTG", "pad: walkto: character 0 at (253, 359)",
                             "boot: mode 0xC00 (STGMCARD", "boot: mode 0x207 (FIELDSTG",
                             "end: reached mode 0x207 -> end of run\n", "boot: final party 7,6,0;"}) {
        const size_t found = a.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << "\n" << a.out.substr(0, 6000);
        at = found;
    }
    EXPECT_EQ(a.err.find("pad: barrier"), std::string::npos) << a.err;
    EXPECT_EQ(a.err.find("the script stops"), std::string::npos) << "a step of the script gave up";
    for (const Window& w : kMenuWindows) expectWindow(tmp, w);
    for (const Window& w : kMemCardWindows) expectWindow(tmp, w);
    // The five screens and the field the run ends in differ from each other.
    std::set<std::string> screens = {tmp + "/shot.png"};
    for (const Window& w : kMenuWindows) screens.insert(tmp + "/" + w.file);
    ASSERT_EQ(screens.size(), 6u);
    EXPECT_GE(fewestDifferingPixels({screens.begin(), screens.end()}), 1000);
    EXPECT_EQ(a.err.find("STGMCARD_prevModes"), std::string::npos) << "the table of previous modes is found";

    ProgramRun b = runProgram(tmp, "", {img.cue, "8000", tmp + "/shot.png", "0", kLoadAndSaveAgain,
                                        STRIP_FRAME "," CARD_SCREEN_FRAME});
    ASSERT_EQ(b.code, 0) << b.out.substr(0, 4000) << b.err;
    at = 0;
    for (const char* line : {"boot: mode 0xE00 (STQZTITL", "boot: mode 0xC00 (STGMCARD", "boot: mode 0x207 (FIELDSTG",
                             "pad: walkto: character 0 at (253, 359)", "boot: mode 0x207 (FIELDSTG",
                             "boot: mode 0x1000 (STSTATUS", "boot: mode 0x1200", "end: reached mode 0x1200 -> end of run\n",
                             "boot: final party 7,6,0;"}) {
        const size_t found = b.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << "\n" << b.out.substr(0, 6000);
        at = found;
    }
    EXPECT_EQ(b.out.find("presented 8000 frames"), std::string::npos) << "the script ran out of frames";
    EXPECT_EQ(b.err.find("the script stops"), std::string::npos) << "a step of the script gave up";
    EXPECT_EQ(compareSlots(tmp + "/user/saves/default"),
              "9924 9924 True True name=ALMA party=7,6,0 item402=1,1 later same\n");
    // The strip's sixth option, then the card screen's two choices and its
    // help, in the disc's font.
    for (const auto& [frame, window] : std::vector<std::pair<const char*, const char*>>{
             {STRIP_FRAME, "189,118,215,132"}, {CARD_SCREEN_FRAME, "178,40,215,86"}, {CARD_SCREEN_FRAME, "18,196,40,224"}}) {
        const std::string shot = shotFacts(tmp + "/shot_f" + frame + ".png", kInk, window);
        int w = 0, h = 0, lit = 0;
        char have[4] = "";
        ASSERT_EQ(sscanf(shot.c_str(), "%d %d %d %3s", &w, &h, &lit, have), 4) << shot;
        EXPECT_EQ(w * 1000 + h, 320240) << window;
        EXPECT_GE(lit, 40) << window;
        EXPECT_EQ(std::string(have), "1") << window;
    }
    discRemoveTree(dir);
}

}  // namespace

namespace {

// Power-on, a new game and the naming; in the stage after the naming,
// character 12's talk gives item 4 and leaves for stage 225's field, where
// a warp would put the player (253, 375, facing down).
#define INTO_STAGE_225 AFTER_NAMING "walkto:char:12,cross,wait,field,still,"
// The frame at which the options screen stands over the field.
#define OPTIONS_FRAME "1450"

void putText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(discWriteFile(path, std::vector<uint8_t>(text.begin(), text.end()))) << path;
}

// A talk in stage 225 (its character walked up to after a warp) with its
// line's glyphs captured as they come: at the game's pace the first shows at
// frame 180 and each next 7 frames on; turned fast, at 175 and 2 frames on.
#define TALK_FRAMES "175,177,179,180,187,194"

// The talk run in tmp, its captures named by stem: the pixels of the font's
// ink at each of TALK_FRAMES, by Pillow ("" when the run failed).
std::string talkInk(const DiscImage& img, const std::string& tmp, const std::string& stem) {
    ProgramRun r = runProgram(tmp, "", {img.cue, "8000", tmp + "/" + stem + ".png", "0",
                                        "warp:225,4,field,walkto:char:0,cross,wait,reach:C00", TALK_FRAMES});
    if (r.code != 0 || r.out.find("end: reached mode 0xC00 -> end of run\n") == std::string::npos) return "";
    return commandOutput("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                         "ink = tuple(int(v) for v in sys.argv[3].split(','))\n"
                         "print(*(sum(1 for p in Image.open('%s_f%s.png' % (sys.argv[1], f)).convert('RGB').getdata()"
                         " if p == ink) for f in sys.argv[2].split(',')))\" '" +
                         tmp + "/" + stem + "' '" TALK_FRAMES "' '" + kInk + "' 2>&1");
}

// The options screen over the field: the key bound to cross is captured
// anew and the text speed turned on, the screen left; the settings file then
// holds both. A mod folder's item, technique and stage patch are loaded at
// the start, and the patch is applied when its stage is entered. Then, in
// the game: the patch's hidden spot, searched in front of the player, gives
// the mod's item as its prize; the item used in a battle; and the technique,
// taught by the mod to the first form a won battle gives, gained by that
// form in the next battle it fights in.
TEST(GameRunOptions, ABindingAndTheTextSpeedHoldAndAModFolderIsSeenInTheGame) {
    const std::string dir = discTempDir("game_run_options");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run", mod = tmp + "/user/mods/tide";
    // The disc's data folder files hold stage 225's characters and the
    // stages on the way there.
    linkPrepared(prepared, tmp);
    const std::string stamps = preparedStamps(prepared);
    putText(mod + "/mod.json", "{\"format\": \"mod-v1\", \"kind\": \"content\"}");
    putText(mod + "/content/items.json",
            "{\"format\": \"items-v1\", \"new\": {\"tonic\": {\"base\": 43, \"name\": {\"eng\": \"Tonic\"}}}}");
    // The technique's animation is script 1, which creature 100's fighter
    // holds; the creature gains it in its skill slot 1 at its level 2.
    putText(mod + "/content/techs.json",
            "{\"format\": \"techs-v1\", \"new\": {\"zap\": {\"base\": 3, \"name\": {\"eng\": \"Zap\"}, \"script\": "
            "1, \"learnedBy\": {\"100\": {\"slot\": 1, \"level\": 2}}}}}");
    // The spot lies on the tile the player faces where the talk's leave (or
    // a warp) puts it (253, 375, facing down); both prizes are the mod's item.
    putText(mod + "/stages/s225/stage.json",
            "{\"format\": \"stage-patch-v1\", \"hiddenSpots\": {\"add\": [{\"x\": 253, \"y\": 391}], \"prize\": "
            "{\"common\": [{\"item\": \"tide:tonic\"}], \"rare\": [{\"item\": \"tide:tonic\"}]}}}");
    putText(tmp + "/user/settings.ini", "[mods]\norder = tide\n[debug]\nlog = mods\n");
    // The talk's line, three glyphs of 13 pixels of ink each, at the game's
    // pace: one glyph each 7 frames, the whole line at frame 194.
    EXPECT_EQ(talkInk(img, tmp, "slow"), "0 0 0 13 26 39\n");
    // After power-on, a new game and the naming, a talk in the stage after
    // the naming gives item 4 and leaves for stage 225's field. F1 over the
    // field opens the screen; the controls tab's cross row (keyboard)
    // captures B; the display tab's text speed row is turned on; Escape
    // leaves. Every key goes down the keyboard's event path.
    ProgramRun r = runProgram(tmp, "",
                              {img.cue, "8000", tmp + "/shot.png", "0",
                               INTO_STAGE_225 "key:F1,key:Down,key:Down,key:Down,key:Down,key:Return,key:B,"
                               "key:E,key:E,key:Down,key:Down,key:Right,key:Escape,still:300,reach:207", OPTIONS_FRAME});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err;
    size_t at = 0;
    for (const char* line : {"pad: walkto: character 12 at (120, 480)", "boot: mode 0x207 (FIELDSTG",
                             ": key F1 pressed (mode 0x2", ": key Escape pressed",
                             "end: reached mode 0x207 -> end of run\n"}) {
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << "\n" << r.out.substr(0, 4000);
        at = found;
    }
    EXPECT_EQ(r.out.find("presented 8000 frames"), std::string::npos) << "the script ran out of frames";
    // A step that gave up stops the script, and reach: then ends the run in
    // its mode without the steps after it.
    EXPECT_EQ(r.err.find("the script stops"), std::string::npos) << "a step of the script gave up";
    for (const char* line : {"[mods] 1 active in ", "[items] item tide:tonic = id 403 (based on 43)\n",
                             "[techs] tech tide:zap = id 444 (based on 3)\n",
                             "[techs] tech tide:zap is learned by Vaskrel 100 in skill slot 1 at level 2 (replaces 0)\n",
                             "[stages] 1 stage patch file(s) kept\n",
                             "[stages] WSTAG225: slots 0 patched, 0 added, 0 removed; events 0 patched, 0 added; "
                             "battles 0 patched, 0 area(s) added; fishing 0 set, hidden spots 1 added, 2 prize list(s)"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err.substr(0, 4000);
    const std::string ini = fileText(tmp + "/user/settings.ini");
    EXPECT_NE(ini.find("[controls.keyboard]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\ncross = B\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\ntext_speed = on\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\norder = tide\n"), std::string::npos) << ini;
    // The options panel over the field: its frame's colour.
    const std::string open = shotFacts(tmp + "/shot_f" OPTIONS_FRAME ".png", "189,214,255");
    EXPECT_EQ(open.substr(0, 8), "320 240 ") << open;
    EXPECT_EQ(open.substr(open.size() - 2), "1\n") << open;

    // The search needs item 4 in the bag (the same talk gives it); the key
    // bound to cross above, B, on the spot finds the prize: the mod's item,
    // named by its key in the bag.
    ProgramRun found = runProgram(tmp, "QZK_ITEM_DUMP=1 QZK_LOG=trace QZK_LOG_CHANNELS=stages,settings",
                                  {img.cue, "8000", tmp + "/found.png", "0", INTO_STAGE_225 "key:B,still:200,reach:207"});
    ASSERT_EQ(found.code, 0) << found.out.substr(0, 4000) << found.err.substr(0, 4000);
    EXPECT_NE(found.out.find("end: reached mode 0x207 -> end of run\n"), std::string::npos) << found.out.substr(0, 4000);
    const size_t prize = found.err.find("[stages] hidden spot prize");
    ASSERT_NE(prize, std::string::npos) << found.err.substr(0, 4000);
    const size_t named = found.err.find(':', prize);
    EXPECT_EQ(found.err.substr(named, found.err.find('\n', named) + 1 - named), ": item 403\n");
    EXPECT_NE(found.err.find("[settings] text speed: fast\n"), std::string::npos) << found.err.substr(0, 4000);
    EXPECT_NE(found.out.find("\n[state] items: 4=1 403=1(tide:tonic) (2 kinds)\n"), std::string::npos) << found.out;
    // The same talk after the change: one glyph each 2 frames, the whole
    // line at frame 179, and the box gone before the slow line was whole.
    EXPECT_EQ(talkInk(img, tmp, "fast"), "13 26 39 39 0 0\n");

    // The mod's item, found again, used in the battle the stage's other
    // character starts by its talk, as its base (an item that heals).
    ProgramRun fought = runProgram(tmp, "QZK_ITEM_DUMP=1",
                                   {img.cue, "8000", tmp + "/fought.png", "0",
                                    INTO_STAGE_225 "key:B,still:200,players,walkto:char:1,cross,battleplan:ti,wait,wait,"
                                                   "wait,reach:207"});
    ASSERT_EQ(fought.code, 0) << fought.out.substr(0, 4000);
    EXPECT_EQ("", firstLineOutOfOrder(fought.out, {"pad: walkto: character 1 at (301, 375)",
                               "boot: mode 0x600 (FIGHTSTG (battle))\n", ": item menu, usable item -> cross",
                               "boot: mode 0x1400 (STFGTREP (battle report))\n", "end: reached mode 0x207 -> end of run\n"}))
        << fought.out.substr(0, 4000);
    EXPECT_NE(fought.err.find("[items] battle item 403 (base 43): script effect "), std::string::npos) << fought.err;
    EXPECT_EQ(fought.out.find(" 403=1(tide:tonic)"), std::string::npos) << "the item is used up";
    EXPECT_EQ(fought.out.find("pad: battle fired"), std::string::npos) << "the talk starts the battle, not the harness";

    // The technique by the game's own growth: after the naming, a talk's
    // won battle gives partner 0 creature 100 in its first form slot; the
    // same talk's next battle, in which partner 0 changes into that form and
    // is switched out (another partner wins it), gives the form its second
    // level, and with it the mod's technique, in its first skill. The stage
    // after the naming and its talks are the disc's data folder files. The
    // prepared folder's files they replace, and those the runs above read
    // through their links, stay as they were.
    putDiscData(prepared, tmp);
    EXPECT_TRUE(preparedStamps(prepared) == stamps) << "a file of " << prepared << " was written through a link";
    ProgramRun taught = runProgram(tmp, "QZK_ITEM_DUMP=1",
                                   {img.cue, "12000", tmp + "/taught.png", "0",
                                    AFTER_NAMING "walkto:char:10,cross,wait,battleplan:tttfs,wait,wait,"
                                                 "walkto:char:10,cross,wait,wait,wait,reach:2D8"});
    ASSERT_EQ(taught.code, 0) << taught.out.substr(0, 4000);
    EXPECT_EQ("", firstLineOutOfOrder(taught.out, {": the battle (encounter 36) started from the field\n",
                               ": command menu, Form change -> cross", ": form menu, first form slot -> cross",
                               ": command menu, Switch -> cross", "boot: mode 0x1400 (STFGTREP (battle report))\n",
                               "end: reached mode 0x2D8 -> end of run\n", "\n[state] techs: 0.0.0=444(tide:zap)\n",
                               "\n[state] slots: 0=100,"}))
        << taught.out.substr(0, 4000);
    discRemoveTree(dir);
}

}  // namespace


namespace {

// The whole-game disc but for three files: its fighters file lists none of
// the creatures its battles fight (the starter team's partners, the
// encounters' enemies), its fight stage 10 has no model, and the report's
// text files are damaged (every entry's offset far past the file's end), in
// a folder of its own with a user folder holding the disc's data folder
// files. True with the image.
bool damagedGame(const std::string& base, DiscImage* img, std::string* why) {
    GameDisc g;
    DiscSpec spec = gameDiscSpec(&g);
    gameDiscPutRow(&g, &spec, FIGHTERS_FILE,
                   qzktest::battleFile(QZK_SOURCE_DIR, "fighters460_disc_unlisted.bin"), "fighters");
    gameDiscPutRow(&g, &spec, STAGE_TABLE_FILE,
                   qzktest::battleFile(QZK_SOURCE_DIR, "stages459_disc_bare.bin"), "battle stages");
    // The text files lie under the country folders, by their names.
    for (int f = REPORT_TEXT_BASE; f < REPORT_TEXT_BASE + 7; f++) {
        int lang = 0, k = 0;
        char name[32];
        if (!tdFromIndex(f, &lang, &k) || lang >= TD_DISC_LANG_COUNT || tdFileName(lang, k, name, sizeof name) < 0)
            continue;
        const std::string path = std::string("AAA/DAT/COUNTRY/") + tdDiscDir(lang) + "/" + name;
        for (DiscEntry& e : spec.files) {
            if (e.path != path || e.data.size() < 4) continue;
            const size_t count = (size_t)e.data[0] | (size_t)e.data[1] << 8;
            for (size_t at = 4; at < 4 + 4 * count && at + 4 <= e.data.size(); at += 4) e.data[at + 2] = 0xFF;
        }
    }
    std::string err;
    std::filesystem::create_directories(base + "/user/data");
    const bool made = discBuild(spec, base + "/disc", img, &err);
    for (const std::string& m : g.missing) err += " missing " + m;
    for (const auto& f : g.dataFiles) {
        const std::string path = base + "/user/data/" + f.first;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << f.second;
    }
    *why = err;
    return made && err.empty();
}

// A battle won in stage 210's field (as the table's won battle: the player
// walks into the battle layer's left column and the pilot uses a technique
// each turn), then the report and the field.
const char* const kWonBattle = TO_210 "fieldwalk:40:400,battleplan:t,wait,wait,wait,reach:203";

// Frames of that battle: the command menu before the first technique, the
// technique's white flash at its height, and the view after it.
const char* const kWonBattleFrames = "1350,1400,1430";

// The fight stage's green (15-bit 0x03E0) on screen, lit full.
const char* const kStageGreen = "0,255,0";

// Pixels of the capture inside the window whose channels sum to more than
// `above`, by Pillow: the technique's white flash.
int brightCount(const std::string& path, const char* window, int above) {
    return atoi(commandOutput("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                              "im = Image.open(sys.argv[1]).convert('RGB')\n"
                              "im = im.crop(tuple(int(v) for v in sys.argv[2].split(',')))\n"
                              "print(sum(1 for p in im.getdata() if sum(p) > int(sys.argv[3])))\" '" +
                              path + "' '" + window + "' " + std::to_string(above) + " 2>&1")
                    .c_str());
}

// Pixels inside the window that two captures do not share, by Pillow.
int differCount(const std::string& a, const std::string& b, const char* window) {
    return atoi(commandOutput("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                              "box = tuple(int(v) for v in sys.argv[3].split(','))\n"
                              "a, b = (Image.open(p).convert('RGB').crop(box).getdata() for p in sys.argv[1:3])\n"
                              "print(sum(1 for p, q in zip(a, b) if p != q))\" '" +
                              a + "' '" + b + "' '" + window + "' 2>&1")
                    .c_str());
}

// The won battle over the whole-game disc, whose fighters file lists the
// creatures its battles fight, and over the same disc with a fighters file
// that lacks them and damaged report texts. Where the disc lists them, the
// fighters' models are drawn below the HP bars before the first technique
// and after it, and the technique's script (partner 52's scripts archive,
// slot 0) flashes the screen white; the other run draws no model there, and
// its battle names each unlisted creature once. Its report's messages, whose
// texts cannot be had, end empty, each named once, and the run still reaches
// the field.
TEST(GameRunBattle, TheFightersAndATechniqueAreDrawnAndAReportWithoutTextsReachesTheField) {
    const std::string dir = discTempDir("game_run_battle");
    DiscImage img, damaged;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    ASSERT_TRUE(damagedGame(dir + "/damaged", &damaged, &err)) << err;
    const std::string listed = dir + "/listed", unlisted = dir + "/unlisted";
    linkPrepared(prepared, listed);
    std::filesystem::create_directories(unlisted);
    std::filesystem::copy(dir + "/damaged/user", unlisted + "/user", std::filesystem::copy_options::recursive);
    const ProgramRun a =
        runProgram(listed, "", {img.cue, "8000", listed + "/shot.png", "0", kWonBattle, kWonBattleFrames});
    const ProgramRun b =
        runProgram(unlisted, "", {damaged.cue, "8000", unlisted + "/shot.png", "0", kWonBattle, kWonBattleFrames});
    for (const ProgramRun* r : {&a, &b}) {
        ASSERT_EQ(r->code, 0) << r->out.substr(0, 4000);
        EXPECT_EQ("", firstLineOutOfOrder(r->out, {"boot: mode 0x600 (FIGHTSTG (battle))\n",
                                                   "boot: mode 0x1400 (STFGTREP (battle report))\n",
                                                   "boot: mode 0x203 (FIELDSTG (the field))\n",
                                                   "end: reached mode 0x203 -> end of run\n"}))
            << r->out.substr(0, 6000);
    }
    // Below the HP bars, at the right before the technique and at the
    // bottom left after it, where the camera shows the models: the run whose
    // fighters file lacks them shows the bare backdrop there.
    const struct {
        const char* frame;
        const char* window;
    } models[] = {{"/shot_f1350.png", "240,70,320,140"}, {"/shot_f1430.png", "0,120,120,240"}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.frame);
        EXPECT_GE(differCount(listed + m.frame, unlisted + m.frame, m.window), 1000) << "no fighter drawn";
    }
    // Fight stage 10's model, a cube whose faces are all of the stage's
    // green, stands in the middle: fading in before the technique, lit full
    // after it; the other disc's stage has no model, its middle bare.
    EXPECT_GE(differCount(listed + "/shot_f1350.png", unlisted + "/shot_f1350.png", "110,80,210,180"), 1000)
        << "no stage model drawn";
    for (const std::string& run : {listed, unlisted}) {
        SCOPED_TRACE(run);
        const int green = windowCount(run + "/shot_f1430.png", {"", "", 110, 80, 210, 180, kStageGreen, 0});
        if (run == listed)
            EXPECT_GE(green, 2000) << "no stage model drawn";
        else
            EXPECT_EQ(green, 0);
    }
    // The technique's flash: the whole screen white at its height.
    EXPECT_GE(brightCount(listed + "/shot_f1400.png", "0,0,320,240", 700), 320 * 200);
    EXPECT_LT(brightCount(listed + "/shot_f1350.png", "0,0,320,240", 700), 320 * 100);
    EXPECT_LT(brightCount(unlisted + "/shot_f1400.png", "0,0,320,240", 700), 320 * 100);
    // Every creature of the battle has its record on the disc; on the other,
    // each is named once.
    EXPECT_EQ(a.err.find("no record of creature"), std::string::npos) << a.err.substr(0, 4000);
    for (const char* creature : {"creature 52;", "creature 60;"}) {
        const std::string line = std::string("[battle] fighters file 460: no record of ") + creature;
        EXPECT_EQ(timesSaid(b.err, line), 1u) << line;
    }
    EXPECT_EQ(a.err.find("[battle] report: "), std::string::npos);
    EXPECT_NE(b.err.find("[battle] report: text file "), std::string::npos) << b.err.substr(0, 4000);
    // Once a message (this report has a dozen or so), not once a frame.
    EXPECT_LE(timesSaid(b.err, "[battle] report: text file "), 20u);
    EXPECT_NE(b.err.find(" gives no entry 10; its message is left empty\n"), std::string::npos)
        << "the money's message";
    discRemoveTree(dir);
}

// Stage 225's map objects, near where a warp puts the player (253, 375):
// three lamps, each of another frame of the stage's sheet, drawn every frame.
const char kShortSheetObjects[] = "225 1 0 64 6 0 0 0 0 0 0 220 340 0\n"
                                  "225 1 0 64 6 1 0 0 0 0 0 260 340 0\n"
                                  "225 1 0 64 6 2 0 0 0 0 0 300 340 0\n";

// A stage whose sprite sheet is too short to hold a frame, its map objects
// in view for some three hundred frames: each object draws nothing, and the
// log says so once for the sheet, not once for every object or frame. (The
// stage's map layer stays hidden, its background pack refused, so the
// screen shows none of its objects either way: the log is what tells.)
TEST(GameRunLog, AStageSheetWithoutFramesIsSaidOnceOverHundredsOfFrames) {
    const std::string dir = discTempDir("game_run_short_sheet");
    DiscImage prepared, img;
    std::string preparedUser, err;
    ASSERT_TRUE(preparedGame(&prepared, &preparedUser, &err)) << err;
    GameDisc g;
    DiscSpec spec = gameDiscSpec(&g);
    gameDiscShortStageSheet(&g, &spec);
    ASSERT_TRUE(discBuild(spec, dir + "/disc", &img, &err)) << err;
    ASSERT_TRUE(g.missing.empty()) << g.missing[0];
    const std::string tmp = dir + "/run";
    linkPrepared(preparedUser, tmp);
    // The data folder's files are links to the prepared folder's: the new
    // list replaces the link, it is not written through it.
    const std::string objects = tmp + "/user/data/field/stage_objects.txt";
    const std::string text = fileText(objects) + kShortSheetObjects;
    std::filesystem::remove(objects);
    putText(objects, text);
    ProgramRun r = runProgram(tmp, "", {img.cue, "400", "", "0", "warp:225,4"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    EXPECT_EQ("", firstLineOutOfOrder(r.out, {"pad: warp fired: stage 225, ", "boot: mode 0x207 (FIELDSTG (the field))\n",
                                              "presented 400 frames"}))
        << r.out.substr(0, 4000);
    EXPECT_EQ(timesSaid(r.err, "[gfx] sprite: the sheet at byte 12 of file 1002 holds no frames; "
                               "drawn as nothing (said once)\n"),
              1u)
        << r.err.substr(0, 4000);
    EXPECT_EQ(timesSaid(r.err, "sprite: "), 1u) << r.err.substr(0, 4000);
    discRemoveTree(dir);
}

// The first start of a copy of the whole-game disc whose front end's files
// are damaged (every entry's offset far past the file's end), played to the
// title's prompt: the language selection loads its file's entry 1 and draws
// entry 0, the title loads entry 1 of its sheet file and draws entry 0, and
// loads entries 4-7 of its background file and draws entries 0-3, the
// drawings in frames after the loads. Each file's faulty entries are named in
// one line with their count, once.
TEST(GameRunLog, AFilesFaultyEntriesAreNamedOnceWithTheirCountWhateverFramesReadThem) {
    const std::string dir = discTempDir("game_run_faulty_entries");
    GameDisc g;
    DiscSpec spec = gameDiscSpec(&g);
    for (int f : {2211, 2381, 2183}) {
        DiscEntry* e = gameDiscRowEntry(&spec, f);
        ASSERT_TRUE(e && e->data.size() >= 4) << f;
        const uint32_t entries = leU32(e->data.data()) / 4;
        ASSERT_TRUE(entries > 0 && e->data.size() >= 4 * (size_t)entries) << f;
        for (uint32_t k = 0; k < entries; k++) leSet32(e->data.data() + 4 * k, 0x00F00000 + k);
    }
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, dir + "/disc", &img, &err)) << err;
    ASSERT_TRUE(g.missing.empty()) << g.missing[0];
    const std::string tmp = dir + "/run";
    for (const auto& f : g.dataFiles) putText(tmp + "/user/data/" + f.first, f.second);
    const ProgramRun r = runProgram(tmp, "", {img.cue, "3000", "", "0", "start,wait,skipmovie,waittitle,reach:E00"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    EXPECT_EQ("", firstLineOutOfOrder(r.out, {"boot: mode 0x1600 (country select)\n", "boot: mode 0xE00 (STQZTITL",
                                              "end: reached mode 0xE00 -> end of run\n"}))
        << r.out.substr(0, 4000);
    for (const char* line :
         {"file cache: 2 entries of file 2211 lie outside its 24576 bytes (0, 1); they read as none (said once)\n",
          "file cache: 2 entries of file 2381 lie outside its 45056 bytes (0, 1); they read as none (said once)\n",
          "file cache: 8 entries of file 2183 lie outside its 65536 bytes (0, 1, 2, 3, 4, 5, 6, 7); they read as none "
          "(said once)\n"})
        EXPECT_EQ(timesSaid(r.err, line), 1u) << line << r.err;
    EXPECT_EQ(timesSaid(r.err, "file cache: "), 3u) << r.err;
    discRemoveTree(dir);
}

// A mod's new stage, "cavers:cave": a map of 3 x 2 tiles whose background
// is a checker of two colours in 64-pixel squares, its floor flat but for
// the right column of tiles, which is closed.
const std::vector<FixRgba> kCavePalette = {{0, 0, 0, 255}, {248, 128, 0, 255}, {0, 128, 248, 255}};
// The checker's two colours on screen (five bits a channel).
const char* const kCaveOrange = "255,132,0";
const char* const kCaveBlue = "0,132,255";
enum { CAVE_W = 384, CAVE_H = 256, CAVE_OPEN_W = 256, CAVE_START_X = 128, CAVE_START_Y = 160 };

// The mod's folder in the user folder under tmp: the new stage, and a patch
// of the stage after the naming whose character 10's talk warps the player
// there (a port action).
void putCaveMod(const std::string& tmp) {
    const std::string mod = tmp + "/user/mods/cavers", cave = mod + "/stages/cave";
    putText(mod + "/mod.json", "{\"format\": \"mod-v1\"}");
    putText(cave + "/stage.json", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": " + std::to_string(CAVE_START_X) +
                                      ", \"y\": " + std::to_string(CAVE_START_Y) + "}}");
    ASSERT_TRUE(discWriteFile(cave + "/background.png", fixIndexedPngOf(CAVE_W, CAVE_H, kCavePalette, [](int x, int y) {
                                  return 1 + ((x / 64 + y / 64) & 1);
                              })));
    ASSERT_TRUE(discWriteFile(cave + "/floor.png", fixIndexedPngOf(CAVE_W, CAVE_H, kCavePalette, [](int x, int) {
                                  return x < CAVE_OPEN_W ? 1 : 0;
                              })));
    putText(mod + "/stages/s785/stage.json",
            "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 10, \"talks\": [{\"entry\": 8, "
            "\"actions\": [[\"warp\", \"cavers:cave\", " + std::to_string(CAVE_START_X) + ", " +
                std::to_string(CAVE_START_Y) + ", 0]]}]}], \"add\": [], \"remove\": []}}");
    putText(tmp + "/user/settings.ini", "[mods]\norder = cavers\n[debug]\nlog = mods\n");
}

// The screen over the new stage where it starts: the view's top left at
// (0, 16) of the map, so the checker's squares stand 64 pixels apart from
// x 0 and y 48 (a 64 x 48 square first), orange first; the whole screen is
// the two colours (37888 orange and 38912 blue pixels) but for the
// player's few.
const Window kCaveWindows[] = {
    {"", "", 0, 0, 64, 48, kCaveOrange, 64 * 48},     {"", "", 64, 0, 128, 48, kCaveBlue, 64 * 48},
    {"", "", 0, 48, 64, 112, kCaveBlue, 64 * 64},     {"", "", 256, 176, 320, 240, kCaveBlue, 64 * 64},
    {"", "", 0, 0, 320, 240, kCaveOrange, 37500},     {"", "", 0, 0, 320, 240, kCaveBlue, 38500},
};

// The new stage reached by a talk's warp and by a jump from the first menu:
// its background (the mod's PNG, made into a tile pack the field streams
// from a virtual file past the disc's) fills the screen, each square in its
// place; its floor holds the player walking right at the closed column.
TEST(GameRunModStage, ANewStageShowsItsBackgroundAndFloorReachedByAWarpActionAndByAMode) {
    const std::string dir = discTempDir("game_run_mod_stage");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run";
    linkPrepared(prepared, tmp);
    putCaveMod(tmp);
    ProgramRun talk = runProgram(tmp, "", {img.cue, "8000", tmp + "/talk.png", "0",
                                          AFTER_NAMING "walkto:char:10,cross,wait,field,still,reach:300"});
    ASSERT_EQ(talk.code, 0) << talk.out.substr(0, 4000) << talk.err.substr(0, 4000);
    EXPECT_EQ("", firstLineOutOfOrder(talk.out, {"pad: walkto: character 10 at ", "boot: mode 0x300 (FIELDSTG",
                                                 "end: reached mode 0x300 -> end of run\n"}))
        << talk.out.substr(0, 4000);
    EXPECT_NE(talk.err.find("[stages] new stage cavers:cave: mode 0x300, 3 x 2 tiles, files "), std::string::npos)
        << talk.err.substr(0, 4000);
    EXPECT_EQ(talk.err.find("refused (a tile size of 0 bytes"), std::string::npos) << talk.err.substr(0, 4000);
    ProgramRun jump = runProgram(tmp, "", {img.cue, "900", tmp + "/jump.png", "0", "mode:300,field,still,reach:300"});
    ASSERT_EQ(jump.code, 0) << jump.out.substr(0, 4000) << jump.err.substr(0, 4000);
    EXPECT_NE(jump.out.find("end: reached mode 0x300 -> end of run\n"), std::string::npos) << jump.out.substr(0, 4000);
    EXPECT_EQ(jump.err.find("names no new stage"), std::string::npos) << jump.err.substr(0, 4000);
    for (const char* shot : {"talk.png", "jump.png"})
        for (Window w : kCaveWindows) {
            w.row = "the new stage";
            w.file = shot;
            expectWindow(tmp, w);
        }
    // Walking right from the start (128, 160), the player stops before the
    // closed column at x 256.
    ProgramRun walk = runProgram(tmp, "QZK_LOG=trace QZK_LOG_CHANNELS=field",
                                 {img.cue, "600", "", "0", "mode:300,field,still,fieldwalk:360:160"});
    ASSERT_EQ(walk.code, 0) << walk.out.substr(0, 4000);
    int x = 0, y = 0, last = 0, moved = 0;
    for (size_t p = 0; (p = walk.err.find("[field] field ", p)) != std::string::npos; p++)
        if (sscanf(walk.err.c_str() + p, "[field] field %*d: pos=%d,%d", &x, &y) == 2 && y == CAVE_START_Y) {
            if (x > CAVE_START_X) moved = 1;
            last = x;
        }
    EXPECT_EQ(moved, 1) << "the player never walked";
    EXPECT_GE(last, CAVE_OPEN_W - 16);
    EXPECT_LT(last, CAVE_OPEN_W);
    discRemoveTree(dir);
}

// A jump to a mode of the new stages' range that no stage of the mods loaded
// holds (the cave is 0x300, the one stage) lands in a stage of the game, so
// the steps that wait for the mode never play: the token and the steps left
// are said, once, and the run goes on to its frame budget.
TEST(GameRunModStage, AJumpToAModeNoNewStageHoldsSaysItsStepsAreNotPlayed) {
    const std::string dir = discTempDir("game_run_no_stage");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run";
    linkPrepared(prepared, tmp);
    putCaveMod(tmp);
    const ProgramRun r = runProgram(tmp, "", {img.cue, "300", "", "0", "mode:301,field,cross"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    const std::string said =
        "pad: the mode token 'mode:301' names no new stage of the mods loaded (they have 1, their modes from 0x300 on "
        "in the order of their names); the field runs a stage of the game in its place, and the script's 2 step(s) "
        "after it, which wait for mode 0x301, are not played\n";
    EXPECT_EQ(timesSaid(r.err, said), 1u) << r.err.substr(0, 4000);
    EXPECT_NE(r.err.find("[stages] new stage cavers:cave: mode 0x300, "), std::string::npos) << r.err.substr(0, 4000);
    EXPECT_EQ(r.out.find("scripting"), std::string::npos) << r.out.substr(0, 4000);
    EXPECT_NE(r.out.find("presented 300 frames"), std::string::npos) << r.out.substr(0, 4000);
    discRemoveTree(dir);
}

// A new stage of one tile (128 x 128, the cave's checker), smaller than the
// screen on both axes, reached by a jump: it stands in the middle of the
// screen, each square whole in its place, with black all round it, not in
// the screen's bottom right corner where keeping the view inside the map
// would push it.
TEST(GameRunModStage, ANewStageSmallerThanTheScreenStandsInItsMiddle) {
    const std::string dir = discTempDir("game_run_small_stage");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run";
    linkPrepared(prepared, tmp);
    const std::string room = tmp + "/user/mods/tiny/stages/room";
    putText(tmp + "/user/mods/tiny/mod.json", "{\"format\": \"mod-v1\"}");
    putText(room + "/stage.json", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 64, \"y\": 100}}");
    ASSERT_TRUE(discWriteFile(room + "/background.png", fixIndexedPngOf(128, 128, kCavePalette, [](int x, int y) {
                                  return 1 + ((x / 64 + y / 64) & 1);
                              })));
    ASSERT_TRUE(
        discWriteFile(room + "/floor.png", fixIndexedPngOf(128, 128, kCavePalette, [](int, int) { return 1; })));
    ProgramRun r = runProgram(tmp, "", {img.cue, "900", tmp + "/shot.png", "0", "mode:300,field,still,reach:300"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    EXPECT_NE(r.out.find("end: reached mode 0x300 -> end of run\n"), std::string::npos) << r.out.substr(0, 4000);
    const Window windows[] = {
        {"", "", 96, 56, 160, 120, kCaveOrange, 64 * 64}, {"", "", 160, 56, 224, 120, kCaveBlue, 64 * 64},
        {"", "", 96, 120, 160, 184, kCaveBlue, 64 * 64},  {"", "", 160, 120, 224, 184, kCaveOrange, 64 * 64},
        {"", "", 0, 0, 320, 56, "0,0,0", 320 * 56},       {"", "", 0, 184, 320, 240, "0,0,0", 320 * 56},
        {"", "", 0, 56, 96, 184, "0,0,0", 96 * 128},      {"", "", 224, 56, 320, 184, "0,0,0", 96 * 128},
    };
    for (Window w : windows) {
        w.row = "the small stage";
        w.file = "shot.png";
        expectWindow(tmp, w);
    }
    discRemoveTree(dir);
}

// The words of the line a capture shows, by Pillow: the columns holding the
// font's ink, in runs apart by more than two blank columns (the disc font's
// glyphs stand one pixel apart, its words five).
int inkWords(const std::string& path) {
    const std::string out = commandOutput(
        "/usr/bin/python3 -c \"import sys, re\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\nink = tuple(int(v) for v in sys.argv[2].split(','))\n"
        "px = im.load()\n"
        "cols = ''.join('#' if any(px[x, y] == ink for y in range(im.size[1])) else '.' for x in range(im.size[0]))\n"
        "print(len(re.findall(r'#+(?:[.]{1,2}#+)*', cols)))\" '" +
        path + "' '" + kInk + "' 2>&1");
    return atoi(out.c_str());
}

// The guide's example mods copied into the mods folder, as the guide says,
// and played as it shows them: after power-on, a new game and the naming,
// character 11's talk leaves for the first town (stage 200), whose keeper
// (character 0, patched by the harbor mod) says "The boats come in at
// dawn." and, once its talk box is closed, takes the player to the new stage
// harbor:pier; the pier (its background fills the screen) has its own
// keeper, who says "Welcome to the pier.", and an exit at its left edge back
// to the town's start. Each line ends by waiting for a button, so its talk
// box stays up: it is seen whole in a capture, its six and four words in the
// font's ink, beside the box's pieces.
TEST(GameRunModStage, TheGuidesExampleStagePlaysAsTheGuideShowsIt) {
    namespace fs = std::filesystem;
    const std::string dir = discTempDir("game_run_guide_stage");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run";
    linkPrepared(prepared, tmp);
    fs::copy(fs::path(QZK_SOURCE_DIR) / "docs/modding/examples", tmp + "/user/mods", fs::copy_options::recursive);
#define TO_THE_TOWN AFTER_NAMING "walkto:char:11,cross,wait,field,walkto:char:0,cross,"
#define TO_THE_PIER TO_THE_TOWN "still,cross,still,cross,wait,field,still,walkto:char:0,cross,"
    ProgramRun town = runProgram(tmp, "", {img.cue, "8000", tmp + "/town.png", "0", TO_THE_TOWN "wait:400,reach:200"});
    ASSERT_EQ(town.code, 0) << town.out.substr(0, 4000) << town.err.substr(0, 4000);
    EXPECT_NE(town.out.find("end: reached mode 0x200 -> end of run\n"), std::string::npos) << town.out.substr(0, 4000);
    EXPECT_EQ(inkWords(tmp + "/town.png"), 6);
    EXPECT_GE(windowCount(tmp + "/town.png", {"", "", 0, 0, 320, 240, kSystemInk, 0}), 3 * 64) << "the talk box";

    ProgramRun pier =
        runProgram(tmp, "QZK_LOG=mods", {img.cue, "8000", tmp + "/pier.png", "0", TO_THE_PIER "wait:300,reach:300"});
    ASSERT_EQ(pier.code, 0) << pier.out.substr(0, 4000) << pier.err.substr(0, 4000);
    EXPECT_EQ("", firstLineOutOfOrder(pier.out,
                                      {"boot: mode 0x200 (FIELDSTG", "boot: mode 0x300 (FIELDSTG (a stage of a mod))",
                                       "end: reached mode 0x300 -> end of run\n"}))
        << pier.out.substr(0, 4000);
    EXPECT_NE(pier.err.find("[stages] new stage harbor:pier: mode 0x300, 3 x 2 tiles, files "), std::string::npos)
        << pier.err.substr(0, 4000);
    EXPECT_EQ(pier.err.find("has no entry"), std::string::npos) << pier.err.substr(0, 4000);
    EXPECT_EQ(inkWords(tmp + "/pier.png"), 4);
    EXPECT_GE(windowCount(tmp + "/pier.png", {"", "", 0, 0, 320, 240, kSystemInk, 0}), 3 * 64) << "the talk box";
    // The pier's sea across the top, no black anywhere, and the keeper's
    // sprite (its three colours) on the pier.
    EXPECT_EQ(windowCount(tmp + "/pier.png", {"", "", 0, 0, 320, 30, "41,57,90", 0}), 320 * 30);
    EXPECT_EQ(windowCount(tmp + "/pier.png", {"", "", 0, 0, 320, 240, "0,0,0", 0}), 0);
    for (const char* keeper : {"16,16,24", "222,181,57", "57,140,222"})
        EXPECT_GE(windowCount(tmp + "/pier.png", {"", "", 120, 40, 220, 100, keeper, 0}), 16) << keeper;

    ProgramRun back = runProgram(tmp, "QZK_LOG=trace QZK_LOG_CHANNELS=field",
                                 {img.cue, "8000", "", "0",
                                  TO_THE_PIER "still,cross,still,players,fieldwalk:200:176,fieldwalk:8:176:press,wait,"
                                              "field,still,reach:200"});
    ASSERT_EQ(back.code, 0) << back.out.substr(0, 4000);
    EXPECT_EQ("",
              firstLineOutOfOrder(back.out, {"boot: mode 0x300 (FIELDSTG (a stage of a mod))", "fieldwalk ",
                                             "boot: mode 0x200 (FIELDSTG", "end: reached mode 0x200 -> end of run\n"}))
        << back.out.substr(0, 4000);
    const size_t last = back.err.rfind("[field] field ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(back.err.find(": pos=300,400 ", last), std::string::npos) << back.err.substr(last, 200);
#undef TO_THE_PIER
#undef TO_THE_TOWN
    discRemoveTree(dir);
}

// The first stage jumped to past its opening (story step 5, where none of
// its rules starts an event): it runs by the row the game knows it by, whose
// background is the disc's tile pack file 452, read like any other stage's.
// Its 32 x 32 pictures stand 128 pixels apart from (64, 96) of the view, the
// bottom row cut by the screen's edge, and nothing else is drawn.
TEST(GameRunJumps, TheFirstStageShowsTheBackgroundOfTheRowItIsKnownBy) {
    const std::string dir = discTempDir("game_run_first_stage");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run";
    linkPrepared(prepared, tmp);
    ProgramRun r = runProgram(tmp, "", {img.cue, "200", tmp + "/shot.png", "0", "warp:780,5", "150"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    EXPECT_NE(r.out.find("pad: warp fired: stage 780, mode 0x2D7, progress 5, "), std::string::npos)
        << r.out.substr(0, 4000);
    EXPECT_EQ(r.err.find("background pack"), std::string::npos) << r.err.substr(0, 4000);
    const struct {
        int x, y, lit;
    } pictures[] = {{64, 96, 1000}, {192, 96, 1000}, {64, 224, 500}, {192, 224, 500}};
    int total = 0;
    for (const auto& p : pictures) {
        char box[32];
        snprintf(box, sizeof box, "%d,%d,%d,%d", p.x, p.y, p.x + 32, p.y + 32);
        const int lit = 32 * 32 - windowCount(tmp + "/shot_f150.png", {"", "", p.x, p.y, p.x + 32, p.y + 32, "0,0,0", 0});
        EXPECT_GE(lit, p.lit) << box;
        total += lit;
    }
    const int black = windowCount(tmp + "/shot_f150.png", {"", "", 0, 0, 320, 240, "0,0,0", 0});
    EXPECT_EQ(320 * 240 - black, total) << "lit pixels outside the background's pictures";
    discRemoveTree(dir);
}

// A window of a capture and the pixels of a colour it holds, from least to
// most.
struct Count {
    const char* file;
    int x0, y0, x1, y1;
    const char* colour;
    int least, most;
};

void expectCounts(const std::string& tmp, const std::vector<Count>& counts) {
    for (const Count& c : counts) {
        const int n = windowCount(tmp + "/" + c.file, {"", "", c.x0, c.y0, c.x1, c.y1, c.colour, 0});
        EXPECT_GE(n, c.least) << c.file << " " << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
        EXPECT_LE(n, c.most) << c.file << " " << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

// The field menu jumped to on its scene-setting screen, which the strip
// never offers (a key script's "mode:1000,5" names it as the strip's
// choice): over the menu's dim backdrop, the three pages on the left, the
// choice's title and its two options on the right, the help below, and the
// cursor on the row of the stored setting (shown, as a new game has it);
// Down moves the cursor to the other row, and the confirm closes the screen
// into the strip, whose cursor stands by its last row, not below the list.
TEST(GameRunJumps, TheFieldMenuOpensOnTheSceneSettingScreen) {
    const std::string dir = discTempDir("game_run_scene_setting");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run";
    linkPrepared(prepared, tmp);
    ProgramRun r = runProgram(tmp, "", {img.cue, "1200", tmp + "/shot.png", "0",
                                        "mode:1000,5,still,down,still,cross,still,reach:1000", "60,90"});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    EXPECT_EQ("", firstLineOutOfOrder(r.out, {"pad: mode fired: mode 0x1000, modeArg 0, from mode 0x1600\n",
                                              "boot: mode 0x1000 (STSTATUS", "end: reached mode 0x1000 -> end of run\n"}))
        << r.out.substr(0, 4000);
    EXPECT_EQ(r.err.find("pad: the field menu has no screen"), std::string::npos) << r.err.substr(0, 4000);
    expectCounts(tmp, {
                          {"shot_f60.png", 0, 0, 320, 240, kDim, 60000, 76800},
                          {"shot_f60.png", 176, 36, 200, 56, kInk, 30, 400},      // the choice's title
                          {"shot_f60.png", 196, 56, 216, 70, kInk, 40, 200},      // the upper option
                          {"shot_f60.png", 196, 70, 216, 84, kInk, 40, 200},      // the lower option
                          {"shot_f60.png", 16, 192, 44, 226, kInk, 100, 600},     // the help
                          {"shot_f60.png", 0, 20, 100, 150, kInk, 300, 9000},     // the pages
                          {"shot_f60.png", 184, 56, 192, 70, kInk, 10, 112},      // the cursor, upper row
                          {"shot_f60.png", 184, 70, 192, 84, kInk, 0, 0},
                          {"shot_f90.png", 184, 56, 192, 70, kInk, 0, 0},         // moved down
                          {"shot_f90.png", 184, 70, 192, 84, kInk, 10, 112},
                          {"shot.png", 188, 48, 216, 118, kInk, 250, 2000},       // the strip's five options
                          {"shot.png", 176, 104, 184, 118, kInk, 4, 112},         // its cursor, last row
                          {"shot.png", 176, 118, 184, 132, kInk, 0, 0},
                      });
    discRemoveTree(dir);
}

// A save the disk refuses: stage 225's save point, whose first slot two earlier
// saves wrote (the first kept as ".bak"), meets a folder where the slot's
// temporary copy goes, then a named pipe in the place of the ".bak" the save
// would replace. Each time the screen shows the failure message and waits
// for the player, a confirm goes back to the port choice and a cancel back
// to the field, where the play goes on: the player walks up to the
// character and talks to it again. The log says the failure once, naming
// the file with the system's reason or what it is; the files saved before
// stay as they were, byte for byte, and the pipe stays.
TEST(GameRunSaves, ASaveTheDiskRefusesIsShownAndThePlayGoesOn) {
    const std::string dir = discTempDir("game_run_save_refused");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const std::string tmp = dir + "/run";
    linkPrepared(prepared, tmp);
    const std::string talk = "warp:225,4,field,walkto:char:0,cross,wait,still,cross,";
    // The port, the file created, the first slot saved, then saved over.
    ProgramRun a = runProgram(tmp, "", {img.cue, "3000", tmp + "/shot.png", "0",
                                        talk + "still,cross,still,cross,still:200,cross,"
                                               "still,cross,still,cross,still:200,cross,"
                                               "still,triangle,still,triangle,wait,field,reach:207"});
    ASSERT_EQ(a.code, 0) << a.out.substr(0, 4000) << a.err.substr(0, 4000);
    ASSERT_EQ("", firstLineOutOfOrder(a.out, {"boot: mode 0xC00 (STGMCARD", "end: reached mode 0x207 -> end of run\n"}))
        << a.out.substr(0, 4000);
    const std::string saves = tmp + "/user/saves/default";
    const std::vector<std::string> files = {saves + "/card.qzkcard", saves + "/card.qzkcard.bak",
                                            saves + "/slot0.qzksave", saves + "/slot0.qzksave.bak"};
    std::vector<std::string> before;
    for (const std::string& f : files) {
        before.push_back(fileText(f));
        ASSERT_NE(before.back(), "") << f;
    }
    const struct {
        std::string blocked;
        bool pipe;  // else a folder
        const char* said;
    } blockers[] = {
        {saves + "/slot0.qzksave.tmp", false, "Is a directory"},
        {saves + "/slot0.qzksave.bak", true, "Is a named pipe, not a file"},
    };
    for (const auto& blocker : blockers) {
        SCOPED_TRACE(blocker.blocked);
        std::filesystem::remove(blocker.blocked);
        ASSERT_TRUE(blocker.pipe ? mkfifo(blocker.blocked.c_str(), 0644) == 0
                                 : std::filesystem::create_directory(blocker.blocked));

        // The port, the first slot and yes over it; the failure's message, confirmed;
        // the port choice left; the field; the character talked to again.
        ProgramRun b = runProgram(tmp, "", {img.cue, "3000", tmp + "/shot.png", "0",
                                            talk + "still,cross,still,cross,still:300,cross,still,triangle,wait,field,"
                                                   "walkto:char:0,cross,wait,reach:C00",
                                            "800,1100"});
        ASSERT_EQ(b.code, 0) << b.out.substr(0, 4000) << b.err.substr(0, 4000);
        EXPECT_EQ("", firstLineOutOfOrder(b.out, {"boot: mode 0xC00 (STGMCARD", "boot: mode 0x207 (FIELDSTG",
                                                  "pad: walkto: character 0 at", "boot: mode 0xC00 (STGMCARD",
                                                  "end: reached mode 0xC00 -> end of run\n"}))
            << b.out.substr(0, 4000);
        EXPECT_EQ(b.err.find("the script stops"), std::string::npos) << b.err.substr(0, 4000);
        const std::string line = "[saves] cannot write " + blocker.blocked + ": " + blocker.said + "\n";
        EXPECT_NE(b.err.find(line), std::string::npos) << b.err.substr(0, 4000);
        EXPECT_EQ(b.err.find("cannot write"), b.err.rfind("cannot write")) << "said once\n" << b.err.substr(0, 4000);
        // The message: the status and message windows' texts in the disc's font
        // and the prompt's arrow (the system sheet's colour), no question; then
        // the field's own lines.
        for (const Window& w : std::vector<Window>{
                 {"refused save", "shot_f800.png", 18, 110, 80, 126, kInk, 40},
                 {"refused save", "shot_f800.png", 18, 126, 80, 160, kInk, 40},
                 {"refused save", "shot_f800.png", 294, 208, 302, 216, kSystemInk, 64},
                 {"refused save", "shot_f800.png", 180, 180, 320, 240, kInk, 0, 0},
                 {"refused save", "shot_f1100.png", 0, 0, 320, 240, "57,57,206", 1000},
                 {"refused save", "shot_f1100.png", 0, 0, 320, 240, "0,231,255", 500},
             })
            expectWindow(tmp, w);
        // The blocker is not read: a pipe's reader would wait for a writer.
        for (size_t i = 0; i < files.size(); i++) {
            if (files[i] != blocker.blocked) {
                EXPECT_TRUE(fileText(files[i]) == before[i]) << files[i];
            }
        }
        EXPECT_TRUE(blocker.pipe ? std::filesystem::is_fifo(blocker.blocked)
                                 : std::filesystem::is_directory(blocker.blocked));
        std::filesystem::remove(blocker.blocked);
    }
    discRemoveTree(dir);
}

// The memory card jumped to with the argument -1 opens to save, as a save
// point's talk opens it: the same keys create the card's file and save slot
// 1, holding the party the jump gave; without the argument (to load) they
// save nothing and the screen leaves for the title.
TEST(GameRunJumps, TheMemoryCardSavesWhenItsJumpSaysMinusOne) {
    const std::string dir = discTempDir("game_run_card_jump");
    DiscImage img;
    std::string prepared, err;
    ASSERT_TRUE(preparedGame(&img, &prepared, &err)) << err;
    const char* const keys = "still,cross,still,cross,still,cross,still:200,cross,still,triangle,still,triangle,wait";
    struct {
        const char* jump;
        const char* fired;
        const char* left;
        bool saved;
    } cases[] = {
        {"mode:C00,-1,", "pad: mode fired: mode 0xC00, modeArg -1, from mode 0x1600\n",
         "end: left mode 0xC00 for 0x1600 -> end of run\n", true},
        {"mode:C00,", "pad: mode fired: mode 0xC00, modeArg 0, from mode 0x1600\n",
         "end: left mode 0xC00 for 0xE00 -> end of run\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jump);
        const std::string tmp = dir + "/" + (c.saved ? "save" : "load");
        linkPrepared(prepared, tmp);
        ProgramRun r = runProgram(tmp, "", {img.cue, "3000", tmp + "/shot.png", "0", std::string(c.jump) + keys, "100"});
        ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
        EXPECT_EQ("", firstLineOutOfOrder(r.out, {c.fired, "boot: mode 0xC00 (STGMCARD", c.left})) << r.out.substr(0, 4000);
        EXPECT_EQ(r.err.find("unknown scripted key"), std::string::npos) << r.err.substr(0, 4000);
        for (const Window& w : kMemCardWindows) {
            Window at = w;
            at.file = "shot_f100.png";
            expectWindow(tmp, at);
        }
        const std::string slot = tmp + "/user/saves/default/slot0.qzksave";
        if (!c.saved) {
            EXPECT_EQ(fileText(slot), "");
            continue;
        }
        EXPECT_EQ(commandOutput("/usr/bin/python3 -c \"import sys, struct\n" + std::string(kGameBlockAt) +
                                "d = open(sys.argv[1], 'rb').read()\n"
                                "g, n = block(d)\n"
                                "print('party=%d,%d,%d' % struct.unpack_from('<3i', d, g + 112))\" '" + slot + "' 2>&1"),
                  "party=0,6,7\n");
    }
    discRemoveTree(dir);
}

}  // namespace
