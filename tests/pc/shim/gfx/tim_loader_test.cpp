// The TIM loader: images placed at the loader's positions, archives side by
// side, RLEN members unpacked within the buffer, and lying lengths refused.
#include "engine/file.h"
#include "engine/heap.h"
#include "kit_record.h"
#include "libgpu.h"
#include "pc/tim_loader.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "pc/images.h"
#include "pc/mods.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Position and size of one TIM block, with w counted in 16-bit VRAM units, so each unit is one
// pixel value in the file. The pixels run upward from fill, which lets a test tell the first value
// from the last.
struct BlockSpec {
    uint16_t x, y, w, h;
    int32_t lenDelta = 0;  // added to the true length: a lying block
    uint16_t fill = 0;
};

// Writes the 12-byte block header (length, x, y, w, h) and then the pixels. An honest 4x2 block
// has length 12 + 4 * 2 * 2 = 28. lenDelta changes just the length field; the bytes that follow
// still match w and h.
Bytes block(const BlockSpec& s) {
    Bytes b;
    leAdd32(&b, (uint32_t)(12 + s.w * s.h * 2 + s.lenDelta));
    leAdd16(&b, s.x);
    leAdd16(&b, s.y);
    leAdd16(&b, s.w);
    leAdd16(&b, s.h);
    for (int i = 0; i < s.w * s.h; i++) leAdd16(&b, (uint16_t)(s.fill + i));
    return b;
}

// Joins the 8-byte file header and the blocks. The flags are written as given and not checked
// against clut, so a caller that passes a CLUT must also set bit 3 (8), as 8, 9 and 10 do.
Bytes tim(uint32_t flags, const BlockSpec* clut, const BlockSpec& image) {
    Bytes b;
    leAdd32(&b, 0x10);
    leAdd32(&b, flags);
    if (clut) {
        Bytes c = block(*clut);
        b.insert(b.end(), c.begin(), c.end());
    }
    Bytes i = block(image);
    b.insert(b.end(), i.begin(), i.end());
    return b;
}

// Keeps the recorded lines that begin with LoadImage, in call order, so other recorded calls do
// not upset the comparisons. rfind with position 0 is a prefix test.
std::vector<std::string> loads() {
    std::vector<std::string> out;
    for (int i = 0; i < kitRecordCount(); i++)
        if (std::string(kitRecordLine(i)).rfind("LoadImage", 0) == 0) out.push_back(kitRecordLine(i));
    return out;
}

// Puts images at (320,0) and CLUTs at (0,480), values the tests' own blocks do not use, so an
// upload shows whose position was taken.
class Tim : public ::testing::Test {
  protected:
    TimLoader loader;
    void SetUp() override {
        initTimLoader(&loader);
        loader.setImagePos(320, 0);
        loader.setClutPos(0, 480);
        kitRecordStart();
    }
    void TearDown() override {
        kitRecordStop();
        // The heap is shared by the whole process, so blocks tagged for the mode are released
        // after each test.
        HEAP.freeByTag(HEAP_TAG_MODE);
    }
};

TEST_F(Tim, InitialisedLoaderIsBoundWithTheDefaultBuffer) {
    EXPECT_EQ(TIM_LOADER, &loader);
    EXPECT_EQ(loader.bufferSize, TIM_BUFFER_DEFAULT);
    TimLoader other;
    initTimLoader(&other);
    // Initialising binds the record, as the first check shows, so the binding is handed back from
    // other to loader before the setter is tried.
    loader.bind(&loader);
    other.setImagePos(7, 8);  // acts on the bound loader, whatever record it is called through
    EXPECT_EQ(loader.imageX, 7);
    EXPECT_EQ(other.imageX, 0);
}

struct UploadCase {
    const char* label;
    uint32_t flags;
    bool hasClut;
    std::vector<std::string> want;
};

