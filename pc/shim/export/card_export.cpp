// The card exporter: every card face of the five card packs as
// data/cards/c<nnn>/face.png with its card.json, skipped while the manifest
// says the last full export is still all there.
#include "pc/card_export.h"

#include "pc/manifest.h"
#include "pc/menu_spec.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the picture and a JSON description of each requested card through expPut, which keeps
// files the player edited. cardExportSetup must come first, since it stores the data folder and
// disc callbacks that cardExportRun needs. A run turns the spec into a table of wanted numbers,
// stops early if the manifest is current, then reads one pack at a time and hands it to
// imgCardFaces, which calls back onFace. Counts gather in gCardExport.totals, and cardExportTotals
// copies them out.
enum { CARD_MAX = 320, CARD_JSON_MAX = 640 };

struct {
    char data[MENU_DATA_MAX + 1];
    MenuExportIo io;
    CardExportStats totals;
} gCardExport;

struct FaceCtx {
    const bool* want;
    const ExpSink* sink;
    ExpManifest* em;
    const char* pack;  // disc path
};

// True when at least one word was valid. A bad word is logged and passed over, so "c012,foo" still
// exports card 12.
bool wantCards(const char* spec, bool want[CARD_MAX + 1]) {
    bool any = false;
    for (const std::string& w : menuSpecWords(spec, 31)) {
        if (w == "all") {
            for (int n = 1; n <= CARD_MAX; n++) want[n] = true;
            any = true;
            continue;
        }
        // The comparison adds 1 to step over a leading c: "c012" is read as "012", giving 12.
        const char* d = w.c_str() + (w[0] == 'c');
        // At most three digits reach atoi, so it cannot overflow; other words become 0 and fail
        // the range check below.
        const bool number = *d && strlen(d) <= 3 && strspn(d, "0123456789") == strlen(d);
        const int n = number ? atoi(d) : 0;
        if (n < 1 || n > CARD_MAX) {
            plogLine(kLogCards, "export_cards: \"%s\" is not a card (use all, or numbers like c012 separated by commas)\n",
                     w.c_str());
            continue;
        }
        want[n] = any = true;
    }
    return any;
}

// Returns 0 for an unwanted card as well as for a finished one, so only a real failure is
// negative.
int onFace(void* ud, int number, const uint8_t* png, size_t len) {
    const FaceCtx* c = (const FaceCtx*)ud;
    if (number < 1 || number > CARD_MAX || !c->want[number]) return 0;
    char folder[8], path[32], key[24], rel[64];
    if (imgCardFolder(number, folder, sizeof folder) != 0) return -1;
    snprintf(key, sizeof key, "qzk:card/%d", number);
    size_t i = 0;
    // Drops the first four characters of the disc path and lowers the rest: "AAA/X.BIN" gives
    // "x.bin". The path must be at least that long.
    for (const char* s = c->pack + 4; *s && i + 1 < sizeof rel; s++) rel[i++] = (char)tolower((unsigned char)*s);
    rel[i] = 0;
    char json[CARD_JSON_MAX + 1];
    // The index restarts with every 64 cards: card 130 has index 129 % 64 = 1, and 2 * 64 + 1 + 1
    // leads back to 130.
    const int n = snprintf(json, sizeof json,
                           "{\n  \"format\": \"cards-card-v1\",\n  \"name\": \"%s\",\n  \"id\": \"%s\",\n  \"number\": "
                           "%d,\n  \"disc\": { \"file\": \"%s\", \"index\": %d },\n  \"face\": \"face.png\",\n  "
                           "\"notes\": \"Information only: regenerated from the disc. face.png is the card's picture; "
                           "edit it, keep it 32x32 with at most 256 colours. number is the game's card number (card "
                           "file * 64 + index + 1).\"\n}\n",
                           folder, key, number, rel, (number - 1) % 64);
    // A cut JSON text is refused before either file is written.
    if (n < 0 || n >= (int)sizeof json) return -1;
    snprintf(path, sizeof path, "%s/face.png", folder);
    if (expPut(c->sink, path, png, len) != 0) return -1;
    snprintf(path, sizeof path, "%s/card.json", folder);
    if (expPut(c->sink, path, json, (size_t)n) != 0 || menuManName(c->em, folder, key) != 0) return -1;
    // Reached only when both files and the name are in place; files that were kept count too.
    gCardExport.totals.cards++;
    return 0;
}

}  // namespace

void cardExportSetup(const char* dataDir, const MenuExportIo* io) {
    snprintf(gCardExport.data, sizeof gCardExport.data, "%s", dataDir ? dataDir : "");
    gCardExport.io = io ? *io : MenuExportIo{};
}

int cardExportRun(const char* spec) {
    gCardExport.totals = CardExportStats{};
    bool want[CARD_MAX + 1] = {};
    // wantCards stands last because it needs a non-null spec and logs bad words.
    if (!gCardExport.data[0] || !gCardExport.io.list || !gCardExport.io.read || !spec || !wantCards(spec, want))
        return -1;
    const std::string folder = std::string(gCardExport.data) + "/cards";
    ExpManifest em;
    ExpStats st = {};
    ExpSink sink;
    if (menuTopicCurrent(&em, kLogCards, folder, "cards", &sink, &st)) {
        gCardExport.totals.skipped = 1;
        return 0;
    }
    std::vector<MenuListEntry> list;
    menuDiscList(&gCardExport.io, &list);
    for (const MenuListEntry& e : list) {
        if (!imgIsCardFile(e.path)) continue;
        // The buffer belongs to this loop and is freed after its faces are done; an unreadable
        // pack is counted and the others still run.
        uint8_t* file = menuDiscRead(&gCardExport.io, e.lba, e.size);
        if (!file) {
            expReadFault(kLogCards, "cannot read %s from the disc", e.path);
            gCardExport.totals.failed++;
            continue;
        }
        FaceCtx ctx = {want, &sink, &em, e.path};
        if (imgCardFaces(e.path, file, (size_t)e.size, onFace, &ctx) < 0) {
            plogLine(kLogCards, "cannot convert a card of %s\n", e.path);
            gCardExport.totals.failed++;
        }
        free(file);
    }
    gCardExport.totals.written = st.written, gCardExport.totals.kept = st.kept,
    gCardExport.totals.newFiles = st.newFiles;
    gCardExport.totals.bytes = st.bytes;
    // Only a faultless run over all cards sets the mark. After a run for "c012" alone it stays
    // unset, so a later full export is not skipped. It must precede the save, which writes only a
    // changed manifest.
    if (!gCardExport.totals.failed && menuSpecHasAll(spec, 31)) expManMark(&em, "cards", 1);
    if (expManSave(&em, 1) != 0) gCardExport.totals.failed++;
    expManFree(&em);
    expWriteFaultsEnd(kLogCards);
    plogLine(kLogCards, "Done: %d cards in %s/cards, %d written, %d kept, %d new beside edited, %d failed, %ld bytes\n",
             gCardExport.totals.cards, gCardExport.data, gCardExport.totals.written, gCardExport.totals.kept,
             gCardExport.totals.newFiles, gCardExport.totals.failed, (long)gCardExport.totals.bytes);
    return gCardExport.totals.cards;
}

void cardExportTotals(CardExportStats* out) {
    if (out) *out = gCardExport.totals;
}
