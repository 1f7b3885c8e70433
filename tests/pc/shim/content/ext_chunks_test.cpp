/*
 * Checks how ids of mod content in a save survive a change of the installed mods. A test puts
 * added ids into a saved game block or the live state, encodes a chunk that records their names,
 * changes which id each name has, and then remaps the block or decodes the chunk. The name hooks
 * read the maps below, so editing a map between the two halves plays the part of installing,
 * moving or removing a mod. The block carries a checksum, so it is sealed after edits by hand and
 * must come out of a remap sealed. Messages on stderr are captured for the whole test and are part
 * of what is checked.
 */
#include "pc/ext_chunks.h"

#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "pc/mod_vars.h"
#include "pc/partner_registry.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The names the installed mods give, by id; tests change them between a save and its load.
std::map<int32_t, std::string> TECHS, FORMS, CARDS, ITEMS;
// Gives the disc form that an added form falls back to. An id that is not in the map reads as 0,
// meaning no base.
std::map<int32_t, int32_t> BASES;

// The result points into the map's own string, so it is good only until that entry is changed or
// erased.
const char* nameIn(std::map<int32_t, std::string>& m, int32_t id) {
    auto it = m.find(id);
    return it == m.end() ? nullptr : it->second.c_str();
}
// The reverse lookup, by content and not by pointer. Ids are walked in rising order, so a name
// held twice gives the lower id; an unknown name gives -1.
int32_t idIn(std::map<int32_t, std::string>& m, const char* name) {
    for (auto& [id, n] : m)
        if (n == name) return id;
    return -1;
}

// Holds one zeroed save block and offers byte-level access to it, so that expected values are
// checked against the layout and not through the code under test.
class ExtChunks : public ::testing::Test {
  protected:
    Bytes game = Bytes(GAME_SAVED_SIZE, 0);
    void SetUp() override {
        TECHS.clear();
        FORMS.clear();
        CARDS.clear();
        ITEMS.clear();
        BASES.clear();
        // The lambdas capture nothing and reach the maps directly, which is why the maps stand at
        // namespace scope.
        pcExtStateSetTechHooks([](int32_t id) { return nameIn(TECHS, id); }, [](const char* n) { return idIn(TECHS, n); });
        pcExtStateSetVaskrelHooks([](int32_t id) { return nameIn(FORMS, id); }, [](const char* n) { return idIn(FORMS, n); },
                                  [](int32_t id) { return BASES.count(id) ? BASES[id] : 0; });
        pcExtStateSetCardHooks([](int32_t id) { return nameIn(CARDS, id); }, [](const char* n) { return idIn(CARDS, n); });
        pcExtStateSetNameHooks([](int32_t id) { return nameIn(ITEMS, id); }, [](const char* n) { return idIn(ITEMS, n); });
        pcStarterPartiesInit(&STARTER_PARTIES[0][0], STARTER_DISC_TEAMS);
        // A zero in a party slot would name partner 0, so the empty slots are set to -1 before the
        // block is sealed.
        for (int i = 0; i < 3; i++) party(i, -1);
        seal();
        testing::internal::CaptureStderr();
    }
    // The capture is ended first, as gtest allows one stderr capture at a time. The hooks,
    // partners, starter teams and added state are global and would otherwise leak into the next
    // test.
    void TearDown() override {
        testing::internal::GetCapturedStderr();
        pcExtStateSetTechHooks(nullptr, nullptr);
        pcExtStateSetVaskrelHooks(nullptr, nullptr, nullptr);
        pcExtStateSetCardHooks(nullptr, nullptr);
        pcExtStateSetNameHooks(nullptr, nullptr);
        pcPartnersUnregister();
        pcStarterPartiesReset();
        pcExtStateReset();
    }
    // Partner records start at byte 1884 and are 988 bytes each, so partner 3 begins at 1884 +
    // 2964 = 4848.
    uint8_t* rec(int p) { return game.data() + 1884 + 988 * p; }
    // Entries start 92 bytes into the record and take 20 bytes each: entry 2 of partner 3 is at
    // 4848 + 92 + 40 = 4980. The id comes first and six two-byte skill slots start at byte 8.
    uint8_t* entry(int p, int e) { return rec(p) + 92 + 20 * e; }
    void party(int i, int32_t v) { leSet32(game.data() + 112 + 4 * i, uint32_t(v)); }
    int32_t partyAt(int i) { return leS32(game.data() + 112 + 4 * i); }
    // Must follow each edit by hand that comes before a check of sealed(), since the checksum in
    // byte 0 covers the edited data.
    void seal() { gameSealBlock(game.data()); }
    bool sealed() { return game[0] == gameBlockChecksum(game.data()); }
    // Returns what was printed since the last call and starts a new capture. Calling it without
    // using the result drops earlier messages, so that a later check sees only its own.
    std::string log() {
        std::string s = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return s;
    }
    // Runs an encoder twice: a call with a null buffer gives the size, and the second call fills a
    // buffer of that size and must report the same number. An encoder with nothing to save returns
    // 0 and gives an empty chunk.
    template <typename Enc> Bytes encode(Enc enc) {
        Bytes out(enc(nullptr, 0));
        if (!out.empty()) {
            EXPECT_EQ(out.size(), enc(out.data(), out.size()));
        }
        return out;
    }
    Bytes techs() { return encode([&](uint8_t* o, size_t c) { return pcExtStateEncodeTechs(game.data(), game.size(), o, c); }); }
    Bytes forms() { return encode([&](uint8_t* o, size_t c) { return pcExtStateEncodeVaskrel(game.data(), game.size(), o, c); }); }
    Bytes cards() { return encode([&](uint8_t* o, size_t c) { return pcExtStateEncodeCards(game.data(), game.size(), o, c); }); }
    Bytes partners() { return encode([&](uint8_t* o, size_t c) { return pcExtStateEncodePartners(game.data(), game.size(), o, c); }); }
};