// The low bits of the flags give the mode and bit 3 announces a CLUT block. With flags 10 the CLUT
// is present and has to be stepped over to reach the image, yet it is not uploaded.
TEST_F(Tim, ImagesGoToTheLoadersPositionsAndOnlyPalettedModesUploadTheirClut) {
    const UploadCase cases[] = {
        {"4-bit", 8, true, {"LoadImage(0,480,16,1)", "LoadImage(320,0,4,2)"}},
        {"8-bit", 9, true, {"LoadImage(0,480,16,1)", "LoadImage(320,0,4,2)"}},
        {"16-bit with a CLUT block", 10, true, {"LoadImage(320,0,4,2)"}},
        {"16-bit", 2, false, {"LoadImage(320,0,4,2)"}},
    };
    // The blocks carry positions of their own, (768,500) and (640,256), that must not turn up in
    // the recorded uploads.
    const BlockSpec clut = {768, 500, 16, 1, 0, 0x100};
    const BlockSpec image = {640, 256, 4, 2, 0, 0x200};
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Restarting the record drops the lines of the case before, so the comparison sees one
        // case's uploads.
        kitRecordStart();
        Bytes t = tim(c.flags, c.hasClut ? &clut : nullptr, image);
        loader.load(t.data());
        EXPECT_EQ(loads(), c.want);
        EXPECT_EQ(loader.w, 4);
        EXPECT_EQ(loader.h, 2);
    }
    // Reads the last case's image back from VRAM. Its eight values start at 0x200, so the last one
    // is 0x200 + 7 = 0x207.
    uint16_t px[8];
    RECT r = {320, 0, 4, 2};
    StoreImage(&r, px);
    EXPECT_EQ(px[0], 0x200);
    EXPECT_EQ(px[7], 0x207);
}

// One damaged file. clut is used when hasClut is set, and cut shortens the file after the blocks
// are built, leaving their length fields as they were.
struct LieCase {
    const char* label;
    bool hasClut;
    BlockSpec clut, image;
    int32_t cut;  // bytes taken off the end of the file
};

TEST_F(Tim, BlocksThatClaimMoreThanTheImageHoldsAreRefused) {
    // With an honest image length of 28, the first case claims 128 and the second 8, less than the
    // 12-byte header. The third keeps 28 but has 26 bytes left. In the last, the file is 8 + 44 +
    // 28 = 80 bytes; cutting 20 leaves 8 after the CLUT, too few for an image header.
    const LieCase cases[] = {
        {"image length past the end", false, {}, {0, 0, 4, 2, 100}, 0},
        {"image length below its header", false, {}, {0, 0, 4, 2, -20}, 0},
        {"image pixels past the end", false, {}, {0, 0, 4, 2}, 2},
        {"clut length past the end", true, {0, 0, 16, 1, 4000}, {0, 0, 4, 2}, 0},
        {"no room for the image header", true, {0, 0, 16, 1}, {0, 0, 4, 2}, 20},
    };
    for (const LieCase& c : cases) {
        SCOPED_TRACE(c.label);
        kitRecordStart();
        Bytes t = tim(c.hasClut ? 8 : 2, c.hasClut ? &c.clut : nullptr, c.image);
        const size_t size = t.size() - c.cut;
        Bytes exact(t.begin(), t.begin() + size);  // nothing beyond the file to read
        testing::internal::CaptureStderr();
        EXPECT_EQ(timUpload(exact.data(), exact.size()), -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("tim: "), std::string::npos);
        EXPECT_TRUE(loads().empty());
    }
    // The identifier alone, without the flags word that completes the header.
    Bytes header = {0x10, 0, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(timUpload(header.data(), header.size()), -1);
    testing::internal::GetCapturedStderr();
}

// load() takes a pointer and no size, so the limit has to come from the cached file the pointer
// lies in.
TEST_F(Tim, AnImageInACachedFileIsBoundedByTheFilesEnd) {
    const FileSlot saved = FILE_CACHE.slots[0];
    const FileTableFuncs savedTable = FILE_TABLE;
    // One sector is 2048 bytes, the size of the buffer that the cache slot is given below.
    FILE_TABLE.getSectorCount = [](int32_t) { return (int32_t)1; };
    std::vector<uint8_t> file(2048, 0);
    FILE_CACHE.slots[0] = FileSlot{FILE_SLOT_READY, 0, 77, 0, file.data()};
    const BlockSpec honest = {0, 0, 4, 2};
    BlockSpec lying = honest;
    lying.lenDelta = 64;  // fits the TIM's own bytes only if read past the file
    for (const BlockSpec* spec : std::vector<const BlockSpec*>{&honest, &lying}) {
        kitRecordStart();
        Bytes t = tim(2, nullptr, *spec);
        std::fill(file.begin(), file.end(), 0);
        // The TIM is 36 bytes and starts at 2012. Its image block starts at 2020: the honest
        // length of 28 ends exactly at 2048, while the lying 92 would end at 2112.
        const size_t at = file.size() - t.size();  // the image ends the file
        std::copy(t.begin(), t.end(), file.begin() + at);
        testing::internal::CaptureStderr();
        loader.load(file.data() + at);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loads().size(), spec == &honest ? 1u : 0u);
    }
    // The slot points into a vector that is destroyed with this test, so the saved slot must go
    // back first.
    FILE_CACHE.slots[0] = saved;
    FILE_TABLE = savedTable;
}

