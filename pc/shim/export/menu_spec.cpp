// The plumbing the start-time exporters of menus, stage objects, cards and
// sprites share: the disc's file list, the words of a settings value, the
// manifest's up-to-date test and names map, and the emit into a sink.
#include "pc/menu_spec.h"

#include <cctype>
#include <cstdio>
#include <cstring>

bool menuDiscList(const MenuExportIo* io, std::vector<MenuListEntry>* out) {
    out->clear();
    for (int i = 0; i < MENU_LIST_MAX; i++) {
        MenuListEntry e = {};
        int32_t lba = 0, size = 0;
        if (!io->list(io->ud, i, e.path, (int)sizeof e.path, &lba, &size)) break;
        e.path[sizeof e.path - 1] = 0;
        e.lba = lba, e.size = size;
        out->push_back(e);
    }
    return !out->empty();
}

std::vector<std::string> menuSpecWords(const char* spec, int cut) {
    std::vector<std::string> out;
    std::string w;
    for (const char* c = spec ? spec : "";; c++) {
        const bool sep = !*c || *c == ' ' || *c == '\t' || *c == ',';
        if (!sep) w += (char)tolower((unsigned char)*c);
        if ((sep || (int)w.size() == cut) && !w.empty()) {
            out.push_back(w);
            w.clear();
        }
        if (!*c) break;
    }
    return out;
}

bool menuSpecHasAll(const char* spec, int cut) {
    for (const std::string& w : menuSpecWords(spec, cut))
        if (w == "all") return true;
    return false;
}

bool menuManFilesPresent(const TdManifest* m, const char* folder, const char* part) {
    int seen = 0;
    for (int i = 0; i < m->fileCount; i++) {
        if (part && !strstr(m->files[i].path, part)) continue;
        seen++;
        char path[1400];
        if (snprintf(path, sizeof path, "%s/%s", folder, m->files[i].path) >= (int)sizeof path ||
            !expFileExists(path))
            return false;
    }
    return seen > 0;
}

bool menuTopicCurrent(ExpManifest* em, const char* channel, const std::string& folder, const char* mark,
                      ExpSink* sink, ExpStats* stats) {
    expManOpen(em, channel, (folder + "/manifest.json").c_str(), channel);
    if (expManIsCurrent(em, mark, 1) && menuManFilesPresent(&em->man, folder.c_str(), nullptr)) {
        expManFree(em);
        return true;
    }
    // The mark is taken back on disk before the first file is written and
    // set again only after the last: a run killed between leaves the topic
    // to be done again at the next start, never called up to date.
    expManUnmark(em, mark);
    expManSave(em, 1);
    expSinkInPlace(sink, channel, folder.c_str(), em, stats);
    return false;
}

bool menuPlainName(const char* s) {
    const size_t n = strlen(s);
    return n >= 1 && n <= MENU_NAME_MAX && strspn(s, "abcdefghijklmnopqrstuvwxyz0123456789_") == n;
}

int menuManName(ExpManifest* em, const char* key, const char* value) {
    const char* was = tdKvFind(&em->man.names, key);
    if (was && strcmp(was, value) == 0) return 0;
    if (tdKvSet(&em->man.names, key, value) != 0) return -1;
    em->dirty = 1;
    return 0;
}

int menuEmitPut(void* ctx, const char* rel, const uint8_t* bytes, size_t len) {
    const MenuEmitCtx* e = (const MenuEmitCtx*)ctx;
    char path[160];
    if (snprintf(path, sizeof path, "%s/%s", e->prefix, rel) >= (int)sizeof path) return -1;
    return expPut(e->sink, path, bytes, len) == 0 ? 0 : -1;
}