TEST_F(ExtChunks, AddedTechniquesFollowTheirNames) {
    // Skill slot 4 of the entry, at 8 + 2 * 4 = byte 16. The 0x2000 bit is kept next to the id in
    // the same value and must survive a change of the id.
    leSet16(entry(3, 2) + 8 + 2 * 4, 0x2000 | 450);
    seal();
    TECHS[450] = "m:flare";
    Bytes chunk = techs();
    // The three fates of a name: moved from 450 to 452, still at 450, and gone. A gone technique
    // clears the whole slot, the 0x2000 bit included, and a slot that keeps its value does not
    // count as a change.
    struct Case {
        int32_t nowId;
        uint16_t slot;
        int changed;
    } cases[] = {{452, 0x2000 | 452, 1}, {450, 0x2000 | 450, 0}, {-1, 0, 1}};
    Bytes saved = game;
    for (const Case& c : cases) {
        game = saved;
        TECHS.clear();
        if (c.nowId > 0) TECHS[c.nowId] = "m:flare";
        EXPECT_EQ(c.changed, pcExtStateRemapTechs(game.data(), game.size(), chunk.data(), chunk.size())) << c.nowId;
        EXPECT_EQ(c.slot, leU16(entry(3, 2) + 8 + 2 * 4)) << c.nowId;
        EXPECT_TRUE(sealed());
    }
    EXPECT_NE(std::string::npos, log().find("technique \"m:flare\" is not defined by any installed mod"));
    // A damaged chunk removes every added technique.
    game = saved;
    chunk[0] = 2;
    // The result -1 does not mean that the block was left alone: the slot is emptied all the same.
    EXPECT_EQ(-1, pcExtStateRemapTechs(game.data(), game.size(), chunk.data(), chunk.size()));
    EXPECT_EQ(0, leU16(entry(3, 2) + 8 + 2 * 4));
}

