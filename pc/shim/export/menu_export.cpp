// The menu exporter: every menu screen of the disc cut into PNG pieces with
// its menu.json under data/menus/<screen>/, skipped while the manifest says
// the last full export is still all there.
#include "pc/menu_export.h"

#include "pc/json_out.h"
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

// Handed to menuPiecesExport as the last field of the document. Its arithmetic for u and v is the
// one patchPage in the packer works by: 64 halfwords of a page hold 256 texels at 4 bits and 128
// at 8 bits. Change the two together.
const char kMenuNotes[] =
    "One PNG per piece: a rectangle of the screen's art with the palette the game draws it with (16 colours, or 256 "
    "for mode 8bit; index 0 and every colour the disc leaves as 0x0000 are transparent). The PNG keeps the disc's "
    "index order: edit its pixels and colours, keep its size. Its palette is the menu's, shared by the pieces with "
    "the same clut: a colour changed in one piece changes in all of them, so to recolour one piece alone draw it with "
    "other entries of the palette. A piece is replaced by another of the same size, drawn "
    "where the game draws this one. pages: the size of each page of the screen in halfwords (width, height); the game "
    "loads them side by side, 64 halfwords per page. u and v are texels of that space (page is where the top-left "
    "corner falls: u / 256 for 4bit, u / 128 for 8bit); clut is the palette's column x (halfwords, the screen's "
    "space), row and page, the frame's CLUT row included. frames lists where the game draws the piece: the frame (its "
    "id in the sheet), the slot (the part's position in the frame: slot 0 is drawn last, on top), at (x, y) from the "
    "sprite's origin and the blend of the frame (none, or how it is mixed with what is behind: average, add, "
    "subtract, quarter). outside: true means the rectangle reaches past the pages (those pixels are index 0). A piece "
    "with file null cannot be cut and says why; it is listed so no part of the sheet is dropped silently. Information "
    "only: regenerated from the disc.";

// An empty data string means the exporter is not set up, and menuExportRun then refuses to start.
// The totals belong to the latest run.
struct {
    char data[MENU_DATA_MAX + 1];
    MenuExportIo io;
    MenuExportStats totals;
} gMenuExport;

// One screen to cut: its lower-case name, the list entries of its image and sheet, and the mark
// wantScreens sets for exportScreen to be called.
struct Screen {
    char name[MENU_NAME_MAX + 1];
    MenuListEntry image, sheet;
    bool wanted;
};

// The screens with a sheet, in list order.
std::vector<Screen> screensOf(const std::vector<MenuListEntry>& list) {
    std::vector<Screen> out;
    for (const MenuListEntry& e : list) {
        Screen s = {};
        if (!menuScreenName(e.path, s.name, sizeof s.name)) {
            // A screen file refused for its name alone is worth a log line; other files of the
            // list are passed over in silence. The length is tested first so that the pointer to
            // the last six characters stays inside the string.
            if (imgIsScreenFile(e.path) && strlen(e.path) > 6 && strcmp(e.path + strlen(e.path) - 6, "TM.BIN") == 0)
                plogLine(kLogMenus, "%s: the screen name is not 1 to 47 of a-z, 0-9 and _; left out\n", e.path);
            continue;
        }
        char sheet[MENU_DISC_PATH_MAX + 1];
        const MenuListEntry* found = nullptr;
        // A sheet path that cannot be made leaves found null, so it is reported like a sheet
        // missing from the list.
        if (imgSheetPathOf(e.path, sheet, sizeof sheet))
            for (const MenuListEntry& f : list)
                if (strcmp(f.path, sheet) == 0) found = &f;
        if (!found) {
            plogLine(kLogMenus, "%s has no sheet on the disc; left out\n", e.path);
            continue;
        }
        s.image = e;
        s.sheet = *found;
        out.push_back(s);
    }
    return out;
}

// Marks the screens the setting names and tells whether at least one was found. Words without a
// screen are logged and do not stop the others: "stmcrd,foo" exports stmcrd and complains about
// foo. "all" on a disc without screens returns false with no message.
bool wantScreens(const char* spec, std::vector<Screen>* screens) {
    bool any = false;
    for (const std::string& word : menuSpecWords(spec, 63)) {
        const char* w = word.c_str();
        bool found = false;
        // The mark is only ever set, so a screen named twice, or by both "all" and its name, is
        // still exported once.
        for (Screen& s : *screens)
            if (strcmp(w, "all") == 0 || strcmp(w, s.name) == 0) s.wanted = found = true;
        if (strcmp(w, "all") != 0 && !found)
            plogLine(kLogMenus,
                     "export_menus: \"%s\" is not a screen of the disc (use all, or names like stmcrd separated by "
                     "commas)\n",
                     w);
        any |= found;
    }
    return any;
}

// Reads both files into buffers it owns, cuts them and counts the screen as exported or failed. A
// failure ends this screen alone; the run goes on with the next.
void exportScreen(const Screen& s, const ExpSink* sink, MenuStats* ms) {
    uint8_t* image = menuDiscRead(&gMenuExport.io, s.image.lba, s.image.size);
    uint8_t* sheet = image ? menuDiscRead(&gMenuExport.io, s.sheet.lba, s.sheet.size) : nullptr;
    if (!sheet) {
        // The sheet is read only once the image is there, so a non-null image means the sheet was
        // the one that failed.
        expReadFault(kLogMenus, "cannot read %s from the disc", image ? s.sheet.path : s.image.path);
        free(image);
        gMenuExport.totals.failed++;
        return;
    }
    MenuEmitCtx ctx = {sink, s.name};
    const int r = menuScreenExport(s.name, s.image.path, s.sheet.path, image, (size_t)s.image.size, sheet,
                                   (size_t)s.sheet.size, menuEmitPut, &ctx, ms);
    free(image);
    free(sheet);
    if (r < 0) {
        plogLine(kLogMenus, "cannot cut %s into pieces\n", s.name);
        gMenuExport.totals.failed++;
    } else {
        gMenuExport.totals.screens++;
    }
}

}  // namespace

