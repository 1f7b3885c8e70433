// The naming overlays' glyph and icon rows on the player's disc. Every row
// shows the font's first style's picture (bytes 0-6 as the installed font's
// row); only the offsets and advances are the overlay's own. As the same rows
// lie in three overlays, each overlay is pinned first: the player naming's by
// its sparkle frames, the partner naming's by its menu windows, the deck
// editor's by the kana key pages in the one file that holds neither of the
// other pins (the key pages lie in all three naming overlays).
#include "pc/name_glyphs_find.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/deck_editor.h"
#include "engine/text.h"
#include "menus/partner_name.h"
#include "menus/player_name.h"
#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/pfs.h"
#include "pc/why_text.h"
#include "shared/name_entry.h"
#include "shared/le_bytes.h"

namespace {

static_assert(sizeof(Glyph) == 11, "a glyph row is 11 bytes on the disc");
enum { PICTURE = 7 };  // page, u, v, clutX, clutY, w, h
enum { PIN_PLAYER, PIN_PARTNER, PIN_DECK, PINS };


// The two pins given whole, as their bytes lie on the disc.
std::vector<uint8_t> playerPinBytes() {
    std::vector<uint8_t> b;
    for (const SparkleFrame& f : STPLNMET_sparkleFrames) leAdd32(&b, f.delay), leAdd32(&b, f.sprite);
    return b;
}

std::vector<uint8_t> partnerPinBytes() {
    std::vector<uint8_t> b;
    for (const VknameWindowRow& r : STVKNAME_menuWindows) leAdd32(&b, r.text), leAdd32(&b, r.x), leAdd32(&b, r.y);
    return b;
}

bool holds(const uint8_t* file, size_t len, const std::vector<uint8_t>& what) {
    return std::search(file, file + len, what.begin(), what.end()) != file + len;
}

std::vector<DfTell> wordTells(const std::vector<uint8_t>& bytes, int rowSize) {
    std::vector<DfTell> t;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        t.push_back({(int32_t)(i / (size_t)rowSize), (uint16_t)(i % (size_t)rowSize), 4, leU32(&bytes[i])});
    return t;
}

// The deck editor's overlay: the kana pages lie in every naming overlay, so
// the one taken is the file without the other two overlays' pins.
int deckPlace(const DfTable*, const uint8_t* file, size_t len, size_t, char* why, size_t cap) {
    static const std::vector<uint8_t> player = playerPinBytes(), partner = partnerPinBytes();
    if (holds(file, len, player)) return whyRefuse(why, cap, "the player naming's overlay (its sparkle frames)");
    if (holds(file, len, partner)) return whyRefuse(why, cap, "the partner naming's overlay (its menu windows)");
    return 1;
}

struct Pins {
    std::vector<DfTell> player, partner, deck;
    DfTable tables[PINS];
    Pins() {
        player = wordTells(playerPinBytes(), 8);
        partner = wordTells(partnerPinBytes(), 12);
        // Every cell's kind and code; the codes first, as the scan keys on
        // the first two values and a kana code is a rarer byte than a kind.
        std::vector<DfTell> kinds;
        for (int p = 0; p < 2; p++)
            for (int r = 0; r < NAME_KEY_ROWS; r++)
                for (int c = 0; c < NAME_KEY_COLUMNS; c++) {
                    const NameKey& k = NAME_KEYS_KANA[p].cells[r][c];
                    const int32_t cell = (p * NAME_KEY_ROWS + r) * NAME_KEY_COLUMNS + c;
                    deck.push_back({cell, 1, 1, k.code});
                    kinds.push_back({cell, 0, 1, (uint8_t)k.kind});
                }
        std::stable_partition(deck.begin(), deck.end(), [](const DfTell& t) { return t.value != 0; });
        deck.insert(deck.end(), kinds.begin(), kinds.end());
        tables[PIN_PLAYER] = {"STPLNMET_sparkleFrames", 8, 29, 4, player.data(), (int)player.size(), nullptr,
                              nullptr, -1, "the player naming's glyph rows are derived from the font"};
        tables[PIN_PARTNER] = {"STVKNAME_menuWindows", 12, 5, 4, partner.data(), (int)partner.size(), nullptr,
                               nullptr, -1, "the partner naming's glyph rows are derived from the font"};
        tables[PIN_DECK] = {"STCRDDEK_keyCharsJp", 2, 2 * NAME_KEY_ROWS * NAME_KEY_COLUMNS, 1, deck.data(),
                            (int)deck.size(), deckPlace, nullptr, -1,
                            "the deck editor's glyph rows are derived from the font"};
    }
};

// ---- The rows of one overlay.

// Every row shows the installed font's picture of the same glyph or icon.
int samePictures(const uint8_t* p, const Glyph* font, int rows, char* why, size_t cap) {
    for (int r = 0; r < rows; r++, p += sizeof(Glyph))
        if (memcmp(p, &font[r], PICTURE) != 0)
            return whyRefuse(why, cap, "row %d is not the picture of the font's row %d", r, r);
    return 1;
}

// The partner naming keeps a second table of the same rows for its menu: the
// place taken is the first of exactly two, the other lying after it.
int secondCopyAfter(const DfTable* t, const uint8_t* file, size_t len, size_t at, char* why, size_t cap) {
    if (!t->user) return 1;
    const size_t size = (size_t)t->rowSize * t->rowCount;
    const uint8_t* rows = file + at;
    const uint8_t* from = rows + 1;
    if (std::search(from, file + len, rows, rows + size) == file + len)
        return whyRefuse(why, cap, "no second copy (the menu's) follows it");
    return 1;
}

int glyphsPlace(const DfTable* t, const uint8_t* file, size_t len, size_t at, char* why, size_t cap) {
    return samePictures(file + at, FONT_GLYPHS_1, FONT_GLYPH_ROWS, why, cap) &&
           secondCopyAfter(t, file, len, at, why, cap);
}

int iconsPlace(const DfTable* t, const uint8_t* file, size_t len, size_t at, char* why, size_t cap) {
    return samePictures(file + at, FONT_ICONS_1, FONT_ICON_ROWS, why, cap) && secondCopyAfter(t, file, len, at, why, cap);
}

// Glyph 0 as the game gives it: page 1 at (96, 18), 8 by 12, offsets (4, 3),
// advance 6; u and v lead, the rarer bytes.
const DfTell kGlyphTells[] = {{0, 1, 1, 96}, {0, 2, 1, 18}, {0, 0, 1, 1}, {0, 5, 1, 8},
                              {0, 6, 1, 12}, {0, 7, 1, 4},  {0, 8, 1, 3}, {0, 9, 1, 6}};

struct Overlay {
    const char* glyphs;
    const char* icons;
    int pin;
    TextStyle* styles[2];
};
const Overlay kOverlays[PINS] = {
    {"STPLNMET_nameGlyphs", "STPLNMET_nameIcons", PIN_PLAYER, {&STPLNMET_nameStyle, nullptr}},
    {"STVKNAME_nameGlyphs", "STVKNAME_nameIcons", PIN_PARTNER, {&STVKNAME_nameStyle, &STVKNAME_menuStyle}},
    {"STCRDDEK_nameGlyphs", "STCRDDEK_nameIcons", PIN_DECK, {&STCRDDEK_nameStyle, nullptr}},
};

const char* kRowsWithout = "the name windows centre the font's glyphs instead";

// The installed font's first icon rows' pictures: the icon tables' telling
// values, read from the disc with the font.
std::vector<DfTell> iconTells() {
    std::vector<DfTell> t;
    for (int r = 0; r < 2; r++)
        for (int b : {1, 2, 0, 3, 4, 5, 6})
            t.push_back({r, (uint16_t)b, 1, ((const uint8_t*)&FONT_ICONS_1[r])[b]});
    return t;
}

void install(const Overlay& o, const DfFind& glyphs, const DfFind& icons) {
    static Glyph g[FONT_GLYPH_ROWS], i[FONT_ICON_ROWS];
    if (glyphs.state == DF_FOUND) memcpy(g, glyphs.bytes.data() + glyphs.at, sizeof g);
    if (icons.state == DF_FOUND) memcpy(i, icons.bytes.data() + icons.at, sizeof i);
    for (TextStyle* s : o.styles)
        if (s)
            nameStyleInstall(s, glyphs.state == DF_FOUND ? g : nullptr, icons.state == DF_FOUND ? i : nullptr);
}

}  // namespace

