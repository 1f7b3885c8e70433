// The start-up search for the game's own tables over 600 MB of disc files:
// the synthetic file table's layout (2382 files up to sector 258813) with
// every file that a table may lie in filled with noise, and noise files of
// 16 MB beside them until 600 MB are there to be read. Every table the start
// looks for in any file lies at a random place of a random file, the tables
// a found one pins beside it; the file table and random permutation lie in
// the boot file. The font layout lies in one file, the three naming overlays
// in three others, and two stages' place points in their stages' files (every
// stage's file is searched for its list); the name text files the area
// names index give their entry counts. Cold is every start-up search with an empty cache folder;
// cached is the same start with the places cached.
// Targets: under 10 s cold on one core, under 50 ms cached (run under
// `taskset -c N` for one core; the medians are the figures).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

#include "engine/file.h"
#include "field/field_mode.h"
#include "fixtures/content_tables.h"
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/encounter_tables.h"
#include "fixtures/memcard/memcard_env.h"
#include "fixtures/report_tables.h"
#include "fixtures/stage/place_lists.h"
#include "fixtures/stage/screen_tables.h"
#include "fixtures/text/font_fixture.h"
#include "fixtures/text/font_tables.h"
#include "fixtures/text/name_overlays.h"
#include "cardgame/card_shop.h"
#include "pc/cd_host.h"
#include "pc/data_report.h"
#include "pc/field_find.h"
#include "pc/pfs.h"
#include "pc/place_points_find.h"
#include "pc/stage780_tables.h"
#include "pc/text_numbering.h"
#include "pc/start_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Files larger than this are movies and archives the finder does not read.
const uint32_t kFilled = 16u * 1024 * 1024;
const uint64_t kScanned = 600ull * 1000 * 1000;
enum { BATTLE_FILE = 463, ARCHIVES = 10 };

// Files the tables may lie in, made 64 sectors long: the synthetic layout's
// files hold one to three. The files after each move on; the rows the file
// table is known by (files 0, 460, 463, 1956, 2380 and 2381) stay.
void widenFiles(SynthTables* t) {
    const std::set<int> fixed = {0, 460, 463, 1956, 2380, 2381};
    std::mt19937 rng(72);
    std::vector<int> wide = {STAGE780_MODULE_FILE};
    while (wide.size() < 25) {
        const int n = (int)(rng() % t->sectors.size());
        if (!fixed.count(n) && std::find(wide.begin(), wide.end(), n) == wide.end()) wide.push_back(n);
    }
    for (int n : wide) {
        const int32_t from = t->sectors[(size_t)n], more = 64 - t->counts[(size_t)n];
        for (size_t f = 0; f < t->sectors.size(); f++)
            if (!fixed.count((int)f) && t->sectors[f] > from) t->sectors[f] += more;
        t->counts[(size_t)n] = 64;
    }
}

void put(Bytes& b, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; i++) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

// The disc's files by their number in the synthetic file table, each table
// put at a random place of a random one among its noise.
struct Placer {
    DiscSpec* spec;
    const SynthTables& t;
    std::mt19937 rng{71};
    std::map<int, size_t> entry;  // file number -> spec.files index
    std::set<int> used;
    std::map<int, size_t> cursor;  // where the next table of a file may start

