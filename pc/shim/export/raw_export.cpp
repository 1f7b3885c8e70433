// Raw export: every disc file that no other exporter opens up is copied byte
// for byte into data/raw, by kind, with notes for the modder on what each
// kind is and whether a replacement in a mod is honoured.
#include "pc/raw_export.h"

#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The order is the order of KINDS: a value from here indexes that table and the want, files and
// bytes arrays, so a new kind goes into both lists at the same place. K_OTHER is what rawKindOf
// falls back to.
enum { K_STAGE_MAP, K_STAGE_DEMO, K_EFFECT, K_FIGHT, K_TRAINING, K_SHEET, K_CARD_NPC, K_CARD_PACK,
       K_TEXT_UNUSED, K_STAGE_OVERLAY, K_MODE_OVERLAY, K_FILLER, K_OTHER };

// The id does three jobs: it is the word the setting is matched against, the name of the kind's
// mark in the manifest and the "id" in raw.json. It has to be lower case, because wantedKinds
// lowers the user's word before comparing. Renaming one makes the mark saved under the old name
// count for nothing, so the kind is copied again.
const RawKind KINDS[RAW_KIND_COUNT] = {
    {"stage-map", "dat/field/stage/s<nnn>tmpk.bin (one per field stage)",
     "The archive of one field stage: entry 0 is usually the sprite sheet the stage's object art is cut with, the "
     "other entries are the collision grid, the battle zones and the doors the field reads. The inner layout is only "
     "partly known, and some files do not fit the archive layout.",
     "The field loads it through the file cache when the stage starts.",
     "Copy the file to mods/<mod>/files/dat/field/stage/ under the same name and keep the size of every entry the "
     "stage code indexes.",
     "yes"},
    {"stage-demo", "dat/field/stage/ssubdemo.bin and svskdemo.bin",
     "Animation archives of the field cutscenes; the layout is not known.",
     "The field's cutscene code asks the file cache for them by number.",
     "Copy to mods/<mod>/files/dat/field/stage/. The read goes through the file cache, so it should be honoured, but "
     "no scene was tried with a replaced file.",
     "unverified"},
    {"battle-effect", "dat/fight/effect/*.bin (239 files)",
     "The technique animation scripts: a table with sub-archives and data (two files hold a TIM). The opcodes are not "
     "documented.",
     "The battle reads a fighter's effects archive through the file cache when its techniques play.",
     "Copy to mods/<mod>/files/dat/fight/effect/ (honoured through the file cache, untried).", "unverified"},
    {"battle-common", "dat/fight/pgfgtc00.bin, pgfgtw00.bin, f000com1-4.bin",
     "The battle menu's sprite sheet and image, and four RLEN archives of images the battle loads into video memory; "
     "their TIMs are not exported as PNG.",
     "The battle loader requests them through the file cache.",
     "Copy to mods/<mod>/files/dat/fight/ (honoured through the file cache, untried).", "unverified"},
    {"training-data", "dat/training/tranin<nn>.bin (12 files)", "A format of its own, not analysed.",
     "Nothing reads them by file number.", "Nothing to replace.", "no"},
    {"sprite-sheet", "<name>cs.bin of screen, nameent, mcard, vklb, training and country (15 files)",
     "The sprite sheet of the image archive <name>tm.bin beside it. The TM file's images are exported as PNG, the "
     "sheet is not.",
     "The menus draw with it through the file cache.",
     "Copy to mods/<mod>/files/dat/<folder>/. The image layer takes over only a TM file whose images were edited, "
     "not the sheet.",
     "unverified"},
    {"card-opponents", "dat/card/card_npc.bin",
     "170 card-battle opponents of 0xD0 bytes each (deck and card order); there is no table export of it.",
     "The card battle loads it through the file cache.",
     "Copy to mods/<mod>/files/dat/card/ (honoured through the file cache, untried).", "unverified"},
    {"card-pack", "dat/card/cardpack.bin",
     "316 contiguous card image records of 0x62C bytes (12 header bytes and a 32x32 8-bit TIM), almost the same "
     "series as CARDPAK0-4, which are exported as PNG.",
     "Nothing reads it by file number.", "Nothing to replace: card art is edited through cards/c<nnn>/face.png.",
     "no"},
    {"text-unused", "dat/country/jpn/*.bin and dat/country/usa/*.bin (100 files)",
     "The 50 text files of the Japanese and of the American edition, in the format of the other languages.",
     "Nothing: this edition reads only the English, French, Italian, German and Spanish folders.",
     "Nothing to replace.", "no"},
    {"stage-overlay", "pro/wstag<nnn>.pro (one per field stage, 294 files)",
     "The console code of a field stage. The port carries the stage logic itself, so the file is no data format.",
     "Nothing (the overlay load copies nothing).",
     "Nothing to replace: a stage is changed through stage patches.", "no"},
    {"mode-overlay", "pro/*.pro that are not stages (24 files)",
     "The mode overlays are console code that the port carries itself. SMDLDATA.PRO is data, the fighters file; "
     "SFSTDATA.PRO and SVASKEDT.PRO are named like data files and were not examined.",
     "The code overlays: nothing. SMDLDATA.PRO is read by the battle through the file cache, and the port also builds "
     "a patched copy of it for the content mods.",
     "Only SMDLDATA.PRO is read: a raw copy in mods/<mod>/files/pro/ replaces it whole, and the content mods' "
     "additions to it are then not served (the log says so).",
     "no"},
    {"filler", "dat/none____.bin", "One sector of padding on the disc.", "Nothing.", "Nothing to replace.", "no"},
    {"other", "any other file under AAA/ that no exporter and no rule above names",
     "Not analysed; the kind exists so that nothing on the disc is left out unseen.", "Unknown.",
     "Copy it to mods/<mod>/files/ with the same path; whether the game reads it that way depends on the file.",
     "unverified"},
};

