// Sprite banks: every refusal of a sprite folder leaves the bank as it was,
// frames become 4-bit TIMs with the narrowed palette, the archive reads back
// through the extractor unchanged, the largest frame of a set is measured,
// and the texture allocator keeps its shelf, page and palette limits.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pc/shim/codec_tools.h"
#include "fixtures/images_fixture.h"
#include "fixtures/png_fixture.h"
#include "pc/images.h"
#include "pc/spr_bank.h"
#include "shared/le_bytes.h"

namespace {

using codec_test::TempDir;
using codec_test::writeFile;
using Files = std::map<std::string, ImgBytes>;

// Entry 3 is the only one with alpha 0, so this palette covers both kinds of black in the 16-bit
// form: opaque black becomes 0x8000, while 0x0000 is kept for transparent pixels.
const std::vector<FixRgba> kPal4 = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {9, 9, 9, 0}};

// Stands in for reading a folder: ctx is a Files map and name its key. An unknown name returns -1
// with data and len untouched. The error text arguments are unnamed and unused, so a message such
// as "frame 2: d.png could not be read" has to be worded by the bank itself. The extra byte in the
// allocation keeps the request above zero for an empty file.
int fromMap(void* ctx, const char* name, uint8_t** data, size_t* len, char*, size_t) {
    const Files& f = *(const Files*)ctx;
    auto it = f.find(name);
    if (it == f.end()) return -1;
    *data = (uint8_t*)malloc(it->second.size() + 1);
    memcpy(*data, it->second.data(), it->second.size());
    *len = it->second.size();
    return 0;
}

// The sizes are picked for their edges. Width 10 does not fill whole halfwords of four 4-bit
// pixels, so it is padded to 12; b.png is the largest frame that a step uses; c.png is wider
// still, but no step names it, so it must not affect the measured size.
Files frames() {
    return {{"a.png", fixIndexedPngOf(10, 3, kPal4, [](int x, int y) { return (x + y) % 4; })},
            {"b.png", fixIndexedPngOf(16, 20, kPal4, [](int x, int) { return x % 3; })},
            {"c.png", fixIndexedPngOf(40, 2, kPal4, [](int, int) { return 1; })}};
}

// The tests edit this text by searching for exact fragments and replacing the first match, so its
// spacing, key order and line breaks matter. The line and column numbers in the expected parse
// errors depend on them too. A fragment such as {"id": 1, occurs in both a frame and a set, and
// the frame comes first.
const char* kGood = R"({"format": "sprites-sprite-v1",
 "frames": [{"id": 0, "image": "a.png"}, {"id": 1, "image": "b.png"}, {"id": 2, "image": "c.png"}],
 "animations": [{"id": 5, "steps": [{"frame": 0, "time": 3, "x": -4, "y": -8}, {"frame": 1, "time": 2, "x": 0, "y": 1}]},
                {"id": 6, "loop": false, "steps": [{"frame": 0, "time": 1, "x": 0, "y": 0}]}],
 "sets": [{"id": 1, "animations": [5]}, {"id": 4, "animations": [5, 6, 5, 6, 5]}]})";

// Returns the bank's own result: the entry index of the new set table, or -1 for a refusal. files
// is taken by value, so the callback's context points at a copy that lives for the whole call. why
// is overwritten on each call and ends up empty if the bank wrote no message.
int add(SprBank* b, const std::string& json, Files files, SprInfo* info, std::string* why) {
    char w[300] = "";
    const int rc = sprBankAdd(b, json.data(), json.size(), fromMap, &files, info, w, sizeof w);
    *why = w;
    return rc;
}