    Placer(DiscSpec* s, const SynthTables& tables) : spec(s), t(tables) {
        for (size_t i = 0; i < spec->files.size(); i++) {
            int n = -1;
            if (sscanf(spec->files[i].path.c_str(), "AAA/D%*d/F%d.BIN", &n) == 1) entry[n] = i;
        }
    }
    Bytes& data(int n) { return spec->files[entry.at(n)].data; }
    // A file not used yet with room for need bytes.
    int file(size_t need) {
        std::vector<int> fit;
        for (const auto& [n, i] : entry) {
            const size_t size = spec->files[i].data.size();
            if (!used.count(n) && n != BATTLE_FILE && n != STAGE780_MODULE_FILE && size >= need + need / 4 &&
                size <= kFilled)
                fit.push_back(n);
        }
        if (fit.empty()) {
            size_t most = 0;
            for (const auto& [n, i] : entry) most = std::max(most, spec->files[i].data.size());
            fprintf(stderr, "no file holds %zu bytes; the largest filled holds %zu\n", need, most);
            abort();
        }
        const int n = fit[rng() % fit.size()];
        used.insert(n);
        return n;
    }
    // A random place on align after the file's last table, leaving room for
    // `rest` more bytes behind it.
    size_t at(int n, size_t size, size_t align, size_t rest = 0) {
        const size_t from = cursor[n], room = data(n).size() - from - size - rest;
        const size_t a = (from + rng() % (room / 2 + 1) + align - 1) / align * align;
        cursor[n] = a + size;
        return a;
    }
    void putBytes(int n, size_t a, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), data(n).begin() + (long)a);
    }
};

void placeContent(Placer& p) {
    const SynthContent c = synthContent(11);
    const int items = p.file(c.items.size() + c.records.size() + 64);
    const size_t itemsAt = p.at(items, c.items.size(), 4, c.records.size());
    const size_t recordsAt = p.at(items, c.records.size(), 4);
    synthPlaceItems(c, &p.data(items), itemsAt, recordsAt, 0x80010000u - 0x800u);
    for (const Bytes* b : {&c.techs, &c.vaskrel, &c.lists[0], &c.lists[1], &c.lists[2], &c.lists[3], &c.lists[4]}) {
        const int n = p.file(b->size());
        p.putBytes(n, p.at(n, b->size(), 2), *b);
    }
}

// The report's overlay: the stat gains pin it, the rewards and evolution
// lists lie in it.
void placeReport(Placer& p) {
    const RepFixFile rf = repFixFile(repFixTables(3), 4);
    const int n = p.file(rf.bytes.size() + 6 * 9 * 4 + 8);
    repFixPutGains(&p.data(n), p.at(n, 6 * 9 * 4, 4, rf.bytes.size()));
    p.putBytes(n, p.at(n, rf.bytes.size(), 4), rf.bytes);
}

// The memory-card screen's overlay: its place numbers pin it, the previous
// modes lie in it.
void placeMemCard(Placer& p) {
    std::mt19937 g(5);
    std::vector<MemCardModeEntry> rows;
    for (int m = 0x200; m <= 0x2EE; m++) rows.push_back({(uint8_t)(g() % 22), (uint8_t)(g() % 40), (int16_t)m});
    rows.push_back({1, 3, 0x1500});
    std::shuffle(rows.begin(), rows.end(), g);
    memcard_test::prevModesTelling(&rows);
    rows.push_back({0, 0, 0});
    const int n = p.file(STGMCARD_PLACE_ROWS * 4 + rows.size() * 4);
    const size_t places = p.at(n, STGMCARD_PLACE_ROWS * 4, 4, rows.size() * 4);
    for (int i = 0; i < STGMCARD_PLACE_ROWS; i++)
        put(p.data(n), places + 4 * (size_t)i, (uint32_t)STGMCARD_places[i], 4);
    const size_t modes = p.at(n, rows.size() * 4, 2);
    for (size_t i = 0; i < rows.size(); i++) {
        put(p.data(n), modes + 4 * i, rows[i].area | rows[i].stage << 8, 2);
        put(p.data(n), modes + 4 * i + 2, (uint16_t)rows[i].mode, 2);
    }
}

