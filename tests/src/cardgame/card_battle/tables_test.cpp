// The card battle's long tables against a python3 transcription made apart.
#include "cardgame/card_battle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "qzk_test_paths.h"

namespace {

// Joins n values with single spaces and no trailing one, so {1, 2, 3} gives "1 2 3" and n = 0
// gives an empty string. The cast to int makes byte-sized elements print as numbers; the stream
// would write them as characters.
template <typename T>
std::string join(const T* values, size_t n) {
    std::ostringstream out;
    for (size_t i = 0; i < n; i++) out << (i ? " " : "") << (int)values[i];
    return out.str();
}

std::string join(std::initializer_list<int> values) {
    std::vector<int> v(values);
    return join(v.data(), v.size());
}

// Flattens one layout to 39 numbers: three sprites, then 18 pairs in the order of the array. That
// order must match the script's panelLayout lines, since the comparison is on whole strings.
std::string panelLayout(const CardPanelLayout& l) {
    const int16_t* pairs[] = {l.flagIcons, l.flagNumbers, l.deckCount, l.handCount, l.discardCount, l.apBar,
                              l.apTotal,   l.hpBar,       l.hpTotal,   l.flag6Part, l.flag7Part,    l.boxLabel,
                              l.flagLights, l.flag6Light, l.flag7Light, l.boxLight, l.apLight,      l.hpLight};
    std::string out = join({l.frameSprite, l.winsSprite, l.boxLabelSprite});
    for (const int16_t* p : pairs) out += " " + join(p, 2);
    return out;
}

TEST(CardBattleTables, MatchAnIndependentTranscription) {
    std::map<std::string, std::string> want;
    FILE* pipe = popen("python3 " QZK_SOURCE_DIR "/tests/src/cardgame/card_battle/tables.py", "r");
    ASSERT_NE(nullptr, pipe);
    char line[65536];  // the longest table is some 9000 characters
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // Only the first space splits the line, so "rowSteps 1 2 3" is stored as "1 2 3" under
        // "rowSteps". The values must be separated just as join separates them.
        size_t space = s.find(' ');
        want[s.substr(0, space)] = s.substr(space + 1);
    }
    // popen succeeds once the shell starts, so a missing python3 or a failing script shows up only
    // here, as a nonzero exit status.
    ASSERT_EQ(0, pclose(pipe));
    std::vector<int> preload, fades, layouts;
    // Tables of structs are flattened field by field into ints, row after row, which leaves struct
    // padding out of the comparison.
    for (const CardFileEntry& e : CARDGAME_preloadFiles) preload.insert(preload.end(), {e.file, e.isText});
    for (const CardFadeColor& c : CARDGAME_fadeColors) fades.insert(fades.end(), {c.r, c.g, c.b, c.blend});
    for (const CardWindowLayout& l : CARDGAME_windowLayouts)
        layouts.insert(layouts.end(), {l.pivotX, l.pivotY, l.frame, l.kind});
    std::vector<int> limits, bonuses;
    // Limits and bonuses are read through their lookup functions, one call per card id, so the
    // lookups are tested along with the data.
    for (int id = 0; id < CARD_EFFECT_ROWS; id++) {
        limits.push_back(CARDGAME_getCardLimit(id));
        bonuses.push_back(CARDGAME_getCardBonus(id));
    }
    std::map<std::string, std::string> have = {
        {"prizeItems", join(CARDGAME_prizeItems, CARD_PRIZES)},
        {"commonCards", join(CARDGAME_commonCards, CARD_COMMON_CARDS)},
        {"otherCards", join(CARDGAME_otherCards, CARD_OTHER_CARDS)},
        {"preloadFiles", join(preload.data(), preload.size())},
        {"stepWindowPositions", join(&CARDGAME_stepWindowPositions[0][0][0][0], 48)},
        {"panelIconPositions", join(&CARDGAME_panelIconPositions[0][0][0], 16)},
        {"panelLayout0", panelLayout(CARDGAME_panelLayouts[0])},
        {"panelLayout1", panelLayout(CARDGAME_panelLayouts[1])},
        {"panelBarSprites", join(&CARDGAME_panelBarSprites[0][0], 14)},
        {"fadeColors", join(fades.data(), fades.size())},
        {"windowLayouts", join(layouts.data(), layouts.size())},
        {"shakeOffsets", join(CARDGAME_shakeOffsets, 8)},
        {"jitterOffsets", join(CARDGAME_jitterOffsets, 8)},
        {"cardEffects", join(reinterpret_cast<const uint8_t*>(CARDGAME_cardEffects), sizeof CARDGAME_cardEffects)},
        {"defaultDeck", join(CARDGAME_defaultDeck, 80)},
        {"priorityBases", join(CARDGAME_priorityBases, 8)},
        {"standardCounters", join(CARDGAME_standardCounters, 15)},
        {"cardLimits", join(limits.data(), limits.size())},
        {"cardBonuses", join(bonuses.data(), bonuses.size())},
        {"discardPositions", join(&CARDGAME_discardPositions[0][0], 4)},
        {"rowSpriteOffsets", join(CARDGAME_rowSpriteOffsets, 3)},
        {"rowSteps", join(CARDGAME_rowSteps, 3)},
        {"planRoles", join({CARDGAME_planRoles.leadBefore, CARDGAME_planRoles.leadAfter, CARDGAME_planRoles.counter,
                            CARDGAME_planRoles.neverPutOut})},
    };
    // Must run before the loop: have[name] inserts an empty string for a name it lacks, which
    // would change the size. The loop walks only the script's names, so a table listed only in
    // have is caught by this count.
    EXPECT_EQ(want.size(), have.size());
    for (const auto& [name, values] : want) EXPECT_EQ(values, have[name]) << name;
}

}  // namespace
