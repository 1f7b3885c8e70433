// The stage patch step at a field stage start: what the hook clears without
// patches, the readers of the live tables within their bounds (outer limits
// and the installed length of a table without its end row), event previews,
// a battle set of another place, and a patched start of stage 780 with its
// log lines, installed tables, actor trace and QZK_STAGE_APPLY.
#include "pc/stage_patch_hook.h"
#include "shared/le_bytes.h"

#include "pc/shim/codec_tools.h"
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "fixtures/mods_fixture.h"
#include "pc/data_notice.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/mod_stage_field.h"
#include "pc/mod_stages.h"
#include "pc/stage_catches.h"
#include "pc/stage_data.h"
#include "pc/stage_install.h"
#include "pc/stage_lookups.h"
#include "pc/stage_mod_boot.h"
#include "pc/stage_mod_ops.h"
#include "pc/stage_mods.h"
#include "pc/text_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The number under which the event test serves its text file from memory through pfsSetGenerated.
// TearDown takes the same number out again, so a test that uses another number has to remove that
// file itself.
enum { HOOK_TEXT_FILE = 4000 };

// One condition pair and the 0xFFFF row that ends the list. The readers get no length for such a
// list, so the end row has to stay.
const CodePair kHolds[] = {{0x0101, 1}, {0xFFFF, 0}};