// Every copy is recorded in the tree's manifest under its relative path.
static_assert((int)RAW_REL_MAX <= (int)TD_MAN_PATH_MAX, "a raw copy's path fits a manifest record");

// One accepted disc file. The disc path is kept as the listing gave it and serves the fault
// messages; rel is the same path without "AAA/" and in lower case, and names the copy below
// data/raw. The kind is a valid index into KINDS, since rawExportRun passes over files whose kind
// is negative.
struct Entry {
    char disc[RAW_DISC_PATH_MAX + 1];
    char rel[RAW_REL_MAX + 1];
    int32_t lba, size;
    int kind;
};

// The one state of the exporter, shared by setup, run and totals. The folder and the callbacks
// stay from one run to the next, the totals start again with each run, and the manifest is opened
// by runList and freed on each of its ways out.
struct RawState {
    char data[1024];
    RawExportIo io;
    RawExportStats totals;
    ExpManifest man;
    bool manFailed;  // a save of the manifest failed this run (and was said)
} gRawExport;

// Set by the shut-down; the copy reads it before every sector.
std::atomic<int> gStop{0};

bool startsWith(const char* s, const char* p) { return strncmp(s, p, strlen(p)) == 0; }

// The length test comes first, so a string shorter than the ending never leads to a pointer before
// its start.
bool endsWith(const char* s, const char* p) {
    const size_t n = strlen(s), m = strlen(p);
    return n >= m && strcmp(s + n - m, p) == 0;
}

// Directly in the folder: the rest of the path holds no further "/".
bool directlyIn(const char* path, const char* folder) {
    // The folder has to be given with its closing "/". With "AAA/DAT/FIGHT/", a file F000COM1.BIN
    // in it passes, while EFFECT/X.BIN below it leaves a "/" in the rest and does not.
    return startsWith(path, folder) && !strchr(path + strlen(folder), '/');
}

// Appends a quoted JSON string. Quotes and backslashes get a backslash before them, control
// characters turn into spaces instead of escapes, and bytes from 0x80 up go through unchanged.
void jsonText(std::string* out, const char* s) {
    out->push_back('"');
    for (const unsigned char* p = (const unsigned char*)s; *p; p++) {
        if (*p == '"' || *p == '\\') out->push_back('\\');
        out->push_back(*p < 0x20 ? ' ' : (char)*p);
    }
    out->push_back('"');
}

