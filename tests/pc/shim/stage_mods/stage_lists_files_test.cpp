// Each stage's lists from the data folder's stage documents: a document read
// whole or refused with its file, field and fault; the lists joined to the
// stage's row and installed (the further documents as the lists the setup
// picks among), the hub's characters to the hub; one report line a stage.
#include "pc/stage_lists_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "field/encounters.h"
#include "field/field_map.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "fixtures/field/data_folder_fixture.h"
#include "fixtures/field/stage_rows_fixture.h"
#include "pc/data_report.h"
#include "pc/field_data_files.h"
#include "pc/stage_data.h"

namespace {

// One battle area: rate 2, eight battles of the encounter.
std::string area(int encounter) {
    // The eight battles differ in nothing but position, so a test may check any of them: index 0
    // and index 7 both hold the encounter passed in.
    std::string slots;
    // The separator goes before an entry and is left out at k = 0, so the list has seven commas
    // between eight objects and none trailing, which a strict JSON reader would refuse.
    for (int k = 0; k < 8; k++)
        slots += std::string(k ? ", " : "") + "{\"encounter\": " + std::to_string(encounter) +
                 ", \"stage\": 10, \"music\": 2}";
    // The opening brace must stay the first character and "rate" must follow it directly: callers
    // splice another key in at offset 1. area(5).insert(1, "\"area\": 1, ") gives {"area": 1,
    // "rate": 2, ...}.
    return "{\"rate\": 2, \"slots\": [" + slots + "]}";
}

// Wraps members in a stage document. The body comes without outer braces or a leading comma, and
// an empty body drops the separator too, so doc(201, "") is {"format": "stage-v1", "stage": 201}.
std::string doc(int stage, const std::string& body) {
    return "{\"format\": \"stage-v1\", \"stage\": " + std::to_string(stage) + (body.empty() ? "" : ", ") + body + "}";
}

// These fragments are whole members, key and value, with no trailing comma; callers join them with
// ", ". The order of the two talks matters: the one without conditions has to come last, or the
// reader refuses the document.
const char kActor[] =
    "\"actors\": [{\"character\": 40, \"image\": 1, \"x\": 300, \"y\": 410, \"dir\": 2, \"talks\": ["
    "{\"entry\": 7, \"conditions\": [[\"flag\", \"1A:1F\", 1]]}, {\"entry\": 8}]}]";
// The type is given by name here, while other cases give it as a number. The slot has no
// "conditions", which lets the installation test check what a conditionless slot is filled with.
const char kSlot[] = "\"slots\": [{\"type\": \"exit\", \"arg\": 727, \"x\": 455, \"y\": 300, \"dir\": 4}]";
// Id 12 belongs to an ordinary stage's event. The hub test uses the same fragment as an event the
// hub does not have, so a new id must stay outside the hub's own.
const char kEvent[] = "\"events\": [{\"id\": 12, \"script\": [[\"end\"]]}]";

// The tests write documents into the data folder, call init() to have them loaded, and then look
// at the result through the stage and hub lookups and the report. Files written after init() count
// only from the next init().
class StageListsFiles : public FieldDataFolder {
  protected:
    // Writes the rows file for the stages given, numbering the rows from 0 in argument order. The
    // catalogue entry is dereferenced unchecked, so a stage must be in the catalogue. Call it
    // before init().
    void rows(std::initializer_list<int> stages) {
        std::string text;
        int k = 0;
        for (int s : stages) text += stageRowFor(*stageCatalog(s), k++);
        write("field/stage_rows.txt", text);
    }
};

// Calls the reader directly, without init(), so only the document's own form is tested and not
// whether the stage can take its lists. The result is 1 for a document read, -1 for one refused
// and 0 when there is no such file.
TEST_F(StageListsFiles, ADocumentIsReadWholeOrRefusedWithItsFieldAndFault) {
    // Messages count characters, talks, slots and events from 0 but battle areas from 1, so the
    // first battle of the only area is "battles area 1 slot 0". Line and column count from 1: in
    // the broken JSON's second line the leading space is column 1 and the second comma column 15.
    struct Case {
        const char* what;
        std::string text;
        // True reads the text as a further list of the stage, which may give only "slots" and
        // "battles": kSlot passes that way and kActor is refused, though the stage's own document
        // may hold both.
        bool variant;
        const char* fault;  // "" when read
    } cases[] = {
        {"a character, a slot, an event and a battle set",
         doc(200, std::string(kActor) + ", " + kSlot + ", " + kEvent + ", \"battles\": {\"areas\": [" + area(5) + "]}"),
         false, ""},
        {"the stage's own name", doc(200, "\"name\": \"WSTAG200\""), false, ""},
        {"a further list with slots", doc(200, kSlot), true, ""},
        {"not JSON", "{\"format\": \"stage-v1\",\n \"stage\": 200,,\n}", false,
         ": expected a key in quotes at line 2, column 15"},
        {"not an object", "[1]", false, ": not a JSON object"},
        {"another format", "{\"format\": \"stage-patch-v1\", \"stage\": 200}", false, "\"format\" must be \"stage-v1\""},
        {"another stage", doc(201, ""), false, "\"stage\": 201 is not the file's stage 200"},
        {"no stage", "{\"format\": \"stage-v1\"}", false, "\"stage\": 0 is not the file's stage 200"},
        {"another name", doc(200, "\"name\": \"WSTAG201\""), false, "\"name\": \"WSTAG201\" is not the stage's name"},
        {"an unknown key", doc(200, "\"actor\": []"), false, "\"actor\": not a key of a stage document"},
        {"an exported document's written-only keys",
         doc(200, "\"actors\": [{\"index\": 0, \"character\": 2, \"name\": \"player\", \"talks\": []}], "
                  "\"events\": [{\"id\": 3, \"text\": {\"file\": 1, \"entry\": 2}, \"previews\": {\"2\": \"Hi\"}}], "
                  "\"battles\": {\"areas\": [" + area(5).insert(1, "\"area\": 1, ") + "]}"),
         false, ""},
        {"an unknown key in a character", doc(200, "\"actors\": [{\"character\": 4, \"dirr\": 2, \"talks\": []}]"), false,
         "actor 0: \"dirr\": not a key of a character"},
        {"an unknown key in a talk",
         doc(200, "\"actors\": [{\"character\": 4, \"talks\": [{\"entry\": 1, \"conditons\": []}]}]"), false,
         "actor 0 talk 0: \"conditons\": not a key of a talk"},
        {"an unknown key in an event", doc(200, "\"events\": [{\"id\": 3, \"scriptt\": [[\"end\"]]}]"), false,
         "event 0: \"scriptt\": not a key of an event"},
        {"an unknown key in an event's text", doc(200, "\"events\": [{\"id\": 3, \"text\": {\"entyr\": 2}}]"), false,
         "event 0 \"text\": \"entyr\": not a key of an event's text"},
        {"a preview not keyed by an entry", doc(200, "\"events\": [{\"id\": 3, \"previews\": {\"two\": \"Hi\"}}]"),
         false, "event 0 \"previews\": \"two\": a preview is a text entry's number"},
        {"an unknown key in a slot", doc(200, "\"slots\": [{\"type\": 1, \"dirr\": 2}]"), false,
         "slot 0: \"dirr\": not a key of a slot"},
        {"an unknown key in a slot's area", doc(200, "\"slots\": [{\"type\": 1, \"area\": {\"ww\": 2}}]"), false,
         "slot 0 \"area\": \"ww\": not a key of a slot's area"},
        {"an unknown key in the start", doc(200, "\"start\": {\"z\": 2}"), false, "\"start\": \"z\": not a key of"},
        {"an unknown key in the battles", doc(200, "\"battles\": {\"plaec\": 1, \"areas\": [" + area(5) + "]}"), false,
         "\"battles\": \"plaec\": not a key of \"battles\""},
        {"an unknown key in a battle area",
         doc(200, "\"battles\": {\"areas\": [" + area(5).insert(1, "\"rat\": 1, ") + "]}"), false,
         "battles area 1: \"rat\": not a key of a battle area"},
        {"an unknown key in a further list's battle",
         doc(200, "\"battles\": {\"areas\": [" + area(5).replace(area(5).find("\"music\""), 7, "\"musik\"") + "]}"),
         true, "battles area 1 slot 0: \"musik\": not a key of a battle"},
        {"a character that is not an object", doc(200, "\"actors\": [4]"), false, "actor 0: must be an object"},
        {"talks of another type", doc(200, "\"actors\": [{\"character\": 4, \"talks\": {}}]"), false,
         "actor 0 \"talks\" must be a list"},
        {"an event's text of another type", doc(200, "\"events\": [{\"id\": 3, \"text\": 5}]"), false,
         "event 0 \"text\" must be an object"},
        {"a list of another type", doc(200, "\"slots\": {}"), false, "\"slots\" must be a list"},
        {"battles of another type", doc(200, "\"battles\": []"), false, "\"battles\" must be an object"},
        {"a further list with characters", doc(200, kActor), true,
         "\"actors\": a further list of a stage gives only \"slots\" and \"battles\""},
        {"a character's image past the table", doc(200, "\"actors\": [{\"character\": 4, \"image\": 20, \"talks\": []}]"),
         false, "actor 0: \"image\" must be a whole number from 0 to 19"},
        {"a character number past the field's", doc(200, "\"actors\": [{\"character\": 40000, \"talks\": []}]"), false,
         "actor 0: \"character\" must be a whole number from 0 to 32767"},
        {"a facing past 7", doc(200, "\"actors\": [{\"character\": 4, \"dir\": 8, \"talks\": []}]"), false,
         "actor 0: \"dir\" must be a whole number from 0 to 7"},
        {"a talk after the last", doc(200, "\"actors\": [{\"character\": 4, \"talks\": [{\"entry\": 1}, {\"entry\": 2}]}]"),
         false, "actor 0 talk 0: a talk without \"conditions\" must be the last one"},
        {"a talk entry out of range", doc(200, "\"actors\": [{\"character\": 4, \"talks\": [{\"entry\": -1}]}]"), false,
         "actor 0 talk 0: \"entry\" must be a whole number from 0 to 65535"},
        {"a bad code list", doc(200, "\"actors\": [{\"character\": 4, \"conditions\": 5, \"talks\": []}]"), false,
         "actor 0 \"conditions\""},
        {"a slot of three conditions",
         doc(200, "\"slots\": [{\"type\": 1, \"conditions\": [[\"flag\", \"1A:1F\", 1], [\"flag\", \"1A:1E\", 1], "
                  "[\"flag\", \"1A:1D\", 1]]}]"),
         false, "slot 0: \"conditions\" holds 3 codes, more than 2"},
        {"a slot type past 14", doc(200, "\"slots\": [{\"type\": 15}]"), false,
         "slot 0: \"type\" 15 is not a slot type (1 to 14)"},
        {"a slot with an area", doc(200, "\"slots\": [{\"type\": 1, \"area\": {\"x\": 1}}]"), false,
         "slot 0: \"area\": a slot's own rectangle is a mod's"},
        {"a slot without a type", doc(200, "\"slots\": [{\"arg\": 1}]"), false, "slot 0"},
        {"an event id twice", doc(200, "\"events\": [{\"id\": 3}, {\"id\": 3}]"), false,
         "event 1: \"id\" 3 is event 0's"},
        {"a bad script", doc(200, "\"events\": [{\"id\": 3, \"script\": [[\"nosuch\"]]}]"), false, "event 0 \"script\""},
        {"five battle areas",
         doc(200, "\"battles\": {\"areas\": [" + area(1) + ", " + area(1) + ", " + area(1) + ", " + area(1) + ", " +
                      area(1) + "]}"),
         false, "\"battles\": 5 areas, more than the stage's 4"},
        {"an encounter past the table", doc(200, "\"battles\": {\"areas\": [" + area(335) + "]}"), false,
         "battles area 1: slot 0: \"encounter\" must be a whole number from 0 to 334"},
    };
    // The cases share one file name, since the reader checks the stage number and the name inside
    // the document against stage 200. A new case therefore needs 200 in its text unless the
    // mismatch is what it tests.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("field/stages/s200.json", c.text);
        // There is no initialiser, so the counts checked after a refusal are the ones the reader
        // leaves there.
        SdStage s;
        std::string why;
        const int got = pcStageListsRead(path.c_str(), 200, c.variant, &s, &why);
        // An empty fault marks a case that must be read; the reader's message is then printed only
        // if the expectation fails.
        if (!c.fault[0]) {
            EXPECT_EQ(1, got) << why;
        } else {
            EXPECT_EQ(-1, got);
            // find() must return position 0, which means the message begins with the file's path;
            // a path further on in the message, or none, fails.
            EXPECT_EQ(0, why.find(path + ": ")) << why;
            EXPECT_NE(std::string::npos, why.find(c.fault)) << why;
            // Many refusals come late, such as a second event with the id of the first, when
            // earlier entries have already been read. What was gathered up to then must be dropped
            // again.
            EXPECT_EQ(0, s.nactors + s.nslots + s.nevents) << "a refused document leaves nothing";
        }
        // This runs after both outcomes, so the reader must leave a refused stage in a state that
        // sdStageFree accepts.
        sdStageFree(&s);
    }
    SdStage s;
    std::string why;
    // No test step writes s999.json. An absent document is an outcome of its own, 0, because a
    // stage without one is no error.
    EXPECT_EQ(0, pcStageListsRead((dir + "/field/stages/s999.json").c_str(), 999, false, &s, &why));
}