TEST_F(ExtChunks, AnEntryOfAGoneCreatureBecomesItsBaseUnlessThePartnerHasIt) {
    leSet16(entry(1, 0), 500);
    leSet16(rec(1) + 84, 500);  // a slot
    leSet16(entry(2, 0), 500);
    leSet16(entry(2, 1), 12);  // partner 2 already has the base creature
    seal();
    FORMS[500] = "m:wyrm";
    BASES[500] = 12;
    Bytes chunk = forms();
    ASSERT_FALSE(chunk.empty());
    FORMS.clear();
    log();
    // The three changes are partner 1's entry, partner 1's slot at byte 84, and partner 2's entry.
    EXPECT_EQ(3, pcExtStateRemapVaskrel(game.data(), game.size(), chunk.data(), chunk.size()));
    EXPECT_EQ(12, leU16(entry(1, 0)));
    EXPECT_EQ(12, leU16(rec(1) + 84));
    // Turning this entry into form 12 would give partner 2 the same creature twice, so it is
    // emptied instead.
    EXPECT_EQ(0, leU16(entry(2, 0)));
    EXPECT_EQ(12, leU16(entry(2, 1)));
    EXPECT_TRUE(sealed());
    std::string l = log();
    EXPECT_NE(std::string::npos, l.find("partner 1 entry 0: Vaskrel form 500 has no installed mod; the entry is its base form 12"));
    EXPECT_NE(std::string::npos, l.find("partner 2 entry 0: Vaskrel form 500 has no installed mod; the entry is emptied"));
}

TEST_F(ExtChunks, DeckCardsKeepOrFallBackOnlyWhenTheChunkIsThere) {
    uint8_t* deck = game.data() + 1598;
    // Card 5 of the first deck. Cards are two bytes each, which is why the checks below read at
    // deck + 10.
    leSet16(deck + 2 * 5, 320);
    seal();
    CARDS[320] = "m:ace";
    *pcCardCountRef(320) = 2;
    Bytes chunk = cards();
    ASSERT_FALSE(chunk.empty());
    CARDS.clear();
    // Without a chunk the id stays as it is, even though no mod defines card 320 at this point.
    EXPECT_EQ(0, pcExtStateRemapCards(game.data(), game.size(), nullptr, 0));
    EXPECT_EQ(320, leU16(deck + 10));
    // The fallback goes by position in the deck: place 5 held the lost card, so it gets the card
    // at place 5 here, 44.
    int16_t fallback[40] = {};
    fallback[5] = 44;
    pcExtStateSetCardFallback(fallback);
    EXPECT_EQ(1, pcExtStateRemapCards(game.data(), game.size(), chunk.data(), chunk.size()));
    EXPECT_EQ(44, leU16(deck + 10));
    EXPECT_TRUE(sealed());
    CARDS[321] = "m:ace";
    // Decoding brings back the owned count under the name's new id: the 2 copies saved for 320 are
    // now at 321, and 320 holds none.
    EXPECT_EQ(0, pcExtStateDecodeCards(chunk.data(), chunk.size()));
    EXPECT_EQ(2, *pcCardCountRef(321));
    EXPECT_EQ(0, *pcCardCountRef(320));
}

// A save full of ids that no installed mod defines (a card's slot of noise,
// say): each remap says the first few places, then one line with the count.
TEST_F(ExtChunks, PlacesOfIdsWithNoModAreSaidAFewThenCounted) {
    // One row for each remap that reports lost ids, so the same loop can check all three.
    const struct {
        const char* kind;
        // Places run on from one container to the next: place 99 is skill 3 of entry 16, entry 11
        // of partner 2, or card 19 of deck 2.
        std::function<void(int place)> put;  // gives place `place` an id no mod defines
        std::function<int()> remap;
        const char* counted;  // the closing line, with %d for the count
    } kinds[] = {
        {"techniques", [this](int k) { leSet16(entry(0, k / 6) + 8 + 2 * (k % 6), 450); },
         [this] { return pcExtStateRemapTechs(game.data(), game.size(), nullptr, 0); },
         "... and %d more skill slots hold a technique id with no installed mod; they are emptied\n"},
        {"forms", [this](int k) { leSet16(entry(k / 44, k % 44), 500); },
         [this] { return pcExtStateRemapVaskrel(game.data(), game.size(), nullptr, 0); },
         "... and %d more entries hold a Vaskrel form with no installed mod; each is emptied or its base form\n"},
        {"cards", [this](int k) { leSet16(game.data() + 1598 + 102 * (k / 40) + 2 * (k % 40), 320); },
         [this] {
             // Cards need a real chunk here, because a remap without one leaves the deck
             // untouched. The name exists only while the chunk is encoded.
             CARDS[320] = "m:ace";
             Bytes chunk = cards();
             CARDS.clear();
             return pcExtStateRemapCards(game.data(), game.size(), chunk.data(), chunk.size());
         },
         "... and %d more deck cards have no installed mod; each becomes its fallback deck's card\n"},
    };
    // Tests both sides of the limit of three messages. With 4 places the closing line counts 1,
    // and with 100 it counts 97.
    for (const auto& k : kinds)
        for (int places : {1, 3, 4, 100}) {
            SCOPED_TRACE(std::string(k.kind) + ", " + std::to_string(places) + " places");
            game.assign(GAME_SAVED_SIZE, 0);
            for (int i = 0; i < places; i++) k.put(i);
            seal();
            log();
            // The result counts all changed places, including those that get no message of their
            // own.
            EXPECT_EQ(places, k.remap());
            const std::string l = log();
            int said = 0;
            // The closing lines are worded without this exact phrase, so the loop counts only the
            // messages for single places.
            for (size_t at = l.find("has no installed mod;"); at != std::string::npos;
                 at = l.find("has no installed mod;", at + 1))
                said++;
            EXPECT_EQ(std::min(places, 3), said) << l;
            char counted[200] = "";
            if (places > 3) snprintf(counted, sizeof counted, k.counted, places - 3);
            EXPECT_EQ(places > 3 ? 1 : 0, (int)(l.find("more") != std::string::npos)) << l;
            if (places > 3) {
                EXPECT_NE(std::string::npos, l.find(counted)) << l;
            }
        }
}

