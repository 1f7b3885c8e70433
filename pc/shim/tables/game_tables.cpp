// Finds the game's layout tables, random permutation and the memory-card
// screen's table of previous modes on the player's disc.
// Only the rows known for certain are written here; the rest comes from the
// disc, and a candidate is taken only when it holds every known property.
#include "pc/game_tables.h"

#include "field/field_mode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "engine/random.h"
#include "pc/cd_host.h"
#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/field_find.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

namespace {

// Fills the game's tables from a cache file or, failing that, from a search of the disc, and
// installs them. pcGameTablesInit drives this: it opens the disc, hashes its tree, tries the
// cache, and otherwise runs the table finder, which tests candidates through the Place callbacks.
// The same check functions serve both ways, so cached rows meet the rules that searched rows do.
// The result stays in gGameTables, and gHave guards it until it is whole. The previous modes take
// a separate path through pcPrevModesInit, which needs a disc that is already open.
struct Row {
    int32_t file, sector;
    uint16_t count;
};
// Each row's file number, first sector and sector count serve twice: as the finder's telling
// values and as the first test of a finished file table. File 2380 sets two of the limits below:
// its count is kMaxCount, and 240725 + 18088 = 258813 is kLastSector.
const Row kRows[] = {{0, 1731, 1},        {460, 692, 17},      {463, 678, 7},
                     {1956, 2242, 18},    {2380, 240725, 18088}, {2381, 21655, 22}};
const uint16_t kRandomHead[12] = {3219, 3168, 1151, 3080, 584, 254, 2906, 1309, 3517, 4095, 1005, 860};
enum { kFirstSector = 486, kLastSector = 258813, kMaxCount = 18088 };
const char kTablesMagic[8] = {'Q', 'Z', 'K', 'T', 'A', 'B', 'L', 'E'};
const char kCacheName[] = "disc-tables.bin";

GameTables gGameTables;
// Set only after gGameTables has been filled whole. A refused cache or a search that finds one
// table can leave partial rows there, and this flag keeps pcGameTables from handing them out.
bool gHave = false;

// Always returns 0, so a check can refuse and give its reason in one return statement. The text is
// cut to cap, and nothing is written when why is null or cap is 0.
int gameRefuse(char* why, size_t cap, const char* fmt, int a = 0, int b = 0) {
    if (why && cap) snprintf(why, cap, fmt, a, b);
    return 0;
}

// Every first sector a disc file may have, once each, where a file of the
// open disc begins.
int checkSectors(const int32_t* sectors, char* why, size_t cap) {
    if (!pfsDiscIsOpen()) return gameRefuse(why, cap, "the disc has no readable ISO 9660 file system");
    const int64_t imageSectors = pcCdImageSectors();
    for (int32_t f = 0; f < FILE_COUNT; f++) {
        const int32_t s = sectors[f];
        if (s == 0) return gameRefuse(why, cap, "file %d has no first sector", f);
        if (s < kFirstSector || s > kLastSector)
            return gameRefuse(why, cap, "file %d begins at sector %d, outside the disc", f, s);
        // A negative image size skips this test. The size is a count, so a file beginning at
        // exactly that sector is already past the end.
        if (imageSectors >= 0 && s >= imageSectors)
            return gameRefuse(why, cap, "file %d begins at sector %d, past the image's end", f, s);
    }
    // Where files begin is looked up only once the cheap checks hold.
    for (int32_t f = 0; f < FILE_COUNT; f++)
        if (pfsAtSector((uint32_t)sectors[f], nullptr, 0) == 0)
            return gameRefuse(why, cap, "file %d begins at sector %d, where no file of the disc begins", f, sectors[f]);
    return 1;
}

// A count of 0 must be refused here, because checkOverlap relies on every file taking up at least
// one sector.
int checkCounts(const uint16_t* counts, char* why, size_t cap) {
    for (int32_t f = 0; f < FILE_COUNT; f++)
        if (counts[f] < 1 || counts[f] > kMaxCount) return gameRefuse(why, cap, "file %d has %d sectors", f, counts[f]);
    return 1;
}

// No two files share or overlap their sectors.
int checkOverlap(const GameTables* t, char* why, size_t cap) {
    std::vector<std::pair<int32_t, int32_t>> order;
    // The file number travels with its sector, so that after sorting the count can still be looked
    // up and the message can name both files.
    for (int32_t f = 0; f < FILE_COUNT; f++) order.push_back({t->sectors[f], f});
    std::sort(order.begin(), order.end());
    for (size_t i = 1; i < order.size(); i++) {
        int32_t prev = order[i - 1].second;
        // After sorting, comparing neighbours is enough: if each file ends before the next begins,
        // no two can meet. Touching is allowed: file 1956 covers 2242 up to 2259, so the next may
        // begin at 2260. Two files with the same first sector are caught because counts are at
        // least 1.
        if (order[i - 1].first + t->counts[prev] > order[i].first)
            return gameRefuse(why, cap, "files %d and %d overlap", prev, order[i].second);
    }
    return 1;
}

int checkFileTable(const GameTables* t, char* why, size_t cap) {
    for (const Row& r : kRows)
        if (t->sectors[r.file] != r.sector || t->counts[r.file] != r.count)
            return gameRefuse(why, cap, "file %d is not at sector %d", r.file, r.sector);
    // The order matters: the counts are known to be 1 or more before the overlap test uses them,
    // and the first check that fails leaves its reason in why.
    return checkSectors(t->sectors, why, cap) && checkCounts(t->counts, why, cap) && checkOverlap(t, why, cap);
}

// The known head rules out a wrong place cheaply. The loop after it proves a permutation:
// GAME_RANDOM_COUNT values, all below that count and none repeated, must include each value
// exactly once.
int checkRandom(const uint16_t* random, char* why, size_t cap) {
    for (int i = 0; i < 12; i++)
        if (random[i] != kRandomHead[i]) return gameRefuse(why, cap, "random entry %d is not %d", i, kRandomHead[i]);
    std::vector<bool> seen(GAME_RANDOM_COUNT, false);
    for (int i = 0; i < GAME_RANDOM_COUNT; i++) {
        uint16_t v = random[i];
        if (v >= GAME_RANDOM_COUNT || seen[v])
            return gameRefuse(why, cap, "random entry %d (%d) repeats or is too large", i, v);
        seen[v] = true;
    }
    return 1;
}

// ---- The three tables as the table finder looks for them. The rows lie
// packed, so every byte offset is a place.

enum { T_SECTORS, T_COUNTS, T_RANDOM, T_COUNT };

// Turns the known rows into the finder's form: row, byte offset within the row, width in bytes,
// expected value. Row 460, for example, gives a 4-byte 692 for the sectors and a 2-byte 17 for the
// counts. The fixed sizes 6 and 12 must match kRows and kRandomHead, and also the tell counts in
// kTables.
struct Tells {
    DfTell sectors[6], counts[6], random[12];
    Tells() {
        for (int i = 0; i < 6; i++) {
            sectors[i] = {kRows[i].file, 0, 4, (uint32_t)kRows[i].sector};
            counts[i] = {kRows[i].file, 0, 2, kRows[i].count};
        }
        for (int i = 0; i < 12; i++) random[i] = {i, 0, 2, kRandomHead[i]};
    }
};
const Tells kTells;

// Reads N little-endian rows from any byte offset, so p needs no alignment; the row width is
// chosen by the size of T. There is no length check: the caller must have N * sizeof(T) readable
// bytes at p.
template <class T, int N>
void readRows(const uint8_t* p, T* out) {
    for (int i = 0; i < N; i++, p += sizeof(T)) out[i] = sizeof(T) == 4 ? (T)leU32(p) : (T)leU16(p);
}

// Judges the sectors alone, since the counts may lie elsewhere and are not known yet; takeFound
// tests the two together later. The static buffer keeps the big array off the stack, but it means
// that two threads must not run this at once.
int sectorsPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    static int32_t rows[FILE_COUNT];
    readRows<int32_t, FILE_COUNT>(file + at, rows);
    return checkSectors(rows, why, cap);
}
int countsPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    static uint16_t rows[FILE_COUNT];
    readRows<uint16_t, FILE_COUNT>(file + at, rows);
    return checkCounts(rows, why, cap);
}
int randomPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    static uint16_t rows[GAME_RANDOM_COUNT];
    readRows<uint16_t, GAME_RANDOM_COUNT>(file + at, rows);
    return checkRandom(rows, why, cap);
}