// Follows one stage from its documents to the field: the row and both documents are written,
// init() joins them, the working lists are read back entry by entry, and finally the stage's setup
// has to point the field at the same memory.
TEST_F(StageListsFiles, TheListsJoinTheStagesRowAndRunAsItsOwn) {
    rows({200});
    write("field/stages/s200.json",
          doc(200, std::string(kActor) + ", " + kSlot + ", " + kEvent + ", \"images\": [{\"x\": 1}, {\"x\": 2, \"u\": 9}], " +
                       "\"battles\": {\"place\": 3, \"serial\": 1, \"areas\": [" + area(5) + "]}"));
    // The suffix -1 makes this the first further document of stage 200. It leaves out "serial" and
    // holds only a battle set, which is to follow the set of s200.json.
    write("field/stages/s200-1.json", doc(200, "\"battles\": {\"place\": 4, \"areas\": [" + area(6) + "]}"));
    init();
    const FieldStageData* s = fieldDataStage(200);
    ASSERT_NE(nullptr, s) << dataReportLines(DATA_MISSING);
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("stage 200's lists"));
    EXPECT_NE(std::string::npos, dataReportLines(DATA_SUPPLIED).find("s200.json and 1 further list(s)"));
    // One stage's document does not complete the whole, so the summary entry stays missing and
    // counts the stages that still have none, while stage 200 has its own supplied line.
    EXPECT_EQ(DATA_MISSING, dataReportState("stage lists and scripts"));
    EXPECT_NE(std::string::npos, dataReportLines(DATA_MISSING).find("292 stages without field/stages/s<nnn>.json"))
        << dataReportLines(DATA_MISSING);

    const FieldActorEntry* const* actors = static_cast<FieldActorEntry* const*>(s->working[FL_ACTORS]);
    ASSERT_NE(nullptr, actors);
    ASSERT_NE(nullptr, actors[0]);
    EXPECT_EQ(nullptr, actors[1]);
    EXPECT_EQ(40, actors[0]->id);
    EXPECT_EQ(300, actors[0]->x);
    ASSERT_NE(nullptr, actors[0]->talks);
    EXPECT_EQ(7, actors[0]->talks[0].entry);
    ASSERT_NE(nullptr, actors[0]->talks[0].conditions);
    // The two hexadecimal halves of "1A:1F" are packed into one code word, the first as the high
    // byte: 0x1A << 8 | 0x1F = 0x1A1F.
    EXPECT_EQ(0x1A1F, actors[0]->talks[0].conditions[0].code);
    EXPECT_EQ(8, actors[0]->talks[1].entry);
    // Null conditions on the last talk also end the list, so this check covers the end of the
    // talks as well as the missing key.
    EXPECT_EQ(nullptr, actors[0]->talks[1].conditions);

    const StageSlot* slots = static_cast<const StageSlot*>(s->working[FL_SLOTS]);
    ASSERT_NE(nullptr, slots);
    EXPECT_EQ(SLOT_EXIT, slots[0].type);
    EXPECT_EQ(727, slots[0].arg);
    // A slot without conditions gets the no-condition word, not zero, in its first pair.
    EXPECT_EQ(SLOT_NO_CONDITION, slots[0].conditions[0]);
    // The document gives one slot; the zero type after it ends the list.
    EXPECT_EQ(0, slots[1].type);

    const FieldEvent* events = static_cast<const FieldEvent*>(s->working[FL_EVENTS]);
    ASSERT_NE(nullptr, events);
    EXPECT_EQ(12, events[0].id);
    // The pointers are equal because the only script starts at the beginning of the scripts block.
    // With a script before it, the event would point further in.
    EXPECT_EQ(s->working[FL_SCRIPTS], events[0].script) << "the script runs from the stage's own copy";
    EXPECT_EQ(-1, events[1].id);

    const FieldImages* images = static_cast<const FieldImages*>(s->working[FL_IMAGES]);
    ASSERT_NE(nullptr, images);
    EXPECT_EQ(2, images->actors[1].x);
    EXPECT_EQ(9, images->actors[1].u);
    const StageTile* objects = static_cast<const StageTile*>(s->working[FL_OBJECTS]);
    ASSERT_NE(nullptr, objects);
    // The document gives no objects, yet the list must exist: it is a present list whose first
    // entry already ends it, not a null pointer.
    EXPECT_EQ(0, objects[0].margin) << "no map objects";

    // The two sets one after the other, as the search by place meets them.
    const FieldBattles* battles = static_cast<const FieldBattles*>(s->working[FL_BATTLES]);
    // The size counts just the two sets given, without the entry that ends them.
    ASSERT_EQ(2 * sizeof(FieldBattles), s->sizes[FL_BATTLES]);
    EXPECT_EQ(3, battles[0].id);
    EXPECT_EQ(1, battles[0].serial);
    ASSERT_NE(nullptr, battles[0].battles[0]);
    // The document's "rate" arrives as the list's count, 2 here; it is not the number of battles,
    // which is eight.
    EXPECT_EQ(2, battles[0].battles[0]->count);
    EXPECT_EQ(5, battles[0].battles[0]->battles[7]->encounter);
    // Only one area was given, so the next area's pointer stays null.
    EXPECT_EQ(nullptr, battles[0].battles[1]);
    EXPECT_EQ(4, battles[1].id);
    EXPECT_EQ(6, battles[1].battles[0]->battles[0]->encounter);
    // This entry lies beyond the size checked above, so the working memory has to be larger than
    // the two sets to hold the -1.
    EXPECT_EQ(-1, battles[2].id) << "past the sets the search meets no place";

    // The stage's setup points the field at them.
    const FieldState state = FIELDSTG_state;
    // The setup changes the field's globals, so they are copied by value first and put back
    // afterwards, or later tests would start from stage 200. Between the setup and the restoring
    // only EXPECT checks may stand: an ASSERT that failed there would return early and skip the
    // restoring.
    const FieldMap map = FIELDSTG_map;
    const GameState game = GAME;
    // The search stops at the nameless row that ends the table if 200 is not found. The assertion
    // on the function pointer then has to come before the call.
    const SdSetup* row = SD_SETUPS;
    while (row->name && row->number != 200) row++;
    ASSERT_TRUE(row->setup);
    row->setup();
    EXPECT_EQ(s->working[FL_ACTORS], static_cast<void*>(FIELDSTG_state.actors));
    EXPECT_EQ(s->working[FL_SLOTS], static_cast<void*>(FIELDSTG_state.slots));
    FIELDSTG_state = state;
    FIELDSTG_map = map;
    GAME = game;
}

