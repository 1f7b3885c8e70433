/*
 * Runs the pad work of one frame. pcBootPadFrame first carries out the language settings, the
 * harness's requests and its players, then calls PsyX_UpdateInput, and after that edits port 0's
 * button word in place through a chain of filters. A pressed button is a 0 bit in that word, so
 * synthetic presses clear bits. The language setting takes one path at the country select and
 * another while the game runs; a small staged run can drive the options screen to exercise the
 * second. State lives in file globals that padPipelineReset puts back.
 */
#include "pc/pad_pipeline.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "libpad.h"
#include "pc/bindings.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/cs_screen.h"
#include "pc/pad_harness.h"
#include "pc/pad_script.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/settings.h"
#include "pc/text_layer.h"
#include "pc/text_numbering.h"
#include "pc/touch_glue.h"
#include "field/field_mode.h"
#include "pc/pad_players.h"
#include "pc/opt_language.h"
#include "pc/speedup.h"

#include <cstdio>

uint16_t padHeldBit;
int padInHook;
int32_t padFrameNumber;

namespace {

enum { kCountrySelect = 0x1600, kTitle = 0x0E00, kSpanish = 4 };

int gLatched, gScriptedRun;
int gEntered = 1, gBootDone;

struct OptLangSteps {
    int stage;
    int frames;
    int choice;
    int walk;
    int talkAfter;
    int battleAfter;
    int modeAfter;
} gOpt = {0, 0, -1, 60, 0, 0, 0};

// Samples padAnySwitch once, on the first frame, so a run that began with a switch still counts as
// scripted after that switch has been cleared.
void padLatchScripted() {
    if (gLatched) return;
    gLatched = 1;
    gScriptedRun = padAnySwitch();
}

void padLanguageFire() {
    int choice = optLangEffective(optLangChoice(), optLangEs419Offered());
    int language = optLangGameValue(choice);
    int scripted = padAnySwitch() || gScriptedRun;
    int inCountrySelect = GAME.mode == kCountrySelect;
    // A nonzero nextMode at the country select means a mode change is already requested. The
    // language is then only set, without a second request that would replace the first.
    int changePending = inCountrySelect && GAME.nextMode != 0;
    int lane = optLangLane(inCountrySelect, changePending, gEntered, gBootDone, choice, scripted);
    if (!inCountrySelect) gEntered = 1;
    if (!lane) return;
    gBootDone = 1;
    // Marks this visit to the country select as used; the flag is raised again as soon as another
    // mode is seen.
    if (inCountrySelect && !changePending) gEntered = 0;
    LANGUAGE = language;
    padSetTextVariant(choice);
    const char* variant = choice == 6 ? "es419" : "disc";
    if (lane == 2) {
        FONT.load();
        GAME.funcs.requestMode(0x0E00 + optLangOpening(LANGUAGE), 0);
        plogLine(kLogPad, "pad: language %d (%s) from the settings, the language menu is skipped\n", LANGUAGE, variant);
    } else if (changePending) {
        plogLine(kLogPad, "pad: language %d (%s) from the settings, under a request already made (warp)\n", LANGUAGE,
                 variant);
    }
}

// Reports a Spanish text file that sits in the cache but is not ready yet. padLanguageLive asks
// before a variant change, because that change frees the Spanish slots.
int padSpanishTextLoading() {
    for (const FileSlot& s : FILE_CACHE.slots) {
        int lang = -1;
        if (s.file != 0 && s.state != FILE_SLOT_READY && tdFromIndex(s.file, &lang, nullptr) && lang == kSpanish)
            return 1;
    }
    return 0;
}

void padFreeSpanishText() {
    for (int k = 0; k < TD_BASE_COUNT; k++) FILE_CACHE.free(tdIndexOf(kSpanish, k));
}

void padLanguageLive() {
    int choice = optLangEffective(optLangChoice(), optLangEs419Offered());
    int variantOn = tdGetVariant();
    // The field menu counts as the field being busy.
    int idle = fieldIsIdle() && !fieldMenuIsOpen();
    int decision = optLangLive(optLangPending(), choice, LANGUAGE, variantOn, GAME.mode, idle, csIsOpen());
    int variantChange = (variantOn != 0) != (choice == 6);
    if (decision == 0) return;
    // Returns before the pending mark is cleared, so the request is kept and tried again on the
    // next frame.
    if (decision > 0 && variantChange && padSpanishTextLoading()) return;
    optLangClearPending();
    // A negative decision drops the request: the pending mark is already gone and the language
    // stays as it was.
    if (decision < 0) return;
    int old = LANGUAGE;
    LANGUAGE = optLangGameValue(choice);
    if (variantChange) {
        padSetTextVariant(choice);
        // Cached Spanish files were loaded under the previous variant, so they are dropped and
        // later requests load them anew.
        padFreeSpanishText();
    }
    if (decision == 1) {
        int32_t file = fieldStageTextFile();
        // The stage text's file index is moved from the old language to the new one, then the old
        // file is freed and the new one requested. An index of 0 frees and requests nothing.
        int32_t moved = optLangShiftFile(file, old, LANGUAGE);
        if (file) {
            FILE_CACHE.free(file);
            FILE_CACHE.request(moved);
        }
        fieldSetStageTextFile(moved);
    } else {
        GAME.funcs.requestMode(kTitle, 0);
    }
    plogLine(kLogPad, "pad: frame %d: language %d -> %d%s applied live (%s)\n", padFrameNumber, old, LANGUAGE,
             choice == 6 ? " (es419)" : "", decision == 1 ? "field" : "title");
}

// The run counts a frame before it looks at the stage, so a new stage first sees frames at 1, and
// a test for 20 passes on its twentieth frame.
void nextStage(int stage) {
    gOpt.stage = stage;
    gOpt.frames = 0;
}

void padOptLangRun() {
    if (!gOpt.stage) return;
    gOpt.frames++;
    switch (gOpt.stage) {
    case 1:
        if (!csIsOpen() && GAME.mode == kTitle && gOpt.frames >= 200) {
            // Disarmed because this stage opens the screen itself. The stage ends only once the
            // screen is open on tab 3.
            padControlsArmed = 0;
            controlsScreenHarness(3, -1, -1, 0);
        }
        if (csIsOpen() && csTab() == 3) nextStage(2);
        break;
    case 2:
        if (gOpt.frames >= 20) {
            // The sixth choice is there only when the disc's text gives it;
            // the row would wrap a choice past its last to another language.
            if (gOpt.choice < (optLangEs419Offered() ? OPT_LANG_CHOICES : OPT_LANG_CHOICES - 1))
                csWidgetSet(3, 0, gOpt.choice);
            else
                fprintf(stderr, "pad: optlang:%d is not offered (no Latin-American Spanish text); the language stays\n",
                        gOpt.choice);
            nextStage(3);
        }
        break;
    case 3:
        if (gOpt.frames >= 20) {
            csClose();
            nextStage(4);
        }
        break;
    case 4:
        // Waits for at least 30 frames and until padLanguageLive has taken the pending choice, so
        // the follow-ups start under the new language.
        if (gOpt.frames < 30 || optLangPending()) break;
        nextStage(gOpt.talkAfter ? 5 : 0);
        if (gOpt.battleAfter) padForceBattle();
        if (gOpt.modeAfter) {
            plogLine(kLogPad, "pad: frame %d: optlang requests mode 0x%X\n", padFrameNumber, gOpt.modeAfter);
            GAME.funcs.requestMode(gOpt.modeAfter, 0);
        }
        break;
    case 5:
        // The held bit reaches the port later in the same frame. With walk at 60, right goes out
        // for 59 frames and cross for 6: the sixtieth frame here and five in the next stage.
        padHeldBit = PAD_RIGHT;
        if (gOpt.frames >= gOpt.walk) {
            padHeldBit = PAD_CROSS;
            nextStage(6);
        }
        break;
    case 6:
        if (gOpt.frames >= 6) {
            padHeldBit = 0;
            nextStage(0);
        }
        break;
    default:
        nextStage(0);
    }
}

// Byte 2 is the low half of the word and byte 3 the high half; setPortButtons splits it the same
// way.
uint16_t portButtons() { return static_cast<uint16_t>(PAD.buf[0].bytes[2] | PAD.buf[0].bytes[3] << 8); }

void setPortButtons(uint16_t w) {
    PAD.buf[0].bytes[2] = static_cast<uint8_t>(w);
    PAD.buf[0].bytes[3] = static_cast<uint8_t>(w >> 8);
}

// Runs one filter over port 0's button word (and analog bytes).
template <typename Filter>
void filterPort(Filter f) {
    uint16_t w = portButtons();
    f(&w, &PAD.buf[0].bytes[4]);
    setPortButtons(w);
}

}  // namespace