TEST(SprBank, AddsFramesAnimationsAndSets) {
    SprBank* b = sprBankNew();
    SprInfo info = {};
    std::string why;
    // Three frames take entries 0 to 2 and two animations take 3 and 4, so the set table lands at
    // entry 5 and the bank holds six.
    ASSERT_EQ(add(b, kGood, frames(), &info, &why), 5) << why;
    EXPECT_EQ(sprBankEntries(b), 6);
    // The used frames are a (10 wide, counted as 12) and b (16x20); c is unused.
    EXPECT_EQ(info.entry, 5);
    EXPECT_EQ(info.w, 16);
    EXPECT_EQ(info.h, 20);
    EXPECT_EQ(info.width, 16);
    // Listed frames are counted whether used or not, unlike the size above, which leaves c.png
    // out.
    EXPECT_EQ(info.frames, 3);
    EXPECT_EQ(info.anims, 2);
    EXPECT_EQ(info.sets, 2);
    // Frame a: iw 3, the last two columns 0; transparent entry 3 is 0, black 0x8000.
    const SprBankEntry& a = b->e[0];
    // The 64 bytes before the pixels are 8 of file header, 12 of palette block header, 32 of
    // palette (16 entries of 2 bytes) and 12 of image block header. That puts the palette at
    // offset 20 and the image's width and height fields at 60 and 62. The pixels are 3 halfwords
    // by 3 rows.
    ASSERT_EQ(a.len, 64u + 3 * 3 * 2);
    EXPECT_EQ(leU16(a.data + 60), 3);
    EXPECT_EQ(leU16(a.data + 62), 3);
    EXPECT_EQ(leU16(a.data + 20), 0x8000);
    EXPECT_EQ(leU16(a.data + 22), 0x001F);
    EXPECT_EQ(leU16(a.data + 24), 0x03E0);
    EXPECT_EQ(leU16(a.data + 26), 0x0000);
    EXPECT_EQ(leU16(a.data + 28), 0x0000);  // past the PNG's palette
    // The fixture's pixel value is (x + y) % 4, so pixel 0 is 0 and pixel 1 is 1; with the first
    // pixel in the low nibble the byte reads 0x10.
    EXPECT_EQ(a.data[64], 0x10);          // pixels 0, 1 of row 0: low nibble first
    // A row is 3 halfwords, or 6 bytes, so byte 5 holds columns 10 and 11, which the 10-pixel
    // image does not have. They must be filled with 0.
    EXPECT_EQ(a.data[64 + 5], 0x00);      // columns 10 and 11
    // Animations: steps with frame entries, the loop marker 0, the stop marker -1.
    ASSERT_EQ(b->e[3].len, 2 * 16 + 4u);
    // A step takes 16 bytes, with the frame's entry index at 4 and x at 8. The second step's frame
    // is therefore at 20, and the 4-byte end marker follows the two steps at 32.
    EXPECT_EQ(leS32(b->e[3].data + 4), 0);
    EXPECT_EQ(leS32(b->e[3].data + 8), -4);
    EXPECT_EQ(leS32(b->e[3].data + 20), 1);
    EXPECT_EQ(leS32(b->e[3].data + 32), 0);
    // Animation 6 has one step, so its marker sits at 16; it is -1 because the document gives
    // "loop": false, while animation 5 leaves the key out and loops.
    EXPECT_EQ(leS32(b->e[4].data + 16), -1);
    // The set table: [5] fills all five slots; a record of zeros ends it.
    ASSERT_EQ(b->e[5].len, 36u);
    // Each record is 12 bytes: a 16-bit set id and five 16-bit slots. Slots hold entry indexes,
    // not the ids of the JSON: animation 5 is entry 3 and animation 6 is entry 4. Two sets and the
    // closing record make 36 bytes. A zero id marks the end, which is why set ids start at 1.
    const uint8_t* s = b->e[5].data;
    EXPECT_EQ(leU16(s), 1);
    for (int k = 0; k < 5; k++) EXPECT_EQ(leU16(s + 2 + 2 * k), 3);
    EXPECT_EQ(leU16(s + 12), 4);
    EXPECT_EQ(leU16(s + 16), 4);
    for (int k = 24; k < 36; k++) EXPECT_EQ(s[k], 0);
    // An actor width given wins.
    std::string withWidth = kGood;
    // Position 1 is just after the opening brace, so the new key becomes the first member of the
    // object.
    withWidth.insert(1, "\"actor_width\": 8, ");
    // The second sprite goes into the same bank after the six entries already there, so its set
    // table is at 6 + 5 = 11. The given width replaces only info.width; the measured info.w stays
    // 16.
    ASSERT_EQ(add(b, withWidth, frames(), &info, &why), 11) << why;
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.w, 16);
    sprBankFree(b);
}

