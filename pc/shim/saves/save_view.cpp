/*
 * Turns a saved game block into an indented JSON text and puts that text on disk. saveViewBuild
 * copies the block into a GameState, then runs the put helpers in a fixed order over one growing
 * View, so that order is the order of members in the text. A failure anywhere in the text sets the
 * View's bad flag, which is checked once at the end. Names come from callbacks given to
 * saveViewSetContext, which must be called beforehand if mods and names are to appear.
 * saveViewWriteFile is a separate step that takes any finished text.
 */
#include "pc/save_view.h"

#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/port_paths.h"
#include "pc/text_codec.h"
#include "pc/why_text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

enum { VIEW_START = 4096, VIEW_PIECE = 512, GAME_TECH_LAST = 443, GAME_FORM_LAST = 470 };

// A copy of the caller's struct, zeroed when there is none. Only the struct is copied, so the
// functions it points to must stay callable while views are built.
SaveViewCtx CTX;
bool HAVE_CTX;

// While text is set it ends in a zero byte at text[len], and cap counts that byte. Once bad is set
// it stays set, and later appends do nothing.
struct View {
    char* text;
    size_t len;
    size_t cap;
    bool bad;
};

void append(View& v, const char* s, size_t n) {
    if (v.bad) return;
    // The extra 1 is room for the closing zero. Capacity doubles until the piece fits: with len
    // 4000, cap 4096 and n 200, 4201 bytes are needed and cap becomes 8192.
    if (v.len + n + 1 > v.cap) {
        size_t cap = v.cap ? v.cap : size_t(VIEW_START);
        while (v.len + n + 1 > cap) cap *= 2;
        // The result goes to a second pointer because a failed realloc leaves the old block
        // allocated; v.text must still hold it so that saveViewBuild can free it.
        char* grown = static_cast<char*>(realloc(v.text, cap));
        if (!grown) {
            v.bad = true;
            return;
        }
        v.text = grown;
        v.cap = cap;
    }
    memcpy(v.text + v.len, s, n);
    v.len += n;
    v.text[v.len] = 0;
}

// Formats one piece of at most 511 characters. A longer one spoils the whole view instead of being
// cut, since cut JSON would not parse. Text of unknown length goes through putString, which has no
// such limit.
__attribute__((format(printf, 2, 3))) void put(View& v, const char* fmt, ...) {
    char line[VIEW_PIECE];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n < 0 || n >= VIEW_PIECE) {
        v.bad = true;
        return;
    }
    append(v, line, size_t(n));
}

// A JSON string: quotes and backslashes escaped, control bytes as \n or \u00XX.
void putString(View& v, const char* s) {
    append(v, "\"", 1);
    for (const char* p = s ? s : ""; *p; p++) {
        // Unsigned, so that bytes from 0x80 up are copied as they are and not taken for control
        // bytes below 0x20.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            char e[2] = {'\\', char(c)};
            append(v, e, 2);
        } else if (c == '\n') {
            append(v, "\\n", 2);
        } else if (c < 0x20) {
            put(v, "\\u%04x", c);
        } else {
            append(v, p, 1);
        }
    }
    append(v, "\"", 1);
}

// The field need not hold a closing zero, so the length is bounded at 24 bytes. A failed decode
// still writes an empty string, but bad makes saveViewBuild drop the result.
void putGameText(View& v, const char* field) {
    size_t n = strnlen(field, 24);
    char* text = tcDecode(reinterpret_cast<const uint8_t*>(field), n);
    if (!text) v.bad = true;
    putString(v, text ? text : "");
    free(text);
}

bool named(const char* s) { return s && s[0]; }

// Adds a name member after an id already written, hence the leading comma. Without a context, a
// callback or a non-empty name the member is left out and the id stands alone.
void putName(View& v, const char* (*nameOf)(int32_t), int32_t id) {
    const char* name = HAVE_CTX && nameOf ? nameOf(id) : nullptr;
    if (!named(name)) return;
    append(v, ", \"name\": ", 10);
    putString(v, name);
}

// Disc partners from the saved block, added ones from the live table.
const Partner* partnerOf(const GameState* g, int32_t p) { return pcPartnerSaved(g, p); }