// Formats into a fixed buffer, so one call adds at most 511 characters and cuts the rest. The long
// texts of KINDS therefore go through jsonText, and this is kept for numbers and short strings.
void appendf(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text would have had, which can be more than the
    // buffer holds; the append is held to what was really stored.
    if (n > 0) out->append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
}

// Which kinds the setting asks for; false when it names none.
bool wantedKinds(const char* spec, bool want[RAW_KIND_COUNT]) {
    memset(want, 0, RAW_KIND_COUNT * sizeof want[0]);
    while (*spec == ' ' || *spec == '\t') spec++;
    // "all" counts only as the first word and only as a whole one: "all" and "all, stage-map" take
    // every kind, while "allx" goes on to the word loop and is reported there.
    if (strncmp(spec, "all", 3) == 0 && (spec[3] == 0 || spec[3] == ' ' || spec[3] == '\t' || spec[3] == ',')) {
        for (int k = 0; k < RAW_KIND_COUNT; k++) want[k] = true;
        return true;
    }
    bool any = false;
    for (const char* p = spec; *p;) {
        // Finds the length of the next word. Two separators in a row, as in "stage-map, filler",
        // give a length of 0 here, and the loop just steps on by one character.
        const size_t n = strcspn(p, " \t,");
        if (n) {
            char word[40], low[40];
            // A word longer than 39 characters is cut to fit; the cut form is what gets compared
            // and logged. The loop below runs to i <= m so that the closing zero is copied into
            // low as well.
            const size_t m = n < sizeof word - 1 ? n : sizeof word - 1;
            memcpy(word, p, m);
            word[m] = 0;
            for (size_t i = 0; i <= m; i++) low[i] = (char)tolower((unsigned char)word[i]);
            int found = -1;
            for (int k = 0; k < RAW_KIND_COUNT && found < 0; k++)
                if (strcmp(low, KINDS[k].id) == 0) found = k;
            // An unknown word is logged and passed over without spoiling the others: "filler,foo"
            // still exports the filler kind. Only a setting with no known word at all makes the
            // function return false.
            if (found < 0)
                plogLine(kLogRaw,
                         "export_raw: \"%s\" is not a kind (use all, off or kinds like stage-map separated by "
                         "commas)\n",
                         word);
            else
                want[found] = any = true;
        }
        p += n;
        if (*p) p++;
    }
    return any;
}

// write may take fewer bytes than it was given, so the loop goes on from where it stopped. A
// return of 0 counts as a failure too, otherwise the loop could turn forever without moving on.
bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

enum { BLOCK_SECTORS = 512 };  // 1 MB of user bytes per write