// The order must follow the T_ enum, because takeFound, reportCached and gameTablesSearch use the
// same index for a table and its find.
const DfTable kTables[T_COUNT] = {
    {"FILE_SECTORS", 4, FILE_COUNT, 1, kTells.sectors, 6, sectorsPlace, nullptr},
    {"FILE_SECTOR_COUNTS", 2, FILE_COUNT, 1, kTells.counts, 6, countsPlace, nullptr},
    {"RANDOM_TABLE", 2, GAME_RANDOM_COUNT, 1, kTells.random, 12, randomPlace, nullptr},
};

// The found places into out: GT_* bits of the tables taken; the file table
// only when its two halves also hold together.
unsigned takeFound(const uint8_t* const* at, GameTables* out, char* why, size_t cap) {
    unsigned found = 0;
    // The two halves are staged here first, so a pair that overlaps leaves the file table in out
    // as it was.
    static GameTables t;
    if (at[T_SECTORS] && at[T_COUNTS]) {
        readRows<int32_t, FILE_COUNT>(at[T_SECTORS], t.sectors);
        readRows<uint16_t, FILE_COUNT>(at[T_COUNTS], t.counts);
        // Only the overlap is tested, as each half had its own check when its place was accepted.
        // This is also the one step here that can write to why.
        if (checkOverlap(&t, why, cap)) {
            memcpy(out->sectors, t.sectors, sizeof t.sectors);
            memcpy(out->counts, t.counts, sizeof t.counts);
            found |= GT_FILE_TABLE;
        }
    }
    if (at[T_RANDOM]) {
        readRows<uint16_t, GAME_RANDOM_COUNT>(at[T_RANDOM], out->random);
        found |= GT_RANDOM;
    }
    return found;
}