// The hook works on process-wide state: the field state, GAME, the loaded mods, the patch runners
// and an environment variable. The fixture saves what the tests overwrite, gives each test an
// empty field state, and undoes the rest afterwards, so the tests can run in any order.
class StagePatchHook : public ::testing::Test {
  protected:
    FieldState saved;
    uint16_t savedPlace = 0;
    int32_t savedMoney = 0;
    GameFuncs savedFuncs = {};
    int32_t savedLanguage = 0;
    codec_test::TempDir dir;
    void SetUp() override {
        // Text files are looked up in the first language.
        savedLanguage = LANGUAGE;
        LANGUAGE = 0;
        saved = FIELDSTG_state;
        savedPlace = GAME.place;
        savedMoney = GAME.money;
        savedFuncs = GAME.funcs;
        FIELDSTG_state = FieldState{};
    }
    // The tests point FIELDSTG_state at arrays local to their bodies, which no longer exist when
    // this runs. Putting the saved state back drops those pointers before anything else can follow
    // them.
    void TearDown() override {
        LANGUAGE = savedLanguage;
        FIELDSTG_state = saved;
        GAME.place = savedPlace;
        GAME.money = savedMoney;
        GAME.funcs = savedFuncs;
        msReset();
        // A stage started here without data has shown the window's notice.
        dataNoticeReset();
        pcSetStagePatchRun(nullptr);
        pcCatchesClear();
        pcSlotAreasClear();
        smUnload();
        modsFixtureReset();
        fieldDataClear();
        // Both steps are needed: a stage text file that has been read stays in the one-file cache
        // after its generated layer is gone, so the cache has to be dropped as well.
        pfsSetGenerated(HOOK_TEXT_FILE, nullptr, 0);
        pcStageTextDrop();
        plogSetSettings(0, "");
        // The environment belongs to the whole process. A value left here would make the hook of a
        // later test run talks and change its money.
        unsetenv("QZK_STAGE_APPLY");
    }
    // Mod "a" with the given documents (paths under its folder), loaded as
    // the start-up does with the given host; the number of patch files kept.
    int loadMod(const std::vector<std::pair<std::string, std::string>>& docs, const SmHost& host = {}) {
        for (const auto& d : docs) {
            std::filesystem::create_directories(std::filesystem::path(dir.path + "/a/" + d.first).parent_path());
            codec_test::writeFile(dir.path + "/a/" + d.first, d.second);
        }
        modsFixtureAdd(dir.path, "a");
        modsFixtureInit(dir.path, {"a"});
        // What the load writes is caught and thrown away, so it never mixes with the text that
        // hook() returns. When a test fails on the returned count, the reason for a refused
        // document is therefore not shown.
        testing::internal::CaptureStderr();
        const int kept = smLoad(&host);
        testing::internal::GetCapturedStderr();
        // Both runners are set by hand after the load: one lets the hook apply patches, the other
        // runs the actions of added talks, such as give-money.
        pcSetStagePatchRun(pcStagePatchRun);
        smSetActRunner(pcActRun);
        return kept;
    }
    // Runs the hook once and returns what it wrote to stderr. GoogleTest allows one stderr capture
    // at a time, so this must not be called while another capture is open.
    std::string hook() {
        testing::internal::CaptureStderr();
        pcStagePatchHook();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(StagePatchHook, WithoutPatchesOnlyTheSlotAreasAndCatchesAreEmptied) {
    // The runner is set although no mod is loaded, so the test covers a hook that has a runner but
    // no patches. The slot area, the prize and the fishing state are filled first, since otherwise
    // the zeros checked below would prove nothing.
    pcSetStagePatchRun(pcStagePatchRun);
    pcSlotAreaAdd(PcSlotArea{1, 0, 0, 10, 10, -1});
    SdStage s = {};
    s.prize[0].set = 1;
    pcCatchesTake(&s);
    pcFishingBegin(2);
    StageSlot own[2] = {};
    FIELDSTG_state.slots = own;
    FIELDSTG_state.stageInit = SD_SETUPS[0].start;
    pcStagePatchHook();
    EXPECT_EQ(0, pcSlotAreaCount());
    EXPECT_EQ(0, pcSpotPrize(0));
    EXPECT_EQ(0, pcFishingWaiting());
    // The live slot table must still be the very same array: without patches the hook empties its
    // own side tables and leaves the field's pointers alone.
    EXPECT_EQ(own, FIELDSTG_state.slots);
}

// Program-built tables are read to their outer limits: 256 actors, 64 talks.
TEST_F(StagePatchHook, ActorsAndTalksStopAtTheirLimits) {
    // Both tables are longer than their limits, 70 talks against 64 and 300 actors against 256.
    // The talks have no end row, and the null that ends the actor list lies at index 300, so the
    // limits are what stops the reader.
    std::vector<FieldTalk> talks(70, FieldTalk{kHolds, nullptr, 3});
    std::vector<FieldActorEntry> entries(300, FieldActorEntry{nullptr, talks.data(), 5, 7, 1, 3, 2});
    std::vector<FieldActorEntry*> list;
    for (FieldActorEntry& e : entries) list.push_back(&e);
    list.push_back(nullptr);
    entries[1].talks = nullptr;
    entries[2].conditions = kHolds;
    FIELDSTG_state.actors = list.data();
    SdStage s = {};
    int32_t highest = 1;
    pcStageReadActors(&FIELDSTG_state, &s, 0, &highest);
    EXPECT_EQ(256, s.nactors);
    // The value passed in is a starting maximum: it comes in as 1 and is raised to 7, the fourth
    // number of each entry.
    EXPECT_EQ(7, highest);
    EXPECT_EQ(64, s.actors[0].ntalks);
    EXPECT_EQ(0, s.actors[1].ntalks);
    EXPECT_EQ(0, s.actors[0].cond.set);
    // A list of one pair and its end row gives n = 2, and the slot test below gets the same for
    // the same list. A null list leaves the condition unset instead.
    EXPECT_EQ(2, s.actors[2].cond.n);
    EXPECT_EQ(3, s.actors[0].y);
    sdStageFree(&s);
}

// A slot table installed without its end row is read only as far as it was
// installed; a row of a type past 14 ends the reading with a note.
TEST_F(StagePatchHook, SlotsWithoutAnEndRowAreReadWithinTheInstalledTable) {
    StageTile objects[2] = {};
    objects[0].margin = 4;
    objects[0].y = 1;
    FieldImages images = {};
    FieldActorEntry* actors[1] = {nullptr};
    StageSlot slots[5];
    // The types run from 1 to 5 and no row of type 0 follows, so the array itself gives a reader
    // nothing to stop at. Each row carries its conditions inline, closed by 0xFFFF.
    for (int i = 0; i < 5; i++) slots[i] = StageSlot{{0x0101, 1, 0xFFFF, 0}, uint16_t(1 + i), 0, 0, 0, 0, 0, 0, 0};
    FieldEvent events[1] = {{-1, nullptr, 0, nullptr, nullptr}};
    // Starts from the known row of stage 506 and replaces five of its lists, so the other fields
    // keep values that belong to a real stage. The byte size in each FieldBlob gives the length of
    // its table, here five slots.
    FieldStageRow row = *stageKnownRow(506);
    row.lists[FL_OBJECTS] = FieldBlob{objects, sizeof objects};
    row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
    row.lists[FL_ACTORS] = FieldBlob{actors, sizeof actors};
    row.lists[FL_SLOTS] = FieldBlob{slots, sizeof slots};
    row.lists[FL_EVENTS] = FieldBlob{events, sizeof events};
    FieldData data = {};
    data.stages = &row;
    data.stageCount = 1;
    char why[200];
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    // The pointer is taken from the installed data and not from the local array, because only an
    // installed table has a known length. The cast is needed as the field state holds a pointer to
    // slots it may change.
    FIELDSTG_state.slots = static_cast<StageSlot*>(const_cast<void*>(fieldDataStage(506)->row.lists[FL_SLOTS].data));
    SdStage s = {};
    pcStageReadSlots(&FIELDSTG_state, &s);
    ASSERT_EQ(5, s.nslots);
    EXPECT_EQ(5, s.slots[4].type);
    EXPECT_EQ(-1, s.slots[4].facing);
    EXPECT_EQ(2, s.slots[0].cond.n);
    EXPECT_EQ(0, s.nnotes);
    sdStageFree(&s);

    // Type 15 is one past the highest valid type, so reading stops at index 1 with one slot kept.
    // The zeroed end row at index 2 is never reached, and the note is the one used for a missing
    // end row.
    StageSlot odd[3] = {slots[0], slots[1], {}};
    odd[1].type = 15;
    odd[0].conditions[0] = 0xFFFF;  // no pairs: no conditions
    FIELDSTG_state.slots = odd;
    pcStageReadSlots(&FIELDSTG_state, &s);
    ASSERT_EQ(1, s.nslots);
    EXPECT_EQ(0, s.slots[0].cond.set);
    ASSERT_EQ(1, s.nnotes);
    EXPECT_STREQ("the slot table has no end row in the source: the export stops at its last valid record.", s.notes[0]);
    sdStageFree(&s);
}

// Builds one block of a stage text file: the line count, one offset per line, then the encoded
// lines, each closed by a zero byte. Offsets count from the block's start. For two lines the
// header takes 4 + 2 * 4 = 12 bytes, so the first offset is 12.
std::vector<uint8_t> textFile(const std::vector<const char*>& lines) {
    std::vector<uint8_t> f(4 + 4 * lines.size());
    auto put = [&](size_t at, uint32_t v) { leSet32(f.data() + at, v); };
    put(0, (uint32_t)lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        // The offset is written before the line is appended, while the size of f is still the
        // place where the line will start.
        put(4 + 4 * i, (uint32_t)f.size());
        uint8_t* out = nullptr;
        size_t n = 0;
        char err[100];
        EXPECT_EQ(0, tcEncode(lines[i], &out, &n, err, sizeof err)) << err;
        f.insert(f.end(), out, out + n);
        f.push_back(0);
        free(out);
    }
    return f;
}

TEST_F(StagePatchHook, EventsGetOnePreviewPerEntry) {
    // Block 0 of the file starts at 4: lines 0 and 1.
    std::vector<uint8_t> body = textFile({"Hello", "Bye"});
    // The file's own table has one little-endian word, 4, the start of block 0. The offsets inside
    // the block count from the block, so putting this word in front does not change them.
    std::vector<uint8_t> f = {4, 0, 0, 0};
    f.insert(f.end(), body.begin(), body.end());
    pfsSetGenerated(HOOK_TEXT_FILE, f.data(), int32_t(f.size()));
    // Two talk commands of entry 1, one of entry 0, then the end word.
    const int16_t script[] = {0x0200, 0, 1, 0, 0, 0x0200, 0, 1, 0, 0, 0x0200, 0, 0, 0, 0, 0};
    // The text word holds the file number in its upper 16 bits and the block in its lower 16. The
    // row with -1 ends the event table.
    FieldEvent events[2] = {{9, script, (HOOK_TEXT_FILE << 16) | 0, nullptr, nullptr},
                            {-1, nullptr, 0, nullptr, nullptr}};
    FIELDSTG_state.events = events;
    SdStage s = {};
    pcStageReadEvents(&FIELDSTG_state, &s, 1);
    ASSERT_EQ(1, s.nevents);
    const SdEvent& e = s.events[0];
    EXPECT_EQ(HOOK_TEXT_FILE, e.textFile);
    // Three commands of five words and the end word make 16. The third word of a command is its
    // entry, here 1, 1, 0, so the previews come in order of first use: entry 1, then entry 0.
    EXPECT_EQ(16, e.nscript);
    ASSERT_EQ(2, e.npreviews);
    EXPECT_EQ(1, e.previews[0].entry);
    EXPECT_STREQ("Bye", e.previews[0].text);
    EXPECT_STREQ("Hello", e.previews[1].text);
    sdStageFree(&s);
}

// The field starts its battles from the set the setup left, whatever its
// serial and key say and whatever the place: the read takes that set, its
// areas ending at the last with a list (a set without lists has none).
TEST_F(StagePatchHook, TheBattleSetIsReadAsTheFieldUsesIt) {
    AreaBattle one = {12, 3, 4};
    // Only the first and the last of the eight places hold a battle. The read must turn a null
    // place into encounter 0 and keep the last at index 7, not close the gap.
    BattleList list = {2, {&one, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &one}};
    BattleList other = {1, {}};
    const struct {
        int32_t serial, id, place;
        BattleList* lists[4];
        int32_t areas;
    } rows[] = {
        {5, 40, 41, {&list, nullptr, nullptr, nullptr}, 1},
        {5, 40, 40, {&list, nullptr, nullptr, nullptr}, 1},
        {0, 0, 7, {&list, nullptr, &other, nullptr}, 3},
        {0, 0, 0, {&list, &other, &other, &other}, 4},
        {0, 0, 0, {nullptr, nullptr, nullptr, nullptr}, 0},
    };
    // The area count is the index of the last list plus one, so a gap counts: lists at 0 and 2
    // give 3 areas. The first two rows differ only in the place and must read alike.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.areas);
        FieldBattles set = {r.serial, r.id, 0, {r.lists[0], r.lists[1], r.lists[2], r.lists[3]}};
        FIELDSTG_state.battles = &set;
        GAME.place = r.place;
        SdStage s = {};
        pcStageReadBattles(&FIELDSTG_state, &s);
        EXPECT_EQ(r.areas > 0, s.battles.present);
        EXPECT_EQ(r.areas, s.battles.nareas);
        EXPECT_EQ(0, s.nnotes);
        if (r.areas > 0) {
            EXPECT_EQ(2, s.battles.areas[0].rate);
            EXPECT_EQ(12, s.battles.areas[0].b[7].encounter);
            EXPECT_EQ(0, s.battles.areas[0].b[1].encounter);
        }
        sdStageFree(&s);
    }
    FIELDSTG_state.battles = nullptr;
    SdStage s = {};
    pcStageReadBattles(&FIELDSTG_state, &s);
    EXPECT_EQ(0, s.battles.present);
    sdStageFree(&s);
}

// The setup table ends at a row without a name. A number that is not listed gives null, so the
// result needs a check before its start is used.
const SdSetup* setupOf(int number) {
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == number) return s;
    return nullptr;
}