// Copies the file's user bytes into the part file a block at a time through
// `block` (BLOCK_SECTORS sectors, taken once for the whole run: the disc
// holds thousands of small files), hashing as it goes, so a copy of any size
// needs one buffer; false (and no part left, the fault logged) when a sector
// cannot be read, the part cannot be written or the run is being stopped.
bool copyToPart(const Entry& e, const char* part, uint8_t* block, uint64_t* hash) {
    // Rounds up to whole sectors: 5000 bytes give (5000 + 2047) / 2048 = 3. The sum is done in 64
    // bits, so a size near the int32 limit does not overflow.
    const int64_t sectors = ((int64_t)e.size + 2047) / 2048;
    // An empty or negative size is reported as unreadable and nothing is created for it. The check
    // on the last sector lets the sector number be cast back to int32_t in the read below without
    // wrapping.
    if (e.size <= 0 || (int64_t)e.lba + sectors > INT32_MAX) {
        expReadFault(kLogRaw, "cannot read %s from the disc", e.disc);
        return false;
    }
    if (!portMkdirsFor(part)) {
        expWriteFault(kLogRaw, errno, "cannot create the folder of %s", part);
        return false;
    }
    // The buffer is allocated by runList, which does not check it. A failed allocation shows up
    // here, as one logged failure for each file that gets this far.
    if (!block) {
        plogLine(kLogRaw, "no memory to copy %s\n", e.disc);
        return false;
    }
    char why[PORT_PATH_MAX + 96];
    // The copy starts a file of its own, never one that a link or a pipe a
    // killed run left in its place leads to.
    const int fd = portCreateTemp(part, why, sizeof why);
    bool ok = fd >= 0;
    // A pipe or a device in the part's place has no errno that says it.
    if (!ok && errno == EINVAL) expWriteFault(kLogRaw, 0, "cannot write %s", why);
    else if (!ok) expWriteFault(kLogRaw, errno, "cannot write %s", part);
    // Room for one raw CD sector of 2352 bytes. The 2048 user bytes start at offset 24, behind 12
    // bytes of sync, 4 of header and 8 of subheader.
    uint8_t frame[2352];
    uint64_t h = PFS_FNV_BASIS;
    int64_t left = e.size;
    for (int64_t s = 0; ok && s < sectors; s += BLOCK_SECTORS) {
        const int64_t n = std::min<int64_t>(sectors - s, BLOCK_SECTORS);
        for (int64_t k = 0; ok && k < n; k++) {
            // A stop leaves the loop without logging a fault for the file; exportKind looks at
            // gStop again to tell it from a copy that failed.
            if (gStop.load()) {
                ok = false;
                break;
            }
            ok = gRawExport.io.read(gRawExport.io.ud, (int32_t)(e.lba + s + k), frame) != 0;
            if (ok) memcpy(block + k * 2048, frame + 24, 2048);
            else expReadFault(kLogRaw, "cannot read %s from the disc", e.disc);
        }
        // The last block is cut to the true size, so the padding of the last sector reaches
        // neither the hash nor the file. For 5000 bytes in 3 sectors, left is 5000 against 6144
        // and 5000 bytes are written.
        const size_t bytes = (size_t)(left < n * 2048 ? left : n * 2048);
        left -= (int64_t)bytes;
        if (ok) h = pfsFnv1a(h, block, bytes);
        if (ok && !writeAll(fd, block, bytes)) {
            expWriteFault(kLogRaw, errno, "cannot write %s", part);
            ok = false;
        }
    }
    // Some file systems report a write error only on close, so its result counts as well. An
    // earlier fault is not logged a second time, but the descriptor is closed either way.
    if (fd >= 0 && close(fd) != 0 && ok) {
        expWriteFault(kLogRaw, errno, "cannot write %s", part);
        ok = false;
    }
    // The part is removed only if this call created it. When fd is negative, whatever stands at
    // that path belongs to something else and is left alone.
    if (!ok && fd >= 0) unlink(part);
    *hash = h;
    return ok;
}

// Counts the whole listing, not only the wanted kinds, so the notes describe the disc even when
// the setting asks for a single kind.
void countsOf(const Entry* list, int n, int files[RAW_KIND_COUNT], long bytes[RAW_KIND_COUNT]) {
    for (int k = 0; k < RAW_KIND_COUNT; k++) files[k] = 0, bytes[k] = 0;
    for (int i = 0; i < n; i++) {
        files[list[i].kind]++;
        bytes[list[i].kind] += list[i].size;
    }
}

std::string readmeText(const int files[RAW_KIND_COUNT], const long bytes[RAW_KIND_COUNT]) {
    std::string t =
        "RAW COPIES OF DISC FILES\n"
        "========================\n"
        "\n"
        "This folder holds byte-exact copies of the files of your disc that the port has no open format for yet: the "
        "field collision maps,\n"
        "the battle effects, the training files, the stage demos, the sprite sheets, the overlays and a few more. "
        "Text, images, models,\n"
        "movies, sound and the tables are written as open files in the other folders of data/.\n"
        "\n"
        "Nothing in this folder is read by the game. To change one of these files, copy it to\n"
        "\n"
        "    mods/<your mod>/files/<the same path>        (for example "
        "mods/mymod/files/dat/field/stage/s233tmpk.bin)\n"
        "\n"
        "and edit the copy there. The game reads it from the mod (the last active mod wins); the disc is never "
        "touched. Names may be\n"
        "written in any case. raw.json says, per kind, what is known about the format, who reads the file and whether "
        "the port honours a\n"
        "replacement (\"works\": yes, no, unverified). Where the format is not known, treat the file as a black box: "
        "replace it with another\n"
        "file of the same layout.\n"
        "\n"
        "An edited file in this folder is never overwritten: a newer copy goes beside it as <file>.new.\n"
        "Set [data] export_raw in settings.ini to \"off\" to stop writing this folder, or to a list of kinds "
        "(stage-map, battle-effect, ...).\n"
        "\n"
        "Kinds on this disc\n"
        "------------------\n";
    // A kind with no files gets no row, so the table shows only what this disc really has.
    for (int k = 0; k < RAW_KIND_COUNT; k++)
        if (files[k]) appendf(&t, "%-15s %4d files %9ld bytes  %s\n", KINDS[k].id, files[k], bytes[k], KINDS[k].pattern);
    t += "\nThe game's own data is yours: do not share these files.\n";
    return t;
}