// The field overlay: its stage table pins it; the area names, the actor
// kinds' animation entries (naming ten field sprite archives) and the
// encounter and enemy tables (naming the battle table's fighters) lie in it.
void placeField(Placer& p) {
    std::vector<int> archives;
    for (int a = 0; a < ARCHIVES; a++) {
        const int n = p.file(64);
        DiscEntry& e = p.spec->files[p.entry.at(n)];
        e.path = "AAA/DAT/FIELD/SPRT/P" + std::to_string(a) + ".BIN";
        const int entries = 3 + a;
        e.data.assign((size_t)entries * 8, 0x11);
        for (int i = 0; i < entries; i++) put(e.data, (size_t)i * 4, (uint32_t)(entries * 4 + i * 4), 4);
        archives.push_back(n);
    }
    Bytes battle(101 * 70, 0);
    std::vector<int32_t> fighters;
    for (int i = 0; i < 100; i++) put(battle, (size_t)i * 70, (uint32_t)(100 + i), 2), fighters.push_back(100 + i);
    p.putBytes(BATTLE_FILE, 0, battle);

    const Bytes enc = encFixFile(encFixTables(6, fighters), 7);
    const size_t stages = (size_t)(FIELD_STAGE_ROWS + 1) * FIELD_STAGE_DISC_ROW;
    const size_t entries = (size_t)FIELD_ACTOR_KINDS * 4, names = (size_t)AREA_NAME_ROWS * sizeof(AreaName);
    const int n = p.file(enc.size() + stages + entries + names + 64);
    Bytes& b = p.data(n);
    const size_t s = p.at(n, stages, 4, enc.size() + entries + names);
    for (int r = 0; r <= FIELD_STAGE_ROWS; r++) {
        const size_t row = s + (size_t)r * FIELD_STAGE_DISC_ROW;
        put(b, row, r < FIELD_STAGE_ROWS ? (uint32_t)FIELDSTG_stages[r].mode : 0, 4);
        put(b, row + 4, r < FIELD_STAGE_ROWS ? (uint32_t)FIELDSTG_stages[r].file : 0, 4);
        put(b, row + 8, r < FIELD_STAGE_ROWS ? 0x80100000u + 0x40u * (uint32_t)r : 0, 4);
    }
    const size_t e = p.at(n, entries, 4, enc.size() + names);
    for (int k = 0; k < FIELD_ACTOR_KINDS; k++) {
        const int a = k >= 3 && k < 11 ? k - 3 : k % 5 == 0 ? 9 : -1;
        put(b, e + 4 * (size_t)k, a < 0 ? 0 : (uint32_t)archives[(size_t)a] << 16 | (uint32_t)(a % 3), 4);
    }
    std::mt19937 g(8);
    std::vector<AreaName> rows;
    for (int m = 0x200; m <= 0x2EE; m++) rows.push_back(AreaName{(uint8_t)(g() % 22), 3, (int16_t)m});
    std::shuffle(rows.begin(), rows.end(), g);
    rows.push_back(AreaName{0, 0, 0});
    const size_t a = p.at(n, names, 2, enc.size());
    memcpy(&b[a], rows.data(), names);
    p.putBytes(n, p.at(n, enc.size(), 4), enc);
}

// The card shop's overlay: the price list pins it; the candidates and the
// pack table pointing at them lie in it.
void placeCardShop(Placer& p) {
    const size_t prices = (CRDSHP_PRICES + 1) * 4, slots = 210 * 64, packs = 36 * 28;
    const int n = p.file(prices + slots + packs + 16);
    Bytes& b = p.data(n);
    const size_t pr = p.at(n, prices, 2, slots + packs);
    for (int r = 0; r <= CRDSHP_PRICES; r++) {
        put(b, pr + 4 * (size_t)r, (uint16_t)STCRDSHP_prices[r].card, 2);
        put(b, pr + 4 * (size_t)r + 2, (uint16_t)STCRDSHP_prices[r].price, 2);
    }
    const size_t sl = p.at(n, slots, 1, packs);
    for (int r = 0; r < 210; r++)
        for (int c = 0; c < 16; c++)
            put(b, sl + 64 * (size_t)r + 4 * (size_t)c,
                (uint32_t)(r < 6 ? STCRDSHP_slotCards[r][c] : 36 + (r + c) % 30), 4);
    const size_t pk = p.at(n, packs, 4);
    for (int k = 0; k <= 35; k++) {
        put(b, pk + 28 * (size_t)k, k == 0 ? 91 : k < 35 ? 360 + (uint32_t)k : 0, 4);
        for (int s = 0; s < 6; s++)
            put(b, pk + 28 * (size_t)k + 4 + 4 * (size_t)s, k < 35 ? 0x80123400u + 64 * (uint32_t)(6 * k + s) : 0, 4);
    }
}