TEST_F(ExtChunks, AddedPartnersComeBackUnderTheirNamesAtTheirNewIndex) {
    int32_t pal = pcPartnerRegister("m:pal", 0);
    // The disc's partners have indexes 0 to 7, so the first added one gets 8.
    ASSERT_EQ(8, pal);
    // The value is the partner's index plus 3, here 11, so it must change together with the index.
    pcPartners[pal].unlocked = pal + 3;
    pcPartners[pal].info.exp = 4242;
    party(0, pal);
    seal();
    // Adds one stored entry beyond the 44 that a partner has by default.
    int32_t extra = pcPartnerEntryGrow(pal);
    pcPartnerEntryRef(&pcPartners[pal].info, pal, extra)->id = 33;
    Bytes chunk = partners();
    ASSERT_FALSE(chunk.empty());
    pcPartnersUnregister();
    // Another mod now registers first: the partner gets index 9.
    ASSERT_EQ(8, pcPartnerRegister("m:other", 0));
    ASSERT_EQ(9, pcPartnerRegister("m:pal", 0));
    EXPECT_EQ(0, pcExtStateDecodePartners(chunk.data(), chunk.size()));
    // Decoding finds the partner by its name and stages the data at index 9, not at the index it
    // had when saved.
    ASSERT_NE(nullptr, pcPartnerStaged(9));
    EXPECT_EQ(4242, pcPartnerStaged(9)->info.exp);
    // Rewritten for the new index: 9 + 3 = 12, where 11 was saved.
    EXPECT_EQ(12, pcPartnerStaged(9)->unlocked);
    // The 44 default entries plus the one that was stored.
    EXPECT_EQ(45, pcPartnerEntryLimit(9));
    EXPECT_EQ(1, pcExtStateRemapParty(game.data(), game.size(), chunk.data(), chunk.size()));
    EXPECT_EQ(9, partyAt(0));
    EXPECT_TRUE(sealed());

    // Without the partner's mod the party falls back to the first unlocked disc partner.
    pcPartnersUnregister();
    // Marks partner 4 as unlocked in the saved block, again as index plus 3. The other records are
    // zero, so it is the only one that can take the empty party's place.
    rec(4)[4] = 7;
    party(0, pal);
    seal();
    log();
    EXPECT_EQ(1, pcExtStateRemapParty(game.data(), game.size(), chunk.data(), chunk.size()));
    EXPECT_EQ(4, partyAt(0));
    EXPECT_EQ(-1, partyAt(1));
    EXPECT_NE(std::string::npos, log().find("the party has no member left; partner 4 takes its place"));

    // A chunk naming 1025 partners is damage: nothing is staged, no entries stored.
    chunk[4] = 1025 & 0xFF;
    // 1025 is 0x0401. The count is stored low byte first, so byte 4 gets 0x01 and this byte gets
    // 0x04.
    chunk[5] = 1025 >> 8;
    // The partner is registered again so that its name could be matched; without that, an empty
    // result would prove nothing about the damage.
    ASSERT_EQ(8, pcPartnerRegister("m:pal", 0));
    EXPECT_EQ(-1, pcExtStateDecodePartners(chunk.data(), chunk.size()));
    EXPECT_EQ(nullptr, pcPartnerStaged(8));
    EXPECT_EQ(44, pcPartnerEntryLimit(8));
}