// Builds a table of 32-bit offsets from the archive's start, closed by a 0, with the members
// packed behind it. For three members the first offset is (3 + 1) * 4 = 16.
Bytes timArchive(const std::vector<Bytes>& members) {
    Bytes a;
    uint32_t at = (uint32_t)(members.size() + 1) * 4;
    for (const Bytes& m : members) {
        leAdd32(&a, at);
        at += (uint32_t)m.size();
    }
    leAdd32(&a, 0);
    for (const Bytes& m : members) a.insert(a.end(), m.begin(), m.end());
    return a;
}

// The RLEN form of `raw`: literal runs of at most 127 bytes.
Bytes rlen(const Bytes& raw, uint32_t declared) {
    // declared is written as given and may differ from the real size of raw.
    Bytes b = {'R', 'L', 'E', 'N'};
    leAdd32(&b, declared);
    // Each run is a count byte and that many literal bytes. A 532-byte input gives four runs of
    // 127 and one of 24.
    for (size_t at = 0; at < raw.size(); at += 127) {
        const size_t n = std::min<size_t>(127, raw.size() - at);
        b.push_back((uint8_t)n);
        b.insert(b.end(), raw.begin() + at, raw.begin() + at + n);
    }
    // A count of 0 ends the stream; runs hold at least one byte, so the two cannot be confused.
    b.push_back(0);
    return b;
}

// The step is 64 VRAM units whatever the image's width: 8-wide images land at 320, 384 and 448,
// and the loader is left at 512. The packed middle member must behave like its plain neighbours.
TEST_F(Tim, ArchiveMembersLandOneTexturePageApart) {
    const BlockSpec image = {0, 0, 8, 2};
    Bytes plain = tim(2, nullptr, image);
    Bytes a = timArchive({plain, rlen(plain, (uint32_t)plain.size()), plain});
    loader.loadArchive(a.data());
    EXPECT_EQ(loads(), (std::vector<std::string>{"LoadImage(320,0,8,2)", "LoadImage(384,0,8,2)", "LoadImage(448,0,8,2)"}));
    EXPECT_EQ(loader.imageX, 512);

    kitRecordStart();
    // An archive with no members is just the closing 0; the position must stay where the previous
    // archive left it.
    Bytes none = {0, 0, 0, 0};
    loader.loadArchive(none.data());
    EXPECT_TRUE(loads().empty());
    EXPECT_EQ(loader.imageX, 512);
}