// Makes "stmcrd" of a path ending in /STMCRDTM.BIN that imgIsScreenFile accepts. The buffer may
// already hold the name when 0 is returned, as the plain-name check comes last; use it only after
// a 1.
int menuScreenName(const char* discPath, char* out, size_t cap) {
    if (!discPath || !out || !imgIsScreenFile(discPath)) return 0;
    const char* name = strrchr(discPath, '/');
    name = name ? name + 1 : discPath;
    const size_t n = strlen(name);
    // The length test must stay first: n is unsigned, and n - 6 would wrap round for a shorter
    // name. The + 1 keeps room for the terminator.
    if (n <= 6 || strcmp(name + n - 6, "TM.BIN") != 0 || n - 6 + 1 > cap || n - 6 > MENU_NAME_MAX) return 0;
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (size_t i = 0; i < n - 6; i++) out[i] = (char)tolower((unsigned char)name[i]);
    out[n - 6] = 0;
    // The name becomes a folder and a JSON string.
    return menuPlainName(out) ? 1 : 0;
}

// Needs no disc access or export state: the bytes come in as arguments and the pieces go out
// through emit.
int menuScreenExport(const char* name, const char* imagePath, const char* sheetPath, const uint8_t* image,
                     size_t imageLen, const uint8_t* sheet, size_t sheetLen, MenuEmitFn emit, void* ctx,
                     MenuStats* stats) {
    ImgPages* pages = imgPagesOpen(image, imageLen);
    // A ready-made JSON member, "files": [image, sheet], with the first four characters of each
    // path dropped. The document keeps a pointer into this string, so it has to live until
    // menuPiecesExport returns.
    std::string disc = "\"files\": [\"";
    jsonAppendEscaped(&disc, strlen(imagePath) > 4 ? imagePath + 4 : imagePath);
    disc += "\", \"";
    jsonAppendEscaped(&disc, strlen(sheetPath) > 4 ? sheetPath + 4 : sheetPath);
    disc += "\"]";
    const MenuPieceDoc doc = {"menus-menu-v1", name, disc.c_str(), nullptr, "menu.json", kMenuNotes};
    const int r = menuPiecesExport(pages, sheet, sheetLen, &doc, emit, ctx, stats);
    imgPagesFree(pages);
    return r;
}

// A null folder or io is stored as empty, which makes menuExportRun return -1.
void menuExportSetup(const char* dataDir, const MenuExportIo* io) {
    snprintf(gMenuExport.data, sizeof gMenuExport.data, "%s", dataDir ? dataDir : "");
    gMenuExport.io = io ? *io : MenuExportIo{};
}

// Returns the number of screens exported, 0 with totals.skipped set when the export is still
// current, or -1 when the setup, the disc list or the setting gives nothing to do.
int menuExportRun(const char* spec) {
    gMenuExport.totals = MenuExportStats{};
    if (!gMenuExport.data[0] || !gMenuExport.io.list || !gMenuExport.io.read || !spec) return -1;
    std::vector<MenuListEntry> list;
    if (!menuDiscList(&gMenuExport.io, &list)) return -1;
    std::vector<Screen> screens = screensOf(list);
    // The setting is answered on every disc: a word naming no screen is said
    // even where the disc has none.
    if (!wantScreens(spec, &screens)) return -1;
    const std::string folder = std::string(gMenuExport.data) + "/menus";
    ExpManifest em;
    ExpStats st = {};
    ExpSink sink;
    if (menuTopicCurrent(&em, kLogMenus, folder, "menus", &sink, &st)) {
        gMenuExport.totals.skipped = 1;
        return 0;
    }
    MenuStats ms = {};
    for (const Screen& s : screens)
        if (s.wanted) exportScreen(s, &sink, &ms);
    // The sink counts into st while the screens are exported, so its numbers are copied after the
    // last one.
    gMenuExport.totals.written = st.written, gMenuExport.totals.kept = st.kept,
    gMenuExport.totals.newFiles = st.newFiles;
    gMenuExport.totals.bytes = st.bytes;
    gMenuExport.totals.pieces = ms.pieces, gMenuExport.totals.unexported = ms.unexported,
    gMenuExport.totals.outside = ms.outside;
    // The mark stands for a full export, so a run over a few screens, or one with a failure, must
    // not set it: the next run would skip what is still missing. It has to be set before the
    // manifest is saved.
    if (menuSpecHasAll(spec, 63) && !gMenuExport.totals.failed) expManMark(&em, "menus", 1);
    // A manifest that cannot be saved counts as a failure in the totals, but the screens written
    // still make up the return value.
    if (expManSave(&em, 1) != 0) gMenuExport.totals.failed++;
    expManFree(&em);
    expWriteFaultsEnd(kLogMenus);
    plogLine(kLogMenus,
             "Done: %d screens in %s/menus, %d pieces (%d with pixels past their pages), %d listed without a PNG, %d "
             "written, %d kept, %d new beside edited, %d failed, %ld bytes\n",
             gMenuExport.totals.screens, gMenuExport.data, gMenuExport.totals.pieces, gMenuExport.totals.outside,
             gMenuExport.totals.unexported, gMenuExport.totals.written, gMenuExport.totals.kept,
             gMenuExport.totals.newFiles, gMenuExport.totals.failed, (long)gMenuExport.totals.bytes);
    return gMenuExport.totals.screens;
}

void menuExportTotals(MenuExportStats* out) {
    if (out) *out = gMenuExport.totals;
}