std::string rawJson(const Entry* list, int n, const int files[RAW_KIND_COUNT], const long bytes[RAW_KIND_COUNT]) {
    std::string t = "{\n  \"schema\": \"raw-v1\",\n  \"exporter\": 1,\n  \"kinds\": [";
    // The comma cannot be decided by k, because kinds without files are skipped and the first one
    // written may not be the first in the table. The files loop further down skips nothing and can
    // go by i.
    bool first = true;
    for (int k = 0; k < RAW_KIND_COUNT; k++) {
        if (!files[k]) continue;
        const RawKind& r = KINDS[k];
        t += first ? "\n" : ",\n";
        first = false;
        t += "    {\"id\": ";
        jsonText(&t, r.id);
        appendf(&t, ", \"files\": %d, \"bytes\": %ld, \"pattern\": ", files[k], bytes[k]);
        jsonText(&t, r.pattern);
        t += ",\n     \"know\": ";
        jsonText(&t, r.know);
        t += ",\n     \"usedBy\": ";
        jsonText(&t, r.usedBy);
        t += ",\n     \"replace\": ";
        jsonText(&t, r.replace);
        // The value is written without escaping. That holds as long as the table uses plain words
        // such as yes, no and unverified there.
        appendf(&t, ",\n     \"works\": \"%s\"}", r.works);
    }
    t += "\n  ],\n  \"files\": [";
    for (int i = 0; i < n; i++) {
        t += i ? ",\n    {\"path\": " : "\n    {\"path\": ";
        jsonText(&t, list[i].rel);
        appendf(&t, ", \"size\": %d, \"kind\": \"%s\"}", (int)list[i].size, KINDS[list[i].kind].id);
    }
    t += "\n  ]\n}\n";
    return t;
}

// Every copy of the kind is in place and none has a part beside it: a part
// outlives only a copy whose run was killed before the part was moved or
// removed, so its kind was left half rewritten.
bool kindPresent(const char* folder, const Entry* list, int n, int kind) {
    struct stat st;
    for (int i = 0; i < n; i++) {
        if (list[i].kind != kind) continue;
        const std::string path = std::string(folder) + "/" + list[i].rel;
        // Only the presence of the copy is checked, not its content, so a file the modder has
        // edited does not make the kind run again. lstat does not follow links, so even a dangling
        // link in the part's place counts as a part.
        if (!expFileExists(path.c_str()) || lstat((path + ".part").c_str(), &st) == 0) return false;
    }
    return true;
}

// Copies every file of one kind; the failures.
int exportKind(const ExpSink* sink, const Entry* list, int n, int kind, uint8_t* block) {
    int failed = 0;
    for (int i = 0; i < n; i++) {
        const Entry& e = list[i];
        if (e.kind != kind) continue;
        gRawExport.totals.files++;
        // A refused path counts as a failure, so its kind is never marked as done and is tried
        // again at the next run.
        if (const char* why = expPathRefusal(e.rel)) {
            plogLine(kLogRaw, "refused to write %s: %s\n", e.rel, why);
            failed++;
            continue;
        }
        const std::string part = std::string(sink->folder) + "/" + e.rel + ".part";
        uint64_t hash = 0;
        if (!copyToPart(e, part.c_str(), block, &hash)) {
            failed++;
            // The file cut short by the stop has already been counted as failed. That keeps
            // runList from marking a kind whose remaining files were not copied.
            if (gStop.load()) break;
            continue;
        }
        // The finished part is handed over together with the hash taken while copying, so the file
        // need not be read again to get it. A result other than 0 counts as a failed file.
        if (expPutPart(sink, e.rel, part.c_str(), hash, (size_t)e.size) != 0) failed++;
    }
    return failed;
}