TEST_F(ExtChunks, StoredEntriesCarryTheirNamedFormAndSkills) {
    FORMS[600] = "m:drake";
    TECHS[460] = "m:bite";
    TECHS[461] = "m:roar!";
    int32_t i = pcPartnerEntryGrow(3);
    PartnerEntry* e = pcPartnerEntryRef(&pcPartners[3].info, 3, i);
    *e = PartnerEntry{600, 9, 0, 1000, {int16_t(0x2000 | 460), 5, int16_t(461), 0, 0, 0}};
    Bytes chunk = encode([](uint8_t* o, size_t c) { return pcExtStateEncodeEntries(o, c); });
    // An 8-byte header, 21 fixed bytes for the entry, 2 bytes for each of the three names, and the
    // names themselves: "m:drake" 7, "m:bite" 6 and "m:roar!" 7. That makes 55 bytes. Technique 5
    // has no mod name and adds none.
    EXPECT_EQ(8 + 21 + 3 * 2 + 7 + 6 + 7, int(chunk.size()));
    // Drops the live entry, so that what is read below can only come from the chunk.
    pcPartnerEntriesReset();
    FORMS.clear();
    // The form moves to 601, "m:bite" keeps its id, and "m:roar!" is gone.
    FORMS[601] = "m:drake";
    TECHS.erase(461);
    EXPECT_EQ(0, pcExtStateDecodeEntries(chunk.data(), chunk.size()));
    ASSERT_EQ(45, pcPartnerEntryLimit(3));
    // Default entries use indexes 0 to 43, so the restored one is at 44.
    PartnerEntry* back = pcPartnerEntryRef(&pcPartners[3].info, 3, 44);
    EXPECT_EQ(601, back->id);
    EXPECT_EQ(1000, back->exp);
    // The 0x2000 bit comes back with the id, while the skill whose name is gone reads 0 below.
    EXPECT_EQ(0x2000 | 460, uint16_t(back->skills[0]));
    EXPECT_EQ(5, back->skills[1]);
    EXPECT_EQ(0, back->skills[2]);
}

TEST_F(ExtChunks, VariablesAndBattleOutcomes) {
    pcExtVarsReset();
    // Writing 0 to a variable that does not exist creates nothing, so there is no chunk to save
    // either.
    EXPECT_EQ(0, pcExtVarSet("never", 0));
    EXPECT_EQ(0, pcExtVarCount());
    EXPECT_EQ(0u, pcExtStateEncodeVars(nullptr, 0));
    // Opponent 300 is 0x12C, which is how the variable names spell it. The first battle is left
    // and the second is won, so both a played and a won variable appear.
    pcCardBattleBegin(300);
    pcCardBattleEnd(0);
    pcCardBattleBegin(300);
    pcCardBattleEnd(1);
    pcFieldBattleBegin("m:boss");
    pcFieldBattleEnd(0);
    EXPECT_EQ(3, pcExtVarCount());
    // Variables are listed in the order in which they were first set, not by name.
    EXPECT_STREQ("qzk:card-played/12c", pcExtVarNameAt(0));
    EXPECT_STREQ("qzk:card-won/12c", pcExtVarNameAt(1));
    EXPECT_STREQ("qzk:battle-played/m:boss", pcExtVarNameAt(2));
    // This battle was never won, so the variable was not created; reading it gives 0.
    EXPECT_EQ(0, pcExtVarGet("qzk:battle-won/m:boss"));
    std::string l = log();
    EXPECT_NE(std::string::npos, l.find("[state] card battle against opponent 0x12C ended: won\n"));
    EXPECT_NE(std::string::npos, l.find("[state] field battle m:boss ended: left\n"));
    Bytes chunk = encode([](uint8_t* o, size_t c) { return pcExtStateEncodeVars(o, c); });
    pcExtVarsReset();
    // Returns the number of variables read, unlike the decoders above, which return 0 on success.
    EXPECT_EQ(3, pcExtStateDecodeVars(chunk.data(), chunk.size()));
    EXPECT_EQ(1, pcExtVarGet("qzk:card-won/12c"));

    // One character over the limit of 120.
    std::string longName(121, 'v');
    EXPECT_EQ(-1, pcExtVarSet(longName.c_str(), 1));
    EXPECT_EQ(-1, pcExtVarSet("", 1));
    // Two writes were refused, but the message is printed once.
    EXPECT_EQ("[state] a mod variable needs a name of 1 to 120 characters; the write is lost\n", log());
}