// Stage 780's module: its screen quads and texture cells.
void placeStage780(Placer& p) {
    const ScreenTables t = screenTables(9);
    const int n = STAGE780_MODULE_FILE;
    screenPutQuads(p.data(n), p.at(n, SCREEN_QUADS_SIZE, 2, SCREEN_CELLS_SIZE), t.quads);
    screenPutCells(p.data(n), p.at(n, SCREEN_CELLS_SIZE, 2), t.cells);
}

// The font layout: the glyph and icon code maps, then each style's glyph and
// icon rows one after another, in one file.
void placeFont(Placer& p, FontLayout* layout) {
    std::vector<uint16_t> image;
    buildFontFixture(layout, &image);
    layout->glyphs[0][0].advance = 6;  // glyph 0 as the game gives it
    const size_t glyphMap = 4 * FONT_GLYPH_MAP_ROWS, iconMap = 4 * FONT_ICON_MAP_ROWS;
    const size_t styles = 3 * 11 * (FONT_GLYPH_ROWS + FONT_ICON_ROWS);
    const int n = p.file(glyphMap + iconMap + styles + 64);
    fontPutMap(&p.data(n), p.at(n, glyphMap, 2, iconMap + styles), layout->glyphMap, FONT_GLYPH_MAP_ROWS);
    fontPutMap(&p.data(n), p.at(n, iconMap, 2, styles), layout->iconMap, FONT_ICON_MAP_ROWS);
    size_t at = p.at(n, styles, 1);
    for (int s = 0; s < 3; s++) {
        fontPutRows(&p.data(n), at, layout->glyphs[s], FONT_GLYPH_ROWS);
        at += 11 * FONT_GLYPH_ROWS;
        fontPutRows(&p.data(n), at, layout->icons[s], FONT_ICON_ROWS);
        at += 11 * FONT_ICON_ROWS;
    }
}

// The naming overlays, each pinned by its own table, with rows of the font
// layout's first style.
void placeNaming(Placer& p, const FontLayout& layout) {
    const Bytes glyphs = nameFixRows(layout.glyphs[0], FONT_GLYPH_ROWS, 3, true);
    const Bytes icons = nameFixRows(layout.icons[0], FONT_ICON_ROWS, 4, false);
    const Bytes deck = nameFixRows(layout.glyphs[0], FONT_GLYPH_ROWS, 5, true);
    const Bytes overlays[3] = {
        nameFixOverlay(1, {glyphs, nameFixPlayerPin(), icons, nameFixKanaPages()}),
        nameFixOverlay(2, {nameFixKanaPages(), icons, glyphs, nameFixPartnerPin(), glyphs, icons}),
        nameFixOverlay(3, {icons, nameFixKanaPages(), deck})};
    for (const Bytes& o : overlays) {
        const int n = p.file(o.size());
        p.putBytes(n, p.at(n, o.size(), 4), o);
    }
}

// The area-name and place-name text files of every language, which the area
// names' rows index: a count of entries at their start is all the finder
// reads of them. Placed first, so that no table takes their first bytes.
void placeNameFiles(Placer& p) {
    for (int32_t file : {AREA_NAME_FILE, PLACE_NAME_FILE})
        for (int l = 0; l < TD_DISC_LANG_COUNT; l++) {
            const int n = tdIndexOf(l, (file - 1) / 7);
            put(p.data(n), 0, 60, 4);
            p.cursor[n] = 4;
            p.used.insert(n);
        }
}