// The boot file of a SYSTEM.CNF text: the BOOT line's name after the device,
// up to ";" or a blank, upper-cased.
std::string bootName(const uint8_t* text, size_t len) {
    // Only a match at the start of a line counts, in any letter case, and a BOOT2 line is passed
    // over. For "boot=cdrom:\main.exe;1" the scan goes on to the colon, skips the backslash,
    // copies up to the semicolon and returns "MAIN.EXE". A line without a colon is skipped and the
    // search goes on; no match gives an empty string. The name stops at 64 characters.
    for (size_t i = 0; i + 4 <= len; i++) {
        if (i > 0 && text[i - 1] != '\n' && text[i - 1] != '\r') continue;
        if (strncasecmp((const char*)text + i, "BOOT", 4) != 0) continue;
        if (i + 4 < len && text[i + 4] == '2') continue;
        size_t p = i + 4;
        while (p < len && text[p] != ':' && text[p] != '\n' && text[p] != '\r') p++;
        if (p >= len || text[p] != ':') continue;
        p++;
        while (p < len && (text[p] == '/' || text[p] == '\\' || text[p] == ' ' || text[p] == '\t')) p++;
        std::string name;
        while (p < len && text[p] != ';' && !isspace(text[p]) && name.size() < 64) name += (char)toupper(text[p++]);
        return name;
    }
    return std::string();
}

// The layout is 8 bytes of magic, three 4-byte numbers, the 8-byte disc hash, 6 bytes per file
// (all sectors, then all counts), 2 per random entry, and an 8-byte checksum. So the hash begins
// at 20 and the rows at 28, offsets that gameTablesLoad repeats and that must change together with
// these.
std::vector<uint8_t> serialize(uint64_t hash, const GameTables* t) {
    std::vector<uint8_t> b(8 + 4 * 3 + 8 + FILE_COUNT * 6 + GAME_RANDOM_COUNT * 2 + 8);
    uint8_t* p = b.data();
    memcpy(p, kTablesMagic, 8);
    leSet32(p + 8, 1);
    leSet32(p + 12, FILE_COUNT);
    leSet32(p + 16, GAME_RANDOM_COUNT);
    leSet32(p + 20, (uint32_t)hash);
    leSet32(p + 24, (uint32_t)(hash >> 32));
    p += 28;
    for (int f = 0; f < FILE_COUNT; f++, p += 4) leSet32(p, (uint32_t)t->sectors[f]);
    for (int f = 0; f < FILE_COUNT; f++, p += 2) leSet16(p, t->counts[f]);
    for (int i = 0; i < GAME_RANDOM_COUNT; i++, p += 2) leSet16(p, t->random[i]);
    // The checksum covers everything but its own last 8 bytes, the disc hash included. By now p
    // has moved past the rows and points at those 8 bytes.
    uint64_t sum = pfsFnv1a(PFS_FNV_BASIS, b.data(), b.size() - 8);
    leSet32(p, (uint32_t)sum);
    leSet32(p + 4, (uint32_t)(sum >> 32));
    return b;
}

}  // namespace