// A patched start: the summary lines, the installed tables, the trace of
// the installed actors and the talk probe.
TEST_F(StagePatchHook, APatchedStartInstallsAndLogs) {
    const SdSetup* row = setupOf(780);
    ASSERT_NE(nullptr, row);
    ASSERT_EQ(1, loadMod({{"stages/s780/stage.json",
                           "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 4, \"x\": 1}], "
                           "\"add\": [{\"key\": \"k\", \"character\": 9, \"x\": 10, \"y\": 20, \"talks\": "
                           "[{\"entry\": 2, \"actions\": [[\"give-money\", 50]]}]}]}, \"slots\": {\"add\": [{\"key\": "
                           "\"door\", \"event\": 30000, \"area\": {\"x\": 5, \"y\": 6, \"w\": 7, \"h\": 8}}]}, "
                           "\"hiddenSpots\": {\"add\": [{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 4}]}}"}}));
    FIELDSTG_state.stageInit = row->start;
    // Must be set before the hook runs, as the hook itself starts the talk probe. "0:2" means
    // actor 0 for two rounds, so the money goes from 100 by 50 twice to 200.
    setenv("QZK_STAGE_APPLY", "0:2", 1);
    GAME.money = 100;
    plogSetSettings(PLOG_TRACE, "stages");
    const std::string log = hook();
    plogSetSettings(0, "");
    const char* const want[] = {
        "[stages] a: stages/s780/stage.json: stage 780 actor 4 skipped: the stage's list has no actor here at this story progress (it has none)\n",
        "[stages] WSTAG780 actor 0: character 9 image 20 at (10, 20) dir 0: created; says talk 0 (entry 2)\n",
        "[stages] QZK_STAGE_APPLY: round 2: WSTAG780 character 0 said talk 0 (entry 2): money 200, progress",
        "[stages] WSTAG780: 0 character(s) patched, 1 added, 0 removed, 1 skipped, 0 conflict(s); 1 in the list now\n",
        "[stages] WSTAG780: slots 0 patched, 1 added, 0 removed; events 0 patched, 0 added; battles 0 patched, 0 "
        "area(s) added; fishing 0 set, hidden spots 2 added, 0 prize list(s)\n",
    };
    // Each line is searched for in the whole log, so this proves that it is there but not the
    // order of the lines.
    for (const char* w : want) EXPECT_NE(std::string::npos, log.find(w)) << w << "\n" << log;
    EXPECT_EQ(200, GAME.money);
    ASSERT_NE(nullptr, FIELDSTG_state.actors);
    // The stage had no actors, so the patch of index 4 is skipped and the added actor becomes
    // index 0, followed by the null end.
    EXPECT_EQ(9, FIELDSTG_state.actors[0]->id);
    EXPECT_EQ(nullptr, FIELDSTG_state.actors[1]);
    ASSERT_NE(nullptr, FIELDSTG_state.slots);
    EXPECT_EQ(8, FIELDSTG_state.slots[0].type);
    EXPECT_EQ(30000, FIELDSTG_state.slots[0].arg);
    EXPECT_EQ(0, FIELDSTG_state.slots[1].type);
    EXPECT_EQ(2, FIELDSTG_objectCount(FIELDSTG_state.objects));
    EXPECT_EQ(1, pcSlotAreaCount());
    int32_t index = -1, facing = 0;
    // The point (5, 6) is the area's own corner, so the edge counts as inside. The area leads back
    // to slot 0, the added door.
    EXPECT_EQ(1, pcSlotAreaAt(5, 6, &index, &facing));
    EXPECT_EQ(0, index);
}