// The ids are taken up to the ends of their ranges (the refusals below are
// the values past them): a frame's and an animation's 65535 (they share one
// list, whose 0 the good document's first frame holds), a set's 32767, and
// a step's offsets -32768 and 32767; each edit alone.
TEST(SprBank, IdsAndOffsetsAreTakenAtTheEdgesOfTheirRanges) {
    // Each inner list is applied to one document. Renaming animation 6 takes two replacements,
    // because set 4 names it and would otherwise refer to an id that is not listed. Frame 2 can be
    // renamed alone, since no step uses it.
    const std::vector<std::vector<std::pair<std::string, std::string>>> edits = {
        {{"{\"id\": 2, \"image\"", "{\"id\": 65535, \"image\""}},
        {{"{\"id\": 6,", "{\"id\": 65535,"}, {"[5, 6, 5, 6, 5]", "[5, 65535, 5, 65535, 5]"}},
        {{"\"id\": 4, \"animations\"", "\"id\": 32767, \"animations\""}},
        {{"\"x\": -4, \"y\": -8", "\"x\": -32768, \"y\": 32767"}},
    };
    for (const auto& edit : edits) {
        std::string json = kGood;
        for (const auto& [from, to] : edit) {
            // Stops the test if a fragment no longer occurs in kGood; replacing at npos would
            // throw instead of saying which text was missing.
            ASSERT_NE(json.find(from), std::string::npos) << from;
            json.replace(json.find(from), from.size(), to);
        }
        SprBank* b = sprBankNew();
        SprInfo info = {};
        std::string why;
        EXPECT_EQ(add(b, json, frames(), &info, &why), 5) << why << "\n" << json;
        sprBankFree(b);
    }
}