void openArray(View& v, const char* name, bool* first) {
    put(v, "  \"%s\": [", name);
    *first = true;
}

void item(View& v, bool* first) {
    append(v, *first ? "\n    {" : ",\n    {", *first ? 6 : 7);
    *first = false;
}

// An empty array closes on its own line as []. The last flag leaves out the comma, which JSON does
// not allow after the final member.
void closeArray(View& v, bool first, bool last) {
    if (!first) append(v, "\n  ", 3);
    append(v, last ? "]\n" : "],\n", last ? 2 : 3);
}

void putMods(View& v) {
    append(v, "  \"mods\": [", 11);
    for (int i = 0; HAVE_CTX && i < CTX.modCount; i++) {
        if (i) append(v, ", ", 2);
        append(v, "{\"name\": ", 9);
        putString(v, CTX.modName ? CTX.modName(i) : "");
        append(v, ", \"version\": ", 13);
        putString(v, CTX.modVersion ? CTX.modVersion(i) : "");
        append(v, "}", 1);
    }
    append(v, "],\n", 3);
}

void putPartners(View& v, const GameState* g) {
    bool first;
    openArray(v, "partners", &first);
    for (int32_t p = 0; p < pcPartnerCount(); p++) {
        const Partner* r = partnerOf(g, p);
        if (!r->unlocked) continue;
        item(v, &first);
        put(v, "\"index\": %d, ", p);
        // Only partners past the disc ones get an id string beside their index.
        if (p >= GAME_DISC_PARTNERS) {
            append(v, "\"id\": ", 6);
            putString(v, pcPartnerName(p));
            append(v, ", ", 2);
        }
        append(v, "\"name\": ", 8);
        putGameText(v, r->info.name);
        // The stats are printed as unsigned 16-bit values, so a stored -1 would show as 65535.
        put(v, ", \"level\": %u, \"hp\": %u, \"maxHp\": %u}", unsigned(uint16_t(r->info.stats[0])),
            unsigned(uint16_t(r->info.stats[2])), unsigned(uint16_t(r->info.stats[3])));
    }
    closeArray(v, first, false);
}

// Goes through every partner, unlocked or not, unlike putPartners.
void putModTechs(View& v, const GameState* g) {
    bool first;
    openArray(v, "modTechs", &first);
    for (int32_t p = 0; p < pcPartnerCount(); p++) {
        const PartnerStats& s = partnerOf(g, p)->info;
        for (int e = 0; e < PARTNER_ENTRY_COUNT; e++)
            for (int k = 0; k < 6; k++) {
                // Only the low 13 bits are the id. For example 0x21BC gives 0x1BC, which is 444
                // and is listed, while 443 and below are skipped.
                int32_t id = uint16_t(s.entries[e].skills[k]) & 0x1FFF;
                if (id <= GAME_TECH_LAST) continue;
                item(v, &first);
                put(v, "\"partner\": %d, \"entry\": %d, \"slot\": %d, \"id\": %d", p, e, k, id);
                putName(v, CTX.techName, id);
                append(v, "}", 1);
            }
    }
    closeArray(v, first, false);
}

void putModForms(View& v, const GameState* g) {
    bool first;
    openArray(v, "modForms", &first);
    for (int32_t p = 0; p < pcPartnerCount(); p++) {
        const PartnerStats& s = partnerOf(g, p)->info;
        for (int e = 0; e < PARTNER_ENTRY_COUNT; e++) {
            int32_t id = s.entries[e].id;
            if (id <= GAME_FORM_LAST) continue;
            item(v, &first);
            put(v, "\"partner\": %d, \"entry\": %d, \"id\": %d", p, e, id);
            putName(v, CTX.formName, id);
            append(v, "}", 1);
        }
    }
    closeArray(v, first, false);
}

// An item with neither a count nor an equipped number is skipped, which keeps the list to what the
// player has.
void putItem(View& v, bool* first, int32_t id, int count, int equipped) {
    if (!count && !equipped) return;
    item(v, first);
    put(v, "\"id\": %d", id);
    putName(v, CTX.itemName, id);
    put(v, ", \"count\": %d", count);
    if (equipped) put(v, ", \"equipped\": %d", equipped);
    append(v, "}", 1);
}