// These setups choose between numbered lists. The stage's own document fills list 0 and the one
// with -1 fills list 1, and the unnumbered place stays null.
TEST_F(StageListsFiles, TheListsASetupPicksAmongComeInOrder) {
    rows({615, 370});
    write("field/stages/s615.json", doc(615, kSlot));
    write("field/stages/s615-1.json", doc(615, "\"slots\": [{\"type\": 8, \"arg\": 3}, {\"type\": 8, \"arg\": 4}]"));
    write("field/stages/s370.json", doc(370, "\"battles\": {\"areas\": [" + area(1) + "]}"));
    write("field/stages/s370-1.json", doc(370, "\"battles\": {\"areas\": [" + area(2) + "]}"));
    init();
    const FieldStageData* s = fieldDataStage(615);
    ASSERT_NE(nullptr, s) << dataReportLines(DATA_MISSING);
    ASSERT_EQ(DATA_SUPPLIED, dataReportState("stage 615's lists")) << dataReportLines(DATA_MISSING);
    ASSERT_EQ(DATA_SUPPLIED, dataReportState("stage 370's lists")) << dataReportLines(DATA_MISSING);
    ASSERT_NE(nullptr, s->working[FL_SLOTS0]);
    ASSERT_NE(nullptr, s->working[FL_SLOTS1]);
    EXPECT_EQ(SLOT_EXIT, static_cast<const StageSlot*>(s->working[FL_SLOTS0])[0].type);
    // The second slot of the second document is read, so this fails both if the documents change
    // places and if only the first slot is copied.
    EXPECT_EQ(4, static_cast<const StageSlot*>(s->working[FL_SLOTS1])[1].arg);
    EXPECT_EQ(nullptr, s->working[FL_SLOTS]);
    s = fieldDataStage(370);
    ASSERT_NE(nullptr, s) << dataReportLines(DATA_MISSING);
    // Each set is entry 0 of its own list here, unlike stage 200, whose two sets lie one after the
    // other in a single list.
    EXPECT_EQ(1, static_cast<const FieldBattles*>(s->working[FL_BATTLES0])->battles[0]->battles[0]->encounter);
    EXPECT_EQ(2, static_cast<const FieldBattles*>(s->working[FL_BATTLES1])->battles[0]->battles[0]->encounter);
    EXPECT_EQ(nullptr, s->working[FL_BATTLES]);
}