// Each case first fills a bank with the good sprite, then offers a faulty one, and checks the
// message, the entry count, the untouched SprInfo and a further good add.
TEST(SprBank, RefusalsNameTheFaultAndLeaveTheBankAsItWas) {
    // An empty from with a non-empty to replaces the whole document. Both empty keeps the good
    // document, so that the fault lies in files alone.
    struct Case {
        std::string from, to;  // a replacement in the good text ("" from: the whole text)
        const char* why;
        Files files;
    };
    // Three bytes are far too short for a PNG, so the file is found but cannot be decoded.
    Files bad = frames();
    bad["b.png"] = {1, 2, 3};
    Files many = frames();
    // One entry more than a 4-bit palette can hold, though the 4x4 image below uses only entries 0
    // to 3.
    std::vector<FixRgba> pal17(17, FixRgba{1, 2, 3, 255});
    many["b.png"] = fixIndexedPngOf(4, 4, pal17, [](int x, int) { return x; });
    // Every entry counts, used or not: four colours used of a palette saved
    // with 256 entries; and a short palette whose pixels point past 16.
    Files saved256 = frames();
    saved256["b.png"] = fixIndexedPngOf(4, 4, std::vector<FixRgba>(256, FixRgba{1, 2, 3, 255}),
                                        [](int x, int) { return x; });
    Files past16 = frames();
    // Only the bottom right pixel is out of range, so the check has to go through every pixel; the
    // four-entry palette alone would pass.
    past16["b.png"] = fixIndexedPngOf(4, 4, kPal4, [](int x, int y) { return x == 3 && y == 3 ? 16 : x; });
    Files wide = frames();
    // One pixel past the widest frame allowed, with a height that is within its limit.
    wide["b.png"] = fixIndexedPngOf(257, 1, kPal4, [](int, int) { return 0; });
    // Expected texts are prefixes, so a case may give only the start of a message. A bad id is
    // reported by position in its list, counted from 0: the set with id 4 is "set 1" there, while
    // the later check of its animations says "set 4". Several values sit just past a limit: 96
    // letters and ".png" make 100 characters against 99, and actor_width is tried at 7 and 257.
    const Case cases[] = {
        {"", "[1]", "sprite.json is not a JSON object", frames()},
        {"{\"format\"", "{\"x\": " + std::string(30, '[') + std::string(30, ']') + ", \"format\"",
         "sprite.json: nested more than 24 levels deep at line 1, column 31", frames()},
        {"{\"format\"", "{\"frames\": [], \"format\"",
         "sprite.json: the key \"frames\" is given twice at line 2, column 2", frames()},
        {"{\"format\"", "{\"x\": 1 \"format\"", "sprite.json: expected ',' or '}' at line 1, column 9", frames()},
        {"sprites-sprite-v1", "sprite-v2", "\"format\" must be \"sprites-sprite-v1\" (or \"sprite-v1\"", frames()},
        {R"("sets": [{"id": 1, "animations": [5]}, {"id": 4, "animations": [5, 6, 5, 6, 5]}])", R"("sets": [])",
         "\"frames\", \"animations\" and \"sets\" must be lists (at least one each)", frames()},
        {"{\"format\"", "{\"actor_width\": 7, \"format\"", "\"actor_width\" must be a whole number from 8 to 256, not 7",
         frames()},
        {"{\"format\"", "{\"actor_width\": 257, \"format\"",
         "\"actor_width\" must be a whole number from 8 to 256, not 257", frames()},
        {"{\"format\"", "{\"actor_width\": 8.5, \"format\"", "\"actor_width\" must be a whole number from 8 to 256, not 8.5",
         frames()},
        {"\"b.png\"", "5", "frame 1: \"image\" must be the name of a .png file in the sprite's folder, not 5", frames()},
        // An id past its range, or of another kind, is named with the value.
        {"{\"id\": 1, \"image\"", "{\"id\": 65536, \"image\"", "frame 1: \"id\" must be a whole number from 0 to 65535, not 65536",
         frames()},
        {"{\"id\": 6,", "{\"id\": 65536,", "animation 1: \"id\" must be a whole number from 0 to 65535, not 65536",
         frames()},
        {"{\"id\": 6,", "{\"id\": -1,", "animation 1: \"id\" must be a whole number from 0 to 65535, not -1", frames()},
        {"{\"id\": 6,", "{\"id\": \"6\",", "animation 1: \"id\" must be a whole number from 0 to 65535, not \"6\"",
         frames()},
        {"\"id\": 4, \"animations\"", "\"id\": 32768, \"animations\"",
         "set 1: \"id\" must be a whole number from 1 to 32767, not 32768", frames()},
        {"{\"id\": 1, ", "{", "frame 1 needs an \"id\" and an \"image\"", frames()},
        // An image named outside the folder is said to leave it, whichever
        // way it is written.
        {"\"b.png\"", "\"x/b.png\"", "frame 1: \"image\" \"x/b.png\" leaves the sprite's folder: a frame is a .png file "
         "of the folder itself, named without \"/\" or \"\\\"", frames()},
        {"\"b.png\"", "\"../b.png\"", "frame 1: \"image\" \"../b.png\" leaves the sprite's folder", frames()},
        {"\"b.png\"", "\"..\\\\b.png\"", "frame 1: \"image\" \"..\\b.png\" leaves the sprite's folder", frames()},
        {"\"b.png\"", "\"/tmp/b.png\"", "frame 1: \"image\" \"/tmp/b.png\" leaves the sprite's folder", frames()},
        {"\"b.png\"", "\".b.png\"", "frame 1: \"image\" \".b.png\" begins with a dot, as a hidden file does", frames()},
        {"\"b.png\"", "\".png\"", "frame 1: \"image\" \".png\" begins with a dot", frames()},
        {"\"b.png\"", "\"b.PNG\"", "frame 1: \"image\" \"b.PNG\" is not the name of a .png file (5 to 99 characters "
         "ending in \".png\")", frames()},
        {"\"b.png\"", "\"" + std::string(96, 'b') + ".png\"", "frame 1: \"image\" \"bbb", frames()},
        {"{\"id\": 2, \"image\"", "{\"id\": 1, \"image\"", "frame id 1 is listed twice", frames()},
        {"\"c.png\"", "\"d.png\"", "frame 2: d.png could not be read", frames()},
        {"", "", "frame 1: b.png: ", bad},
        {"", "", "frame 1: b.png has more than 16 colours (a frame's palette is 16; this one has 17 entries)", many},
        {"", "", "frame 1: b.png has more than 16 colours (a frame's palette is 16; this one has 256 entries)",
         saved256},
        {"", "", "frame 1: b.png has more than 16 colours (a frame's palette is 16; a pixel uses entry 16)", past16},
        {"", "", "frame 1: b.png is 257x1, at most 256x224", wide},
        {"{\"id\": 6,", "{\"id\": 2,", "animation id 2 is used twice (frame and animation ids share one list)", frames()},
        {"{\"id\": 6,", "{\"id\": 5,", "animation id 5 is used twice", frames()},
        {"\"loop\": false", "\"loop\": \"no\"", "animation 6: \"loop\" must be true or false, not \"no\"", frames()},
        {"\"time\": 2", "\"time\": 0", "animation 5, step 1: \"time\" must be a whole number from 1 to 8388607, not 0",
         frames()},
        {"\"x\": -4", "\"x\": 40000", "animation 5, step 0: \"x\" must be a whole number from -32768 to 32767, not 40000",
         frames()},
        {"\"y\": -8", "\"y\": -32769", "animation 5, step 0: \"y\" must be a whole number from -32768 to 32767, not -32769",
         frames()},
        {"{\"frame\": 1,", "{\"frame\": 65536,",
         "animation 5, step 1: \"frame\" must be a whole number from 0 to 65535, not 65536", frames()},
        {"{\"frame\": 1,", "{\"frame\": 9,", "animation 5, step 1 names frame 9, which is not listed", frames()},
        {"\"steps\": [{\"frame\": 0, \"time\": 1, \"x\": 0, \"y\": 0}]", "\"steps\": []",
         "animation 1 needs an \"id\" and \"steps\" (a list of at least one)", frames()},
        {"[5, 6, 5, 6, 5]", "[5, 6]",
         "set 1: \"animations\" must be a list of one animation id, or five (one per facing), not a list of 2", frames()},
        {"[5, 6, 5, 6, 5]", "[5, 6, 5, 6, 5, 6]",
         "set 1: \"animations\" must be a list of one animation id, or five (one per facing), not a list of 6", frames()},
        {"[5, 6, 5, 6, 5]", "5", "set 1: \"animations\" must be a list of one animation id, or five (one per facing), not 5",
         frames()},
        {"\"id\": 1, \"animations\"", "\"id\": 0, \"animations\"", "set 0: \"id\" must be a whole number from 1 to 32767, not 0",
         frames()},
        {"[5, 6, 5, 6, 5]", "[5, 6, 5, 6, 7]", "set 4 names the animation id 7, which is not listed", frames()},
        // A required key typed wrong is named with the key it is nearest to.
        {"{\"format\"", "{\"fromat\"", "\"format\" must be \"sprites-sprite-v1\" (or \"sprite-v1\", the one a partner's "
         "field/ folder writes); unknown key \"fromat\" (did you mean \"format\"?)", frames()},
        {"\"sets\"", "\"stes\"", "\"frames\", \"animations\" and \"sets\" must be lists (at least one each); unknown key "
         "\"stes\" (did you mean \"sets\"?)", frames()},
        {"\"image\": \"b.png\"", "\"imgae\": \"b.png\"", "frame 1 needs an \"id\" and an \"image\" (the name of a .png "
         "file in the sprite's folder); unknown key \"imgae\" (did you mean \"image\"?)", frames()},
        {"\"steps\": [{\"frame\": 0, \"time\": 1", "\"setps\": [{\"frame\": 0, \"time\": 1", "animation 1 needs an "
         "\"id\" and \"steps\" (a list of at least one); unknown key \"setps\" (did you mean \"steps\"?)", frames()},
        {"\"time\": 2", "\"tiem\": 2", "animation 5, step 1 needs \"frame\", \"time\" (1 or more), \"x\" and \"y\"; unknown "
         "key \"tiem\" (did you mean \"time\"?)", frames()},
        {"\"id\": 1, \"animations\"", "\"id\": 1, \"animatoins\"", "set 0 needs an \"id\" (1 or more) and \"animations\" "
         "(one animation id, or five: one per facing); unknown key \"animatoins\" (did you mean \"animations\"?)", frames()},
    };
    // A fresh bank for each case keeps one refusal from hiding the effects of another.
    for (const Case& c : cases) {
        SprBank* b = sprBankNew();
        SprInfo info = {};
        std::string why;
        // The bank must hold something before the refusal, otherwise an add that wiped earlier
        // entries would go unnoticed.
        ASSERT_EQ(add(b, kGood, frames(), &info, &why), 5) << why;
        std::string json = kGood;
        if (c.from.empty() && !c.to.empty()) json = c.to;
        else if (!c.from.empty()) {
            const size_t at = json.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.from;
            json.replace(at, c.from.size(), c.to);
        }
        // The -7 is a marker that no successful add would store, so finding it afterwards shows
        // that a refused add does not write to the caller's info.
        SprInfo untouched = {};
        untouched.entry = -7;
        EXPECT_EQ(add(b, json, c.files, &untouched, &why), -1) << c.why;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << "wanted: " << c.why << "\ngot: " << why;
        EXPECT_EQ(sprBankEntries(b), 6) << c.why;
        EXPECT_EQ(untouched.entry, -7);
        // The bank goes on working after the refusal.
        EXPECT_EQ(add(b, kGood, frames(), &info, &why), 11) << c.why;
        sprBankFree(b);
    }
    char w[8] = "x";
    // The context is null as well, and fromMap would dereference it, so the call has to be refused
    // before any frame is asked for.
    EXPECT_EQ(sprBankAdd(nullptr, kGood, strlen(kGood), fromMap, nullptr, nullptr, w, sizeof w), -1);
    EXPECT_EQ(sprBankBuild(nullptr, nullptr), nullptr);
    EXPECT_EQ(sprBankEntries(nullptr), 0);
}