TEST_F(Tim, PackedMembersUnpackOnlyWithinTheBuffer) {
    const BlockSpec image = {0, 0, 16, 16};
    Bytes big = tim(2, nullptr, image);  // 532 bytes unpacked
    Bytes small = tim(2, nullptr, {0, 0, 2, 2});
    // This one unpacks to 28 bytes and so fits the 100-byte buffer, but its block claims 20 + 4000
    // bytes. The refusal must therefore come from the block check and not from unpacking.
    BlockSpec lying = {0, 0, 2, 2, 4000};
    Bytes liar = tim(2, nullptr, lying);
    Bytes a = timArchive(
        {rlen(big, (uint32_t)big.size()), rlen(liar, (uint32_t)liar.size()), rlen(small, (uint32_t)small.size())});
    loader.setBufferSize(100);
    testing::internal::CaptureStderr();
    loader.loadArchive(a.data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tim: archive member 0 does not unpack within its declared size and the 100-byte buffer; skipped"), std::string::npos)
        << err;
    EXPECT_NE(err.find("tim: the image block claims"), std::string::npos) << err;
    // The two refused members still use up 320 and 384, so the third lands at 448.
    EXPECT_EQ(loads(), (std::vector<std::string>{"LoadImage(448,0,2,2)"}));  // positions kept for the rest
    EXPECT_EQ(loader.imageX, 512);
}

// The image layer answers by the file's first sector and the member's
// offset; a packed member's replacement is a whole unpacked TIM, uploaded as
// the layer returns it.
void allFives(ImgPic* p) { memset(p->px, 5, (size_t)p->w * p->h); }

TEST_F(Tim, AReplacedMemberIsUploadedAsTheLayerReturnsItEvenWherePacked) {
    const std::string dir = discTempDir("timrep");
    const FileSlot saved = FILE_CACHE.slots[0];
    const FileTableFuncs savedTable = FILE_TABLE;
    FILE_TABLE.getSectorCount = [](int32_t) { return (int32_t)1; };
    // The sector reported here must equal the 900 given to the disc entry, because the image layer
    // finds the file by its first sector.
    FILE_TABLE.getSector = [](int32_t) { return (int32_t)900; };
    const Bytes plain = tim(2, nullptr, {0, 0, 8, 2});
    Bytes a = timArchive({plain, rlen(plain, (uint32_t)plain.size())});
    a.resize(2048, 0);
    ImgFixDisc disc;
    ASSERT_TRUE(imgFixOpenDisc(dir, {discFile("AAA/DAT/FIELD/FIELDCOM.BIN", a, 900)}, &disc));
    modsFixtureAdd(dir + "/mods", "m");
    ImgPic pic;
    ASSERT_EQ(imgDecodeTim(plain.data(), plain.size(), nullptr, &pic), 0);
    allFives(&pic);
    uint8_t* png = nullptr;
    size_t pngLen = 0;
    ASSERT_EQ(imgPicToPng(&pic, &png, &pngLen), 0);
    imgPicFree(&pic);
    // The name 01 is the member's index in the archive, here the packed copy of the image.
    std::filesystem::create_directories(dir + "/mods/m/images/field/fieldcom");
    discWriteFile(dir + "/mods/m/images/field/fieldcom/01.png", Bytes(png, png + pngLen));
    free(png);
    modsFixtureInit(dir + "/mods", {"m"});
    testing::internal::CaptureStderr();
    imgStart(&disc.disc, (dir + "/data").c_str());
    // The slot lets the loader turn a pointer into the archive into a file and an offset within
    // it.
    FILE_CACHE.slots[0] = FileSlot{FILE_SLOT_READY, 0, 77, 0, a.data()};
    loader.loadArchive(a.data());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(loads(), (std::vector<std::string>{"LoadImage(320,0,8,2)", "LoadImage(384,0,8,2)"}));
    // The starting values differ from the expected ones, so a read that stored nothing would fail
    // the checks.
    uint16_t disc0 = 1, member1 = 0;
    GR_ReadVRAM(&disc0, 320, 0, 1, 1);
    GR_ReadVRAM(&member1, 384, 0, 1, 1);
    EXPECT_EQ(disc0, 0);
    // Palette index 5 in four 4-bit pixels makes one word of 0x5555.
    EXPECT_EQ(member1, 0x5555);
    // The image layer was started on this disc and these mods, so it is reset before either is
    // taken away.
    imgOverridesReset();
    modsFixtureReset();
    imgFixCloseDisc(&disc);
    discRemoveTree(dir);
    FILE_CACHE.slots[0] = saved;
    FILE_TABLE = savedTable;
}

}  // namespace