TEST_F(ExtChunks, TheStarterTeamAndTheIconsFollowTheirNames) {
    int32_t ids[3] = {0, 1, 2};
    // Added teams are numbered after the disc's, so the first one gets 3.
    int32_t team = pcStarterPartyAdd("m:trio", ids);
    ASSERT_EQ(3, team);
    memcpy(game.data() + 9792, &team, 4);
    seal();
    Bytes chunk = encode([&](uint8_t* o, size_t c) { return pcExtStateEncodeTeam(game.data(), game.size(), o, c); });
    pcStarterPartiesReset();
    int32_t other[3] = {1, 1, 1};
    // Another mod's team now comes first, which moves "m:trio" from 3 to 4.
    pcStarterPartyAdd("m:first", other);
    ASSERT_EQ(4, pcStarterPartyAdd("m:trio", ids));
    EXPECT_EQ(1, pcExtStateRemapTeam(game.data(), game.size(), chunk.data(), chunk.size()));
    EXPECT_EQ(4, int32_t(game[9792]));
    EXPECT_TRUE(sealed());
    pcStarterPartiesReset();
    EXPECT_EQ(1, pcExtStateRemapTeam(game.data(), game.size(), chunk.data(), chunk.size()));
    // With the team's name gone the remap still counts one change, and the low byte of the value
    // becomes 0xFF.
    EXPECT_EQ(0xFF, game[9792]);

    int32_t pal = pcPartnerRegister("m:pal", 5);
    Bytes info(256, 0);
    int32_t value = pal + 3;
    // The third icon of the second summary. Summaries start at byte 8 and are 68 bytes each, with
    // their icons at byte 48, so this is byte 8 + 68 + 48 + 8 = 132.
    memcpy(info.data() + 8 + 68 * 1 + 48 + 4 * 2, &value, 4);
    Bytes icons = encode([&](uint8_t* o, size_t c) { return pcExtStateEncodeIcons(info.data(), info.size(), o, c); });
    ASSERT_EQ(8 + 3 + 2 + 5, int(icons.size()));
    pcPartnersUnregister();
    log();
    EXPECT_EQ(1, pcExtStateRemapIcons(info.data(), info.size(), icons.data(), icons.size()));
    EXPECT_EQ(8, info[8 + 68 + 48 + 8]);  // the art partner 5, plus 3
    uint8_t x = 0;
    // The summary block has its own checksum, apart from the game block's: byte 0 is the XOR of
    // bytes 4 to 211, the end of the third summary at 8 + 3 * 68 = 212.
    for (int i = 4; i < 212; i++) x ^= info[size_t(i)];
    EXPECT_EQ(x, info[0]);
}

// Summaries come from save files, so their partner values may be anything.
TEST_F(ExtChunks, IconsIgnoreSummaryValuesOfNoPartner) {
    int32_t pal = pcPartnerRegister("m:pal", 5);
    Bytes info(256, 0);
    int32_t good = pal + 3;
    memcpy(info.data() + 8 + 48, &good, 4);
    Bytes icons = encode([&](uint8_t* o, size_t c) { return pcExtStateEncodeIcons(info.data(), info.size(), o, c); });
    ASSERT_FALSE(icons.empty());
    // An icon is a partner index plus 3. Taking 3 off the two lowest values would overflow,
    // INT32_MAX is far above any partner, and -1 gives a negative index.
    const int32_t odd[] = {INT32_MIN, INT32_MIN + 2, INT32_MAX, -1};
    for (int32_t v : odd) {
        Bytes bad(256, 0);
        // Fills all nine icons, three in each of the three summaries.
        for (int k = 0; k < 9; k++) memcpy(bad.data() + 8 + 68 * (k / 3) + 48 + 4 * (k % 3), &v, 4);
        EXPECT_EQ(0u, pcExtStateEncodeIcons(bad.data(), bad.size(), nullptr, 0)) << v;
        Bytes before = bad;
        EXPECT_EQ(0, pcExtStateRemapIcons(bad.data(), bad.size(), icons.data(), icons.size())) << v;
        // 10 is the icon of the last disc partner, 7 + 3. For a value above that only the result
        // is checked, not the bytes.
        if (v <= 10) {
            EXPECT_EQ(before, bad) << v;
        }
    }
}