// Covers the variant that reads from disk, in three stages: frames without a sprite.json, the
// complete folder, and a folder whose JSON lists a file that has been removed.
TEST(SprBank, FolderReadsFramesBesideItsJson) {
    TempDir d;
    for (auto& f : frames()) writeFile(d.file(f.first), f.second);
    SprBank* b = sprBankNew();
    char w[600] = "";
    SprInfo info = {};
    EXPECT_EQ(sprBankAddDir(b, d.path.c_str(), &info, w, sizeof w), -1);
    EXPECT_STREQ(w, "sprite.json could not be read");
    writeFile(d.file("sprite.json"), std::string(kGood));
    // Index 5 again means that the failed attempt before it added no entries.
    EXPECT_EQ(sprBankAddDir(b, d.path.c_str(), &info, w, sizeof w), 5) << w;
    // A frame the folder lacks is named with the folder it was looked for in.
    remove(d.file("c.png").c_str());
    EXPECT_EQ(sprBankAddDir(b, d.path.c_str(), &info, w, sizeof w), -1);
    EXPECT_EQ(std::string(w), "frame 2: " + d.path + "/c.png is missing");
    sprBankFree(b);
}

// The writing counterpart of fromMap: it copies each extracted file into the map, so the result
// can be fed straight back to the bank as its folder. A name written twice keeps the last
// contents.
int collect(void* ctx, const char* name, const uint8_t* p, size_t n) {
    (*(Files*)ctx)[name] = ImgBytes(p, p + n);
    return 0;
}