void putInventory(View& v, const GameState* g) {
    bool first;
    openArray(v, "inventory", &first);
    for (int32_t id = 0; id < GAME_ITEM_COUNT; id++) putItem(v, &first, id, g->itemsCard[id], g->equippedItemsCard[id]);
    // Ids from GAME_ITEM_COUNT up are not read from the block but from the live counters, so the
    // view matches the save only if it is built while those still hold the saved values.
    for (int32_t id = GAME_ITEM_COUNT; id < pcExtItemCapacity(); id++)
        putItem(v, &first, id, *pcItemCountRef(id), *pcItemEquippedRef(id));
    closeArray(v, first, true);
}

}  // namespace

void saveViewSetContext(const SaveViewCtx* ctx) {
    HAVE_CTX = ctx != nullptr;
    CTX = ctx ? *ctx : SaveViewCtx{};
}

// Returns malloc'd text that the caller frees, or null when the block is missing or too short,
// memory runs out or a piece failed. Partial text is never returned.
char* saveViewBuild(const uint8_t* game, size_t length, int slot, uint32_t sequence) {
    if (!game || length < GAME_SAVED_SIZE) return nullptr;
    // The block is copied so that the fields are read aligned.
    GameState* g = static_cast<GameState*>(calloc(1, sizeof(GameState)));
    if (!g) return nullptr;
    // Only the saved part is filled; whatever GameState holds beyond it stays zero from calloc.
    memcpy(g, game, GAME_SAVED_SIZE);
    View v = {};
    append(v, "{\n  \"format\": \"qzksave-view-v1\",\n", 33);
    put(v,
        "  \"notes\": \"READ-ONLY view of slot%d.qzksave, rewritten on every save. The game never reads this file: "
        "editing it changes nothing. Item names come from the game's own text and from mods (\\\"<mod>:<name>\\\").\",\n",
        slot);
    put(v, "  \"slot\": %d,\n  \"sequence\": %u,\n  \"portVersion\": \"2.0.0\",\n", slot, sequence);
    putMods(v);
    append(v, "  \"player\": ", 12);
    putGameText(v, g->name);
    put(v, ",\n  \"money\": %d,\n", g->money);
    put(v, "  \"playTime\": {\"hours\": %d, \"minutes\": %d, \"seconds\": %d},\n", g->playTime.hours,
        g->playTime.minutes, g->playTime.seconds);
    put(v, "  \"progress\": %d,\n  \"place\": %u,\n  \"placeArg\": %u,\n", g->progress, unsigned(g->place),
        unsigned(g->placeArg));
    put(v, "  \"party\": [%d, %d, %d],\n", g->party[0], g->party[1], g->party[2]);
    putPartners(v, g);
    putModTechs(v, g);
    putModForms(v, g);
    putInventory(v, g);
    append(v, "}\n", 2);
    free(g);
    if (v.bad) {
        free(v.text);
        return nullptr;
    }
    return v.text;
}

// Writes beside the target and renames over it, so a failed write leaves the earlier file whole.
// Returns 1 on success, else the result of whyRefuse with the reason in why.
int saveViewWriteFile(const char* path, const char* text, char* why, size_t cap) {
    char tmp[1100], kind[64];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (n <= 0 || size_t(n) >= sizeof tmp) return whyRefuse(why, cap, "%s", strerror(ENAMETOOLONG));
    // What is not a file is not renamed over: it would be gone without a word.
    if (portNotFile(path, kind, sizeof kind)) return whyRefuse(why, cap, "%s", kind);
    char refused[sizeof tmp + 64];
    FILE* f = portCreateTempStream(tmp, refused, sizeof refused);
    if (!f) return whyRefuse(why, cap, "its temporary copy %s", refused);
    size_t len = strlen(text);
    bool ok = fwrite(text, 1, len, f) == len;
    // fclose comes first in the expression so that it runs even after a short write. Its result
    // counts because buffered bytes may only reach the file then.
    ok = (fclose(f) == 0) && ok;
    if (ok && rename(tmp, path) == 0) return 1;
    // Kept before unlink, which can change errno.
    const int err = errno;
    unlink(tmp);
    return whyRefuse(why, cap, "%s", strerror(err ? err : EIO));
}
