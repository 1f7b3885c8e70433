// The Mods tab: states, turning mods on and off, moving them, and the
// [mods] lines it writes.
#include "pc/opt_mods.h"

#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/settings.h"

#include "fixtures/disc_builder.h"
#include "fixtures/mods_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets its own mods folder and starts on the Mods tab with no rows and no [mods]
// settings. Setting the writer to null on the way out puts back the normal one after a test that
// replaced it.
class OptMods : public ::testing::Test {
  protected:
    std::string root;
    void SetUp() override {
        root = discTempDir("optmods");
        inputCfgResetState();
        csReset();
        csWidgetsClear();
        csSetTab(CS_MODS_TAB);
    }
    void TearDown() override {
        csWidgetsClear();
        csReset();
        optionsModsSetWriter(nullptr);
        modsFixtureReset();
        inputCfgResetState();
        discRemoveTree(root);
    }
    void init() {
        testing::internal::CaptureStderr();
        optionsModsInit();
        testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> values() {
        std::vector<std::string> out;
        for (int r = 0; r < csTabRowCount(CS_MODS_TAB); r++) {
            char buf[64];
            csRowValue(CS_MODS_TAB, 0, r, buf, sizeof buf);
            out.push_back(buf);
        }
        return out;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (int r = 0; r < csTabRowCount(CS_MODS_TAB); r++) {
            char buf[64];
            csRowLabel(CS_MODS_TAB, r, buf, sizeof buf);
            out.push_back(buf);
        }
        return out;
    }
    std::string desc(int row) {
        char buf[128];
        csRowDesc(CS_MODS_TAB, row, buf, sizeof buf);
        return buf;
    }
    // Confirm and the moves call the row's own callbacks, so no key input or screen frame is
    // involved. A dir of -1 moves the mod up and 1 moves it down.
    void confirm(int row) { csRow(CS_MODS_TAB, row)->applyId(row, 0); }
    void step(int row, int dir) { csRow(CS_MODS_TAB, row)->stepId(row, dir); }
    // A missing line and an empty one both read as "", so the tests cannot tell them apart.
    std::string order() { return inputCfgModsOrderText() ? inputCfgModsOrderText() : ""; }
    std::string disabled() { return inputCfgModsDisabledText() ? inputCfgModsDisabledText() : ""; }
};

TEST_F(OptMods, TurningOffAndMovingWriteTheModsLines) {
    for (const char* n : {"a", "b", "c"})
        modsFixtureAdd(root, n, "{\"format\": \"mod-v1\", \"version\": \"1.2.0\", \"kind\": \"assets\"}");
    modsFixtureInit(root, {});
    init();
    ASSERT_EQ(optionsModsListed(), 3);
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(values(), (std::vector<std::string>{"On 1", "On 2", "On 3"}));
    EXPECT_EQ(desc(0), "v1.2.0 assets. Left Right move");
    EXPECT_EQ(optionsModsPending(), 0);
    confirm(1);
    // No order line while the order is alphabetical: only the disabled one.
    EXPECT_EQ(order(), "");
    EXPECT_EQ(disabled(), "b");
    // A mod that is off takes no number, so c goes from 3 to 2. That shift alone earns no Restart
    // mark; only b, whose state changed, has one.
    EXPECT_EQ(values(), (std::vector<std::string>{"On 1", "Off Restart", "On 2"}));
    // Row 0 itself did not change, but with a change pending its description swaps the move hint
    // for the restart notice.
    EXPECT_EQ(desc(0), "v1.2.0 assets. Restart to apply");
    // c swaps with b although b is off, because moves go by row. This is the first change that
    // departs from the alphabet, so the order line appears, naming the mods that are on.
    step(2, -1);
    EXPECT_EQ(order(), "a, c");
    EXPECT_EQ(disabled(), "b");
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(values(), (std::vector<std::string>{"On 1", "On 2", "Off Restart"}));
    EXPECT_EQ(csCursor(), 1);  // the cursor follows the mod
    // Back on again: nothing differs from the start but the explicit order.
    confirm(2);
    // b comes back on in the last place. Compared with a, b, c at the start, c and b have traded
    // places and both need a restart, while a does not.
    EXPECT_EQ(values(), (std::vector<std::string>{"On 1", "On 2 Restart", "On 3 Restart"}));
    EXPECT_EQ(order(), "a, c, b");
    EXPECT_EQ(disabled(), "");
}

TEST_F(OptMods, MovingBackClearsTheRestartMarks) {
    for (const char* n : {"a", "b", "c"}) modsFixtureAdd(root, n);
    modsFixtureInit(root, {});
    init();
    step(0, 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(values(), (std::vector<std::string>{"On 1 Restart", "On 2 Restart", "On 3"}));
    EXPECT_EQ(order(), "b, a, c");
    step(1, -1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(values(), (std::vector<std::string>{"On 1", "On 2", "On 3"}));
    EXPECT_EQ(optionsModsPending(), 0);
    // Once an order has been written it stays explicit, even when it is alphabetical again and
    // nothing is pending.
    EXPECT_EQ(order(), "a, b, c");
    // No neighbour beyond the ends.
    step(0, -1);
    step(2, 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "b", "c"}));
}

int gWrites;
int refuse(const char*, const char*) {
    gWrites++;
    return -1;
}

TEST_F(OptMods, ARefusedWriteRestoresTheList) {
    for (const char* n : {"a", "b"}) modsFixtureAdd(root, n);
    modsFixtureInit(root, {});
    init();
    optionsModsSetWriter(refuse);
    gWrites = 0;
    testing::internal::CaptureStderr();
    // Each change tries one write of its own. The refusal has to undo the on/off state as well as
    // the position, which the labels and values below confirm.
    confirm(0);
    step(0, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gWrites, 2);
    EXPECT_EQ(err,
                       "mods: settings.ini refused the [mods] lines, the change is dropped\n"
                       "mods: settings.ini refused the [mods] lines, the change is dropped\n");
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(values(), (std::vector<std::string>{"On 1", "On 2"}));
    // The order stays implicit: a later accepted change writes no order line.
    optionsModsSetWriter(nullptr);
    confirm(1);
    EXPECT_EQ(order(), "");
    EXPECT_EQ(disabled(), "b");
}

TEST_F(OptMods, StatesOfEveryKindInTheirOrder) {
    modsFixtureAdd(root, "a");
    modsFixtureAdd(root, "b");
    modsFixtureAdd(root, "c");
    modsFixtureAdd(root, "bad", "not json");
    // c, then a in the order; b is not in it; x is listed but absent.
    modsFixtureInit(root, {"c", "a", "x"});
    // The settings get the same order as the loader, so the two agree on what is listed. Rows then
    // come as the ordered mods, those not named in the order, the invalid ones and last the
    // missing ones.
    ASSERT_EQ(inputCfgSetMods("c, a, x", ""), 0);
    init();
    EXPECT_EQ(labels(), (std::vector<std::string>{"c", "a", "b", "bad", "x"}));
    EXPECT_EQ(values(), (std::vector<std::string>{"On 1", "On 2", "Off", "Invalid", "Missing"}));
    // The text is cut to 40 characters including the two dots, and the error's leading mod.json is
    // shown as mod file.
    EXPECT_EQ(desc(3), "Invalid: mod file: the document: expec..");
    EXPECT_EQ(desc(4), "Listed in settings.ini but absent.");
    // Rows that cannot be managed ignore Confirm and moves.
    confirm(3);
    step(3, -1);
    // b may move, but its neighbour below is the invalid mod, so the swap is refused from this
    // side too.
    step(2, 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"c", "a", "b", "bad", "x"}));
    // The missing mod leaves the order line at the next change.
    confirm(2);
    EXPECT_EQ(order(), "c, a, b");
    EXPECT_EQ(disabled(), "");
}