// One refused document costs the stage all its lists, even those from its good documents. Stage
// 825 is written beside each case as the control that must still be supplied.
TEST_F(StageListsFiles, AStagesDocumentsAreRefusedWholeAndTheOthersStillTaken) {
    // For stage 370 the refusal names s370-2.json although s370.json gives no set: its two lists
    // go by document number, so 0 and 1 fit and 2 is too many. Stage 200 keeps its sets in a row,
    // so there a further set with none before it is refused.
    struct Case {
        const char* what;
        int stage;
        // Pairs of file name and text; the names are relative to field/stages and are used again
        // below to delete the files.
        std::vector<std::pair<std::string, std::string>> files;
        const char* fault;
    } cases[] = {
        {"a stage without a setup row", 203, {{"s203.json", doc(203, kActor)}}, "s203.json: stage 203 has no setup row"},
        {"a slot list the stage does not have", 780, {{"s780.json", doc(780, std::string(kActor) + ", " + kEvent + ", " + kSlot)}},
         "stage 780: stageSlots is not one the stage has"},
        {"a list the stage must have", 780, {{"s780.json", doc(780, kActor)}}, "stage 780: stageEvents is missing"},
        {"a second slot list of a stage with one", 200,
         {{"s200.json", doc(200, kSlot)}, {"s200-1.json", doc(200, kSlot)}},
         "s200-1.json: \"slots\": stage 200 has one slot list"},
        {"a further document that gives nothing", 200,
         {{"s200.json", doc(200, "\"battles\": {\"areas\": [" + area(1) + "]}")}, {"s200-1.json", doc(200, "")}},
         "s200-1.json: gives neither \"slots\" nor \"battles\""},
        {"a further set after a document without one", 200,
         {{"s200.json", doc(200, kActor)}, {"s200-1.json", doc(200, "\"battles\": {\"areas\": [" + area(1) + "]}")}},
         "s200-1.json: \"battles\": a document before it gives no battle set"},
        {"a third set of a stage with two", 370,
         {{"s370.json", doc(370, "")}, {"s370-1.json", doc(370, "\"battles\": {\"areas\": [" + area(1) + "]}")},
          {"s370-2.json", doc(370, "\"battles\": {\"areas\": [" + area(1) + "]}")}},
         "s370-2.json: \"battles\": stage 370 has 2 battle lists"},
        {"a gap in the numbers", 200, {{"s200.json", doc(200, kActor)}, {"s200-2.json", doc(200, kSlot)}},
         "s200-2.json: follows no"},
        {"a further list without the stage's own", 200, {{"s200-1.json", doc(200, kSlot)}},
         "s200-1.json: the stage has no document of its own"},
        {"a fault in a further list", 200, {{"s200.json", doc(200, kActor)}, {"s200-1.json", doc(200, kEvent)}},
         "s200-1.json: \"events\": a further list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rows({200, 370});
        for (const auto& f : c.files) write("field/stages/" + f.first, f.second);
        // A stage known in full, with the lists it has.
        write("field/stages/s825.json",
              doc(825, std::string(kActor) + ", " + kSlot + ", \"battles\": {\"areas\": [" + area(1) + "]}"));
        // Loads the folder anew for each case, after the rows and documents are in place, so the
        // report and the lists belong to this case.
        init();
        const std::string name = "stage " + std::to_string(c.stage) + "'s lists";
        EXPECT_EQ(DATA_MISSING, dataReportState(name.c_str()));
        const std::string missing = dataReportLines(DATA_MISSING);
        // The entry's name, the word refused and the path must stand together in one run, so
        // another stage's refusal cannot satisfy the check. For stage 203 it reads "stage 203's
        // lists: refused: ", the folder, then "s203.json: stage 203 has no setup row".
        EXPECT_NE(std::string::npos, missing.find(name + ": refused: " + dir + "/field/stages/")) << missing;
        EXPECT_NE(std::string::npos, missing.find(c.fault)) << missing;
        const FieldStageData* s = fieldDataStage(c.stage);
        // A stage with no row may be unknown altogether, so null is tested before the working
        // lists are read; a stage with a row may exist but must have no actors.
        EXPECT_TRUE(!s || !s->working[FL_ACTORS]) << "nothing of the refused stage's lists is installed";
        EXPECT_EQ(DATA_SUPPLIED, dataReportState("stage 825's lists")) << missing;
        ASSERT_NE(nullptr, fieldDataStage(825));
        EXPECT_NE(nullptr, fieldDataStage(825)->working[FL_ACTORS]);
        // Files left behind would change the next case. If s200.json of the gap case stayed, the
        // case after it, a further list without the stage's own document, would find one and not
        // meet its fault.
        for (const auto& f : c.files) remove((dir + "/field/stages/" + f.first).c_str());
    }
}

// The hub is stage 260, but its lists are fetched with fieldDataHubList and reported under one
// name. The test goes through three states: no document, a good one, and a row of refused ones.
TEST_F(StageListsFiles, TheHubsDocumentGivesItsImagesCharactersAndScripts) {
    const char kHub[] = "FIELDSTG_images, FIELDSTG_actorList, the hub's scripts";
    init();
    EXPECT_EQ(DATA_MISSING, dataReportState(kHub));
    // With no document the lookup still returns a blob to read, and its size of 0 says that
    // nothing is installed.
    EXPECT_EQ(0u, fieldDataHubList(FIELD_HUB_ACTORS)->size);
    EXPECT_EQ(0u, fieldDataHubList(FIELD_HUB_EVENTS)->size);

    // The first event and checkpoint 0's first answer, which keeps its
    // native end, with their own texts.
    write("field/stages/s260.json",
          doc(260, std::string(kActor) +
                       ", \"images\": [{\"x\": 5}], \"events\": ["
                       "{\"id\": 1320, \"text\": {\"file\": 281, \"entry\": 64}, \"script\": [[\"wait\", 30], [\"end\"]]},"
                       "{\"id\": 1333, \"end\": true, \"script\": [[\"wait\", 2], [\"wait\", 3], [\"end\"]]}]"));
    init();
    EXPECT_EQ(DATA_SUPPLIED, dataReportState(kHub)) << dataReportLines(DATA_MISSING);
    const FieldActorEntry* const* actors = static_cast<FieldActorEntry* const*>(fieldDataHubList(FIELD_HUB_ACTORS)->data);
    ASSERT_NE(nullptr, actors);
    EXPECT_EQ(40, actors[0]->id);
    EXPECT_EQ(nullptr, actors[1]);
    EXPECT_EQ(5, static_cast<const FieldImages*>(fieldDataHubList(FIELD_HUB_IMAGES)->data)->actors[0].x);
    const FieldBlob* events = fieldDataHubList(FIELD_HUB_EVENTS);
    const FieldBlob* scripts = fieldDataHubList(FIELD_HUB_SCRIPTS);
    // Two events from the document and the one with id -1 that ends them; the hub's events that
    // the document does not give take no place here.
    ASSERT_EQ(3 * sizeof(FieldEvent), events->size);
    const FieldEvent* e = static_cast<const FieldEvent*>(events->data);
    EXPECT_EQ(1320, e[0].id);
    EXPECT_EQ(1333, e[1].id);
    EXPECT_EQ(-1, e[2].id);
    // The scripts run from the installed copy of their words.
    const int16_t* words = static_cast<const int16_t*>(scripts->data);
    EXPECT_EQ(words, e[0].script);
    // Scripts are packed without gaps. The first takes three words, two for "wait" with its
    // argument 30 and one for "end", so the second starts at word 3.
    EXPECT_EQ(words + 3, e[1].script);
    EXPECT_EQ(0x0300, (uint16_t)e[1].script[0]);
    // The second script begins with the "wait" word 0x0300 and its argument 2, then "wait" again
    // and 3, so index 3 is the second argument.
    EXPECT_EQ(3, e[1].script[3]);

    // Each body breaks one rule for the hub's events or keys. Ids 1325, 1331 and 1332 are events
    // the hub has, so these refusals concern what is given for them and not an unknown id.
    struct Case {
        const char* what;
        std::string body;
        const char* fault;
    } cases[] = {
        {"slots", std::string(kActor) + ", " + kSlot, "gives only \"images\", \"actors\" and its events' scripts"},
        {"an event the hub has not", kEvent, "event 0: \"id\" 12: not one of the hub's events"},
        {"a question", "\"events\": [{\"id\": 1332, \"script\": [[\"end\"]]}]",
         "event 0: \"id\" 1332: a question of the hub, which runs no script"},
        {"no script", "\"events\": [{\"id\": 1325}]", "event 0: \"id\" 1325: gives no \"script\""},
        {"a native start", "\"events\": [{\"id\": 1325, \"start\": true, \"script\": [[\"end\"]]}]",
         "event 0: \"id\" 1325: \"start\": the event has no native start"},
        {"a native end the event has not",
         "\"events\": [{\"id\": 1331, \"end\": true, \"script\": [[\"end\"]]}]",
         "event 0: \"id\" 1331: \"end\": the event has no native end"},
        {"another text",
         "\"events\": [{\"id\": 1331, \"text\": {\"file\": 281, \"entry\": 1}, \"script\": [[\"end\"]]}]",
         "event 0: \"id\" 1331: \"text\" is not the event's own"},
        {"an event twice",
         "\"events\": [{\"id\": 1331, \"script\": [[\"end\"]]}, {\"id\": 1331, \"script\": [[\"end\"]]}]",
         "event 1: \"id\" 1331 is event 0's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("field/stages/s260.json", doc(260, c.body));
        // The good document was loaded before this loop and has now been overwritten, so the new
        // load must also clear what that one installed.
        init();
        EXPECT_EQ(DATA_MISSING, dataReportState(kHub));
        const std::string missing = dataReportLines(DATA_MISSING);
        EXPECT_NE(std::string::npos, missing.find(std::string(kHub) + ": refused: " + dir +
                                                  "/field/stages/s260.json: "))
            << missing;
        EXPECT_NE(std::string::npos, missing.find(c.fault)) << missing;
        // The first case holds valid characters beside its forbidden slots, so a size of 0 shows
        // that a refused document installs none of its parts and that the earlier characters are
        // gone.
        EXPECT_EQ(0u, fieldDataHubList(FIELD_HUB_ACTORS)->size);
        EXPECT_EQ(0u, fieldDataHubList(FIELD_HUB_EVENTS)->size);
    }
}

}  // namespace