// A cache is made for one disc tree: the volume, its folders and every file's
// path, place and size, so a disc whose files lie elsewhere is searched again.
uint64_t pcDiscTreeHash() {
    uint64_t h = pfsDiscHash(1);
    // The first call only asks for the number of files, and the second fills a list of that size.
    int n = pfsList(nullptr, nullptr, 0);
    std::vector<const PfsFile*> files((size_t)n);
    pfsList(nullptr, files.data(), n);
    for (const PfsFile* f : files) {
        uint8_t place[8];
        // Place and size are hashed as little-endian bytes, so the result does not depend on the
        // host's byte order.
        leSet32(place, f->lba);
        leSet32(place + 4, f->size);
        // The closing zero is hashed as well, so that a path's end is marked and its last letters
        // cannot run into the bytes that follow.
        h = pfsFnv1a(h, f->path, strlen(f->path) + 1);
        h = pfsFnv1a(h, place, sizeof place);
    }
    return h;
}

namespace {

// On a start from the cache, each table is reported where the disc holds
// it when the finder's cached place still holds the same rows; a cache file
// made by hand, for any disc, is what supplied them.
void reportCached(const char* cacheDir, const std::string& cached, const GameTables* t) {
    for (int i = 0; i < T_COUNT; i++) {
        DfFind f;
        static GameTables at;
        // The match is narrowed in two steps: first the finder must still have a cached place,
        // then the rows read there must equal the ones in use. Sectors and counts are compared
        // apart, so one may be reported from the disc and the other as supplied by the cache file.
        bool same = dfCachedFind(&kTables[i], cacheDir, &f);
        const uint8_t* p = same ? f.bytes.data() + f.at : nullptr;
        if (i == T_SECTORS && same) {
            readRows<int32_t, FILE_COUNT>(p, at.sectors);
            same = memcmp(at.sectors, t->sectors, sizeof at.sectors) == 0;
        } else if (i == T_COUNTS && same) {
            readRows<uint16_t, FILE_COUNT>(p, at.counts);
            same = memcmp(at.counts, t->counts, sizeof at.counts) == 0;
        } else if (same) {
            readRows<uint16_t, GAME_RANDOM_COUNT>(p, at.random);
            same = memcmp(at.random, t->random, sizeof at.random) == 0;
        }
        const DfTable* table = &kTables[i];
        if (same)
            dfReport(&table, 1, &f);
        else
            dataReportNote(table->name, DATA_SUPPLIED, cached);
    }
}

// Both callers pass gGameTables, which lives as long as the program, so the arrays stay valid even
// if a receiver keeps the pointers.
void install(const GameTables* t, const char* cacheDir) {
    fileTableSetData(t->sectors, t->counts);
    pcRandomInstallTable(t->random, GAME_RANDOM_COUNT);
    pcFieldTablesInit(cacheDir);
}

}  // namespace

const PfsFile* pcDiscBootFile() {
    const PfsFile* cnf = pfsFindPath("SYSTEM.CNF");
    if (!cnf || cnf->size == 0) return nullptr;
    // At most 2048 bytes, one ISO 9660 sector, are read, and the same limit is given to bootName
    // so that it stays within the buffer. The buffer is ours to free, which can be done before the
    // lookup because bootName returns its own copy.
    uint8_t* text = pfsDiscRead(cnf->lba, std::min<uint32_t>(cnf->size, 2048));
    if (!text) return nullptr;
    std::string name = bootName(text, std::min<uint32_t>(cnf->size, 2048));
    free(text);
    return name.empty() ? nullptr : pfsFindPath(name.c_str());
}