// Saves the manifest if it changed: false when it cannot be written. After a
// failed save the run tries no more, so the fault is said once.
bool saveManifest() {
    if (!gRawExport.manFailed && expManSave(&gRawExport.man, 1) == 0) return true;
    gRawExport.manFailed = true;
    return false;
}

// Copies the wanted kinds and then writes the notes. Returns how many wanted kinds the disc has,
// including those already up to date and those with failed files, or -1 when stopped or when there
// were none; failures show only in the totals.
int runList(const bool want[RAW_KIND_COUNT], Entry* list, int n) {
    const std::string folder = std::string(gRawExport.data) + "/raw";
    const std::string manPath = folder + "/manifest.json";
    expManOpen(&gRawExport.man, kLogRaw, manPath.c_str(), kLogRaw);
    gRawExport.manFailed = false;
    ExpStats st = {};
    ExpSink sink;
    expSinkInPlace(&sink, kLogRaw, folder.c_str(), &gRawExport.man, &st);
    int files[RAW_KIND_COUNT];
    long bytes[RAW_KIND_COUNT];
    countsOf(list, n, files, bytes);
    uint8_t* block = (uint8_t*)malloc(size_t(BLOCK_SECTORS) * 2048);
    for (int k = 0; k < RAW_KIND_COUNT; k++) {
        // A wanted kind the disc has no file of is not counted, which is how the test after the
        // loop knows that nothing matched.
        if (!want[k] || !files[k]) continue;
        gRawExport.totals.kinds++;
        // Both checks are needed: the mark says the kind was once finished at version 1, and
        // kindPresent notices copies that were deleted since. The files of a kind skipped here are
        // not in the count of files looked at.
        if (expManIsCurrent(&gRawExport.man, KINDS[k].id, 1) && kindPresent(folder.c_str(), list, n, k)) {
            gRawExport.totals.skipped++;
            continue;
        }
        // The kind's mark is taken back on disk before its first copy and set
        // only after its last, saved with the next kind's save or the run's:
        // a run killed anywhere between leaves the kind for the next start.
        expManUnmark(&gRawExport.man, KINDS[k].id);
        // The result can be ignored here, because a failed save is remembered in manFailed and the
        // save at the end of the run then counts it as a failure.
        saveManifest();
        const int failed = exportKind(&sink, list, n, k, block);
        gRawExport.totals.failed += failed;
        if (!failed) expManMark(&gRawExport.man, KINDS[k].id, 1);
        if (gStop.load()) {
            // The kinds copied whole stay recorded; the rest is done at the next start.
            saveManifest();
            expWriteFaultsEnd(kLogRaw);
            plogLine(kLogRaw, "stopped: %d files looked at, %d written\n", gRawExport.totals.files, st.written);
            expManFree(&gRawExport.man);
            free(block);
            return -1;
        }
    }
    free(block);
    // Reached when the setting names valid kinds but none of them has a file in the listing. No
    // README.txt or raw.json is written in that case.
    if (!gRawExport.totals.kinds) {
        plogLine(kLogRaw, "export_raw: nothing of that kind is on this disc\n");
        expManFree(&gRawExport.man);
        return -1;
    }
    const std::string readme = readmeText(files, bytes), json = rawJson(list, n, files, bytes);
    // If README.txt cannot be written, raw.json is not tried, and the two together count as one
    // failure. Both go through the same sink as the copies, so they have to be written before its
    // counts are read below.
    const bool notes = expPut(&sink, "README.txt", readme.data(), readme.size()) == 0 &&
                       expPut(&sink, "raw.json", json.data(), json.size()) == 0;
    if (!notes) {
        plogLine(kLogRaw, "cannot write the notes of %s/raw\n", gRawExport.data);
        gRawExport.totals.failed++;
    }
    if (!saveManifest()) gRawExport.totals.failed++;
    expWriteFaultsEnd(kLogRaw);
    gRawExport.totals.written = st.written;
    gRawExport.totals.kept = st.kept;
    gRawExport.totals.newFiles = st.newFiles;
    gRawExport.totals.bytes = st.bytes;
    plogLine(kLogRaw,
             "Done: %d kinds (%d up to date) in %s/raw, %d files looked at, %d written, %d kept, %d new beside "
             "edited, %d failed, %ld bytes\n",
             gRawExport.totals.kinds, gRawExport.totals.skipped, gRawExport.data, gRawExport.totals.files,
             gRawExport.totals.written, gRawExport.totals.kept, gRawExport.totals.newFiles, gRawExport.totals.failed,
             (long)gRawExport.totals.bytes);
    expManFree(&gRawExport.man);
    return gRawExport.totals.kinds;
}

}  // namespace

