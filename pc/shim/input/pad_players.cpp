// The harness's players around the pilots: the press timing all of them
// share, the check of menu pointers, the pilot's per-frame step and the
// forced win of a battle.
#include "pc/pad_players.h"

#include <cstdio>

#include "engine/game_state.h"
#include "engine/heap.h"
#include "pc/battle_trace.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "pc/pad_harness.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_script.h"
#include "shared/battle_records.h"

// Press timing: phase 0 is ready, 1 holds the key and 2 rests after its release. padAutoActions
// numbers the presses for the log.
int padAutoPhase, padAutoTimer, padAutoActions;
uint32_t padCardSig = ~0u;
int padCardSame, padCardFrame;
int padCardPlayIn, padCardPlayWent, padBattlePlayIn;

namespace {

}  // namespace

// Advances the hold or rest by one frame and returns 1 when a new press may start, which includes
// the frame on which the rest runs out.
int padAutoTimerRun() {
    if (padAutoPhase == 1) {
        if (--padAutoTimer <= 0) {
            padFakeKey(0, 0);
            padAutoPhase = 2;
            padAutoTimer = PAD_AUTO_REST;
        }
    } else if (padAutoPhase == 2) {
        if (--padAutoTimer <= 0) padAutoPhase = 0;
    }
    return padAutoPhase == 0;
}

void padAutoPress(uint16_t bit) {
    padFakeKey(bit, 1);
    padAutoPhase = 1;
    padAutoTimer = PAD_AUTO_HOLD;
    padAutoActions++;
}

// Looks for a heap block whose data starts at p, so a caller can check a menu pointer before
// reading through it. Null gives 0 without a line.
int padBlockLive(const void* p) {
    if (!p) return 0;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b))
        if (pcHeapBlockData(b) == p) return 1;
    fprintf(stderr, "auto: a menu's pointer %p is not a live heap block; skipped\n", p);
    return 0;
}

void padBattleAutoRun() {
    if (!(padBattleAuto || padCardAuto || battleTraceScripted())) return;
    // A battle the game starts by itself (a talk's event battle) has no
    // harness fire: the pilot takes it from its first frame.
    if (padBattleFireFrame < 0 && padBattleAuto && padModeHigh(GAME.mode) == 0x06) {
        padBattleFireFrame = padFrameNumber;
        printf("battleplan %d: the battle (encounter %d) started from the field\n", padFrameNumber,
               (int)BATTLE_SETUP.battle);
    }
    if (padBattleFireFrame < 0) return;
    // Called before any decision, because it also releases the held key; while it returns 0 no new
    // key is chosen.
    if (!padAutoTimerRun()) return;
    const char* key = nullptr;
    padCardFrame = padFrameNumber;
    const char* reason = padCardAuto ? padCardDecide(&key) : padAutoDecide(&key);
    // Without a reason or a key nothing is pressed, and the choice is made again next frame.
    if (!reason || !key) return;
    padAutoPress(padKeyBit(key));
    printf("auto %d: %s -> %s (#%d)\n", padFrameNumber, reason, key, padAutoActions);
}

void padBattlePlayRun() {
    if (!padBattlePlay) return;
    const int frame = padFrameNumber;
    if (padModeHigh(GAME.mode) == 0x06) {
        // Tests for equality while the count runs on, so the win is forced once for each battle.
        // The count returns to 0 only back in the field.
        if (++padBattlePlayIn != PAD_BATTLE_PLAY_END) return;
        // The result is cleared first, then filled with this battle's number and the first partner
        // marked as having fought.
        BATTLE_RESULT = BattleResult{};
        BATTLE_RESULT.battle = static_cast<int16_t>(BATTLE_SETUP.battle);
        BATTLE_RESULT.partners[0].fought = 1;
        BATTLE_RESULT.partners[0].used[0] = 1;
        // Switches the pilot on for the scenes after the battle; the branch below switches it off
        // again.
        padBattleAuto = 1;
        padBattleFireFrame = frame;
        printf("battleplay %d: the battle ends as a win, on to the results scene\n", frame);
        GAME.funcs.requestMode(0x1400, 0);
    } else if (padBattlePlayIn && isFieldMode(GAME.mode) && FIELDSTG_findPlayer()) {
        padBattleAuto = 0;
        padBattlePlayIn = 0;
        printf("battleplay %d: back in mode 0x%X (prev 0x%X)\n", frame, GAME.mode, GAME.prevMode);
    }
}

void padPlayersReset() {
    padAutoPhase = padAutoTimer = padAutoActions = padAutoNoTech = padBattlePlanAt = 0;
    padCardSig = ~0u;
    padCardSame = padCardFrame = 0;
    padCardPlayIn = padCardPlayWent = padBattlePlayIn = 0;
    padFieldPlayersReset();
}