void pcBootPadFrame(int32_t frame) {
    padInHook = 1;
    padSettleSnapshot();
    padPrint(frame);
    padFastTextOnButtonEdge();
    // Must come before padLanguageFire, which reads the latched value.
    padLatchScripted();
    if (padWarpStage) padWarpFire(frame);
    padLanguageFire();
    padFrameNumber = frame;
    padLanguageLive();
    padOptLangRun();
    padBattleFire(frame);
    padModeFire(frame);
    padControlsFire();
    if (padScriptRunning()) padRunScript();
    padBattleScheduleRun(frame);
    padCardPlayRun();
    padBattlePlayRun();
    padBattleAutoRun();
    padFieldAutoRun();
    padFieldWalkRun();
    padFieldBattlesRun();
    padUntilRun();
    // The filters below edit the word this call leaves in the port, so they have to follow it.
    PsyX_UpdateInput();
    filterPort([](uint16_t* w, uint8_t* analog) { inputCapFilterPad(w, analog); });
    filterPort([](uint16_t* w, uint8_t*) { touchPadMerge(w); });
    inputCapFrame();
    controlsScreenFrame();
    // Replaces the whole word: a held bit of 0x4000 gives 0xBFFF, which releases every other
    // button. The automatic text below clears only its own bit and keeps the rest.
    if (padHeldBit) setPortButtons(static_cast<uint16_t>(~padHeldBit));
    padAutoTextFrame();
    padTouchTextFrame();
    padTapMenuFrame();
    if (padAutoTextBit) setPortButtons(portButtons() & static_cast<uint16_t>(~padAutoTextBit));
    // Runs last, so the options screen's filter sees the synthetic presses too.
    filterPort([](uint16_t* w, uint8_t* analog) { csFilterPad(w, analog); });
    padInHook = 0;
}

void padSetTextVariant(int choice) { tdSetVariant(choice == 6 ? 1 : 0); }

// The sound front keeps the current music code, so it owns the rule.
int padSoundIsMusic(int sepId, int track) { return soundIsMusic(sepId, track); }

// Starts the run at stage 1. A walk length of 0 or less becomes 60 frames.
void padOptLangArm(int choice, int talkAfter, int battleAfter, int modeAfter, int walkFrames) {
    gOpt = {1, 0, choice, walkFrames > 0 ? walkFrames : 60, talkAfter, battleAfter, modeAfter};
}

int padOptLangStage() { return gOpt.stage; }

void padPipelineReset() {
    padTextReset();
    padHeldBit = 0;
    padInHook = 0;
    gLatched = 0;
    gScriptedRun = 0;
    gEntered = 1;
    gBootDone = 0;
    gOpt = {0, 0, -1, 60, 0, 0, 0};
}
