// The sprite exporter: every field sprite archive of the disc but the
// partners' as data/sprites/<folder>/, one PNG per frame and a sprite.json,
// skipped while the manifest says the last full export is still all there.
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

// One static record serves the whole exporter: onFile and exportSprite add to its totals directly,
// so only one run may be under way at a time, and spriteExportRun clears the totals before
// anything else.
struct {
    char data[MENU_DATA_MAX + 1];
    MenuExportIo io;
    SpriteExportStats totals;
} gSpriteExport;

struct FrameCtx {
    const ExpSink* sink;
    const char* folder;
};

// Joins folder and file name into the path the sink takes. A path of 96 characters or more is
// refused with -1, since a shortened one would name another file.
int onFile(void* ud, const char* name, const uint8_t* bytes, size_t len) {
    const FrameCtx* c = (const FrameCtx*)ud;
    char path[96];
    if (snprintf(path, sizeof path, "%s/%s", c->folder, name) >= (int)sizeof path) return -1;
    if (expPut(c->sink, path, bytes, len) != 0) return -1;
    const size_t n = strlen(name);
    // Counted only after the sink took the file, and only for a .png ending, so the sprite.json
    // does not add to the frames.
    if (n >= 4 && strcmp(name + n - 4, ".png") == 0) gSpriteExport.totals.frames++;
    return 0;
}

// Reads the archive whole and gives it to sprExtractAs, which hands each finished file to onFile.
// When the read fails, one failure is counted and the sprite is neither named in the manifest nor
// counted.
void exportSprite(const MenuListEntry& e, const char* folder, const ExpSink* sink, ExpManifest* em) {
    uint8_t* file = menuDiscRead(&gSpriteExport.io, e.lba, e.size);
    if (!file) {
        expReadFault(kLogSprites, "cannot read %s from the disc", e.path);
        gSpriteExport.totals.failed++;
        return;
    }
    FrameCtx ctx = {sink, folder};
    SprStats ss = {};
    sprExtractAs("sprites-sprite-v1", onFile, &ctx, e.path, file, (size_t)e.size, &ss);
    free(file);
    gSpriteExport.totals.failed += ss.failed;
    char key[80];
    snprintf(key, sizeof key, "qzk:sprite/%s", folder);
    if (menuManName(em, folder, key) != 0) gSpriteExport.totals.failed++;
    gSpriteExport.totals.sprites++;
}

}  // namespace

void spriteExportSetup(const char* dataDir, const MenuExportIo* io) {
    snprintf(gSpriteExport.data, sizeof gSpriteExport.data, "%s", dataDir ? dataDir : "");
    gSpriteExport.io = io ? *io : MenuExportIo{};
}

int spriteExportRun(const char* spec) {
    gSpriteExport.totals = SpriteExportStats{};
    if (!gSpriteExport.data[0] || !gSpriteExport.io.list || !gSpriteExport.io.read || !spec) return -1;
    const std::string folder = std::string(gSpriteExport.data) + "/sprites";
    ExpManifest em;
    ExpStats st = {};
    ExpSink sink;
    if (menuTopicCurrent(&em, kLogSprites, folder, "sprites", &sink, &st)) {
        gSpriteExport.totals.skipped = 1;
        return 0;
    }
    const std::vector<std::string> words = menuSpecWords(spec, 63);
    const bool all = menuSpecHasAll(spec, 63);
    std::vector<MenuListEntry> list;
    menuDiscList(&gSpriteExport.io, &list);
    for (const MenuListEntry& e : list) {
        char name[64];
        // The order matters: sprFolder comes last and fills name, so name may be used only once
        // this test has let the entry through.
        if (!sprIsSpriteFile(e.path) || sprPartnerOf(e.path) >= 0 || sprFolder(e.path, name, sizeof name) != 0)
            continue;
        bool wanted = all;
        for (const std::string& w : words) wanted |= w == name;
        if (!wanted) continue;
        // The name becomes both a folder and a manifest key, so it is checked before anything is
        // written. A name left out here is not a failure and does not keep a full run from being
        // marked.
        if (!menuPlainName(name)) {
            plogLine(kLogSprites, "%s: the sprite name is not 1 to 47 of a-z, 0-9 and _; left out\n", e.path);
            continue;
        }
        exportSprite(e, name, &sink, &em);
    }
    if (!all && !gSpriteExport.totals.sprites) {
        plogLine(kLogSprites,
                 "export_sprites: \"%s\" names no sprite of the disc (use all, or names like p001play separated by "
                 "commas)\n",
                 spec);
        expManFree(&em);
        return 0;
    }
    gSpriteExport.totals.written = st.written, gSpriteExport.totals.kept = st.kept,
    gSpriteExport.totals.newFiles = st.newFiles;
    gSpriteExport.totals.bytes = st.bytes;
    // The mark belongs to a complete run: a request for single sprites, or one failure, does not
    // set it. It has to come before the save below, which puts it on disk.
    if (all && !gSpriteExport.totals.failed) expManMark(&em, "sprites", 1);
    if (expManSave(&em, 1) != 0) gSpriteExport.totals.failed++;
    expManFree(&em);
    // The frames the sprite reader could not hand over are told on its own channel.
    expWriteFaultsEnd(kLogImages);
    expWriteFaultsEnd(kLogSprites);
    plogLine(kLogSprites,
             "Done: %d sprites (%d frames) in %s/sprites, %d written, %d kept, %d new beside edited, %d failed, %ld "
             "bytes\n",
             gSpriteExport.totals.sprites, gSpriteExport.totals.frames, gSpriteExport.data,
             gSpriteExport.totals.written, gSpriteExport.totals.kept, gSpriteExport.totals.newFiles,
             gSpriteExport.totals.failed, (long)gSpriteExport.totals.bytes);
    return gSpriteExport.totals.sprites;
}

void spriteExportTotals(SpriteExportStats* out) {
    if (out) *out = gSpriteExport.totals;
}
