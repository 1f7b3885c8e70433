// The map streamer over a python-built pack: at most one read and one
// unpacking a frame, empty tiles never read, the fade of fresh tiles, the
// pictures in image memory, and refused packs.
#include "field/field_mode.h"

#include "engine/decompressor.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "field/field_actors.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/served_files.h"

#include "qzk_test_paths.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <vector>
#include "qzk_test_paths.h"

namespace {

enum { PACK_FILE = 700, TILE_SECTORS = 8 };

struct Read {
    int32_t file, offset, count;
};
std::vector<Read> gReads;
void (*gServedRead)(int32_t, int32_t, int32_t, void*, int32_t*);
void countingRead(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done) {
    gReads.push_back(Read{file, offset, count});
    gServedRead(file, offset, count, buffer, done);
}

int gStarts;
void (*gStart)(Decompressor*, const uint8_t*, int32_t, int32_t);
void countingStart(Decompressor* d, const uint8_t* block, int32_t len, int32_t chunk) {
    gStarts++;
    gStart(d, block, len, chunk);
}

class Streamer : public ::testing::Test {
  protected:
    qzktest::ServedFiles files;
    Layer* layer = nullptr;
    Task* streamer = nullptr;
    FieldImages images = {};
    std::map<int, std::pair<int, std::vector<uint16_t>>> tiles;  // stored size, first row