const DfTable* gtTable(int which) { return which >= 0 && which < T_COUNT ? &kTables[which] : nullptr; }

// Adds to what earlier calls found, so it can be run over one buffer after another with the same
// out and found. Both halves of the file table must lie in the same buffer, since takeFound needs
// them together.
void gameTablesScan(const uint8_t* bytes, size_t len, GameTables* out, unsigned* found) {
    if (!bytes || !out || !found) return;
    const uint8_t* at[T_COUNT] = {};
    for (int i = 0; i < T_COUNT; i++) {
        const std::vector<size_t> places = dfScan(&kTables[i], bytes, len, nullptr);
        // Two or more places are as bad as none: nothing here could tell which is the real one, so
        // the table is left unfound.
        if (places.size() == 1) at[i] = bytes + places[0];
    }
    // Tables taken by an earlier call are dropped from this round, so a later buffer cannot
    // overwrite them.
    if (*found & GT_FILE_TABLE) at[T_SECTORS] = at[T_COUNTS] = nullptr;
    if (*found & GT_RANDOM) at[T_RANDOM] = nullptr;
    *found |= takeFound(at, out, nullptr, 0);
}

// Tests only the tables named in what and stops at the first that fails. The disc must be open for
// the file table, because checkSectors looks up where its files begin.
int gameTablesCheck(const GameTables* t, unsigned what, char* why, size_t cap) {
    if ((what & GT_FILE_TABLE) && !checkFileTable(t, why, cap)) return 0;
    if ((what & GT_RANDOM) && !checkRandom(t->random, why, cap)) return 0;
    return 1;
}

unsigned gameTablesSearch(GameTables* out, const char* cacheDir) {
    const DfTable* tables[T_COUNT] = {&kTables[0], &kTables[1], &kTables[2]};
    static DfFind finds[T_COUNT];
    dfSearch(tables, T_COUNT, cacheDir, finds);
    dfReport(tables, T_COUNT, finds);
    const uint8_t* at[T_COUNT] = {};
    // These pointers reach into the bytes held by finds, so finds may be cleared only after
    // takeFound has copied the rows out.
    for (int i = 0; i < T_COUNT; i++)
        if (finds[i].state == DF_FOUND) at[i] = finds[i].bytes.data() + finds[i].at;
    char why[160] = "";
    const unsigned found = takeFound(at, out, why, sizeof why);
    // A reason is present only when both halves were found but overlap. The finder has reported
    // each as found by then, so the refusal needs this note of its own.
    if (why[0])
        dataReportNote("FILE_SECTORS", DATA_MISSING,
                       std::string("refused: its rows and FILE_SECTOR_COUNTS' do not hold together (") + why + ")");
    for (DfFind& f : finds) f = DfFind();
    return found;
}

int gameTablesLoad(const char* path, uint64_t discHash, GameTables* out) {
    FILE* fp = portOpenFileStream(path, nullptr, 0);
    if (!fp) return 0;
    GameTables empty{};
    // An empty table is serialized just to get the expected length and the first 20 bytes, which
    // are the same whatever the disc or the rows.
    std::vector<uint8_t> want = serialize(0, &empty);
    // One byte more than needed, so that a file that is too long reads as a different length and
    // is refused instead of being taken cut short.
    std::vector<uint8_t> b(want.size() + 1);
    size_t got = fread(b.data(), 1, b.size(), fp);
    fclose(fp);
    if (got != want.size() || memcmp(b.data(), want.data(), 20) != 0) return 0;
    const uint8_t* p = b.data();
    // The low half is cast to unsigned before widening; otherwise a half with its top bit set
    // would be sign-extended and fill the upper 32 bits with ones.
    uint64_t sum = (uint32_t)leS32(p + got - 8) | ((uint64_t)(uint32_t)leS32(p + got - 4) << 32);
    if (sum != pfsFnv1a(PFS_FNV_BASIS, p, got - 8)) return 0;
    uint64_t hash = (uint32_t)leS32(p + 20) | ((uint64_t)(uint32_t)leS32(p + 24) << 32);
    // A stored hash of 0 fits any disc; any other must equal this disc's. The rows are copied to
    // out only after this, so a refused file leaves out untouched.
    if (hash != 0 && hash != discHash) return 0;
    p += 28;
    for (int f = 0; f < FILE_COUNT; f++, p += 4) out->sectors[f] = leS32(p);
    for (int f = 0; f < FILE_COUNT; f++, p += 2) out->counts[f] = leU16(p);
    for (int i = 0; i < GAME_RANDOM_COUNT; i++, p += 2) out->random[i] = leU16(p);
    return 1;
}