// The talk probe after a patched start, on three added actors (the middle
// one without talks): each value of QZK_STAGE_APPLY with its lines and the
// money the give-money talk leaves.
TEST_F(StagePatchHook, TheTalkProbeRunsItsRoundsOrSaysWhyNot) {
    const std::string talk = "\"talks\": [{\"entry\": 2, \"actions\": [[\"give-money\", 50]]}]";
    ASSERT_EQ(1, loadMod({{"stages/s780/stage.json",
                           "{\"format\": \"stage-patch-v1\", \"actors\": {\"add\": [{\"key\": \"p\", \"character\": 9, "
                           "\"x\": 1, \"y\": 1, " + talk + "}, {\"key\": \"q\", \"character\": 9, \"x\": 2, \"y\": 2, "
                           "\"talks\": []}, {\"key\": \"r\", \"character\": 9, \"x\": 3, \"y\": 3, " + talk + "}]}}"}}));
    FIELDSTG_state.stageInit = setupOf(780)->start;
    // The variable is not set yet, so this start installs the three actors without running a talk.
    // The cases below then call the probe directly on the installed buffer.
    hook();
    const PcActorBuf* b = pcActorBufNow();
    ASSERT_NE(nullptr, b->list);
    const struct {
        const char* value;
        int32_t money;
        std::string log;
    } cases[] = {
        {"2:3", 250,
         "[stages] QZK_STAGE_APPLY: round 1: WSTAG780 character 2 said talk 0 (entry 2): money 150, progress 7\n"
         "[stages] QZK_STAGE_APPLY: round 2: WSTAG780 character 2 said talk 0 (entry 2): money 200, progress 7\n"
         "[stages] QZK_STAGE_APPLY: round 3: WSTAG780 character 2 said talk 0 (entry 2): money 250, progress 7\n"},
        {"2:0", 100, ""},
        {"", 100, ""},
        {"2", 150,
         "[stages] QZK_STAGE_APPLY: round 1: WSTAG780 character 2 said talk 0 (entry 2): money 150, progress 7\n"},
        {"x", 150,  // no numerals: actor 0
         "[stages] QZK_STAGE_APPLY: round 1: WSTAG780 character 0 said talk 0 (entry 2): money 150, progress 7\n"},
        {"1:5", 100, "[stages] QZK_STAGE_APPLY: WSTAG780 character 1 has no talks\n"},
        {"3", 100, "[stages] QZK_STAGE_APPLY: WSTAG780 has no character 3 (3 in the list)\n"},
        {"-1:2", 100, "[stages] QZK_STAGE_APPLY: WSTAG780 has no character -1 (3 in the list)\n"},
    };
    GAME.progress = 7;
    for (const auto& c : cases) {
        setenv("QZK_STAGE_APPLY", c.value, 1);
        GAME.money = 100;
        testing::internal::CaptureStderr();
        pcApplyTalkHook("WSTAG780", b, 3);
        EXPECT_EQ(c.log, testing::internal::GetCapturedStderr()) << c.value;
        EXPECT_EQ(c.money, GAME.money) << c.value;
    }
}