// Has to be called before rawExportRun and not while a run is going on, since it frees the
// manifest and replaces the folder and callbacks that a run uses. A null folder or null io is
// accepted and makes later runs return -1.
void rawExportSetup(const char* dataDir, const RawExportIo* io) {
    expManFree(&gRawExport.man);
    snprintf(gRawExport.data, sizeof gRawExport.data, "%s", dataDir ? dataDir : "");
    gRawExport.io = io ? *io : RawExportIo{};
}

// Lists the disc, keeps the files that get a raw copy and passes them to runList. The totals are
// cleared before the arguments are checked, so a run refused early leaves zeros and not the
// figures of the run before.
int rawExportRun(const char* spec) {
    gRawExport.totals = RawExportStats{};
    gStop = 0;
    if (!gRawExport.data[0] || !gRawExport.io.list || !gRawExport.io.read || !spec) return -1;
    bool want[RAW_KIND_COUNT];
    if (!wantedKinds(spec, want)) return -1;
    Entry* list = (Entry*)calloc(RAW_LIST_MAX, sizeof(Entry));
    if (!list) return -1;
    int n = 0;
    char path[RAW_DISC_PATH_MAX + 1];
    // i counts the entries of the disc listing, n the ones kept. A file that is passed over leaves
    // n where it is, and the next one overwrites the same slot.
    for (int i = 0; n < RAW_LIST_MAX; i++) {
        int32_t lba = 0, size = 0;
        path[0] = 0;
        if (!gRawExport.io.list(gRawExport.io.ud, i, path, (int)sizeof path, &lba, &size)) break;
        // Closes the string again at the end of the buffer, so a listing callback that filled it
        // completely cannot make the code below read past it.
        path[sizeof path - 1] = 0;
        Entry& e = list[n];
        e.kind = rawKindOf(path);
        if (e.kind < 0 || !rawRelPath(path, e.rel, (int)sizeof e.rel)) continue;
        snprintf(e.disc, sizeof e.disc, "%s", path);
        e.lba = lba;
        e.size = size;
        n++;
    }
    const int r = runList(want, list, n);
    free(list);
    return r;
}

// Only raises the flag and does not wait for the copy to end. The next rawExportRun clears it
// again.
void rawExportShutdown() { gStop = 1; }

// Kinds, files, skipped and failed grow while a run goes on; written, kept, newFiles and bytes are
// filled in only when a run reaches its end.
void rawExportTotals(RawExportStats* out) {
    if (out) *out = gRawExport.totals;
}

const RawKind* rawKinds(int* count) {
    if (count) *count = RAW_KIND_COUNT;
    return KINDS;
}