// The hash given here decides which disc the file will load for, and passing 0 makes one that
// gameTablesLoad accepts for every disc.
int gameTablesSave(const char* path, uint64_t discHash, const GameTables* t) {
    return pcDiscCacheWrite(path, serialize(discHash, t), nullptr, 0);
}

int pcGameTablesInit(const char* cacheDir) {
    const char* image = pcCdDiscPath() ? pcCdDiscPath() : "(no image)";
    // The file system is opened only if it is not open already. It has to be ready before the hash
    // and the checks below, which both read the disc's file list.
    if (!pcCdDataHandle() || (!pfsDiscIsOpen() && pfsDiscOpen(pcCdDisc()) != 0)) {
        fprintf(stderr, "disc: %s has no ISO 9660 file system, so the game's file table cannot be read from it\n",
                image);
        return -1;
    }
    uint64_t hash = pcDiscTreeHash();
    std::string cached = cacheDir ? pcDiscCachePath(cacheDir, kCacheName) : std::string();
    char why[160] = "";
    if (!cached.empty() && gameTablesLoad(cached.c_str(), hash, &gGameTables)) {
        // The checksum shows only that the bytes are as written, and a file with hash 0 is not
        // tied to a disc, so the rows are still tested against this one. A refusal is not fatal:
        // the search below overwrites what it finds.
        if (gameTablesCheck(&gGameTables, GT_ALL, why, sizeof why)) {
            reportCached(cacheDir, cached, &gGameTables);
            gHave = true;
            install(&gGameTables, cacheDir);
            return 0;
        }
        fprintf(stderr, "disc: %s does not fit this disc (%s); searching the disc again\n", cached.c_str(), why);
    }
    unsigned found = gameTablesSearch(&gGameTables, cacheDir);
    if (found != GT_ALL) {
        // Named by what is absent: if only GT_RANDOM was found, the file table is the missing one,
        // and if neither was, both are named.
        const char* missing = found == GT_RANDOM ? "file table" : found == GT_FILE_TABLE ? "random table"
                                                                                       : "file table and the random table";
        // An image that failed under the search may well be the right disc.
        if (cdHandleLost())
            fprintf(stderr, "disc: the game's %s could not be found on %s, which could not be read whole\n", missing,
                    image);
        else
            fprintf(stderr, "disc: the game's %s could not be found on %s; is it the right disc?\n", missing, image);
        return -1;
    }
    gHave = true;
    install(&gGameTables, cacheDir);
    return 0;
}

const GameTables* pcGameTables() { return gHave ? &gGameTables : nullptr; }

