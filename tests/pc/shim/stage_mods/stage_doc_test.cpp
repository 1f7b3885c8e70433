// The stage record and its "stage-v1" document: the fixed layout against a
// golden file, seeded round trips checked by python's json module, the
// reader's refusals, and the record's own operations.
#include "pc/stage_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/shim/codec_tools.h"
#include "pc/stage_codes.h"
#include "qzk_test_paths.h"
#include "fixtures/stage/stage_env.h"

namespace {

using codec_test::TempDir;
using stage_fixture::FakeHost;

// The path ends in a slash because file names are appended to it directly, both for the golden
// file and for the python checker.
const std::string kDir = QZK_SOURCE_DIR "/tests/pc/shim/";

// The words are code and value pairs without their end word, which is added to the by-value copy
// here, so an empty vector gives a list that is present but has no pairs. At most 16 pairs are
// taken. A failed ASSERT returns only from this helper, and the calling test goes on.
void setList(SdList* l, std::vector<uint16_t> w) {
    w.push_back(0xFFFF);
    ASSERT_EQ(sdListFromCodes(l, w.data(), 16), 0);
}

// Every part of the layout: notes, both kinds of actor, a slot with and one
// without an area facing, an event with everything, a battle set.
void handBuilt(SdStage* s) {
    // The record is cleared without freeing what it held, so it must be passed in fresh or already
    // freed. Fields not set below therefore stay 0.
    memset(s, 0, sizeof *s);
    s->number = 506;
    strcpy(s->name, "WSTAG506");
    s->nmodes = 2;
    s->modes[0] = 3;
    s->modes[1] = 7;
    s->textFile = 12;
    s->mapFile = 1401;
    s->sheetEntry = 2;
    s->imageEntry = 3;
    s->imageFile = 1402;
    s->soundBank = 5;
    s->music = 33;
    s->startX = 160 * 256;
    s->startY = 120 * 256;
    s->startDir = 4;
    s->spriteColor[0] = 128;
    s->spriteColor[1] = 96;
    s->spriteColor[2] = 64;
    s->spriteColor[3] = 1;
    s->nobjects = 3;
    sdStageAddNote(s, "the door opens after the \"first\" talk");
    sdStageAddNote(s, "line\nbreak");
    *sdStageAddImage(s) = SdImage{0, 0, 640, 256, 0, 0, 0, 480};
    *sdStageAddImage(s) = SdImage{-8, 16, 704, 256, 64, 0, 16, 481};
    // Each added actor, talk, slot and event is filled before the next of its kind is added, so
    // nothing here relies on earlier pointers staying valid when an array grows.
    SdActor* a = sdStageAddActor(s);
    a->character = 2;
    a->image = 0;
    a->x = 100;
    a->y = 200;
    a->dir = 2;
    SdActor* p = sdStageAddActor(s);
    p->character = 3;
    p->image = 1;
    setList(&p->cond, {0x1A1F, 1});
    SdTalk* t = sdActorAddTalk(p);
    t->entry = 4;
    setList(&t->cond, {0x8012, 1});
    setList(&t->actions, {0x7C00, 1, 0x1A20, 1});
    sdTalkSetPreview(t, "Hello!");
    t = sdActorAddTalk(p);
    t->entry = 5;
    // This talk has an empty action list and no condition list at all. The tests below check that
    // the two states stay apart through writing and reading.
    setList(&t->actions, {});
    SdSlot* sl = sdStageAddSlot(s);
    sl->type = 1;
    sl->arg = 507;
    sl->x = 32;
    sl->y = 48;
    sl->dir = 6;
    sl->hasArea = 1;
    sl->ax = 10;
    sl->ay = 20;
    sl->aw = 30;
    sl->ah = 40;
    sl->facing = -1;
    setList(&sl->cond, {0x6003, 1});
    sl = sdStageAddSlot(s);
    sl->type = 20;
    sl->place = 2;
    sl->placeArg = 9;
    sl->hasArea = 1;
    // A width and height of 1 are the smallest the reader accepts for an area.
    sl->aw = sl->ah = 1;
    sl->facing = 2;
    SdEvent* e = sdStageAddEvent(s);
    e->id = 1200;
    e->hasText = 1;
    e->textFile = 40;
    e->textEntry = 2;
    e->hasStart = 1;
    e->hasEnd = 1;
    // The first five words are one talk command, so the zeros inside it do not end the script.
    // Only the last 0 does, which gives the 8 words that the count test expects.
    const uint16_t script[] = {0x0200, 0, 1, 0, 0, 0x0300, 30, 0};
    sdEventSetScript(e, script);
    sdEventAddPreview(e, 1, "Look out!");
    sdEventAddPreview(e, 7, "Bye");
    // The second event has nothing but an id, so the layout also covers an event without text,
    // script or previews.
    sdStageAddEvent(s)->id = 1201;
    s->battles.present = 1;
    s->battles.place = 5;
    s->battles.serial = 2;
    s->battles.nareas = 4;
    // Each battle gets different numbers, so a swapped area or slot shows up. Area 2, slot 3, for
    // example, holds {19, 3, 43}, and the rates run 0, 10, 20, 30.
    for (int i = 0; i < 4; i++) {
        s->battles.areas[i].rate = 10 * i;
        for (int k = 0; k < 8; k++) s->battles.areas[i].b[k] = SdAreaBattle{i * 8 + k, 3, 40 + k};
    }
    sdStageAddFunction(s, "stage506_setup_doors");
    sdStageAddFunction(s, "stage506_tick");
}

// Reads text; the error text, or "" with the stage in *out.
std::string readDoc(const StageCodeEnv* env, const std::string& text, SdStage* out) {
    // The buffer starts empty so that a refusal which writes no message can be told from one that
    // does.
    char err[512] = "";
    const int rc = sdStageFromJson(env, text.data(), text.size(), out, err, sizeof err);
    if (rc == 0) return "";
    // Callers may pass an uninitialised record, so this comparison shows that a refused read has
    // cleared every byte of it. That is also why callers have nothing to free after an error.
    SdStage zero = {};
    EXPECT_EQ(memcmp(out, &zero, sizeof zero), 0) << "a failed read returns nothing";
    // An empty result means success to the callers, so a refusal without a message must still
    // return some text.
    return err[0] ? err : "failed without a reason";
}

// Returns the document as a string and releases the writer's buffer. A writer that returns null
// gives "", which no real document equals.
std::string written(const StageCodeEnv* env, const SdStage* s) {
    char* t = sdStageToJson(env, s);
    std::string r = t ? t : "";
    free(t);
    return r;
}

TEST(StageDoc, HandBuiltStageMatchesTheGoldenFileByteForByte) {
    SdStage s;
    handBuilt(&s);
    // With no code environment the document is written from the record alone. The seeded test
    // further down covers the same path with a host environment.
    const std::string text = written(nullptr, &s);
    const codec_test::Bytes golden = codec_test::readFile(kDir + "stage_v1_golden.json");
    EXPECT_EQ(text, std::string(golden.begin(), golden.end()));
    SdStage back;
    ASSERT_EQ(readDoc(nullptr, text, &back), "");
    EXPECT_EQ(sdStageEqual(&s, &back), 1);
    // These fields are also checked one by one, so that a reader which loses them is caught even
    // if sdStageEqual were to overlook them. The last two checks tell an absent list (set 0) from
    // an empty one (set 1).
    EXPECT_EQ(back.slots[0].facing, -1);
    EXPECT_EQ(back.actors[1].ntalks, 2);
    EXPECT_EQ(back.actors[1].talks[1].cond.set, 0);
    EXPECT_EQ(back.actors[1].talks[1].actions.set, 1);
    sdStageFree(&back);
    sdStageFree(&s);
}

TEST(StageDoc, EmptyStageWritesEmptyArraysAndReadsBackEqual) {
    SdStage s = {};
    const std::string text = written(nullptr, &s);
    for (const char* line : {"  \"notes\": [],\n", "  \"modes\": [],\n", "  \"images\": [],\n", "  \"actors\": [],\n",
                             "  \"slots\": [],\n", "  \"events\": [],\n", "  \"functions\": []\n}\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Battles differ from the arrays above: a stage without them has no such key, rather than an
    // empty value.
    EXPECT_EQ(text.find("battles"), std::string::npos);
    SdStage back;
    ASSERT_EQ(readDoc(nullptr, text, &back), "");
    EXPECT_EQ(back.textFile, 0);  // written as it was: 0, not the default -1
    EXPECT_EQ(sdStageEqual(&s, &back), 1);
    // The record must be freed before it is read into again, because the reader is also handed
    // uninitialised records and so cannot release old contents itself.
    sdStageFree(&back);
    // A document of only the format takes every default.
    ASSERT_EQ(readDoc(nullptr, "{\"format\": \"stage-v1\"}", &back), "");
    EXPECT_EQ(back.textFile, -1);
    EXPECT_EQ(back.battles.present, 0);
    sdStageFree(&back);
}

TEST(StageDoc, ReaderIgnoresWrittenOnlyKeysAndWrongTypedObjects) {
    SdStage s;
    // One document gathers the input that is tolerated: members of the wrong type where an object
    // or array is expected, arrays and names that are too long, and keys the reader has no use
    // for. None of these makes the read fail; the checks below show what each one becomes.
    const char* doc =
        "{\"format\": \"stage-v1\", \"about\": 5, \"name\": \"ABCDEFGHIJKLMNOPQRST\", \"modes\": [1, 2, 3, 4, 5, 6],"
        " \"start\": 7, \"spriteColor\": [1.9, -2.9, \"x\", 4], \"images\": {},"
        " \"actors\": [{\"index\": 9, \"name\": \"partner\", \"character\": 2, \"talks\": 3}],"
        " \"slots\": [{\"type\": \"gauge\", \"area\": []}],"
        " \"events\": [{\"id\": 1, \"text\": 2, \"start\": false, \"end\": true, \"previews\": {\"3\": \"a\", \"4\": 5,"
        " \"x\": \"b\"}}], \"battles\": [], \"unknown\": {\"deep\": [1]}}";
    ASSERT_EQ(readDoc(nullptr, doc, &s), "");
    // The name has 20 letters, of which the first 15 are kept, followed by the terminator.
    EXPECT_STREQ(s.name, "ABCDEFGHIJKLMNO");
    // Six modes are given and the first four kept; the surplus is dropped without an error.
    EXPECT_EQ(s.nmodes, 4);
    EXPECT_EQ(s.modes[3], 4);
    // Colour parts are cut toward zero, so 1.9 gives 1 and -2.9 gives -2, and a string counts as
    // 0. Fields such as "objects" are stricter and refuse a fraction, as the refusal table shows.
    EXPECT_EQ(s.spriteColor[0], 1);
    EXPECT_EQ(s.spriteColor[1], -2);
    EXPECT_EQ(s.spriteColor[2], 0);
    EXPECT_EQ(s.nimages, 0);
    ASSERT_EQ(s.nactors, 1);
    EXPECT_EQ(s.actors[0].character, 2);
    EXPECT_EQ(s.actors[0].ntalks, 0);
    EXPECT_EQ(s.actors[0].cond.set, 0);
    ASSERT_EQ(s.nslots, 1);
    // The slot name "gauge" is turned into its number, 7.
    EXPECT_EQ(s.slots[0].type, 7);
    // An "area" that is an array counts as no area, and facing then keeps its default of -1
    // instead of 0.
    EXPECT_EQ(s.slots[0].hasArea, 0);
    EXPECT_EQ(s.slots[0].facing, -1);
    ASSERT_EQ(s.nevents, 1);
    EXPECT_EQ(s.events[0].hasText, 0);
    EXPECT_EQ(s.events[0].hasStart, 0);
    EXPECT_EQ(s.events[0].hasEnd, 1);
    // Of three previews two remain: the one whose value is the number 5 is dropped, while the key
    // "x", which is not a number, is kept as entry 0.
    ASSERT_EQ(s.events[0].npreviews, 2);
    EXPECT_EQ(s.events[0].previews[0].entry, 3);
    EXPECT_EQ(s.events[0].previews[1].entry, 0);
    EXPECT_STREQ(s.events[0].previews[1].text, "b");
    EXPECT_EQ(s.battles.present, 0);
    sdStageFree(&s);
}

TEST(StageDoc, EveryReaderRefusal) {
    // The prefix is 23 characters long, so the members start at column 24, and the columns in the
    // expected errors depend on that. In "music": 1e400 the number starts 9 characters later, at
    // column 33. Changing the prefix shifts those columns.
    auto doc = [](const std::string& members) { return "{\"format\": \"stage-v1\", " + members + "}"; };
    std::string areas17 = "\"battles\": {\"areas\": [", eight;
    // Eight empty battles make a complete area. They are used to build areas whose own contents
    // are acceptable, so that the number of areas or a short neighbour is what gets refused.
    for (int k = 0; k < 8; k++) eight += std::string(k ? ", " : "") + "{}";
    for (int i = 0; i < 17; i++) areas17 += std::string(i ? ", " : "") + "{\"slots\": [" + eight + "]}";
    areas17 += "]}";
    // Each case pairs a document with the whole error text, so rewording a message means changing
    // it here too. Images, actors, talks, slots and events are numbered from 0 in the messages,
    // but battle areas from 1: the second image is "image 1", the second area "battles area 2".
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"[1]", "not a JSON object"},
        {"{\"format\": \"stage-v1\"", "expected ',' or '}' at line 1, column 22"},
        // A document nested too deep says so, where; one level less is read.
        {doc("\"notes\": " + std::string(25, '[') + std::string(25, ']')),
         "nested more than 24 levels deep at line 1, column 57"},
        {doc("\"notes\":\n " + std::string(24, '[') + std::string(24, ']')), "\"notes\" must be an array of strings"},
        {"{\"format\": \"stage-v2\"}", "\"format\" must be \"stage-v1\""},
        {"{}", "\"format\" must be \"stage-v1\""},
        {doc("\"modes\": [\"x\"]"), "\"modes\" must be whole numbers from 0 to 65535, not \"x\""},
        {doc("\"modes\": [65536]"), "\"modes\" must be whole numbers from 0 to 65535, not 65536"},
        {doc("\"stage\": 10000"), "stage: \"stage\" must be a whole number from 0 to 9999, not 10000"},
        {doc("\"textFile\": -2"), "stage: \"textFile\" must be a whole number from -1 to 16777215, not -2"},
        // A number beyond a double's range is the reader's refusal, with its place.
        {doc("\"music\": 1e400"), "the number 1e400 is out of range at line 1, column 33"},
        {doc("\"mapFile\": \"1\""), "stage: \"mapFile\" must be a whole number from -2147483647 to 2147483647, not \"1\""},
        {doc("\"objects\": 0.5"), "stage: \"objects\" must be a whole number from 0 to 16777215, not 0.5"},
        {doc("\"spriteColor\": [0, 1e400, 0, 0]"), "the number 1e400 is out of range at line 1, column 43"},
        {doc("\"stage\": 1,\n \"stage\": 2"), "the key \"stage\" is given twice at line 2, column 2"},
        {doc("\"spriteColor\": [0, -3e9, 0, 0]"),
         "stage: \"spriteColor\" must be a whole number from -2147483647 to 2147483647, not -3000000000"},
        {doc("\"start\": {\"dir\": 2147483648}"), "start: \"dir\" must be a whole number from -2147483647 to 2147483647, not 2147483648"},
        {doc("\"images\": [{}, {\"clutY\": 32768}]"), "image 1: \"clutY\" must be a whole number from -32768 to 32767, not 32768"},
        {doc("\"actors\": [{\"character\": -1}]"), "actor 0: \"character\" must be a whole number from 0 to 65535, not -1"},
        {doc("\"actors\": [{\"conditions\": {}}]"), "actor 0 \"conditions\": a code list must be an array"},
        {doc("\"actors\": [{\"talks\": [{}, {\"actions\": [[\"flag\", 1]]}]}]"),
         "actor 0 talk 1 \"actions\": code 0 (\"flag\") needs 3 elements"},
        {doc("\"slots\": [{}]"), "slot 0: \"type\" is a slot name or a number"},
        {doc("\"slots\": [{\"type\": true}]"), "slot 0: \"type\" is a slot name or a number"},
        {doc("\"slots\": [{\"type\": \"door\"}]"), "slot 0: unknown type \"door\""},
        {doc("\"slots\": [{\"type\": 0}]"), "slot 0: \"type\" must be a whole number from 1 to 65535, not 0"},
        {doc("\"slots\": [{\"type\": 1, \"area\": {\"w\": 0}}]"), "slot 0: \"w\" must be a whole number from 1 to 32767, not 0"},
        {doc("\"slots\": [{\"type\": 1, \"area\": {\"facing\": 8}}]"),
         "slot 0: \"facing\" must be a whole number from -1 to 7, not 8"},
        {doc("\"slots\": [{\"type\": 1, \"conditions\": [[\"flag\", \"1B:0\", 1]]}]"),
         "slot 0 \"conditions\": code 0 (\"flag\"): the flag must be \"GG:III\" (hex group and flag, e.g. \"1A:1F\")"},
        {doc("\"events\": [{\"id\": 1, \"script\": {}}]"),
         "event 0 \"script\": a script must be a non-empty array of commands ending with [\"end\"]"},
        {doc("\"events\": [{\"id\": 1, \"script\": \"end\"}]"),
         "event 0 \"script\": a script must be a non-empty array of commands ending with [\"end\"]"},
        {doc("\"events\": [{\"text\": {\"file\": 65536}}]"), "event 0: \"file\" must be a whole number from 0 to 65535, not 65536"},
        {doc("\"battles\": {}"), "\"battles\".\"areas\" must be a list of 1 to 16 areas"},
        {doc("\"battles\": {\"areas\": []}"), "\"battles\".\"areas\" must be a list of 1 to 16 areas, not 0"},
        {doc(areas17), "\"battles\".\"areas\" must be a list of 1 to 16 areas, not 17"},
        {doc("\"battles\": {\"areas\": [{\"slots\": [" + eight + "]}, {\"slots\": [{}, {}, {}, {}, {}, {}, {}]}]}"),
         "battles area 2: \"slots\" must be a list of 8 battles, not 7"},
        {doc("\"battles\": {\"serial\": 0.5}"), "battles: \"serial\" must be a whole number from -2147483647 to 2147483647, not 0.5"},
        {doc("\"battles\": {\"areas\": [{\"rate\": 65536}]}"),
         "battles area 1: \"rate\" must be a whole number from 0 to 65535, not 65536"},
        {doc("\"functions\": \"f\""), "\"functions\" must be an array of strings"},
        {doc("\"notes\": [\"a\", 1]"), "\"notes\" must be an array of strings"},
    };
    // The record is left uninitialised so that readDoc's check for a cleared record means
    // something. It is not freed, since a refused read leaves nothing in it.
    for (const auto& c : cases) {
        SdStage s;
        EXPECT_EQ(readDoc(nullptr, c.text, &s), c.error) << c.text;
    }
}

TEST(StageDoc, SeededStagesRoundTripAndPythonReadsEveryDocument) {
    // The seed is fixed so that a failing stage comes up again at the same index.
    std::mt19937 rng(14103);
    FakeHost host;
    TempDir tmp;
    std::string batch, counts;
    int checked = 0;
    const std::string py = codec_test::pythonWith("json");
    for (int i = 0; i < 10000; i++) {
        SdStage s, back;
        stage_fixture::randomStage(rng, host, &s);
        const std::string text = written(&host.env, &s);
        ASSERT_FALSE(text.empty()) << i;
        ASSERT_EQ(readDoc(&host.env, text, &back), "") << text;
        ASSERT_EQ(sdStageEqual(&s, &back), 1) << text;
        // Writing the stage that was read back must give the same bytes, which also catches
        // differences that sdStageEqual does not compare.
        ASSERT_EQ(written(&host.env, &back), text);
        int talks = 0;
        for (int a = 0; a < s.nactors; a++) talks += s.actors[a].ntalks;
        // The byte 0x1E separates the documents in the batch. JSON does not allow it unescaped
        // inside a string, so it cannot be mistaken for content.
        batch += text + "\x1e";
        // One line per document, in this order: images, actors, slots, events, talks of all
        // actors, battle areas, functions, notes. The python checker gets this file beside the
        // batch, so the order has to agree with what it expects. A stage without battles counts 0
        // areas, whatever nareas holds.
        counts += std::to_string(s.nimages) + " " + std::to_string(s.nactors) + " " + std::to_string(s.nslots) + " " +
                  std::to_string(s.nevents) + " " + std::to_string(talks) + " " +
                  std::to_string(s.battles.present ? s.battles.nareas : 0) + " " + std::to_string(s.nfunctions) + " " +
                  std::to_string(s.nnotes) + "\n";
        sdStageFree(&s);
        sdStageFree(&back);
        // Python runs once per 2500 documents instead of once per document. The loop count is a
        // multiple of 2500, so no documents are left over unchecked after the last run.
        if ((i + 1) % 2500 == 0 && !py.empty()) {
            codec_test::writeFile(tmp.file("batch"), batch);
            codec_test::writeFile(tmp.file("counts"), counts);
            std::string out;
            EXPECT_EQ(codec_test::run(py + " " + kDir + "stage_doc_check.py " + tmp.file("batch") + " " +
                                          tmp.file("counts"),
                                      &out),
                      0)
                << out;
            EXPECT_EQ(out, "ok 2500\n");
            checked += 2500;
            batch.clear();
            counts.clear();
        }
    }
    // The skip comes after the loop, so the round trips in C++ are still tested on a machine
    // without python.
    if (py.empty()) GTEST_SKIP() << "no python3 with json";
    EXPECT_EQ(checked, 10000);
}

TEST(StageDoc, ScriptsThatRunPastTheirLengthAreNotWritten) {
    SdStage s = {};
    SdEvent* e = sdStageAddEvent(&s);
    e->hasScript = 1;
    e->nscript = 2;
    // The script is put together by hand because sdEventSetScript takes no length and measures the
    // words itself, so it could not produce this mismatch. The memory comes from malloc because
    // the stage owns it and sdStageFree releases it.
    e->script = (uint16_t*)malloc(4);
    e->script[0] = 0x0200;  // a talk of five words in two
    e->script[1] = 0;
    // The writer is called directly because written() would turn the null into an empty string.
    char* text = sdStageToJson(nullptr, &s);
    EXPECT_EQ(text, nullptr);
    free(text);
    sdStageFree(&s);
}

TEST(StageRecord, ListsAbsentAndEmptyDiffer) {
    const uint16_t endOnly[] = {0xFFFF, 0};
    SdStage a = {}, b = {};
    SdSlot* sa = sdStageAddSlot(&a);
    SdSlot* sb = sdStageAddSlot(&b);
    EXPECT_EQ(sdListFromCodes(&sa->cond, endOnly, 2), 0);
    EXPECT_EQ(sa->cond.set, 1);
    EXPECT_EQ(sa->cond.n, 0);
    // An empty list has no words allocated, just like an absent one, so code must look at set and
    // not at w to tell whether a list is there.
    EXPECT_EQ(sa->cond.w, nullptr);
    EXPECT_EQ(sdListFromCodes(&sb->cond, nullptr, 2), 0);
    EXPECT_EQ(sb->cond.set, 0);
    EXPECT_EQ(sdStageEqual(&a, &b), 0);
    const std::string ta = written(nullptr, &a), tb = written(nullptr, &b);
    EXPECT_NE(ta.find("\"conditions\": []"), std::string::npos);
    EXPECT_EQ(tb.find("\"conditions\": "), std::string::npos);
    // A list copied to its pair limit keeps those pairs.
    const uint16_t longer[] = {0x7C00, 1, 0x7C01, 1, 0x6000, 1, 0xFFFF};
    // The source holds three pairs and the limit is 2, so the third is left out and the call still
    // succeeds. The count n is in words, not pairs, hence 4.
    EXPECT_EQ(sdListFromCodes(&sa->cond, longer, 2), 0);
    EXPECT_EQ(sa->cond.n, 4);
    sdStageFree(&a);
    sdStageFree(&b);
}

TEST(StageRecord, CatchPickByWeight) {
    SdCatch v[3] = {};
    v[0].weight = 0;
    v[1].weight = -4;
    v[2].weight = 3;
    const SdCatchList list = {v, 3, 1};
    // A weight below 1 counts as 1, so the weights 0, -4 and 3 act as 1, 1 and 3, with a sum of 5.
    // The random number is taken modulo 5: 0 picks the first, 1 the second, 2 to 4 the third, and
    // 5 starts again at the first.
    const int expect[] = {0, 1, 2, 2, 2, 0, 1};
    for (uint32_t r = 0; r < 7; r++) EXPECT_EQ(sdCatchPick(&list, r), &v[expect[r]]) << r;
    EXPECT_EQ(sdCatchPick(&list, 0xFFFFFFFFu), &v[0]);  // 0xFFFFFFFF % 5 = 0
    const SdCatchList empty = {nullptr, 0, 1};
    // An empty list gives null, so callers have to check the result before using it.
    EXPECT_EQ(sdCatchPick(&empty, 3), nullptr);
    // Weights whose 32-bit sum wraps to 0 still pick by the whole sum.
    SdCatch huge[3] = {};
    // The sum is 2 * 2147483647 + 2 = 4294967296, one more than 32 bits can hold. The first entry
    // covers 0 to 2147483646, so 2147483647 is the first number of the second entry, and
    // 0xFFFFFFFF is the last number of the third.
    huge[0].weight = huge[1].weight = 2147483647;
    huge[2].weight = 2;
    const SdCatchList wide = {huge, 3, 1};
    EXPECT_EQ(sdCatchPick(&wide, 2147483647u), &huge[1]);
    EXPECT_EQ(sdCatchPick(&wide, 0xFFFFFFFFu), &huge[2]);
}

TEST(StageRecord, FreeingTwiceOrAfterListsWereTakenIsHarmless) {
    SdStage s;
    handBuilt(&s);
    // The lists from here to the fishing slots are attached by hand with calloc, because the stage
    // owns them once they are set and sdStageFree has to release them, including the list nested
    // inside a fishing slot.
    s.fishDefault[0].v = (SdCatch*)calloc(2, sizeof(SdCatch));
    s.fishDefault[0].n = 2;
    s.prize[1].v = (SdCatch*)calloc(1, sizeof(SdCatch));
    s.prize[1].n = 1;
    s.spots = (SdSpot*)calloc(1, sizeof(SdSpot));
    s.nspots = 1;
    s.extra = (int32_t*)calloc(1, sizeof(int32_t));
    s.nextra = 1;
    SdFishSlot* fish = (SdFishSlot*)calloc(1, sizeof(SdFishSlot));
    fish->cell[1].v = (SdCatch*)calloc(1, sizeof(SdCatch));
    fish->cell[1].n = 1;
    s.fishing = fish;
    s.nfishing = 1;
    // A caller took one list away.
    uint16_t* taken = s.actors[1].cond.w;
    // Only the pointer is cleared while the count n stays at 2, so freeing must cope with a null
    // list whose count is not 0.
    s.actors[1].cond.w = nullptr;
    free(taken);
    sdStageFree(&s);
    SdStage zero = {};
    // Freeing leaves the record all zero, which is what makes the second call harmless and lets
    // the record be filled again.
    EXPECT_EQ(memcmp(&s, &zero, sizeof s), 0);
    sdStageFree(&s);
    handBuilt(&s);  // refilled after freeing
    EXPECT_EQ(s.nactors, 2);
    sdStageFree(&s);
}

TEST(StageRecord, EqualityCountsAndPreviews) {
    SdStage a, b;
    handBuilt(&a);
    // The two stages are built separately, so their lists and texts lie at different addresses and
    // can be equal only by content.
    handBuilt(&b);
    EXPECT_EQ(sdStageEqual(&a, &b), 1);
    ASSERT_EQ(sdTalkSetPreview(&b.actors[1].talks[0], "Hello?"), 0);
    EXPECT_EQ(sdStageEqual(&a, &b), 0);
    // A null text removes the preview, and a talk without one differs from a talk that has one.
    ASSERT_EQ(sdTalkSetPreview(&b.actors[1].talks[0], nullptr), 0);
    EXPECT_EQ(b.actors[1].talks[0].preview, nullptr);
    EXPECT_EQ(sdStageEqual(&a, &b), 0);
    ASSERT_EQ(sdTalkSetPreview(&b.actors[1].talks[0], "Hello!"), 0);
    EXPECT_EQ(sdStageEqual(&a, &b), 1);
    // What has no key in the document is not compared.
    b.extra = (int32_t*)calloc(1, sizeof(int32_t));
    b.nextra = 1;
    b.nspots = 0;
    EXPECT_EQ(sdStageEqual(&a, &b), 1);
    b.slots[0].ax = 99;
    EXPECT_EQ(sdStageEqual(&a, &b), 0);
    // The rectangle is restored first so that the next comparison isolates one rule: both slots
    // lose their area while ax stays different, 10 against 99.
    b.slots[0].ax = 10;
    b.slots[0].hasArea = 0;
    b.slots[0].ax = 99;
    a.slots[0].hasArea = 0;
    EXPECT_EQ(sdStageEqual(&a, &b), 1);  // no area: its rectangle is not compared
    // This changes the 30 in the script to 31. The stages were equal just before, so this one word
    // accounts for the difference.
    b.events[0].script[6] = 31;
    EXPECT_EQ(sdStageEqual(&a, &b), 0);
    SdCounts c;
    sdStageCount(&a, &c);
    EXPECT_EQ(c.lists, 5);  // partner, talk 0's two, talk 1's actions, slot 0
    // The pairs are 1 for the partner, 1 and 2 for talk 0, 0 for talk 1's empty actions and 1 for
    // slot 0. The empty list adds to lists but not to pairs.
    EXPECT_EQ(c.pairs, 5);
    EXPECT_EQ(c.talks, 2);
    EXPECT_EQ(c.scripts, 1);
    EXPECT_EQ(c.words, 8);
    sdStageFree(&a);
    sdStageFree(&b);
}

TEST(StageRecord, EventScriptsAreMeasuredToTheirEndWord) {
    SdEvent e = {};
    // Six words are given and five are kept: 0x0455 at index 4 ends the script and is itself
    // counted, while the 0x0300 behind it is ignored. An end word is therefore not necessarily 0.
    const uint16_t words[] = {0x0600, 1, 2, 0x0301, 0x0455, 0x0300};
    ASSERT_EQ(sdEventSetScript(&e, words), 0);
    EXPECT_EQ(e.hasScript, 1);
    EXPECT_EQ(e.nscript, 5);
    EXPECT_EQ(e.script[4], 0x0455);
    ASSERT_EQ(sdEventSetScript(&e, nullptr), 0);
    EXPECT_EQ(e.hasScript, 0);
    EXPECT_EQ(e.script, nullptr);
    ASSERT_EQ(sdEventAddPreview(&e, 3, "x"), 0);
    EXPECT_EQ(e.npreviews, 1);
    // This event belongs to no stage, so sdStageFree does not reach it. The text goes first,
    // because its pointer is stored in the array freed next.
    free(e.previews[0].text);
    free(e.previews);
}

}  // namespace