TEST_F(OptMods, ALongNameIsCutAndNamedInTheDescription) {
    modsFixtureAdd(root, "a-very-long-mod-name", "{\"format\": \"mod-v1\", \"version\": \"2.0.0\"}");
    modsFixtureInit(root, {});
    init();
    EXPECT_EQ(labels(), (std::vector<std::string>{"a-very-long-mo.."}));
    // The label keeps 14 characters plus two dots, 16 in all. Because it was cut, the description
    // starts with the full name.
    EXPECT_EQ(desc(0), "a-very-long-mod-name v2.0.0");
}

TEST_F(OptMods, NoModsAndTooManyMods) {
    // The mods fixture has not been set up yet, so the list is empty. A single placeholder row
    // stands in and is counted as listed.
    init();
    EXPECT_EQ(optionsModsListed(), 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"No mods installed"}));
    EXPECT_EQ(desc(0), "Put mod folders in the mods folder.");
    csWidgetsClear();
    for (int i = 0; i < 70; i++) {
        char name[8];
        // Two digits keep the names in numeric order when sorted. The list stops at 64 rows, so 6
        // of the 70 mods are not shown.
        snprintf(name, sizeof name, "m%02d", i);
        modsFixtureAdd(root, name);
    }
    modsFixtureInit(root, {});
    init();
    EXPECT_EQ(optionsModsListed(), 64);
    EXPECT_EQ(csTabRowCount(CS_MODS_TAB), 64);
}

TEST(OptModsText, CleaningAndCutting) {
    // Parentheses become dashes and a comma becomes a space, characters that could be confused
    // with the lists' own punctuation. Exactly 16 characters fit uncut. Replacement goes byte by
    // byte, so a two-byte UTF-8 letter gives two question marks, and mod.json is reworded only at
    // the start.
    const struct {
        const char* in;
        int n;
        const char* want;
    } cases[] = {
        {"my (mod), v2", 16, "my -mod-  v2"},
        {"abcdefghijklmnopqrstuvwxyz", 16, "abcdefghijklmn.."},
        {"abcdefghijklmnop", 16, "abcdefghijklmnop"},
        {"a\x01\x7f\xc3\xa9", 16, "a????"},
        {"mod.json: bad mod.json", 40, "mod file: bad mod.json"},
        {"", 16, ""},
    };
    for (auto c : cases) {
        char out[64];
        optModsShown(c.in, c.n, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.in;
    }
}

}  // namespace
