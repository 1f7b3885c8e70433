// The bench lists' labels: our own short texts naming the camera points,
// stages, motions and technique effects by their roles.
#include <cstdio>

#include "battle/battle_test/battle_test.h"

namespace {

// Turns a list kind, a side and a value into a short text for the bench's lists. Fixed names come
// straight from tables, while stages and the later motions are formatted into one shared buffer. A
// formatted label is therefore good only until the next one is made and must be used or copied at
// once.
const char* const PARTNER_CAMERAS[BENCH_PARTNER_CAMERAS] = {
    "Attack 1", "Attack 2", "Attack 3", "Attack 4", "Attack 5", "Attack 6",
    "Face close-up", "Face close-up 2", "Damage", "Victory pose", "Recovery", "Knocked out"};
const char* const ENEMY_CAMERAS[BENCH_ENEMY_CAMERAS] = {"Damage", "Victory pose", "Recovery"};

const char* const MOTIONS[20] = {"Idle 0",         "Idle 1",         "Guard",          "Small damage",
                                 "Large damage 0", "Large damage 1", "Large damage 2", "Large damage 3",
                                 "Large damage 4", "Large damage 5", "Knocked out",    "Getting up",
                                 "Victory pose",   "Anger",          "Attack 0",       "Attack 1",
                                 "Attack 2",       "Attack 3",       "Attack 4",       "Attack 5"};
// Each name covers six motions, starting at motion 20.
const char* const MOTION_SETS[7] = {"Tech A", "Tech B", "Tech C", "Tech D", "Tech E", "Special", "Joint"};

const char* const EFFECTS[BENCH_EFFECT_LABELS] = {
    "(none)", "Idle",   "Small dmg", "Large dmg", "KO",    "Guard",   "Attack", "Tech A",   "Tech B",   "Tech C",
    "Tech D", "Tech E", "Special",   "Joint",     "Tech F", "Item",   "Field",  "Status 1", "Status 2", "Poison"};

char text[32];

}  // namespace

const char* WFIGHTTS_label(int32_t kind, int32_t side, int32_t value) {
    switch (kind) {
        case LIST_CAMERAS:
            // The two sides have tables of different length, so each is checked against its own
            // count.
            if (side == 0 && value >= 0 && value < BENCH_PARTNER_CAMERAS) return PARTNER_CAMERAS[value];
            if (side == 1 && value >= 0 && value < BENCH_ENEMY_CAMERAS) return ENEMY_CAMERAS[value];
            return "";
        case LIST_STAGES:
            snprintf(text, sizeof text, "Stage %02d", value);
            return text;
        case LIST_MOTIONS:
            if (value < 0 || value >= BENCH_MOTIONS) return "";
            if (value < 20) return MOTIONS[value];
            // Motion 33 is 13 past the single names: 13 / 6 = 2 and 13 % 6 = 1, giving "Tech C 1".
            // Seven sets of six reach motion 61, so BENCH_MOTIONS must not pass 62.
            snprintf(text, sizeof text, "%s %d", MOTION_SETS[(value - 20) / 6], (value - 20) % 6);
            return text;
        case LIST_EFFECTS: return value >= 0 && value < BENCH_EFFECT_LABELS ? EFFECTS[value] : "";
        default: return "";
    }
}
