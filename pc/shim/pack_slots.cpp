// Finds the card packs' candidate table on the player's disc. Only the first
// pack's rows are known; a place is taken only when it begins with them and
// every one of its 3360 values is a card a pack may hold.
#include "pc/pack_slots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/card_shop.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"

namespace {

// Searches the disc's files for a table of fixed size and keeps the outcome in a cache file tied
// to the disc's hash, so later starts can skip the search. pcPackSlotsInit drives it: it tries the
// cache, searches when that gives no usable answer, saves the result and hands the rows after the
// first pack to the card shop. A table from the cache and one from the scan both have to pass
// packSlotsCheck before they are installed. The disc must be open first.
enum { TABLE_BYTES = PACK_SLOT_ROWS * PACK_SLOT_CANDIDATES * 4, FIRST_PACK_ROWS = 6 };
// Both ends are allowed card numbers.
enum { CARD_LOW = 2, CARD_HIGH = 314 };
// The tables live in program files; larger files are movies and archives.
enum { kMaxSearched = 16 * 1024 * 1024 };
// Eight characters with no terminating zero, so it is not a C string. Reader and writer must pass
// the same one.
const char kMagic[8] = {'Q', 'Z', 'K', 'P', 'A', 'C', 'K', 'S'};
const char kCacheName[] = "pack-slots.bin";
// Cards no pack holds.
const int32_t kNever[] = {7, 13, 19, 25, 31, 32, 33, 34, 35, 69, 112, 155, 198, 241};

// Builds the value byte by byte, low byte first, so neither alignment nor the host's byte order
// matters. The bytes 01 02 00 00 give 513.
int32_t rd32(const uint8_t* p) { return (int32_t)(p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24)); }
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

void readTable(const uint8_t* p, PackSlotTable* out) {
    for (int r = 0; r < PACK_SLOT_ROWS; r++)
        for (int c = 0; c < PACK_SLOT_CANDIDATES; c++, p += 4) out->rows[r][c] = rd32(p);
}

// Does no bounds check: the caller guarantees that TABLE_BYTES can be read from p.
bool firstPackAt(const uint8_t* p) {
    for (int r = 0; r < FIRST_PACK_ROWS; r++)
        for (int c = 0; c < PACK_SLOT_CANDIDATES; c++)
            if (rd32(p + 4 * (r * PACK_SLOT_CANDIDATES + c)) != STCRDSHP_slotCards[r][c]) return false;
    return true;
}

std::vector<uint8_t> serialize(uint64_t hash, const PackSlotTable* t, int found) {
    // The payload has its full size even when nothing was found, because packSlotsLoad asks for
    // exactly TABLE_BYTES. The found flag tells the two cases apart.
    std::vector<uint8_t> pay(TABLE_BYTES);
    uint8_t* p = pay.data();
    for (const auto& row : t->rows)
        for (int32_t v : row) wr32(p, (uint32_t)v), p += 4;
    return pcDiscCacheFrame(kMagic, hash, found ? 1 : 0, pay);
}

int searchDisc(PackSlotTable* out) {
    const PfsFile* boot = pcDiscBootFile();
    // The first call only asks for the count, which sizes the array that the second call fills.
    const int n = pfsList(nullptr, nullptr, 0);
    std::vector<const PfsFile*> files;
    // The boot file goes first, and the loop below leaves it out so that it is not read twice.
    if (boot) files.push_back(boot);
    std::vector<const PfsFile*> all((size_t)(n > 0 ? n : 0));
    if (n > 0) pfsList(nullptr, all.data(), n);
    for (const PfsFile* f : all)
        if (f != boot) files.push_back(f);
    for (const PfsFile* f : files) {
        if (!f || f->size < TABLE_BYTES || f->size > kMaxSearched) continue;
        uint8_t* bytes = pfsDiscRead(f->lba, f->size);
        // A file that cannot be read is skipped and the search goes on.
        if (!bytes) continue;
        const int found = packSlotsScan(bytes, f->size, out);
        // The buffer belongs to this loop. A match has already been copied into out, so it can be
        // released before returning.
        free(bytes);
        if (found) return 1;
    }
    return 0;
}

}  // namespace