// Damaged chunks never crash a load; each returns its result and the block
// always comes out with a right checksum.
TEST_F(ExtChunks, MutatedChunksNeverCrash) {
    // One piece of added content of each kind, so that the encoders below have something to write.
    FORMS[500] = "m:wyrm";
    BASES[500] = 12;
    TECHS[450] = "m:flare";
    CARDS[320] = "m:ace";
    ITEMS[410] = "m:potion";
    *pcItemCountRef(410) = 4;
    *pcCardCountRef(320) = 1;
    pcExtVarSet("m:v", 3);
    int32_t pal = pcPartnerRegister("m:pal", 0);
    pcPartners[pal].unlocked = pal + 3;
    leSet16(entry(0, 0), 500);
    leSet16(entry(0, 0) + 8, 450);
    leSet16(game.data() + 1598, 320);
    party(0, pal);
    seal();
    int32_t i = pcPartnerEntryGrow(2);
    *pcPartnerEntryRef(&pcPartners[2].info, 2, i) = PartnerEntry{500, 3, 0, 7, {450, 0, 0, 0, 0, 0}};
    // Real chunks are the starting point, because random bytes alone would seldom get past the
    // first checks of a reader.
    std::vector<Bytes> corpus = {
        encode([](uint8_t* o, size_t c) { return pcExtStateEncode(o, c); }),
        techs(), forms(), cards(), partners(),
        encode([](uint8_t* o, size_t c) { return pcExtStateEncodeEntries(o, c); }),
        encode([](uint8_t* o, size_t c) { return pcExtStateEncodeVars(o, c); }),
    };
    for (const Bytes& b : corpus) ASSERT_FALSE(b.empty());
    Bytes saved = game;
    // The fixed seed makes each run go through the same damage, so a failing round can be
    // repeated.
    std::mt19937 rng(99);
    for (int round = 0; round < 10000; round++) {
        Bytes b = corpus[size_t(round) % corpus.size()];
        // Makes one to three edits. About one in four cuts the chunk to a random length, possibly
        // zero, and the others overwrite a single byte. An emptied chunk stays empty.
        for (int e = 1 + int(rng() % 3); e > 0; e--) {
            if (rng() % 4 == 0) b.resize(rng() % (b.size() + 1));
            else if (!b.empty()) b[rng() % b.size()] = uint8_t(rng());
        }
        // The block starts afresh each round, but the live state does not: what one round decodes
        // is still there in the next.
        game = saved;
        // Each damaged chunk goes to all of these readers, not just the one for its own kind, so a
        // wrong kind of chunk is covered as well.
        int results[] = {
            pcExtStateRemapTechs(game.data(), game.size(), b.data(), b.size()),
            pcExtStateRemapVaskrel(game.data(), game.size(), b.data(), b.size()),
            pcExtStateRemapCards(game.data(), game.size(), b.data(), b.size()),
            pcExtStateRemapParty(game.data(), game.size(), b.data(), b.size()),
            pcExtStateRemapTeam(game.data(), game.size(), b.data(), b.size()),
            pcExtStateDecode(b.data(), b.size()),
            pcExtStateDecodeEntries(b.data(), b.size()),
            pcExtStateDecodePartners(b.data(), b.size()),
            pcExtStateDecodeCards(b.data(), b.size()),
            pcExtStateDecodeVars(b.data(), b.size()),
        };
        for (int r : results) ASSERT_GE(r, -1);
        // The remaps must leave a valid checksum even when they refuse the chunk.
        ASSERT_TRUE(sealed()) << round;
        Bytes info(256, 0);
        ASSERT_GE(pcExtStateRemapIcons(info.data(), info.size(), b.data(), b.size()), -1);
        // Empties the capture now and then, as thousands of rounds of messages would pile up in
        // it.
        if (round % 100 == 0) log();
    }
}

}  // namespace
