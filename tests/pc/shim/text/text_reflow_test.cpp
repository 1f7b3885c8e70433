// Re-flow of game strings to pixel and line budgets, per string and per text
// file, and the layout.json reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/text_codec.h"
#include "pc/text_file.h"
#include "pc/text_reflow.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Glyph codes 0x10..0x3f are 15 px, every other glyph 7; icons 10; the space 4.
int reflowWidths(void*, int kind, int value) {
    if (kind == 0) return value >= 0x10 && value <= 0x3f ? 15 : 7;
    if (kind == 1) return value == 1 ? 4 : 10;
    return 7;
}

// Joins the pieces in order, so that test strings can be written as words and control codes.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes W = {0x20, 0x21, 0x22, 0x23};  // 60 px
// The parentheses matter: ten bytes of 0x24. With braces it would be a vector of the two bytes 10
// and 0x24.
const Bytes LONG(10, 0x24);                // 150 px
const Bytes SP = {0x01, 0x01}, NL = {0x02, 0x01}, PB = {0x02, 0x03}, WAIT = {0x02, 0x02, 0x02};
// A WAIT followed by a page break, the sequence that re-flow inserts when it has to add a page. PB
// alone is a break that the text already had.
const Bytes PE = {0x02, 0x02, 0x02, 0x02, 0x03};

TrOptions opts() {
    TrOptions o;
    trOptionsInit(&o, reflowWidths, nullptr);
    return o;
}

TEST(TextReflow, Strings) {
    // The budget is pixels per line, then lines per page. The result is 1 for a rewritten string,
    // 0 for one left as it was, and -1 for malformed bytes. pages counts the page breaks that were
    // added, not those already present.
    struct Case {
        const char* name;
        Bytes in;
        TrBudget budget;
        int rc;
        Bytes out;  // when rc is 1
        int pages, unfit;
    };
    // Two words and a space are 60 + 4 + 60 = 124 px, and a third would make 188, so a 130 px box
    // takes two words a line. At 60 px each word has its own line, and with two lines a page the
    // third word starts a new page. An icon adds 10, so 134 no longer fits 128. The speaker prefix
    // is not measured: its glyph 0x30 alone would push 124 past 130.
    const Case cases[] = {
        {"four words into two lines", cat({W, SP, W, SP, W, SP, W}), {130, 3}, 1, cat({W, SP, W, NL, W, SP, W}), 0, 0},
        {"two lines per page", cat({W, SP, W, SP, W, SP, W}), {60, 2}, 1, cat({W, NL, W, PE, W, NL, W}), 1, 0},
        {"a fitting page stays while the next is re-wrapped", cat({W, NL, W, NL, W, PB, W, SP, W, SP, W}), {130, 3}, 1,
         cat({W, NL, W, NL, W, PB, W, SP, W, NL, W}), 0, 0},
        {"a word wider than the box gets its own line", cat({W, SP, LONG}), {130, 3}, 1, cat({W, NL, LONG}), 0, 1},
        {"a lone word wider than the box stays", LONG, {130, 3}, 0, {}, 0, 0},
        {"a one-line box is not re-wrapped", cat({W, SP, W, SP, W}), {130, 1}, 0, {}, 0, 1},
        {"a fitting string stays", cat({W, SP, W}), {130, 3}, 0, {}, 0, 0},
        // W, a space and W are 124 px: the box's own width still fits.
        {"a line exactly as wide as the box stays", cat({W, SP, W}), {124, 3}, 0, {}, 0, 0},
        {"a line one pixel wider than the box is re-wrapped", cat({W, SP, W}), {123, 3}, 1, cat({W, NL, W}), 0, 0},
        {"lines exactly as wide as the box keep their breaks", cat({W, NL, W, SP, W}), {124, 3}, 0, {}, 0, 0},
        {"a re-wrapped line may fill the box exactly", cat({W, SP, W, SP, W}), {124, 3}, 1, cat({W, SP, W, NL, W}), 0,
         0},
        {"a word exactly as wide as the box is no word too wide", cat({W, SP, LONG}), {150, 3}, 1, cat({W, NL, LONG}), 0,
         0},
        {"lines exactly filling a page add no page", cat({W, SP, W, SP, W}), {60, 3}, 1, cat({W, NL, W, NL, W}), 0, 0},
        {"one line past a page adds one", cat({W, SP, W, SP, W, SP, W}), {60, 3}, 1, cat({W, NL, W, NL, W, PE, W}), 1,
         0},
        {"a wait after the last word stays glued to it", cat({W, SP, W, SP, W, WAIT}), {60, 3}, 1,
         cat({W, NL, W, NL, W, WAIT}), 0, 0},
        {"a wait at the start goes before the first word", cat({WAIT, W, SP, W}), {60, 3}, 1, cat({WAIT, W, NL, W}), 0,
         0},
        {"runs of spaces and old line breaks count once", cat({W, SP, SP, NL, W, SP, W}), {60, 3}, 1,
         cat({W, NL, W, NL, W}), 0, 0},
        {"the speaker prefix is kept byte for byte", cat({{0x02, 0x07, 0x30, 0x01, 0x05, 0x02, 0x07}, W, SP, W, SP, W}),
         {130, 3}, 1, cat({{0x02, 0x07, 0x30, 0x01, 0x05, 0x02, 0x07}, W, SP, W, NL, W}), 0, 0},
        {"an icon counts its width", cat({W, SP, W, {0x01, 0x05}}), {128, 3}, 1, cat({W, NL, W, {0x01, 0x05}}), 0, 0},
        {"no budget", cat({W, SP, W, SP, W}), {0, 3}, 0, {}, 0, 0},
        {"0x01 as the last byte", {0x20, 0x01}, {10, 3}, -1, {}, 0, 0},
        {"an unknown control", {0x20, 0x02, 0x0a}, {10, 3}, -1, {}, 0, 0},
        {"a control past the end", {0x20, 0x02, 0x04, 0x00}, {10, 3}, -1, {}, 0, 0},
        {"a bad control in the speaker prefix", {0x02, 0x07, 0x02, 0x0b, 0x02, 0x07, 0x20}, {10, 3}, -1, {}, 0, 0},
    };
    TrOptions o = opts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* out = nullptr;
        size_t outLen = 0;
        // Start at -1 so that the checks below prove that trReflow sets both counts on every path,
        // refusals included.
        int pages = -1, unfit = -1;
        EXPECT_EQ(trReflow(&o, c.budget, c.in.data(), c.in.size(), &out, &outLen, &pages, &unfit), c.rc);
        if (c.rc == 1) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(Bytes(out, out + outLen), c.out);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(unfit, c.unfit);
        // The caller owns the rewritten string; in the other cases out is null and free does
        // nothing.
        free(out);
    }
}