// Gives the kind's index, or -1 for a file that gets no raw copy. The tests run from special to
// general and the first match wins, so their order matters. Names are compared in upper case as
// they are, without folding.
int rawKindOf(const char* p) {
    if (!p || !startsWith(p, "AAA/") || startsWith(p, "AAA/STR/") || startsWith(p, "AAA/DAT/SOUND/") ||
        startsWith(p, "AAA/DAT/Z_STAGE/") || startsWith(p, "AAA/DAT/FIGHT/MODEL/"))
        return -1;
    if (startsWith(p, "AAA/DAT/COUNTRY/")) {
        // 16 is the length of "AAA/DAT/COUNTRY/". The five language folders are left out and the
        // JPN and USA ones get a kind of their own; a file directly in COUNTRY falls through and
        // can still become a sprite sheet below.
        const char* rest = p + 16;
        for (const char* lang : {"ENG/", "FRA/", "GER/", "ITA/", "SPN/"})
            if (startsWith(rest, lang)) return -1;
        if (startsWith(rest, "JPN/") || startsWith(rest, "USA/")) return K_TEXT_UNUSED;
    }
    if (sprIsSpriteFile(p) || imgIsMenuScreen(p) || imgIsCardFile(p) || imgIsStageMask(p) || imgIsStageBg(p) ||
        strcmp(p, "AAA/DAT/CARD/CARDDATA.BIN") == 0 || strcmp(p, "AAA/DAT/FIELD/FIELDCOM.BIN") == 0)
        return -1;
    // A file in this folder with neither ending is not settled here; it passes the remaining rules
    // and ends up as K_OTHER.
    if (directlyIn(p, "AAA/DAT/FIELD/STAGE/")) {
        if (endsWith(p, "TMPK.BIN")) return K_STAGE_MAP;
        if (endsWith(p, "DEMO.BIN")) return K_STAGE_DEMO;
    }
    if (startsWith(p, "AAA/DAT/FIGHT/EFFECT/")) return K_EFFECT;
    if (directlyIn(p, "AAA/DAT/FIGHT/")) return K_FIGHT;
    if (startsWith(p, "AAA/DAT/TRAINING/TRANIN")) return K_TRAINING;
    if (endsWith(p, "CS.BIN"))
        for (const char* f : {"AAA/DAT/SCREEN/", "AAA/DAT/NAMEENT/", "AAA/DAT/MCARD/", "AAA/DAT/VKLB/",
                              "AAA/DAT/TRAINING/", "AAA/DAT/COUNTRY/"})
            if (directlyIn(p, f)) return K_SHEET;
    if (strcmp(p, "AAA/DAT/CARD/CARD_NPC.BIN") == 0) return K_CARD_NPC;
    if (strcmp(p, "AAA/DAT/CARD/CARDPACK.BIN") == 0) return K_CARD_PACK;
    // Matches exactly "AAA/PRO/WSTAG", three digits at 13 to 15 and ".PRO", 20 characters in all,
    // such as AAA/PRO/WSTAG233.PRO. The length is tested first, so the fixed positions are inside
    // the string. This has to stay above the next rule, which takes everything else in PRO.
    if (strlen(p) == 20 && startsWith(p, "AAA/PRO/WSTAG") && isdigit((unsigned char)p[13]) &&
        isdigit((unsigned char)p[14]) && isdigit((unsigned char)p[15]) && strcmp(p + 16, ".PRO") == 0)
        return K_STAGE_OVERLAY;
    if (startsWith(p, "AAA/PRO/")) return K_MODE_OVERLAY;
    if (strcmp(p, "AAA/DAT/NONE____.BIN") == 0) return K_FILLER;
    return K_OTHER;
}

// Drops "AAA/" and lowers the rest: AAA/DAT/NONE____.BIN becomes dat/none____.bin. Returns 0 and
// leaves out untouched when the path has another start, has nothing after the prefix, is longer
// than 75 characters or does not fit.
int rawRelPath(const char* discPath, char* out, int cap) {
    if (!discPath || !out || cap <= 0 || !startsWith(discPath, "AAA/")) return 0;
    const size_t n = strlen(discPath);
    // n - 4 is the length of the result without its closing zero, so it has to be less than cap.
    // The loop below runs to i <= n and copies that zero along.
    if (n < 5 || n > 75 || n - 4 >= (size_t)cap) return 0;
    for (size_t i = 4; i <= n; i++) out[i - 4] = (char)tolower((unsigned char)discPath[i]);
    return 1;
}
