// Code lists and event scripts as named JSON: the cases that matter in both
// directions, every refusal's text, the host table's absence, and seeded
// round trips over every group and command.
#include "pc/stage_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/ext_json.h"
#include "fixtures/stage/stage_env.h"

namespace {

using stage_fixture::FakeHost;
using Words = std::vector<uint16_t>;

// Takes the environment as a pointer so that null can stand for no host table at all. A failed
// write is recorded but does not stop the helper, so the caller's comparison also shows whatever
// text was produced.
std::string listText(const StageCodeEnv* env, const Words& w) {
    ScBuf b = {};
    EXPECT_EQ(scListToJson(env, w.data(), (int)w.size(), &b), 0);
    // A buffer that was never written to has no storage, so its null pointer has to become an
    // empty string here. The text is copied before scFree releases it.
    std::string s = b.b ? b.b : "";
    scFree(&b);
    return s;
}

// The script counterpart of listText. Scripts take no environment, because none of their commands
// looks anything up in the host table.
std::string scriptText(const Words& w) {
    ScBuf b = {};
    EXPECT_EQ(scScriptToJson(w.data(), (int)w.size(), &b), 0);
    std::string s = b.b ? b.b : "";
    scFree(&b);
    return s;
}

// Reads the JSON value text as a list (or script); the error text, or "" with
// the words in *out.
std::string readValue(const StageCodeEnv* env, const std::string& text, Words* out, bool script) {
    // The value is wrapped in an object under "v" so that the tests can pass bare values, even
    // wrong ones such as 5 or {}, and fetch them the way a member of a larger document is fetched.
    const std::string doc = "{\"v\": " + text + "}";
    ExtJson root;
    // A distinct text, so that a typing slip in a test's own JSON is not mistaken for a refusal by
    // the reader.
    if (extJsonParse(doc.data(), doc.size(), &root) != 0) return "unparsable";
    uint16_t* w = nullptr;
    // Starts at a value no good read leaves behind. The reader has to set the count even for an
    // empty list, since the assign below depends on it.
    int n = -1;
    char err[512] = "";
    const ExtJson* v = extJsonGet(&root, "v");
    const int rc = script ? scScriptFromJson(v, &w, &n, err, sizeof err) : scListFromJson(env, v, &w, &n, err, sizeof err);
    // The tree goes before the results are looked at, so neither the words nor the error text may
    // point into it.
    extJsonFree(&root);
    if (rc) {
        // A refusal must not hand out words: the caller has nothing to free after an error, even
        // when earlier entries of the list were fine.
        EXPECT_EQ(w, nullptr);
        return err[0] ? err : "failed without a reason";
    }
    // The words come back in malloc'd storage that the caller owns. They are copied into the
    // vector and released at once, so no test has to free them.
    out->assign(w, w + n);
    free(w);
    return "";
}

// One row is checked in both directions, so the JSON has to be exactly what the writer produces,
// spacing and hex case included. Other spellings that the reader accepts belong in
// ListReadsThatNormalise.
struct BothWays {
    Words words;
    const char* json;
    bool host;  // with the fake host table, else none
};

TEST(StageCodes, ListCasesBothWays) {
    FakeHost host;
    // Registers the operation first, because its code word is handed out by the host and is needed
    // in the table. The comparison 2 is ">=", so the written form reads "mymod:gate", ">=", -5.
    const int modVar = host.env.modOp(&host, 2, "mymod:gate", 2, -5);
    // An entry is a code word and a value word. The top seven bits of the code give the group and
    // the low nine the index: 0x1BFF is group 0x1A with index 0x1FF, hence "1A:1FF". Items add 512
    // for each class, so class 3 of item 18 is 0x8000 + 1536 + 18. Group 0x7E is split by index: 0
    // to 29 are places 1 to 30, and 30 to 511 are place-args 1 to 482, so 0x7FFF gives 511 - 29 =
    // 482.
    const BothWays cases[] = {
        {{0x1BFF, 1}, "[[\"flag\", \"1A:1FF\", 1]]", false},
        {{0x0000, 0, 0x401F, 2}, "[[\"flag\", \"00:0\", 0], [\"flag\", \"40:1F\", 2]]", false},
        {{0x8012, 1}, "[[\"item\", \"qzk:item/18\", 1]]", false},
        {{0x8000 + 3 * 512 + 18, 1}, "[[\"item\", \"qzk:item/18\", 1, 3]]", false},
        {{0x8015, 4}, "[[\"item\", \"test:item-21\", 4]]", true},
        {{0x8001, 4}, "[[\"item\", 1, 4]]", true},
        {{0x9203, 1}, "[[\"card\", \"qzk:card/3\", 1]]", false},
        {{0x7C00, 1, 0x7C01, 0}, "[[\"lab\", 1], [\"naming\", 0]]", false},
        {{0x7C02, 1}, "[[\"raw\", \"0x7C02\", 1]]", false},
        {{0x7A1E, 1, 0x7A1D, 1, 0x7A45, 0, 0x7A31, 0}, "[[\"inn\", 30, 1], [\"shop\", 29, 1], [\"inn\", 69, 0], [\"card-shop\", 49, 0]]", false},
        {{0x7E00, 1, 0x7E1E, 1, 0x7FFF, 2}, "[[\"place\", 1, 1], [\"place-arg\", 1, 1], [\"place-arg\", 482, 2]]", false},
        {{0x6005, 1, 0x7201, 2, 0x7403, 3, 0x9007, 4, 0x9402, 5},
         "[[\"progress\", 5, 1], [\"party-stat\", 1, 2], [\"event-battle\", 3, 3], [\"start-event\", 7, 4], [\"training\", 2, 5]]",
         false},
        {{0x7705, 1, 0x7801, 0}, "[[\"card-battle\", \"105:0\", 1], [\"card-battle\", \"1:1\", 0]]", false},
        {{0x7005, 1, 0x7133, 0}, "[[\"special\", \"0x05\", 1], [\"special\", \"0x133\", 0]]", false},
        {{0x7132, 1}, "[[\"special\", \"test:sp-306\", 1]]", true},
        {{(uint16_t)modVar, 1}, "[[\"mod-var\", \"mymod:gate\", \">=\", -5]]", true},
        {{(uint16_t)modVar, 0}, "[[\"mod-var\", \"mymod:gate\", \">=\", -5, 0]]", true},
        {{0x6300, 7, 0x6A00, 1}, "[[\"raw\", \"0x6300\", 7], [\"raw\", \"0x6A00\", 1]]", false},
        {{0x2400, 9}, "[[\"raw\", \"0x2400\", 9]]", false},
        {{}, "[]", false},
    };
    for (const BothWays& c : cases) {
        // Without a host the writer falls back to "qzk:" names and bare hex ids; with one, the
        // same kinds of code may carry a mod's name.
        const StageCodeEnv* env = c.host ? &host.env : nullptr;
        EXPECT_EQ(listText(env, c.words), c.json);
        Words back;
        EXPECT_EQ(readValue(env, c.json, &back, false), "") << c.json;
        // For the mod-var rows this also means that reading the same definition again has to give
        // back the code registered above, not a new one.
        EXPECT_EQ(back, c.words) << c.json;
    }
}

// Spellings the reader accepts but the writer never produces, so only the reading direction is
// checked. A class given as the string "3" is passed over: the result is 0x8012, class 0, where a
// number 3 would give 0x8612. Surplus elements after a card's value are passed over too, and hex
// may have a 0x prefix or lowercase digits, or lack the prefix.
TEST(StageCodes, ListReadsThatNormalise) {
    FakeHost host;
    const struct {
        const char* json;
        Words words;
    } cases[] = {
        {"[[\"item\", \"qzk:item/18\", 1, \"3\"]]", {0x8012, 1}},
        {"[[\"item\", 18, 1]]", {0x8012, 1}},
        {"[[\"flag\", \"0x1a:0x1F\", 1]]", {0x1A1F, 1}},
        {"[[\"special\", 5, 1]]", {0x7005, 1}},
        {"[[\"card\", \"qzk:card/3\", 1, \"ignored\", 9]]", {0x9203, 1}},
        {"[[\"raw\", \"7c02\", 1]]", {0x7C02, 1}},
    };
    for (const auto& c : cases) {
        Words back;
        EXPECT_EQ(readValue(&host.env, c.json, &back, false), "") << c.json;
        EXPECT_EQ(back, c.words) << c.json;
    }
}

// Mod operations and port actions through the host: each kind's element
// layout, names of stages, events and encounters, and their numbers.
TEST(StageCodes, HostOperationsBothWays) {
    // One host serves all rows, so the operations of earlier rows are still in its tables when
    // later rows are read.
    FakeHost host;
    // A number is written back as a name only where the host knows one: stage 1200 becomes
    // "test:stage-1200" while stage 4 stays a number, and event 7 gains a name while event 8 does
    // not.
    const struct {
        const char* json;
        const char* written;  // null when written as read
    } cases[] = {
        {"[[\"mod-flag\", \"my.mod:flag_1\", 1]]", nullptr},
        {"[[\"set-var\", \"my.mod:count\", 300]]", nullptr},
        {"[[\"ask\", \"my.mod:q/2\"]]", nullptr},
        {"[[\"give-money\", 500], [\"take-money\", 9999999], [\"set-progress\", 99]]", nullptr},
        // A point as far as a slot's: a map of 255 tiles is 32640 pixels long.
        {"[[\"warp\", 1200, 65535, 0, 7]]", "[[\"warp\", \"test:stage-1200\", 65535, 0, 7]]"},
        {"[[\"warp\", 1200, 0, 65535, 0]]", "[[\"warp\", \"test:stage-1200\", 0, 65535, 0]]"},
        {"[[\"warp\", \"test:stage-1002\", 1, 2, 3], [\"warp\", 4, 5, 6, 0]]", nullptr},
        {"[[\"sound\", \"inn-jingle\"], [\"sound\", \"select\"]]", nullptr},
        {"[[\"start-battle\", 2001, 5, 6], [\"start-battle\", 17, 0, 2147483647]]",
         "[[\"start-battle\", \"test:enc-2001\", 5, 6], [\"start-battle\", 17, 0, 2147483647]]"},
        {"[[\"run-event\", 7], [\"run-event\", 8], [\"run-event\", \"test:ev-9\"]]",
         "[[\"run-event\", \"test:ev-7\"], [\"run-event\", 8], [\"run-event\", \"test:ev-9\"]]"},
    };
    for (const auto& c : cases) {
        Words w;
        // Stops the test on a refusal, since the words would be left empty and the checks below
        // would then say nothing useful.
        ASSERT_EQ(readValue(&host.env, c.json, &w, false), "") << c.json;
        EXPECT_EQ(listText(&host.env, w), c.written ? c.written : c.json);
        // Walks the value words, which sit at the odd positions, each with its code just before
        // it. A port action has no value element in its JSON, so the reader has to supply the
        // value 1 itself: the 500 of "give-money" is an argument of the action and must not end up
        // in the value word.
        for (size_t i = 1; i < w.size(); i += 2)
            if (w[i - 1] >= 0x6A00) {
                EXPECT_EQ(w[i], 1) << c.json;
            }
    }
}

// The writer adds a fourth element to a special condition when the host can tell which check its
// row runs and with what argument. The code word is the same for every row here; only the host's
// answer changes the text.
TEST(StageCodes, SpecialChecksAreNamedForReading) {
    struct Row {
        int check;
        const char* text;
    };
    static const Row rows[] = {
        {0x00, "item-set.set-a(8)"},     {0x03, "item-set.set-b(8)"},     {0x14, "partner.level-45(8)"},
        {0x19, "partner.all-unlocked(8)"}, {0x1A, "partner.op(8)"},       {0x22, "money.lose(8)"},
        {0x23, "money.op(8)"},           {0x3F, "progress-range.in-range(8)"}, {0x40, "flag-count.flags-1c(8)"},
        {0x41, "flag-count.flags-10(8)"}, {0x55, "actor-icon.show(8)"},   {0x60, "primitive.op(8)"},
    };
    // Static because the callback below has to convert to a plain function pointer, which a lambda
    // that captures a local could not do.
    static int current;
    // All other slots stay null, so no mod name is available and the id is written as the hex
    // string "0x01".
    StageCodeEnv env = {};
    env.specialRow = [](void*, int, int* check, int* arg) {
        *check = current;
        *arg = 8;
        // A nonzero result says that the row exists and that both outputs are filled in.
        return 1;
    };
    for (const Row& r : rows) {
        current = r.check;
        EXPECT_EQ(listText(&env, {0x7001, 1}), std::string("[[\"special\", \"0x01\", 1, \"") + r.text + "\"]]");
    }
}

// Entries are pairs, so three words cannot be a list. The length -2 is even, which makes sure that
// negative lengths are refused on their own account and not only odd ones. A refused list leaves
// nothing in the buffer.
TEST(StageCodes, OddOrNegativeListsAreNotWritten) {
    const uint16_t w[3] = {0x7C00, 1, 2};
    ScBuf b = {};
    EXPECT_EQ(scListToJson(nullptr, w, 3, &b), -1);
    EXPECT_EQ(scListToJson(nullptr, w, -2, &b), -1);
    EXPECT_EQ(b.n, 0);
    scFree(&b);
}

TEST(StageCodes, EveryListRefusalText) {
    FakeHost host, full;
    // With no room in its tables this host can register nothing, which brings out the two "table
    // is full" refusals.
    full.cap = 0;
    const StageCodeEnv* H = &host.env;
    // The whole text is compared, so changing a message means changing its row. Many rows sit one
    // step past a limit: an index has nine bits, so progress 512 is refused, and place-arg 483
    // would need index 512. Flag group "1B" is refused because groups are even: its lowest bit is
    // the top bit of the index, so the word 0x1B01 is spelled "1A:101". Entries are counted from
    // 0, and a null environment stands for a missing patch layer.
    const struct {
        const StageCodeEnv* env;
        const char* json;
        const char* error;
    } cases[] = {
        {H, "5", "a code list must be an array"},
        {H, "[[1, 2]]", "code 0 is not [\"name\", ...]"},
        {H, "[[\"lab\", 1], [\"x\"]]", "code 1 is not [\"name\", ...]"},
        {H, "[[\"zz\", 1]]", "code 0: unknown name \"zz\""},
        {H, "[[\"give-mony\", 1]]", "code 0: unknown name \"give-mony\" (did you mean \"give-money\"?)"},
        {H, "[[\"flag\", \"1A:1\"]]", "code 0 (\"flag\") needs 3 elements"},
        {H, "[[\"flag\", \"1A:1\", 70000]]", "code 0 (\"flag\"): the value must be a whole number from 0 to 65535, not 70000"},
        {H, "[[\"lab\", -1]]", "code 0 (\"lab\"): the value must be a whole number from 0 to 65535, not -1"},
        {H, "[[\"flag\", \"1B:1\", 1]]", "code 0 (\"flag\"): the flag must be \"GG:III\" (hex group and flag, e.g. \"1A:1F\")"},
        {H, "[[\"flag\", \"1A:200\", 1]]", "code 0 (\"flag\"): the flag must be \"GG:III\" (hex group and flag, e.g. \"1A:1F\")"},
        {H, "[[\"progress\", 512, 1]]", "code 0 (\"progress\"): the number must be a whole number from 0 to 511, not 512"},
        {H, "[[\"special\", 512, 1]]",
         "code 0 (\"special\"): the id must be a number, a hex string up to 0x1FF or a mod's \"<mod>:<name>\", not 512"},
        {H, "[[\"special\", \"0x200\", 1]]",
         "code 0 (\"special\"): the id must be a number, a hex string up to 0x1FF or a mod's \"<mod>:<name>\""},
        {H, "[[\"special\", \"a:b\", 1]]",
         "code 0 (\"special\"): no installed mod defines a special condition with that name (a row of "
         "tables/special_conditions.json that is valid)"},
        {H, "[[\"card-battle\", \"1:2\", 1]]",
         "code 0 (\"card-battle\"): the battle must be \"opponent:variant\" (hex opponent, variant 0 or 1)"},
        {H, "[[\"inn\", 29, 1]]",
         "code 0 (\"inn\"): 29 is not a number of that kind (shops 0-29, card shops 49-67 and 70-74, the inn the rest)"},
        {H, "[[\"card-shop\", 69, 1]]",
         "code 0 (\"card-shop\"): 69 is not a number of that kind (shops 0-29, card shops 49-67 and 70-74, the inn "
         "the rest)"},
        {H, "[[\"place\", 31, 1]]", "code 0 (\"place\"): the place must be a whole number from 1 to 30, not 31"},
        {H, "[[\"place-arg\", 483, 1]]", "code 0 (\"place-arg\"): the arg must be a whole number from 1 to 482, not 483"},
        {H, "[[\"item\", \"qzk:item/18x\", 1]]",
         "code 0 (\"item\"): an unknown name or number (use \"qzk:<kind>/<id>\" or a mod's \"<mod>:<key>\")"},
        {H, "[[\"card\", \"test:card-4\", 1]]",
         "code 0 (\"card\"): an unknown name or number (use \"qzk:<kind>/<id>\" or a mod's \"<mod>:<key>\")"},
        {H, "[[\"item\", 1, 1, 8]]", "code 0 (\"item\"): the item class must be a whole number from 0 to 7, not 8"},
        {nullptr, "[[\"mod-flag\", \"m:a\", 1]]",
         "code 0 (\"mod-flag\"): mod flags need the stage patch layer (no mod flag table is available here)"},
        {H, "[[\"mod-flag\", \"m:A\", 1]]",
         "code 0 (\"mod-flag\"): the name must be \"<mod>:<name>\" (the mod's folder, a colon, then letters, digits, _ - /)"},
        {H, "[[\"mod-flag\", \"m:a\", 2]]", "code 0 (\"mod-flag\"): the value must be 0 or 1, not 2"},
        {H, "[[\"mod-var\", \"m:a\", \"=\", 1]]",
         "code 0 (\"mod-var\"): the comparison must be one of \"==\" \"!=\" \">=\" \">\" \"<=\" \"<\""},
        {H, "[[\"mod-var\", \"m:a\", \"==\", 1.5]]",
         "code 0 (\"mod-var\"): the number to compare with must be a whole number from -2147483647 to 2147483647, not 1.5"},
        {H, "[[\"mod-var\", \"m:a\", \"==\", 1e300]]",
         "code 0 (\"mod-var\"): the number to compare with must be a whole number from -2147483647 to 2147483647, not "
         "1e+300"},
        {H, "[[\"mod-var\", \"m:a\", \"==\", 1, 2]]",
         "code 0 (\"mod-var\"): the last element (does the comparison hold?) must be 0 or 1, not 2"},
        {&full.env, "[[\"ask\", \"m:a\"]]", "code 0 (\"ask\"): the table of mod flags is full"},
        {nullptr, "[[\"give-money\", 1]]",
         "code 0 (\"give-money\"): port actions need the stage patch layer (no table of actions is available here)"},
        {H, "[[\"give-money\", 10000000]]",
         "code 0 (\"give-money\"): the amount must be a whole number from 0 to 9999999, not 10000000"},
        {H, "[[\"set-progress\", 100]]",
         "code 0 (\"set-progress\"): the story progress must be a whole number from 0 to 99, not 100"},
        {H, "[[\"warp\", 0, 1, 1, 1]]",
         "code 0 (\"warp\"): the stage must be a stage number (1 to 65535) or a name \"<mod>:<name>\", not 0"},
        {H, "[[\"warp\", 3, 1, 1, 1]]", "code 0 (\"warp\"): there is no stage 3 in the game"},
        {H, "[[\"warp\", \"test:stage-999\", 1, 1, 1]]",
         "code 0 (\"warp\"): there is no stage \"test:stage-999\" in the mods loaded"},
        {H, "[[\"warp\", 2, 65536, 1, 1]]", "code 0 (\"warp\"): x must be a whole number of pixels from 0 to 65535, not 65536"},
        {H, "[[\"warp\", 2, 1, 65536, 1]]", "code 0 (\"warp\"): y must be a whole number of pixels from 0 to 65535, not 65536"},
        {H, "[[\"warp\", 2, -1, 1, 1]]", "code 0 (\"warp\"): x must be a whole number of pixels from 0 to 65535, not -1"},
        {H, "[[\"warp\", 2, \"64\", 1, 1]]",
         "code 0 (\"warp\"): x must be a whole number of pixels from 0 to 65535, not \"64\""},
        {H, "[[\"warp\", 2, 1, 1, 8]]", "code 0 (\"warp\"): the direction must be a whole number from 0 to 7, not 8"},
        {H, "[[\"sound\", \"beep\"]]",
         "code 0 (\"sound\"): the sound must be one of \"select\" \"cancel\" \"cursor\" \"menu-open\" \"menu-close\" "
         "\"menu-move\" \"menu-confirm\" \"count\" \"recovery\" \"teleport\" \"win-jingle\" \"inn-jingle\""},
        {H, "[[\"start-battle\", 4096, 1, 1]]",
         "code 0 (\"start-battle\"): the encounter must be a whole number from 1 to 4095 (a row of field_encounters) "
         "or a name \"<mod>:<name>\", not 4096"},
        {H, "[[\"start-battle\", \"m:x\", 1, 1]]",
         "code 0 (\"start-battle\"): there is no such field encounter (a name \"<mod>:<name>\" of a row a mod adds in "
         "tables/field_encounters.json)"},
        {H, "[[\"start-battle\", 1, -1, 1]]",
         "code 0 (\"start-battle\"): the fight stage must be a whole number from 0 to 2147483647 (the \"stage\" of a "
         "battle in the stage's exported \"battles\"), not -1"},
        {H, "[[\"start-battle\", 1, 1, -1]]",
         "code 0 (\"start-battle\"): the music must be a whole number from 0 to 2147483647 (the \"music\" of a battle "
         "in the stage's exported \"battles\"), not -1"},
        {H, "[[\"run-event\", \"m:nope\"]]",
         "code 0 (\"run-event\"): the event must be a name \"<mod>:<name>\" (the mod's folder, a colon, a lowercase "
         "name) or a number"},
        {H, "[[\"run-event\", 0]]",
         "code 0 (\"run-event\"): the event must be a name \"<mod>:<name>\" or an event id (1 to 65535), not 0"},
        {&full.env, "[[\"run-event\", 5]]", "code 0 (\"run-event\"): the table of port actions is full"},
        {H, "[[\"raw\", \"0xFFFF\", 1]]",
         "code 0 (\"raw\"): the code must be a hex string \"0xHHHH\" other than 0xFFFF (which ends a list)"},
        {H, "[[\"raw\", \"0x\", 1]]",
         "code 0 (\"raw\"): the code must be a hex string \"0xHHHH\" other than 0xFFFF (which ends a list)"},
    };
    for (const auto& c : cases) {
        Words w;
        EXPECT_EQ(readValue(c.env, c.json, &w, false), c.error) << c.json;
    }
}

// Each host slot left out on its own: the writer falls back to numbers and
// raw codes, the reader to its refusals or to accepting numbers.
TEST(StageCodes, EachHostSlotMayBeMissing) {
    FakeHost known;
    // These codes are registered while every slot is still present, so the rows below can take
    // away one slot and then write a code the host already knows. The table expects mod to be
    // 0x6200 and act to be 0x6A00, codes the host hands out, so registering other operations ahead
    // of them could upset those rows.
    const Words mod = {(uint16_t)known.env.modOp(&known, 1, "m:f", 0, 0), 1};
    // Kind 7 is "run-event", here with event 7, which has a name in this host. The row without
    // eventName therefore shows the fallback to the number.
    const Words act = {(uint16_t)known.env.actOp(&known, 7, 7, 0, 0, 0), 1};
    const Words warp = {(uint16_t)known.env.actOp(&known, 4, 1200, 1, 2, 3), 1};
    const Words battle = {(uint16_t)known.env.actOp(&known, 6, 2001, 5, 6, 0), 1};
    // A row goes one way only. When write holds words they are written and compared with written;
    // when it is empty, written is JSON to be read and error is the expected outcome. The error of
    // a writing row is not looked at.
    const struct {
        void (*clear)(StageCodeEnv*);
        Words write;
        const char* written;  // or the list to read, when write is empty
        const char* error;    // "" when the read succeeds
    } cases[] = {
        {[](StageCodeEnv* e) { e->nameOf = nullptr; }, {0x8015, 4}, "[[\"item\", \"qzk:item/21\", 4]]", ""},
        {[](StageCodeEnv* e) { e->resolve = nullptr; }, {}, "[[\"item\", \"test:item-21\", 1]]",
         "code 0 (\"item\"): an unknown name or number (use \"qzk:<kind>/<id>\" or a mod's \"<mod>:<key>\")"},
        {[](StageCodeEnv* e) { e->resolve = nullptr; }, {}, "[[\"special\", \"test:sp-306\", 1]]",
         "code 0 (\"special\"): no installed mod defines a special condition with that name (a row of "
         "tables/special_conditions.json that is valid)"},
        {[](StageCodeEnv*) {}, {0x7004, 1}, "[[\"special\", \"0x04\", 1, \"item-set.set-b(12)\"]]", ""},
        {[](StageCodeEnv* e) { e->specialRow = nullptr; }, {0x7004, 1}, "[[\"special\", \"0x04\", 1]]", ""},
        {[](StageCodeEnv* e) { e->specialName = nullptr; }, {0x7132, 1}, "[[\"special\", \"0x132\", 1]]", ""},
        {[](StageCodeEnv* e) { e->modOp = nullptr; }, {}, "[[\"set-var\", \"m:v\", 1]]",
         "code 0 (\"set-var\"): mod flags need the stage patch layer (no mod flag table is available here)"},
        {[](StageCodeEnv* e) { e->modOpInfo = nullptr; }, mod, "[[\"raw\", \"0x6200\", 1]]", ""},
        {[](StageCodeEnv* e) { e->actOp = nullptr; }, {}, "[[\"sound\", \"select\"]]",
         "code 0 (\"sound\"): port actions need the stage patch layer (no table of actions is available here)"},
        {[](StageCodeEnv* e) { e->actOpInfo = nullptr; }, act, "[[\"raw\", \"0x6A00\", 1]]", ""},
        {[](StageCodeEnv* e) { e->stageExists = nullptr; }, {}, "[[\"warp\", 3, 0, 0, 0]]", ""},
        {[](StageCodeEnv* e) { e->eventId = nullptr; }, {}, "[[\"run-event\", \"test:ev-9\"]]",
         "code 0 (\"run-event\"): the event must be a name \"<mod>:<name>\" (the mod's folder, a colon, a "
         "lowercase name) or a number"},
        {[](StageCodeEnv* e) { e->eventName = nullptr; }, act, "[[\"run-event\", 7]]", ""},
        {[](StageCodeEnv* e) { e->stageByName = nullptr; }, {}, "[[\"warp\", \"test:stage-1002\", 0, 0, 0]]",
         "code 0 (\"warp\"): there is no stage \"test:stage-1002\" in the mods loaded"},
        {[](StageCodeEnv* e) { e->stageName = nullptr; }, warp, "[[\"warp\", 1200, 1, 2, 3]]", ""},
        {[](StageCodeEnv* e) { e->encounterByName = nullptr; }, {}, "[[\"start-battle\", \"test:enc-2001\", 0, 0]]",
         "code 0 (\"start-battle\"): there is no such field encounter (a name \"<mod>:<name>\" of a row a mod adds "
         "in tables/field_encounters.json)"},
        {[](StageCodeEnv* e) { e->encounterName = nullptr; }, battle, "[[\"start-battle\", 2001, 5, 6]]", ""},
    };
    for (const auto& c : cases) {
        // Each row clears its slot in a fresh copy, so one missing slot does not carry over into
        // the next row. The host's tables are still the shared ones.
        StageCodeEnv env = known.env;
        c.clear(&env);
        if (!c.write.empty()) {
            EXPECT_EQ(listText(&env, c.write), c.written);
            continue;
        }
        Words w;
        EXPECT_EQ(readValue(&env, c.written, &w, false), c.error) << c.written;
    }
}

TEST(StageCodes, ScriptCasesBothWays) {
    // Word 0x0101 has two names, chosen by its first argument: 800 or more is a "command",
    // anything less a "pose". Arguments are written as signed numbers, so 0xFFFF appears as -1. A
    // sub without a name is written as "raw" with its arguments. A word that is no command ends
    // the script, and it is kept in hex unless it is 0, so that 0x7777 survives the round trip.
    const struct {
        Words words;
        const char* json;
    } cases[] = {
        {{0x0101, 820, 0, 0, 0x0000}, "[[\"command\", 820, 0, 0], [\"end\"]]"},
        {{0x0105, 1, 2, 3, 0x7777}, "[[\"raw\", \"0x0105\", 1, 2, 3], [\"end\", \"0x7777\"]]"},
        {{0x0101, 799, 0xFFFF, 0, 0x0000}, "[[\"pose\", 799, -1, 0], [\"end\"]]"},
        {{0x0100, 1, 2, 3, 0x0102, 1, 2, 3, 4, 0x0200, 5, 6, 7, 8, 0x0300, 30, 0x0301, 0x0302, 2, 0x0303, 3, 0x0304, 1,
          2, 3, 4, 0x0600, 1, 2, 0x0601, 1, 2, 3, 0x0400},
         "[[\"place\", 1, 2, 3], [\"walk\", 1, 2, 3, 4], [\"talk\", 5, 6, 7, 8], [\"wait\", 30], [\"wait-box\"], "
         "[\"wait-walk\", 2], [\"wait-anim\", 3], [\"leave\", 1, 2, 3, 4], [\"follow\", 1, 2], [\"look-at\", 1, 2, 3], "
         "[\"end\", \"0x0400\"]]"},
        {{0}, "[[\"end\"]]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scriptText(c.words), c.json);
        Words back;
        // A null environment is enough, as scripts are read without the host.
        EXPECT_EQ(readValue(nullptr, c.json, &back, true), "") << c.json;
        EXPECT_EQ(back, c.words) << c.json;
    }
}

TEST(StageCodes, EveryScriptRefusalText) {
    // The limits on arguments, -32768 to 65535, cover both the signed and the unsigned spelling of
    // one 16-bit word. An id on the wrong side of 800 is refused for "command" and "pose" alike,
    // because both are word 0x0101 and the entry would be written back under the other name. An
    // end word may not be a command such as 0x0100, or the script would run on past it.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"[]", "a script must be a non-empty array of commands ending with [\"end\"]"},
        {"{}", "a script must be a non-empty array of commands ending with [\"end\"]"},
        {"[[1]]", "command 0 is not [\"name\", ...]"},
        {"[[\"wait\", 1], \"end\"]", "command 1 is not [\"name\", ...]"},
        {"[[\"end\", 5]]", "command 0: [\"end\", \"0xHHHH\"] takes one hex word"},
        {"[[\"end\", \"0x10000\"]]", "command 0: [\"end\", \"0xHHHH\"] takes one hex word"},
        {"[[\"end\", \"0x0100\"]]", "command 0: that word is a command, not an end"},
        {"[[\"end\"], [\"wait\", 1]]", "command 0: \"end\" must be the last command"},
        {"[[\"raw\", \"0x0400\", 1], [\"end\"]]", "command 0: [\"raw\", \"0xHHHH\", ...] takes the hex word of a known kind"},
        {"[[\"jump\", 1], [\"end\"]]", "command 0: unknown name \"jump\""},
        // A name typed wrong is given the nearest, "command" among them.
        {"[[\"wiat\", 1], [\"end\"]]", "command 0: unknown name \"wiat\" (did you mean \"wait\"?)"},
        {"[[\"comand\", 1, 1, 1], [\"end\"]]", "command 0: unknown name \"comand\" (did you mean \"command\"?)"},
        {"[[\"wait\"], [\"end\"]]", "command 0 (\"wait\") takes 1 arguments"},
        {"[[\"raw\", \"0x0107\", 1], [\"end\"]]", "command 0 (\"raw\") takes 3 arguments"},
        {"[[\"wait\", 1.5], [\"end\"]]", "command 0 (\"wait\"): the arguments must be whole numbers from -32768 to 65535, not 1.5"},
        {"[[\"wait\", 65536], [\"end\"]]", "command 0 (\"wait\"): the arguments must be whole numbers from -32768 to 65535, not 65536"},
        {"[[\"command\", 799, 0, 0], [\"end\"]]", "command 0 (\"command\"): the id must be 800 or more"},
        {"[[\"pose\", 800, 0, 0], [\"end\"]]", "command 0 (\"pose\"): an id of 800 or more is a \"command\""},
        {"[[\"wait\", 5]]", "the script does not end with [\"end\"]"},
    };
    for (const auto& c : cases) {
        Words w;
        EXPECT_EQ(readValue(nullptr, c.json, &w, true), c.error) << c.json;
    }
}

TEST(StageCodes, ScriptWritingFaults) {
    // A command that runs past the words empties the buffer and marks it bad.
    const uint16_t cut[] = {0x0300, 5, 0x0102, 1};
    ScBuf b = {};
    // Text is put in first so that the check below can tell a buffer that was emptied from one
    // that was never written to.
    scPrintf(&b, "kept?");
    // The wait takes two words, which leaves two for the walk at index 2, and that needs five.
    EXPECT_EQ(scScriptToJson(cut, 4, &b), -1);
    EXPECT_EQ(b.n, 0);
    EXPECT_EQ(b.bad, 1);
    // The same buffer is used again below, so scFree has to leave it ready for another write, with
    // the bad mark no longer in the way.
    scFree(&b);
    // Words after the end word: the array is complete up to the end word.
    const uint16_t extra[] = {0x0300, 5, 0, 9};
    // Unlike a cut command, surplus words keep the text. It looks complete, so only the result
    // tells the caller that the trailing 9 was left out.
    EXPECT_EQ(scScriptToJson(extra, 4, &b), -1);
    EXPECT_STREQ(b.b, "[[\"wait\", 5], [\"end\"]]");
    scFree(&b);
    // Commands that fill the words without an end word are no fault.
    EXPECT_EQ(scriptText({0x0300, 5, 0x0301}), "[[\"wait\", 5], [\"wait-box\"]]");
}

TEST(StageCodes, ScriptLengthAndTalks) {
    // The commands start at index 0, 2, 7, 12 and 17, and the end word is at index 22, which makes
    // 23 words in all.
    const uint16_t words[] = {0x0300, 5, 0x0102, 1, 2, 3, 4, 0x0200, 1, 2, 3, 4, 0x0205, 1, 2, 3, 4, 0x0200, 9, 9, 9, 9, 0};
    // A limit of -1 means that only the end word stops the count, so it may be used only on words
    // known to have one. The end word itself is counted.
    EXPECT_EQ(scScriptLength(words, -1), 23);
    EXPECT_EQ(scScriptLength(words, 6), 6);  // the walk would run past 6
    // The walk covers indices 2 to 6, so a limit of 7 is just enough for it. In both cases the
    // result is the limit, never more.
    EXPECT_EQ(scScriptLength(words, 7), 7);
    EXPECT_EQ(scScriptLength(words, 0), 0);
    const uint16_t endOnly[] = {0x9999};
    EXPECT_EQ(scScriptLength(endOnly, -1), 1);
    int at[4] = {-1, -1, -1, -1};
    EXPECT_EQ(scScriptTalks(words, 23, at, 4), 2);  // 0x0205 is a raw sub, not a talk
    EXPECT_EQ(at[0], 7);
    EXPECT_EQ(at[1], 17);
    // The result is the number of talks found, not the number stored, so a caller with too small
    // an array can see that some are missing.
    EXPECT_EQ(scScriptTalks(words, 23, at, 1), 2);
    // The talk at index 17 needs the words up to index 21, past the limit of 20, so it is not
    // counted.
    EXPECT_EQ(scScriptTalks(words, 20, at, 4), 1);  // the last talk would run past 20
}

TEST(StageCodes, ListCopyFromGameForm) {
    // The game's form is a run of pairs closed by 0xFFFF. The limit passed to scListCopy counts
    // pairs, while the length it returns counts words and leaves out the closing pair. A limit of
    // 8 reaches beyond this array, so the copy has to stop at the terminator.
    const uint16_t game[] = {0x7C00, 1, 0x8012, 2, 0xFFFF, 0};
    int n = -1, ended = -1;
    uint16_t* w = scListCopy(game, 8, &n, &ended);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(w[3], 2);
    free(w);
    // One pair is allowed, so two words come back, and ended is 0 because the limit was met before
    // the terminator.
    w = scListCopy(game, 1, &n, &ended);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ended, 0);
    free(w);
    // Starts right on the terminator. An empty list gives null just as a null source does, so a
    // caller has to look at ended to tell them apart: 1 here, 0 for the null source below.
    EXPECT_EQ(scListCopy(game + 4, 8, &n, &ended), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(scListCopy(nullptr, 8, &n, &ended), nullptr);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(scListCopy(game, 0, &n, &ended), nullptr);
}

TEST(StageCodes, NameTablesAndModNames) {
    // Slot types are numbered from 1, so 0 can mean an unknown name. Sounds and comparisons are
    // looked up as positions in a list, where "<" is the sixth and gives 5, and an unknown name
    // gives -1. Lookups are case-sensitive, as "Exit" shows.
    EXPECT_STREQ(scSlotTypeName(1), "exit");
    EXPECT_STREQ(scSlotTypeName(14), "launch-out");
    EXPECT_EQ(scSlotTypeName(0), nullptr);
    EXPECT_EQ(scSlotTypeName(15), nullptr);
    EXPECT_EQ(scSlotTypeByName("warp-0"), 10);
    EXPECT_EQ(scSlotTypeByName("Exit"), 0);
    EXPECT_EQ(scActByName("run-event"), 7);
    EXPECT_EQ(scActName(8), nullptr);
    EXPECT_EQ(scSoundByName("inn-jingle"), 11);
    EXPECT_EQ(scSoundByName("none"), -1);
    EXPECT_EQ(scSoundName(12), nullptr);
    EXPECT_EQ(scCmpByName("<"), 5);
    EXPECT_EQ(scCmpByName("=<"), -1);
    EXPECT_STREQ(scCmpName(2), ">=");
    // The longest name allowed: 60 + 1 + 59 = 120 characters. The string has to outlive the table
    // below, which holds only a pointer to its text.
    const std::string longest = std::string(60, 'm') + ":" + std::string(59, 'n');
    // The two halves follow different rules. The mod's folder may hold capitals and dots, while
    // the name after the colon may not. Just one colon is allowed, with something on either side
    // of it.
    const struct {
        const char* name;
        int ok;
    } names[] = {
        {"my-mod.v2_x:a/b-c_9", 1}, {"M:x", 1},   {":x", 0},       {"m:", 0},      {"m:X", 0},
        {"m:a:b", 0},               {"m d:x", 0}, {"m:a.b", 0},    {"mx", 0},      {"", 0},
        {longest.c_str(), 1},
    };
    for (const auto& c : names) EXPECT_EQ(scModNameValid(c.name), c.ok) << c.name;
    // One character more, 121 in all, has to be refused.
    const std::string tooLong = std::string(60, 'm') + ":" + std::string(60, 'n');
    EXPECT_EQ(scModNameValid(tooLong.c_str()), 0);
}

TEST(StageCodes, BufferEscapesAndGrows) {
    ScBuf b = {};
    scPutEsc(&b, "a\"b\\c\nd\x01\x1f\t\xc3\xa9/");
    EXPECT_STREQ(b.b, "a\\\"b\\\\c\\nd\\u0001\\u001f\\u0009\xc3\xa9/");
    EXPECT_EQ(b.cap, 1024);
    // The escaped text is 31 bytes and this adds 3000. At 3031 bytes plus the terminator, 2048
    // would not be enough, hence the capacity of 4096 below.
    for (int i = 0; i < 300; i++) scPrintf(&b, "%s", "0123456789");
    // The length leaves out the terminating zero, which has to be in place after each append.
    EXPECT_EQ(b.n, (int)strlen(b.b));
    EXPECT_EQ(b.cap, 4096);
    scFree(&b);
    EXPECT_EQ(b.b, nullptr);
    EXPECT_EQ(b.n, 0);
    b.bad = 0;
    // Freeing a buffer that is already released has to be accepted, which is why the first scFree
    // must leave the pointer null.
    scFree(&b);
}

// Every group and command, written and read back word for word.
TEST(StageCodes, SeededRoundTripsOverEveryGroupAndCommand) {
    // The fixed seed makes each run draw the same lists and scripts, so a failure can be repeated.
    std::mt19937 rng(60);
    FakeHost host;
    int groups[256] = {};
    for (int i = 0; i < 10000; i++) {
        const Words w = stage_fixture::randomList(rng, host, 1 + (int)(rng() % 6));
        // Shifting out the nine index bits leaves the group's number: 0x1BFF gives 13, which is
        // group 0x1A. A 16-bit code cannot give more than 127.
        for (size_t k = 0; k < w.size(); k += 2) groups[w[k] >> 9]++;
        const std::string text = listText(&host.env, w);
        Words back;
        // Asserts rather than expects, so the first bad draw ends the test and its text is not
        // buried under thousands of others.
        ASSERT_EQ(readValue(&host.env, text, &back, false), "") << text;
        ASSERT_EQ(back, w) << text;
        const Words s = stage_fixture::randomScript(rng, (int)(rng() % 6));
        const std::string st = scriptText(s);
        ASSERT_EQ(readValue(nullptr, st, &back, true), "") << st;
        ASSERT_EQ(back, s) << st;
        // Counting without a limit has to stop on the script's own end word and so agree with the
        // size it was generated with.
        ASSERT_EQ(scScriptLength(s.data(), -1), (int)s.size());
    }
    // Guards the generator: a group that was never drawn would otherwise pass unnoticed. Doubling
    // the number gives the high byte of the group's codes, printed in decimal, so 13 shows as 26.
    for (int g = 0; g < 128; g++) EXPECT_GT(groups[g], 0) << "group " << 2 * g;
    // Makes sure the draws really registered many different mod operations and port actions, so
    // the round trips cover the host's tables and not just the plain codes.
    EXPECT_GT(host.mods.size(), 100u);
    EXPECT_GT(host.acts.size(), 100u);
}

}  // namespace