// The allowances come from trOptionsInit and stand in for inserted text whose length is unknown
// when the width is measured.
TEST(TextReflow, WidestLineAndInsertAllowances) {
    TrOptions o = opts();
    EXPECT_EQ(o.nameAllowance, 120);
    EXPECT_EQ(o.numberAllowance, 90);
    struct Case {
        Bytes s;
        int width;
    };
    // The result is the widest line, not the sum: 124 px wins over the 60 px line after the break.
    // A string whose last code is cut off measures 0, not the 15 px of the glyph before it.
    const Case cases[] = {
        {cat({W, SP, W, NL, W}), 124},
        {{0x02, 0x08, 0x00, 0x02, 0x05, 0x00}, 120},  // the sub-text a player-name code names
        {{0x02, 0x08, 0x00, 0x02, 0x05, 0x01}, 90},
        {{0x02, 0x09, 0x03}, 127},
        {{0x20, 0x00, 0x20, 0x20}, 15},  // a zero byte ends the string
        {{0x20, 0x01}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(trMaxLine(&o, c.s.data(), c.s.size()), c.width);
    EXPECT_EQ(trMaxLine(nullptr, W.data(), W.size()), 0);
}

// Builds a small text file in memory and parses it: the count, one 4-byte offset for each entry,
// then the zero-terminated bodies. The count goes into one byte, so at most 255 bodies fit. The
// destructor frees the parsed document, so pass this by reference and do not copy it.
struct ReflowDoc {
    TcDoc d{};
    explicit ReflowDoc(const std::vector<Bytes>& bodies) {
        Bytes file;
        size_t head = 4 + 4 * bodies.size();
        file.resize(head);
        file[0] = (uint8_t)bodies.size();
        // Each body starts on a multiple of 4. With five entries the header takes 24 bytes; a
        // first body of 22 bytes and its terminator end at 47, so the next one starts at 48.
        // Offsets count from the start of the file.
        for (size_t i = 0; i < bodies.size(); i++) {
            while (file.size() % 4) file.push_back(0);
            uint32_t off = (uint32_t)file.size();
            memcpy(&file[4 + 4 * i], &off, 4);
            file.insert(file.end(), bodies[i].begin(), bodies[i].end());
            file.push_back(0);
        }
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(tcDocParse(file.data(), file.size(), &d, nullptr, 0), 0);
    }
    ~ReflowDoc() { tcDocFree(&d); }
    Bytes entry(int i) const { return Bytes(d.lang.entries[i].body, d.lang.entries[i].body + d.lang.entries[i].bodyLen); }
};

TEST(TextReflow, FilesReflowOnlyChangedStringsWithTheirRules) {
    TrOptions o = opts();
    Bytes four = cat({W, SP, W, SP, W, SP, W});
    ReflowDoc base({four, W, LONG, W, cat({W, SP, W})});
    // Entry 0 equals the base and the other four differ from it, so only those four are candidates
    // for re-flow.
    ReflowDoc doc({four, four, cat({W, SP, LONG}), four, cat({W, SP, W, SP, W})});
    // Part -1 is a file without parts; the rule applies to entry 3 alone.
    TrEntryRule entries[] = {{-1, 3, 1, 0, 0}};
    TrFileRule rule{};
    rule.maxWidth = 130;
    rule.maxLines = 3;
    rule.tightWidth = 139;
    rule.tightBudget = 0;
    rule.entryCount = 1;
    rule.entries = entries;
    // Disc versions that fit 139 px make the tight width the budget (entries
    // 1 and 4); entry 2's does not, so it gets the file's 130.
    TrStats st{};
    char err[200] = "";
    testing::internal::CaptureStderr();
    ASSERT_EQ(trReflowDoc(&doc.d, &base.d, &o, &rule, "TEST", &st, err, sizeof err), 0) << err;
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(doc.entry(0), four) << "equal to the disc: untouched";
    EXPECT_EQ(doc.entry(1), cat({W, SP, W, NL, W, SP, W}));
    EXPECT_EQ(doc.entry(2), cat({W, NL, LONG}));
    EXPECT_EQ(doc.entry(3), four) << "an entry rule says noreflow";
    EXPECT_EQ(doc.entry(4), cat({W, SP, W, NL, W})) << "tight width 139 as the budget";
    // Entries 1 to 4 differ from the disc and are counted as checked, entry 3 included although
    // its rule leaves it alone. Entries 1, 2 and 4 are rewritten. The one that still does not fit
    // is entry 2, whose 150 px word is wider than its 130 px budget.
    EXPECT_EQ(st.checked, 4);
    EXPECT_EQ(st.changed, 3);
    EXPECT_EQ(st.unfit, 1);
    EXPECT_NE(log.find("text: reflow TEST part=-1 index=2: a line does not fit 130 px"), std::string::npos) << log;
    EXPECT_NE(log.find("reflow TEST: 3 of 4 changed strings rewritten (0 page breaks added), 1 still do not fit"),
              std::string::npos)
        << log;

    ReflowDoc shortDoc({four});
    EXPECT_EQ(trReflowDoc(&shortDoc.d, &base.d, &o, &rule, "TEST", nullptr, err, sizeof err), -1);
    EXPECT_STREQ(err, "entry count differs from the original (1, 5)");
    // A file rule of noreflow ends the work before the entry counts are compared, so the same
    // mismatch is no longer an error.
    rule.noreflow = 1;
    EXPECT_EQ(trReflowDoc(&shortDoc.d, &base.d, &o, &rule, "TEST", nullptr, err, sizeof err), 0);
}

TEST(TextLayout, RulesAndTheirLookup) {
    // Also covers what the reader has to step over: unknown keys at each level, nested values, an
    // escaped quote, and an entry key that is neither an index nor a part and index.
    const char* json = R"({
      "comment": {"deep": [1, {"x": [true, null, "s\""]}]},
      "files": {
        "AMTMAP": {"maxWidthPx": 200, "noreflow": false, "other": [1,2]},
        "AMT*": {"maxWidthPx": -5, "maxLines": 4, "tightWidthPx": 139},
        "A*": {"noreflow": true},
        "TALK0*": {"maxWidthPx": 180, "entries": {"2:5": {"maxWidthPx": 100}, "7": {"noreflow": true}, "x": {}}}
      },
      "version": 3
    })";
    TrLayout l;
    char err[200];
    ASSERT_EQ(trLayoutParse(json, strlen(json), &l, err, sizeof err), 0) << err;
    ASSERT_EQ(l.count, 4);
    const TrFileRule* r = trLayoutFind(&l, "AMTMAP");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->maxWidth, 200);
    // The rule for AMTMAP gives no maxLines, so 3 is the default.
    EXPECT_EQ(r->maxLines, 3);
    // AMTXYZ matches both AMT* and A*. The answer is AMT*, the longer pattern and also the earlier
    // one.
    r = trLayoutFind(&l, "AMTXYZ");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->pattern, "AMT*");
    // The reader keeps a negative width as written and does not turn it into an error or a
    // default.
    EXPECT_EQ(r->maxWidth, -5);
    EXPECT_EQ(r->maxLines, 4);
    EXPECT_EQ(r->tightWidth, 139);
    EXPECT_STREQ(trLayoutFind(&l, "ASKMAP")->pattern, "A*");
    EXPECT_EQ(trLayoutFind(&l, "SYSTEM"), nullptr);
    r = trLayoutFind(&l, "TALK03");
    ASSERT_NE(r, nullptr);
    // "2:5" is part 2, index 5, and "7" is index 7 with part -1. The key "x" is dropped, which
    // leaves two entries.
    ASSERT_EQ(r->entryCount, 2);
    EXPECT_EQ(r->entries[0].part, 2);
    EXPECT_EQ(r->entries[0].index, 5);
    EXPECT_EQ(r->entries[0].maxWidth, 100);
    EXPECT_EQ(r->entries[1].part, -1);
    EXPECT_EQ(r->entries[1].index, 7);
    EXPECT_EQ(r->entries[1].noreflow, 1);
    trLayoutFree(&l);
}