// Stages 641's and 965's place points, each list in its stage's file; the
// other stages' files are searched for theirs too. Placed first, so that no
// other table takes the files.
void placePlacePoints(Placer& p) {
    const struct {
        int32_t stage;
        std::vector<StagePlaceRow> rows;
        int perEntry;
    } lists[] = {{641, placeFixRows641(), 4}, {965, placeFixRows965(), 3}};
    for (const auto& l : lists) {
        const int n = ppTable(l.stage)->inFile;
        const size_t entries = l.rows.size() / (size_t)l.perEntry;
        const size_t words = 4 * (entries + 1), records = 8 * entries + 16 * l.rows.size();
        const size_t a = p.at(n, words + records, 4);
        placeFixPutList(p.data(n), l.rows, l.perEntry, a, a + words, a + words + 8 * entries);
        p.used.insert(n);
    }
}

struct Image {
    std::string dir;
    DiscImage img;
    std::string err;
    uint64_t filled = 0;
    Image() {
        dir = discTempDir("table_find_bench");
        SynthTables t = synthTables(5);
        widenFiles(&t);
        DiscSpec spec = synthTableDisc(t, synthExe(t, 400000, 100, 20000, 30001));
        uint32_t seed = 1;
        for (DiscEntry& e : spec.files)
            if (e.data.empty() && e.zeroSize && e.zeroSize <= kFilled) {
                e.data = discPattern(e.zeroSize, seed++);
                filled += e.zeroSize;
                e.zeroSize = 0;
                e.sparse = false;
            }
        Placer p(&spec, t);
        placeNameFiles(p);
        placePlacePoints(p);
        static FontLayout layout;
        placeFont(p, &layout);
        placeNaming(p, layout);
        placeContent(p);
        placeReport(p);
        placeMemCard(p);
        placeField(p);
        placeCardShop(p);
        placeStage780(p);
        for (int n = 0; filled < kScanned; n++) {
            const uint32_t size = (uint32_t)std::min<uint64_t>(kFilled, kScanned - filled);
            spec.files.push_back(discFile("FILL/N" + std::to_string(n) + ".BIN", discPattern(size, seed++)));
            filled += size;
        }
        if (!discBuild(spec, dir + "/disc", &img, &err)) img.bin.clear();
    }
    ~Image() { discRemoveTree(dir); }
};

Image& image() {
    static Image im;
    return im;
}

// Every start-up search, in the order the program runs them.
void startSearches(const char* cache) { pcStartTablesInit(cache); }

bool openDisc(benchmark::State& state) {
    Image& im = image();
    if (im.img.bin.empty()) {
        state.SkipWithError(im.err.c_str());
        return false;
    }
    if (pcCdReaderOpen(im.img.bin.c_str()) != 0 || pfsDiscOpen(pcCdDisc()) != 0) {
        state.SkipWithError("the image does not open");
        return false;
    }
    return true;
}

void closeDisc() {
    pfsShutdown();
    pcCdReaderClose();
}

void BM_StartSearchCold(benchmark::State& state) {
    image();  // built before the clock runs
    static int round = 0;
    for (auto _ : state) {
        if (!openDisc(state)) return;
        const std::string cache = image().dir + "/cold" + std::to_string(round++);
        startSearches(cache.c_str());
        closeDisc();
    }
    // What the image lacks: the place points of the stages but two.
    state.SetLabel("missing: " + dataReportMissing());
    state.counters["image_MB"] = (double)image().img.sectors * 2352 / 1e6;
    state.counters["scanned_MB"] = (double)image().filled / 1e6;
}
BENCHMARK(BM_StartSearchCold)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_StartSearchCached(benchmark::State& state) {
    const std::string cache = image().dir + "/warm";
    if (!openDisc(state)) return;
    startSearches(cache.c_str());
    closeDisc();
    for (auto _ : state) {
        if (!openDisc(state)) return;
        startSearches(cache.c_str());
        closeDisc();
    }
}
BENCHMARK(BM_StartSearchCached)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

}  // namespace