const DfTable* ngPinTable(int which) {
    static const Pins pins;
    return which >= 0 && which < PINS ? &pins.tables[which] : nullptr;
}

unsigned pcNameGlyphsInit(const char* cacheDir) {
    for (const Overlay& o : kOverlays)
        for (TextStyle* s : o.styles)
            if (s) nameStyleInstall(s, nullptr, nullptr);
    if (!pfsDiscIsOpen()) return 0;
    const DfTable* pinTables[PINS] = {ngPinTable(0), ngPinTable(1), ngPinTable(2)};
    DfFind pinFinds[PINS];
    dfSearch(pinTables, PINS, cacheDir, pinFinds);
    dfReport(pinTables, PINS, pinFinds);
    if (!fontLayoutInstalled()) {
        for (const Overlay& o : kOverlays)
            for (const char* name : {o.glyphs, o.icons})
                dataReportNote(name, DATA_MISSING, std::string("the font layout is missing; ") + kRowsWithout);
        return 0;
    }
    // The rows are looked for only inside each pinned overlay; an overlay
    // without its pin is not searched (its rows lie in the others too).
    static std::vector<DfTell> icons;
    icons = iconTells();
    DfTable rows[2 * PINS];
    const DfTable* wanted[2 * PINS];
    int n = 0, of[2 * PINS];
    for (int k = 0; k < PINS; k++) {
        const Overlay& o = kOverlays[k];
        if (pinFinds[o.pin].state != DF_FOUND) {
            for (const char* name : {o.glyphs, o.icons})
                dataReportNote(name, DATA_MISSING,
                               std::string("its overlay is not pinned (") + pinTables[o.pin]->name +
                                   " is missing); " + kRowsWithout);
            continue;
        }
        const int32_t file = dfFileNumber(pinFinds[o.pin].file);
        const void* twice = o.styles[1] ? &o : nullptr;
        rows[n] = {o.glyphs, sizeof(Glyph), FONT_GLYPH_ROWS, 1, kGlyphTells,
                   (int)(sizeof kGlyphTells / sizeof kGlyphTells[0]), glyphsPlace, twice, file, kRowsWithout};
        rows[n + 1] = {o.icons, sizeof(Glyph), FONT_ICON_ROWS, 1, icons.data(), (int)icons.size(), iconsPlace, twice,
                       file, kRowsWithout};
        wanted[n] = &rows[n];
        wanted[n + 1] = &rows[n + 1];
        of[n] = of[n + 1] = k;
        n += 2;
    }
    for (DfFind& f : pinFinds) f = DfFind();
    if (n == 0) return 0;
    std::vector<DfFind> finds((size_t)n);
    dfSearch(wanted, n, cacheDir, finds.data());
    dfReport(wanted, n, finds.data());
    unsigned installed = 0;
    for (int j = 0; j < n; j += 2) {
        install(kOverlays[of[j]], finds[(size_t)j], finds[(size_t)j + 1]);
        if (finds[(size_t)j].state == DF_FOUND && finds[(size_t)j + 1].state == DF_FOUND) installed |= 1u << of[j];
    }
    return installed;
}