    void SetUp() override {
        layer = packetTestLayer(FIELD_LAYER_MAP);
        ASSERT_NE(nullptr, layer);
        GFX.time = 100;
        FIELDSTG_state.images = &images;
        // One file per process: ctest runs test processes side by side.
        const std::string path = testing::TempDir() + "field_pack_" + std::to_string(getpid()) + ".bin";
        FILE* p = popen(("python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/stream_pack.py " + path).c_str(), "r");
        ASSERT_NE(nullptr, p);
        std::string out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ASSERT_EQ(0, pclose(p));
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream l(line);
            int n, stored;
            l >> n >> stored;
            std::vector<uint16_t> row;
            for (uint16_t w; l >> w;) row.push_back(w);
            tiles[n] = {stored, row};
        }
        ASSERT_EQ(24u, tiles.size());
        std::ifstream f(path, std::ios::binary);
        files.set(PACK_FILE, std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
        f.close();
        std::remove(path.c_str());
        gServedRead = CD_READER.read;
        CD_READER.read = countingRead;
        gReads.clear();
        gStarts = 0;
    }
    void TearDown() override {
        if (streamer) {
            streamer->state = TASK_DESTROY;
            hostRunTaskOnce(streamer);
        }
        CD_READER.read = gServedRead;
        FIELDSTG_state.images = nullptr;
        packetTestTearDown();
        HEAP.freeByTag(HEAP_TAG_MODE);
    }
    // One frame: the covers drawn at the layer's first entry (their shades).
    std::vector<int> frame() {
        packetTestEndFrame(layer);
        GFX.time++;
        hostRunTaskOnce(streamer);
        std::vector<int> shades;
        for (const Packet& p : packetChain(layer, 0)) {
            if ((p.code & 0xFC) != 0x64) continue;
            SPRT sprite;
            memcpy(&sprite, p.tag, sizeof sprite);
            shades.push_back(sprite.r0);
        }
        return shades;
    }
    MapStreamer* m() { return reinterpret_cast<MapStreamer*>(streamer); }
    void start(int32_t file) {
        streamer = FIELDSTG_createMapStreamer(file);
        ASSERT_NE(nullptr, streamer);
        for (int i = 0; i < 3 && streamer->state != TASK_RUNNING; i++) frame();
        ASSERT_EQ(TASK_RUNNING, streamer->state);
        Decompressor* d = reinterpret_cast<Decompressor*>(streamer->children[30]);
        if (d) {
            gStart = d->start;
            d->start = countingStart;
        }
    }
};

TEST_F(Streamer, ReadsAndUnpacksAtMostOneTileAFrame) {
    start(PACK_FILE);
    EXPECT_EQ(6, m()->width);
    EXPECT_EQ(4, m()->height);
    EXPECT_EQ(TILE_SECTORS, m()->frameSectors);
    for (int f = 0; f < 120; f++) {
        const size_t reads = gReads.size();
        const int starts = gStarts;
        frame();
        EXPECT_LE(gReads.size(), reads + 1) << f;
        EXPECT_LE(gStarts, starts + 1) << f;
    }
    std::set<int> read;
    ASSERT_FALSE(gReads.empty());
    EXPECT_EQ(0, gReads[0].offset);  // the header
    EXPECT_EQ(1, gReads[0].count);
    for (size_t i = 1; i < gReads.size(); i++) {
        const Read& r = gReads[i];
        EXPECT_EQ(PACK_FILE, r.file);
        EXPECT_EQ(0, (r.offset - 1) % TILE_SECTORS);
        read.insert((r.offset - 1) / TILE_SECTORS);
        EXPECT_EQ(tiles[(r.offset - 1) / TILE_SECTORS].first / 2048, r.count);
    }
    EXPECT_EQ(0u, read.count(9));  // the empty tile

    // The 3 x 4 tiles on screen hold image places; their pictures are in image memory.
    for (int n : {0, 1, 2, 3, 6, 7, 8, 12, 13, 14, 15}) {
        SCOPED_TRACE(n);
        StreamTask* s = FIELDSTG_findStream(streamer->children, n);
        ASSERT_NE(nullptr, s);
        ASSERT_NE(-1, s->loadedSlot);
        std::vector<uint16_t> row(64);
        RECT r = {(short)FIELDSTG_slotImages[s->loadedSlot][0], (short)FIELDSTG_slotImages[s->loadedSlot][1], 64, 1};
        StoreImage(&r, row.data());
        DrawSync(0);
        EXPECT_EQ(tiles[n].second, row);
        EXPECT_EQ(((n + 0) % 4) != 0, s->sprites[0][0].visible == 1);
    }
    EXPECT_EQ(nullptr, FIELDSTG_findStream(streamer->children, 9));
}

TEST_F(Streamer, FreshTilesFadeInOldOnesShowAtOnce) {
    start(PACK_FILE);
    // Until a tile is in, its place is covered opaquely; once unpacked fresh,
    // its cover fades by 10922 a frame.
    std::vector<std::vector<int>> covers;
    for (int f = 0; f < 40; f++) covers.push_back(frame());
    EXPECT_EQ(255, covers[0].empty() ? -1 : covers[0][0]);
    bool faded = false;
    for (const auto& c : covers)
        for (int shade : c) faded |= shade > 0 && shade < 255;
    EXPECT_TRUE(faded);
    // A place's cover steps: 0xFFFF, then 10922 less each frame, never below 0.
    int32_t levels[] = {0xFFFF, 54613, 43691, 32769, 21847, 10925, 3};
    for (size_t i = 1; i < sizeof levels / sizeof levels[0]; i++) EXPECT_EQ(levels[i - 1] - STREAM_COVER_STEP, levels[i]);
    // A tile whose read ended long before it got a place shows with no cover.
    for (MapImage& img : m()->images) img.cover = 0;
    StreamTask* s = FIELDSTG_findStream(streamer->children, 0);
    ASSERT_NE(nullptr, s);
    m()->images[s->loadedSlot].cover = STREAM_COVER_FULL;
    s->loadedTime = GFX.time - 20;
    frame();
    EXPECT_EQ(0, m()->images[s->loadedSlot].cover);
}

// The tiles around the view are read in the order of the layout for the
// player's facing: the nearest ones first, those the player walks toward
// before those behind. Without a player the facing is 0.
TEST_F(Streamer, TilesAreReadInThePriorityLayoutOfThePlayersFacing) {
    struct Case {
        int32_t dir;  // -1: no player
        std::vector<int> order;
    } cases[] = {
        // Layout set 0 mirrored top to bottom, the view from (-2, -1).
        {-1, {7, 1, 6, 8, 0, 2, 12, 13, 14, 18, 19, 20, 15, 21, 3}},
        {0, {7, 1, 6, 8, 0, 2, 12, 13, 14, 18, 19, 20, 15, 21, 3}},
        // Set 0 as it stands, the view from (-2, -2): the first row first.
        {4, {1, 7, 0, 2, 6, 8, 3, 12, 13, 14, 15}},
        // Set 1 as it stands, the view from (-2, -2): by columns.
        {2, {1, 7, 0, 6, 2, 8, 12, 13, 14, 3, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        Task* player = nullptr;
        if (c.dir >= 0) {
            player = createTaskWithId([](Task*, Task**) {}, sizeof(Actor), 0, TASK_ID_ACTOR);
            ASSERT_NE(nullptr, player);
            reinterpret_cast<Actor*>(player)->dir = c.dir;
        }
        gReads.clear();
        start(PACK_FILE);
        for (int f = 0; f < 40; f++) frame();
        std::vector<int> order;
        for (size_t i = 1; i < gReads.size(); i++) order.push_back((gReads[i].offset - 1) / TILE_SECTORS);
        EXPECT_EQ(c.order, order);
        streamer->state = TASK_DESTROY;
        hostRunTaskOnce(streamer);
        streamer = nullptr;
        if (player) player->destroy(player);
    }
}

// The pool holds 30 tiles. A tile coming into view takes the stream touched
// longest ago: the tiles of the oldest view go first, and a tile in view is
// never given up.
TEST_F(Streamer, ANewTileTakesTheStreamTouchedLongestAgo) {
    enum { COLS = 12, ROWS = 8 };
    std::vector<uint8_t> pack(2048 * (1 + COLS * ROWS), 0);
    uint32_t head[4] = {COLS * ROWS, COLS, ROWS, 2048};
    memcpy(pack.data(), head, sizeof head);
    const uint16_t stored = 2048;
    // Tiles without sprites whose picture offset lies past their data.
    const uint32_t noPicture = 4096;
    for (int n = 0; n < COLS * ROWS; n++) {
        memcpy(pack.data() + 16 + 2 * n, &stored, 2);
        memcpy(pack.data() + 2048 * (1 + n), &noPicture, 4);
    }
    files.set(PACK_FILE + 2, pack);
    start(PACK_FILE + 2);
    // One visit: the column of the view's left edge for each scroll, the
    // tiles given up meanwhile (by column), and the columns read.
    auto visit = [&](int32_t x, std::vector<int>* evicted, std::set<int>* readCols) {
        layer->setScroll(layer, x << 8, 0);
        for (int f = 0; f < 40; f++) {
            std::map<StreamTask*, int32_t> held;
            for (int i = 0; i < STREAM_POOL; i++) {
                StreamTask* s = reinterpret_cast<StreamTask*>(streamer->children[i]);
                held[s] = s->frame;
            }
            frame();
            for (auto& [s, tile] : held)
                if (s->frame != tile) {
                    if (tile >= 0) evicted->push_back(tile % COLS);
                    readCols->insert(s->frame % COLS);
                }
        }
    };
    std::vector<int> evicted;
    std::set<int> cols;
    visit(0, &evicted, &cols);  // columns 0-3 (the view starts two to the left)
    EXPECT_EQ(std::set<int>({0, 1, 2, 3}), cols);
    EXPECT_TRUE(evicted.empty()) << "14 streams are still unused";
    cols.clear();
    visit(4 * STREAM_TILE, &evicted, &cols);  // columns 2-7: 16 new tiles, 2 given up
    EXPECT_EQ(std::set<int>({4, 5, 6, 7}), cols);
    ASSERT_EQ(2u, evicted.size());
    for (int col : evicted) EXPECT_LT(col, 2) << "only columns left behind";
    evicted.clear();
    cols.clear();
    visit(8 * STREAM_TILE, &evicted, &cols);  // columns 6-11: 16 new tiles
    EXPECT_EQ(std::set<int>({8, 9, 10, 11}), cols);
    ASSERT_EQ(16u, evicted.size());
    // The six tiles left of the first view, then those of the second.
    for (size_t i = 0; i < evicted.size(); i++) {
        if (i < 6)
            EXPECT_LT(evicted[i], 2) << i;
        else
            EXPECT_TRUE(evicted[i] >= 2 && evicted[i] < 6) << i << ": column " << evicted[i];
    }
}

TEST_F(Streamer, RefusedPacksRunWithoutTiles) {
    struct Case {
        const char* what;
        uint32_t count, width, height, tileSize;
        uint16_t stored;
    } cases[] = {
        {"more than 255 tiles", 256, 16, 16, 2048, 2048},
        {"grid above the count", 4, 3, 2, 2048, 2048},
        {"tile size not whole sectors", 4, 2, 2, 3000, 2048},
        {"tile size 0", 4, 2, 2, 0, 0},
        {"stored above the tile size", 4, 2, 2, 2048, 4096},
        {"tiles past the file", 4, 2, 2, 8 * 2048, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pack(2048 * 5, 0);
        uint32_t head[4] = {c.count, c.width, c.height, c.tileSize};
        memcpy(pack.data(), head, sizeof head);
        for (uint32_t n = 0; n < 4; n++) memcpy(pack.data() + 16 + 2 * n, &c.stored, 2);
        files.set(PACK_FILE + 1, pack);
        testing::internal::CaptureStderr();
        start(PACK_FILE + 1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(0, m()->width);
        EXPECT_EQ(nullptr, m()->tiles);
        EXPECT_EQ(nullptr, streamer->children[0]);
        for (int f = 0; f < 5; f++) frame();
        streamer->state = TASK_DESTROY;
        hostRunTaskOnce(streamer);
        streamer = nullptr;
    }
    Vec2 size;
    gReads.clear();
    start(0);  // a stage without a background
    FIELDSTG_getMapSize(m(), &size);
    EXPECT_EQ(0, size.x);
    EXPECT_EQ(0u, gReads.size());
}

// The tiles in view: 3 rows of 4 from the tile under the scroll less 32 x
// 8 pixels, rows first, cut at the map's edges.
TEST(MapView, ThreeRowsOfFourFromTheScrollInsideTheMap) {
    struct Case {
        int32_t x, y, width, height;
        std::vector<int32_t> tiles;
    } cases[] = {
        {0, 0, 6, 4, {0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15}},
        {31, 7, 6, 4, {0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15}},
        {159, 135, 6, 4, {0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15}},
        {160, 136, 6, 4, {7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22}},
        {700, 500, 6, 4, {23}},
        {-50, -9, 2, 1, {0, 1}},
        {0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        MapStreamer m = {};
        m.scroll = Vec2{c.x, c.y};
        m.width = c.width;
        m.height = c.height;
        MapView v;
        mapViewTiles(&m, &v);
        EXPECT_EQ(std::vector<int32_t>(v.tiles, v.tiles + v.count), c.tiles);
    }
}

}  // namespace