int32_t modStageMode() { return MS_MODE_FIRST; }
int caveNumber(const char* name) { return strcmp(name, "a:cave") == 0 ? msNumberOfKey(name) : -1; }

// A mod stage starts with a battle set of its own place and no areas, so a
// patch can add the first; a game stage without a battle set skips the same
// addition.
TEST_F(StagePatchHook, AModStageGetsABattleSetWithoutAreas) {
    // The stage is registered and sealed before the mod is loaded, because the load asks
    // caveNumber for the number behind "a:cave".
    ASSERT_NE(nullptr, msRegister("a:cave", nullptr, 0));
    msSeal();
    const std::string battles =
        "\"battles\": {\"add\": [{\"area\": 1, \"rate\": 12, \"slots\": [{\"encounter\": 5, \"stage\": 6, \"music\": "
        "7}, {\"encounter\": 8, \"stage\": 9, \"music\": 10}]}]}";
    SmHost host = {};
    host.stageByName = caveNumber;
    ASSERT_EQ(2, loadMod({{"stages/cave/stage.json", "{\"format\": \"stage-new-v1\", " + battles + "}"},
                          {"stages/s780/stage.json", "{\"format\": \"stage-patch-v1\", " + battles + "}"}},
                         host));
    GAME.funcs.getMode = modStageMode;
    GAME.place = 77;
    // The start function does not tell which mod stage is meant; the mode from getMode does. The
    // check further down changes only the mode, and the same start then finds no stage.
    FIELDSTG_state.stageInit = pcModStageStart;
    plogSetSettings(PLOG_MODS, "stages");
    const std::string log = hook();
    EXPECT_EQ("[stages] a:cave: 0 character(s) patched, 0 added, 0 removed, 0 skipped, 0 conflict(s); 0 in the list now\n"
              "[stages] a:cave: slots 0 patched, 0 added, 0 removed; events 0 patched, 0 added; battles 0 patched, 1 "
              "area(s) added; fishing 0 set, hidden spots 0 added, 0 prize list(s)\n",
              log);
    const FieldBattles* set = FIELDSTG_state.battles;
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(1, set->serial);
    EXPECT_EQ(77, set->id);
    ASSERT_NE(nullptr, set->battles[0]);
    EXPECT_EQ(12, set->battles[0]->count);
    EXPECT_EQ(5, set->battles[0]->battles[0]->encounter);
    // The patch gives two battles for eight places: the first lands in place 0 and the second in
    // place 7. Area 1 of the document is index 0 of the set, and its rate 12 is stored as the
    // count.
    EXPECT_EQ(8, set->battles[0]->battles[7]->encounter);
    EXPECT_EQ(10, set->battles[0]->battles[7]->music);
    EXPECT_EQ(nullptr, set->battles[1]);

    // A mode no stage holds is no stage: nothing is read or installed.
    GAME.funcs.getMode = []() -> int32_t { return MS_MODE_FIRST + 1; };
    // Cleared first, since the set left by the previous start would otherwise hide whether this
    // start installs one.
    FIELDSTG_state.battles = nullptr;
    EXPECT_EQ("", hook());
    EXPECT_EQ(nullptr, FIELDSTG_state.battles);

    // getMode still returns the mode that no stage holds, yet stage 780 is found, as a game stage
    // is known by its start function. The whole log is compared, so the skipped line must be the
    // only one.
    FIELDSTG_state.stageInit = setupOf(780)->start;
    EXPECT_EQ("[stages] a: stages/s780/stage.json: stage 780 battles area 1 skipped: the stage has no battles at this story progress\n", hook());
    EXPECT_EQ(nullptr, FIELDSTG_state.battles);
    plogSetSettings(0, "");
}

}  // namespace