// ---- The memory-card screen's table of previous modes: found through the
// table finder by its form (241 four-byte rows whose modes are every field
// stage and 0x1500 once, then a 0 row, with the telling rows' areas).
namespace {

enum { PM_BYTES = STGMCARD_PREV_MODE_ROWS * 4 };

// A row is two single bytes followed by a little-endian 16-bit mode, hence the offset of 2
// wherever a mode is read straight from the file.
void readPrevModes(const uint8_t* p, MemCardModeEntry* out) {
    for (int i = 0; i < STGMCARD_PREV_MODE_ROWS; i++, p += 4) out[i] = {p[0], p[1], (int16_t)leU16(p + 2)};
}

// 0x200 to 0x2EE is 239 modes, and 0x1500 makes 240: one for each of the 241 rows except the
// closing one.
bool prevModeWord(uint16_t m) { return (m >= 0x200 && m <= 0x2EE) || m == 0x1500; }

// How near a place comes: its rows of modes (each once), then the closing
// row and the telling rows.
int checkPrevPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    // The first row's mode rules out almost every place.
    const uint16_t first = leU16(file + at + 2);
    if (!prevModeWord(first)) return whyRefuse(why, cap, "row 0 has mode 0x%X, neither a field mode nor 0x1500", first);
    const int held = ffModeRows(file + at, STGMCARD_PREV_MODE_ROWS - 1, 0x1500);
    if (leU16(file + at + PM_BYTES - 2) != 0)
        return whyRefuseAfter(held, why, cap, "the last row has mode 0x%X, not 0", leU16(file + at + PM_BYTES - 2));
    static MemCardModeEntry rows[STGMCARD_PREV_MODE_ROWS];
    readPrevModes(file + at, rows);
    // A near miss is returned as a negative number that grows with the rows that held: 240 good
    // rows give -241. The added 1 keeps it below zero even when none held.
    return STGMCARD_checkPrevModes(rows, STGMCARD_PREV_MODE_ROWS, why, cap) ? 1 : -(held + 1);
}

// Rows hold a 16-bit mode, so the table starts on an even byte.
const DfTable kPrevTable = {"STGMCARD_prevModes", 4, STGMCARD_PREV_MODE_ROWS, 2, nullptr, 0, checkPrevPlace, nullptr,
                            -1, "saves record area 0"};

}  // namespace

int prevModesScan(const uint8_t* bytes, size_t len, MemCardModeEntry* out) {
    if (!bytes || !out) return 0;
    const std::vector<size_t> at = dfScan(&kPrevTable, bytes, len, nullptr);
    if (at.size() != 1) return 0;
    readPrevModes(bytes + at[0], out);
    return 1;
}

// Every row is given as a telling value, so a match means the whole table is there. The table
// points at the tells array, which is filled before the pointer is returned; later calls write the
// same values again.
const DfTable* gtMemCardPlacesTable() {
    static DfTell tells[STGMCARD_PLACE_ROWS];
    static const DfTable t = {"STGMCARD_places", 4, STGMCARD_PLACE_ROWS, 4, tells, STGMCARD_PLACE_ROWS, nullptr,
                              nullptr, -1, "the memory-card screen's other tables are looked for in every file"};
    for (int i = 0; i < STGMCARD_PLACE_ROWS; i++) tells[i] = {i, 0, 4, (uint32_t)STGMCARD_places[i]};
    return &t;
}

// Returns 1 only when the rows were found and STGMCARD_installPrevModes accepted them. With the
// disc open, any other outcome installs a null table and returns 0.
int pcPrevModesInit(const char* cacheDir) {
    if (!pfsDiscIsOpen()) return 0;
    // The place numbers, given whole, pin the memory-card screen's overlay;
    // the previous modes are looked for only inside it.
    const DfTable* places = gtMemCardPlacesTable();
    DfFind pin;
    dfSearch(&places, 1, cacheDir, &pin);
    dfReport(&places, 1, &pin);
    DfTable pinned = kPrevTable;
    // Without the pin, inFile stays at -1 as in kPrevTable, and the search is not held to one
    // file. The file number must be taken before pin is cleared on the next line.
    pinned.inFile = pin.state == DF_FOUND ? dfFileNumber(pin.file) : -1;
    pin = DfFind();
    const DfTable* table = &pinned;
    DfFind f;
    dfSearch(&table, 1, cacheDir, &f);
    dfReport(&table, 1, &f);
    static MemCardModeEntry rows[STGMCARD_PREV_MODE_ROWS];
    char why[96] = "";
    if (f.state == DF_FOUND) {
        readPrevModes(f.bytes.data() + f.at, rows);
        if (STGMCARD_installPrevModes(rows, STGMCARD_PREV_MODE_ROWS, why, sizeof why)) return 1;
    }
    // Saves record area 0; the summary names the table.
    if (f.state == DF_FOUND) dataReportNote(kPrevTable.name, DATA_MISSING, std::string("refused: ") + why);
    STGMCARD_installPrevModes(nullptr, 0, nullptr, 0);
    return 0;
}