// The path is a handmade archive, extracted to files, added to a bank, built into an archive and
// extracted again. The two extractions are compared rather than the archives, whose bytes may
// differ.
TEST(SprBank, ArchiveReadsBackThroughTheExtractor) {
    const std::vector<uint16_t> pal = {0, 0x7FFF, 0x001F, 0x03E0, 0x8000};
    const ImgBytes arch = imgFixSpriteArchive({
        imgFixTim(0, 2, 4, {0x1234}, pal, 16, 1),
        imgFixTim(0, 3, 2, {0x0421}, pal, 16, 1),
        imgFixAnim({{5, 0, -3, -8}, {7, 1, 2, 4}}, 0, true),
        imgFixAnim({{4, 1, 0, 0}}, -1, true),
        imgFixSets({{84, 2, 2, 2, 3, 3}, {1, 3, 3, 3, 3, 3}}),
    });
    Files first;
    // Keeps what the extractor prints to stderr out of the test output; the capture lasts until
    // both extractions are done.
    testing::internal::CaptureStderr();
    ASSERT_EQ(sprExtractTo(collect, &first, "AAA/DAT/FIELD/SPRT/HERO.BIN", arch.data(), arch.size(), nullptr), 2);
    SprBank* b = sprBankNew();
    char w[300] = "";
    const ImgBytes& json = first["sprite.json"];
    // Two frames and two animations come first, so the set table is entry 4. The info pointer may
    // be null when the caller has no use for it.
    ASSERT_EQ(sprBankAdd(b, (const char*)json.data(), json.size(), fromMap, &first, nullptr, w, sizeof w), 4) << w;
    size_t len = 0;
    uint8_t* built = sprBankBuild(b, &len);
    ASSERT_NE(built, nullptr);
    // One offset per entry, no terminating 0, entries padded to 4 bytes.
    EXPECT_EQ(leS32(built), 20);
    EXPECT_EQ(len % 4, 0u);
    Files second;
    EXPECT_EQ(sprExtractTo(collect, &second, "AAA/DAT/FIELD/SPRT/HERO.BIN", built, len, nullptr), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first["000.png"], second["000.png"]);
    EXPECT_EQ(first["001.png"], second["001.png"]);
    const std::string a(first["sprite.json"].begin(), first["sprite.json"].end());
    const std::string c(second["sprite.json"].begin(), second["sprite.json"].end());
    // Cuts the text from the first match of from up to the first match of to. If from is absent,
    // substr throws, so two missing sections cannot pass as equal.
    auto part = [](const std::string& s, const char* from, const char* to) {
        return s.substr(s.find(from), s.find(to) - s.find(from));
    };
    // Only the frame list and the text from the first step up to the sets are compared; the header
    // before them and the sets after them are left out.
    EXPECT_EQ(part(a, "\"frames\"", "\"animations\""), part(c, "\"frames\"", "\"animations\""));
    EXPECT_EQ(part(a, "{ \"frame\"", "\"sets\""), part(c, "{ \"frame\"", "\"sets\""));
    // The widest frame of the set: 12 pixels (3 halfwords), the tallest 4 rows.
    int mw = 0, mh = 0;
    // Entry 4 is the set table, from which the animations and then their frames are reached. The
    // width comes from the second frame (3 halfwords of 4 pixels) and the height from the first.
    EXPECT_EQ(sprMaxFrame(built, len, 4, &mw, &mh), 0);
    EXPECT_EQ(mw, 12);
    EXPECT_EQ(mh, 4);
    // An index past the five entries and a negative one must both be refused.
    EXPECT_EQ(sprMaxFrame(built, len, 9, &mw, &mh), -1);
    EXPECT_EQ(sprMaxFrame(built, len, -1, &mw, &mh), -1);
    // The built archive belongs to the caller and is released with free, separately from the bank.
    free(built);
    sprBankFree(b);
}