// Stops at the first row that fails and names it in why, which may be null.
int packSlotsCheck(const PackSlotTable* t, char* why, size_t cap) {
    for (int r = 0; r < FIRST_PACK_ROWS; r++)
        if (memcmp(t->rows[r], STCRDSHP_slotCards[r], sizeof t->rows[r]) != 0) {
            if (why && cap) snprintf(why, cap, "row %d is not the first pack's", r);
            return 0;
        }
    for (int r = 0; r < PACK_SLOT_ROWS; r++)
        for (int32_t v : t->rows[r]) {
            bool never = false;
            for (int32_t c : kNever) never = never || v == c;
            if (v < CARD_LOW || v > CARD_HIGH || never) {
                if (why && cap) snprintf(why, cap, "row %d holds card %d, which no pack holds", r, v);
                return 0;
            }
        }
    return 1;
}

int packSlotsScan(const uint8_t* bytes, size_t len, PackSlotTable* out) {
    if (!bytes || !out || len < TABLE_BYTES) return 0;
    // Static to keep a table of 3360 values off the stack, so two scans must not run at the same
    // time. out is written only after a full match.
    static PackSlotTable candidate;
    // Moves one byte at a time, so the table is found at any alignment. A buffer of exactly
    // TABLE_BYTES gets one try.
    for (size_t o = 0; o + TABLE_BYTES <= len; o++) {
        // Comparing the first value alone rejects nearly all positions cheaply before the six rows
        // are compared.
        if (rd32(bytes + o) != STCRDSHP_slotCards[0][0] || !firstPackAt(bytes + o)) continue;
        readTable(bytes + o, &candidate);
        if (!packSlotsCheck(&candidate, nullptr, 0)) continue;
        memcpy(out, &candidate, sizeof candidate);
        return 1;
    }
    return 0;
}

// There are three outcomes: 0 with searched 0 means no usable cache, 0 with searched 1 means an
// earlier search found nothing, and 1 means out holds the table.
int packSlotsLoad(const char* path, uint64_t discHash, PackSlotTable* out, int* searched) {
    if (searched) *searched = 0;
    std::vector<uint8_t> pay;
    uint32_t found = 0;
    if (!pcDiscCacheRead(path, kMagic, discHash, TABLE_BYTES, &pay, &found)) return 0;
    readTable(pay.data(), out);
    if (searched) *searched = 1;
    return found == 1;
}

int packSlotsSave(const char* path, uint64_t discHash, const PackSlotTable* t, int found) {
    return pcDiscCacheWrite(path, serialize(discHash, t, found));
}

int pcPackSlotsInit(const char* cacheDir) {
    if (!pfsDiscIsOpen()) return 0;
    static PackSlotTable table;
    const uint64_t hash = pcDiscTreeHash();
    // Without a cache directory the path stays empty, which turns off both loading and saving.
    const std::string cached = cacheDir ? pcDiscCachePath(cacheDir, kCacheName) : std::string();
    int searched = 0;
    int found = cached.empty() ? 0 : packSlotsLoad(cached.c_str(), hash, &table, &searched);
    // A cached table must still hold every known property.
    if (found && !packSlotsCheck(&table, nullptr, 0)) searched = found = 0;
    if (!searched) {
        // A failed search is saved as well, so a disc without the table is not searched at every
        // start.
        found = searchDisc(&table);
        if (!cached.empty()) {
            portMkdirs(cacheDir);
            if (!packSlotsSave(cached.c_str(), hash, &table, found))
                fprintf(stderr, "disc: cannot write %s; the disc will be searched again next time\n", cached.c_str());
        }
    }
    if (!found) {
        STCRDSHP_clearPackSlots();
        fprintf(stderr, "disc: the card packs' candidate table was not found on the disc; every pack draws from the "
                        "first pack's slots\n");
        return 0;
    }
    // Skips the six rows already known and passes 6 as the first row's number. The table is
    // static, so the pointer stays valid after this returns.
    STCRDSHP_installPackSlots(table.rows + FIRST_PACK_ROWS, FIRST_PACK_ROWS, (int)PACK_SLOT_ROWS - (int)FIRST_PACK_ROWS);
    return 1;
}