TEST(TextLayout, Refusals) {
    struct Case {
        std::string json;
        const char* msg;
    };
    // Byte positions count from 0 and point at the character that could not be used. In the first
    // case the reader takes 2 as the whole number and stops at the dot, byte 30. In the last the
    // brackets start at byte 6, so byte 70 is the 65th: 64 levels are accepted.
    const Case cases[] = {
        {R"({"files": {"A": {"maxLines": 2.5}}})", "layout: expected ',' or '}' at byte 30"},
        {R"({"files" {}})", "layout: expected ':' at byte 9"},
        {R"([])", "layout: expected an object at byte 0"},
        {R"({"files": {"A": {"noreflow": yes}}})", "layout: expected true or false at byte 29"},
        {R"({"files": {"A": {"maxWidthPx": "wide"}}})", "layout: expected a number at byte 31"},
        {R"({"a": "open)", "layout: unterminated string at byte 11"},
        {R"({"a": [1 2]})", "layout: expected ',' or the end of the container at byte 9"},
        {R"({"a": 1)", "layout: unexpected end at byte 7"},
        {"{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "layout: values nested too deep at byte 70"},
    };
    for (const Case& c : cases) {
        TrLayout l;
        char err[200] = "";
        EXPECT_EQ(trLayoutParse(c.json.data(), c.json.size(), &l, err, sizeof err), -1) << c.json.substr(0, 60);
        EXPECT_STREQ(err, c.msg);
        // l is not cleared before the call, so a failing trLayoutParse must itself leave an empty
        // layout behind.
        EXPECT_EQ(l.count, 0);
    }
}

}  // namespace