// The width field of a TIM counts halfwords, so pixels depend on the depth: a 16-bit frame of
// field 10 is 10 wide, an 8-bit one of field 3 is 6 wide. Treating both as 4-bit would give 40.
// Each frame is reached through a different set, so the whole table has to be walked.
TEST(SprBank, MaxFrameReadsTheWidthOfEachDepth) {
    // 16-bit frames of width field 10 and 8-bit frames of width field 3.
    const ImgBytes arch = imgFixSpriteArchive({
        imgFixTim(2, 10, 5, {0x7FFF}),
        imgFixTim(1, 3, 9, {0x0101}, std::vector<uint16_t>(256, 0x1111), 256, 1),
        imgFixAnim({{1, 0, 0, 0}}, 0, true),
        imgFixAnim({{1, 1, 0, 0}}, 0, true),
        imgFixSets({{1, 2, 2, 2, 2, 2}, {2, 3, 3, 3, 3, 3}}),
    });
    int w = 0, h = 0;
    ASSERT_EQ(sprMaxFrame(arch.data(), arch.size(), 4, &w, &h), 0);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 9);  // the largest of each, not of one frame
}

TEST(SprVram, ShelvesPagesAndPalettes) {
    SprVram v;
    sprVramReset(&v);
    // A frame of the largest size fills a page, so the capacity equals the number of pages, five.
    EXPECT_EQ(sprVramCapacity(&v, 256, 224), 5);
    SprSlot s;
    // A zero width, a width over 256 and a height over 224 are refused on an empty allocator, so
    // the cause is the size and not a lack of room.
    EXPECT_EQ(sprVramAlloc(&v, 0, 8, &s), -1);
    EXPECT_EQ(sprVramAlloc(&v, 257, 8, &s), -1);
    EXPECT_EQ(sprVramAlloc(&v, 8, 225, &s), -1);
    // The first slot shows the origins: textures start at row 256 and palettes at row 480, just
    // below the 224 rows of a page.
    ASSERT_EQ(sprVramAlloc(&v, 96, 32, &s), 0);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 256);
    EXPECT_EQ(s.imageX, 0);
    EXPECT_EQ(s.imageY, 256);
    EXPECT_EQ(s.clutX, 0);
    EXPECT_EQ(s.clutY, 480);
    // 96 pixels take 24 halfwords, so the next image starts there, and u is given in pixels, 24 *
    // 4 = 96. Its palette follows the first one, 16 entries further along the same row.
    ASSERT_EQ(sprVramAlloc(&v, 44, 28, &s), 0);  // 32 rows: on the same shelf, after 24 halfwords
    EXPECT_EQ(s.imageX, 24);
    EXPECT_EQ(s.u, 96);
    EXPECT_EQ(s.v, 0);
    EXPECT_EQ(s.clutX, 16);
    // The spare height would be 32 - 8 = 24, so a new shelf is opened below the first, at v 32 and
    // row 256 + 32 = 288.
    ASSERT_EQ(sprVramAlloc(&v, 8, 8, &s), 0);  // 8 rows: a 32-row shelf is more than 16 too tall
    EXPECT_EQ(s.v, 32);
    EXPECT_EQ(s.imageY, 288);

    // 28 shelves of height 8 on every page.
    sprVramReset(&v);
    // 252 pixels take 63 of a page's 64 halfwords, so each image needs a shelf of its own, and 224
    // / 8 = 28 shelves fill a page. The last of the 140 lands on the fifth page, at x 4 * 64 =
    // 256, on shelf 27.
    for (int k = 0; k < 5 * 28; k++) ASSERT_EQ(sprVramAlloc(&v, 252, 8, &s), 0) << k;
    EXPECT_EQ(s.x, 256);
    EXPECT_EQ(s.v, 27 * 8);
    // With no rows left for new shelves, the allocator must go back to the first page and use the
    // gap there: halfword 63, which is u 63 * 4 = 252.
    ASSERT_EQ(sprVramAlloc(&v, 1, 1, &s), 0);  // 1 halfword left on the first shelf
    EXPECT_EQ(s.imageX, 63);
    EXPECT_EQ(s.u, 252);
    // A height of 9 needs more than an 8-row shelf, and no page has rows left for another. The
    // copy taken first shows that a failed call changes nothing, not even the palette count.
    SprVram before = v;
    EXPECT_EQ(sprVramAlloc(&v, 1, 9, &s), -1);
    EXPECT_EQ(memcmp(&before, &v, sizeof v), 0);

    // The 321st palette is refused with texture space left.
    sprVramReset(&v);
    // Palettes are 16 entries wide and fill 20 to a row over 16 rows, which makes 320. The last is
    // at column 19 * 16 = 304 in row 480 + 15 = 495.
    for (int k = 0; k < 320; k++) ASSERT_EQ(sprVramAlloc(&v, 1, 1, &s), 0) << k;
    EXPECT_EQ(s.clutX, 19 * 16);
    EXPECT_EQ(s.clutY, 495);
    // Capacity has to take the smaller of the two limits: here there is texture room but no
    // palette, so the answer is 0 and agrees with the refused call after it.
    EXPECT_EQ(sprVramCapacity(&v, 1, 1), 0);
    EXPECT_EQ(sprVramAlloc(&v, 1, 1, &s), -1);
}

}  // namespace
