// Tuning schemas: defaults, the player's copy in the data folder (a reference
// copy is written there while the player has not changed it) and mods'
// config files on top.
#include "pc/tuning.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "pc/ext_json.h"
#include "pc/ext_json_flat.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"

namespace {

// KIND_INDICES is a JSON list of small numbers in the file and a bit mask in the record, one bit
// for each index.
enum { KIND_NUMBER = 0, KIND_INDICES = 1 };

struct Key {
    const char* key;
    int kind;
    // For KIND_INDICES, def is the mask while min and max bound each index in the list, not the
    // mask. max must stay below 31 so that the shifts fit an int32_t.
    int32_t def, min, max;
    // fieldOf reads and writes through this offset as an int32_t, so the field must have that
    // type.
    size_t field;  // offset in the record
    const char* note;
};

// The hidden_boxes default 156 is 128 + 16 + 8 + 4, so bits 2, 3, 4 and 7 are set and the
// reference copy shows [2, 3, 4, 7].
const Key kBanner[] = {
    {"type_delay_frames", KIND_NUMBER, 1, 1, 10, offsetof(PcStageBanner, typeDelayFrames),
     "Frames per typed character of the place name. The original game uses 5."},
    {"hold_frames", KIND_NUMBER, 45, 0, 600, offsetof(PcStageBanner, holdFrames),
     "Frames the finished name stays on screen before it closes (60 frames = 1 second). The original holds 60."},
    {"raise_px", KIND_NUMBER, 14, 0, 60, offsetof(PcStageBanner, raisePx),
     "Pixels the banner bars and the two names move up so they do not cover the player."},
    {"hidden_boxes", KIND_INDICES, 156, 0, 9, offsetof(PcStageBanner, hiddenBoxes),
     "Indices (0 to 9) of the banner's bar boxes that are not drawn. The default hides the vertical bars."},
};

const Key kTrans[] = {
    {"door_factor", KIND_NUMBER, 3, 1, 10, offsetof(PcTransitions, doorFactor),
     "How many times faster the field closes when you leave through a door. 1 is the original speed."},
    {"battle_tiles_per_frame", KIND_NUMBER, 3, 1, 30, offsetof(PcTransitions, battleTilesPerFrame),
     "Tiles of the battle entry spiral that finish every frame. The original does 1."},
    {"battle_wait_frames", KIND_NUMBER, 4, 1, 16, offsetof(PcTransitions, battleWaitFrames),
     "Frames the battle entry waits after the last tile. The original waits 16."},
    {"results_factor", KIND_NUMBER, 3, 1, 10, offsetof(PcTransitions, resultsFactor),
     "How many times faster the battle results panels open and close. 1 is the original speed."},
    {"map_tiles_per_frame", KIND_NUMBER, 12, 1, 12, offsetof(PcTransitions, mapTilesPerFrame),
     "Map tiles in view the field unpacks every frame in Fast map loading. The view holds 12 at most; the original "
     "does 1."},
};

// These repeat the def column of the key tables, so code that reads the records before
// pcConfigLoad gets the same defaults. Change both together.
PcStageBanner gBanner = {1, 45, 14, 156};
PcTransitions gTrans = {3, 3, 4, 3, 12};

struct Schema {
    const char* name;
    const Key* keys;
    int count;
    void* record;
};

// The counts must match the lengths of the key tables, because each loop over the keys relies on
// them.
const Schema kSchemas[TUNING_SCHEMA_COUNT] = {
    {"stage_banner", kBanner, 4, &gBanner},
    {"transitions", kTrans, 5, &gTrans},
};

const PfsModAccess kRegistry = {modsCount, modsNameOf, modsHotReload, assetModFile};
// Where mods' files are looked up; tuningSetModAccess swaps it, and null brings back kRegistry.
const PfsModAccess* gMods = &kRegistry;

int32_t* fieldOf(const Schema& s, const Key& k) { return (int32_t*)((char*)s.record + k.field); }

void setDefaults(const Schema& s) {
    for (int i = 0; i < s.count; i++) *fieldOf(s, s.keys[i]) = s.keys[i].def;
}

const Key* findKey(const Schema& s, const char* key) {
    for (int i = 0; i < s.count; i++)
        if (strcmp(s.keys[i].key, key) == 0) return &s.keys[i];
    return nullptr;
}

// While a mod's file is read: the mod, and which mod set each key of the
// schema (-1 none), so that a key two mods give is said with its winner.
int gLoadingMod = -1;
int gKeyMod[16];

void setKey(const Schema& s, const Key& k, int32_t value) {
    *fieldOf(s, k) = value;
    // The key's position in its table is its slot in gKeyMod, so k must be an element of s.keys
    // and not a copy. Keys past the sixteenth would still be set, but without override reports.
    const int i = (int)(&k - s.keys);
    // With no mod loading, as for the player's file, nothing is noted, so a mod that replaces the
    // player's value is not reported as an override.
    if (gLoadingMod < 0 || i < 0 || i >= 16) return;
    // A key given twice within one mod's file is not a conflict; the later value just stands.
    if (gKeyMod[i] >= 0 && gKeyMod[i] != gLoadingMod) {
        char what[96];
        snprintf(what, sizeof what, "config/%s.json \"%s\"", s.name, k.key);
        modsOverride(what, gKeyMod[i], gLoadingMod);
    }
    gKeyMod[i] = gLoadingMod;
}

// Checks one member and stores it only when all of it is valid. A rejected member is logged and
// leaves the value from the defaults or an earlier file in place; the rest of the file still
// applies.
void applyMember(const Schema& s, const char* path, const PjVal& v) {
    const Key* k = findKey(s, v.key);
    if (!k) {
        const char* names[16];
        const int n = s.count < 16 ? s.count : 16;
        for (int i = 0; i < n; i++) names[i] = s.keys[i].key;
        char hint[80];
        plogLine(kLogConfig, "%s key \"%s\" rejected: unknown key%s\n", path, v.key,
                 extDidYouMean(hint, sizeof hint, v.key, names, n));
        return;
    }
    if (k->kind == KIND_INDICES) {
        char shown[64];
        if (v.kind != PJ_INTS) {
            plogLine(kLogConfig, "%s key \"%s\" rejected: %s is not a list\n", path, v.key, pjShown(&v, shown, sizeof shown));
            return;
        }
        // The mask is built apart from the record, so one bad index rejects the whole list: [2,
        // 12] changes nothing. A repeated index sets the same bit again, and an empty list gives
        // 0, which clears the set.
        int32_t mask = 0;
        int bad = -1;
        bool anyBad = false;
        for (int i = 0; i < v.arrCount; i++) {
            if (v.arr[i] < k->min || v.arr[i] > k->max) {
                bad = v.arr[i];
                anyBad = true;
            } else {
                mask |= (int32_t)1 << v.arr[i];
            }
        }
        if (anyBad) {
            plogLine(kLogConfig, "%s key \"%s\" rejected: index %d is outside %d to %d\n", path, v.key, bad, k->min, k->max);
            return;
        }
        setKey(s, *k, mask);
        return;
    }
    char shown[64];
    pjShown(&v, shown, sizeof shown);
    if (v.kind != PJ_NUMBER) {
        plogLine(kLogConfig, "%s key \"%s\" rejected: %s is not a number\n", path, v.key, shown);
        return;
    }
    // 3.0 passes and 2.5 does not; nothing is rounded.
    if (v.num != std::floor(v.num)) {
        plogLine(kLogConfig, "%s key \"%s\" rejected: %s is not a whole number\n", path, v.key, shown);
        return;
    }
    // Tested while the value is still a floating-point number, so the cast below only sees values
    // that fit an int32_t.
    if (v.num < k->min || v.num > k->max) {
        plogLine(kLogConfig, "%s key \"%s\" rejected: %s is outside %d to %d\n", path, v.key, shown, k->min, k->max);
        return;
    }
    setKey(s, *k, (int32_t)v.num);
}

// The reference copy under construction: len is -1 once a write found no room.
struct TuningOut {
    char* buf;
    int cap, len;
};

void put(TuningOut& o, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// After the first write that does not fit, len stays -1 and later calls do nothing, so
// tuningRender can chain calls and look at len once at the end.
void put(TuningOut& o, const char* fmt, ...) {
    if (o.len < 0) return;
    va_list ap;
    va_start(ap, fmt);
    const int w = vsnprintf(o.buf + o.len, (size_t)(o.cap - o.len), fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it needed without the terminator. With 6 bytes left, 5
    // characters fit, while 6 would lose the last one and count as no room.
    o.len = w < 0 || w >= o.cap - o.len ? -1 : o.len + w;
}

}  // namespace

// The pointers stay the same for the whole run; a later load changes the values behind them.
const PcStageBanner* pcStageBanner() { return &gBanner; }
const PcTransitions* pcTransitions() { return &gTrans; }
void tuningSetModAccess(const PfsModAccess* access) { gMods = access ? access : &kRegistry; }

const char* tuningSchemaName(int schema) {
    return schema >= 0 && schema < TUNING_SCHEMA_COUNT ? kSchemas[schema].name : nullptr;
}

// Lays one file over the present values without setting defaults first, so files can be stacked.
// Returns 1 once the format matches, even when every key in it was rejected, and 0 when the file
// as a whole is refused.
int tuningLoadFile(int schema, const char* path) {
    if (schema < 0 || schema >= TUNING_SCHEMA_COUNT) return 0;
    const Schema& s = kSchemas[schema];
    uint8_t* text = nullptr;
    size_t len = 0;
    char why[160];
    if (fileReadWhole(path, FILE_JSON, &text, &len, why, sizeof why) <= 0) {
        plogLine(kLogConfig, "%s rejected: %s\n", path, why[0] ? why : "cannot read it");
        return 0;
    }
    PjVal* vals = (PjVal*)calloc(64, sizeof(PjVal));
    char err[160];
    int n = vals ? pjParseFlat((const char*)text, len, vals, 64, err, sizeof err) : -1;
    free(text);
    if (n < 0) {
        plogLine(kLogConfig, "%s rejected: %s\n", path, vals ? err : "out of memory");
        free(vals);
        return 0;
    }
    char want[48];
    snprintf(want, sizeof want, "%s-v1", s.name);
    const PjVal* format = pjFind(vals, n, "format");
    int ok = 0;
    if (!format || format->kind != PJ_STRING) {
        char typo[160];
        plogLine(kLogConfig, "%s rejected: no \"format\" (expected \"%s\")%s\n", path, want,
                 pjTypedWrong(typo, sizeof typo, vals, n, "format"));
    } else if (strcmp(format->str, want) != 0) {
        plogLine(kLogConfig, "%s rejected: unknown format \"%s\" (expected \"%s\")\n", path, format->str, want);
    } else {
        // The notes are explanations that tuningRender writes for the reader, so they are passed
        // over instead of being rejected as an unknown key.
        for (int i = 0; i < n; i++)
            if (strcmp(vals[i].key, "format") != 0 && strcmp(vals[i].key, "notes") != 0) applyMember(s, path, vals[i]);
        ok = 1;
    }
    free(vals);
    return ok;
}

// Writes the defaults, not the current values, so the text depends only on the tables. Returns its
// length without the terminator, or -1 when it does not fit or an argument is bad.
int tuningRender(int schema, char* out, int cap) {
    if (schema < 0 || schema >= TUNING_SCHEMA_COUNT || !out || cap <= 0) return -1;
    const Schema& s = kSchemas[schema];
    TuningOut o = {out, cap, 0};
    put(o, "{\n  \"format\": \"%s-v1\",\n", s.name);
    for (int i = 0; i < s.count; i++) {
        const Key& k = s.keys[i];
        if (k.kind == KIND_NUMBER) {
            // The comma can always follow, because the notes object comes after the last key.
            put(o, "  \"%s\": %d,\n", k.key, k.def);
            continue;
        }
        put(o, "  \"%s\": [", k.key);
        bool first = true;
        // Turns the mask back into a list by testing each bit up to max.
        for (int b = 0; b <= k.max; b++) {
            if (!(k.def >> b & 1)) continue;
            put(o, first ? "%d" : ", %d", b);
            first = false;
        }
        put(o, "],\n");
    }
    put(o, "  \"notes\": {\n");
    for (int i = 0; i < s.count; i++)
        put(o, "    \"%s\": \"%s Valid: %d to %d.\"%s\n", s.keys[i].key, s.keys[i].note, s.keys[i].min, s.keys[i].max,
            i + 1 < s.count ? "," : "");
    put(o, "  }\n}\n");
    return o.len;
}

// Builds each record in layers: defaults, then the player's file if it was changed, then the mods
// in index order, so the last mod to give a key wins. With no data folder the player's layer and
// the manifest are skipped.
void pcConfigLoad(const char* dataDir) {
    ExpManifest em{};
    char path[PORT_PATH_MAX + 64];
    if (dataDir) {
        snprintf(path, sizeof path, "%s/config/manifest.json", dataDir);
        expManOpen(&em, "config", path, "config");
    }
    for (int si = 0; si < TUNING_SCHEMA_COUNT; si++) {
        const Schema& s = kSchemas[si];
        setDefaults(s);
        char source[400] = "default";
        if (dataDir) {
            char ref[4096], file[PORT_PATH_MAX + 64], name[48], refHex[17], curHex[17] = "";
            int refLen = tuningRender(si, ref, sizeof ref);
            snprintf(file, sizeof file, "%s/config/%s.json", dataDir, s.name);
            snprintf(name, sizeof name, "%s.json", s.name);
            tdHashHex(tdHash(ref, refLen > 0 ? (size_t)refLen : 0), refHex);
            uint8_t* cur = nullptr;
            size_t curLen = 0;
            // A file that is there but cannot be read counts as the player's:
            // loading it reports it, and it is never written over.
            struct stat st;
            bool exists = stat(file, &st) == 0;
            // On a failed read curHex stays empty and matches no recorded hash, so the test below
            // takes the file for the player's.
            if (fileReadWhole(file, FILE_JSON, &cur, &curLen, nullptr, 0) > 0) tdHashHex(tdHash(cur, curLen), curHex);
            free(cur);
            const char* recorded = tdManifestFind(&em.man, name);
            // The manifest holds the hash of the reference copy last written. A file with another
            // hash, or with none recorded, was changed or put there by the player, so it is
            // loaded. A file that still matches is only replaced when the defaults or notes now
            // render differently; it is not loaded, since the defaults are already set.
            if (exists && (!recorded || strcmp(recorded, curHex) != 0)) {
                if (tuningLoadFile(si, file)) strcat(source, "+data");
            } else if (refLen > 0 && (!exists || strcmp(curHex, refHex) != 0) && portDataWritable()) {
                char dir[PORT_PATH_MAX + 16];
                snprintf(dir, sizeof dir, "%s/config", dataDir);
                char why[PORT_PATH_MAX + 128] = "";
                // The new hash is recorded only after the write succeeded. After a failure the old
                // record stays, so an unchanged file is still known as a reference copy and the
                // write is tried again at the next load.
                if (tdMakeDirs(dir) != 0 || tdWriteFileAtomic(file, ref, (size_t)refLen, why, sizeof why) != 0)
                    plogLine(kLogConfig, "cannot write the reference copy %s\n", why[0] ? why : file);
                else
                    expManSet(&em, name, refHex);
            }
        }
        int mods = gMods->count ? gMods->count() : 0;
        // The slots are key positions within one schema, so they must be emptied before the next
        // schema uses them.
        for (int& k : gKeyMod) k = -1;
        modsOverridesHold();
        for (int m = 0; m < mods; m++) {
            char rel[48], modPath[1200];
            snprintf(rel, sizeof rel, "%s.json", s.name);
            if (!gMods->modFile || !gMods->modFile(m, "config", rel, modPath, sizeof modPath)) continue;
            gLoadingMod = m;
            const int loaded = tuningLoadFile(si, modPath);
            // Reset at once, so that a later load outside this loop is not credited to this mod.
            gLoadingMod = -1;
            if (!loaded) continue;
            const char* modName = gMods->nameOf ? gMods->nameOf(m) : nullptr;
            size_t at = strlen(source);
            // Only the log text is limited: up to 319 characters leave at least 81 bytes for one
            // more name. Mods after that still apply but are not listed.
            if (at <= 319) snprintf(source + at, sizeof source - at, "+mods/%s", modName ? modName : "?");
        }
        modsOverridesSay();
        plogLine(kLogConfig, "%s from %s\n", s.name, source);
    }
    if (dataDir) {
        // The manifest is written once for all schemas, but freed even when the data folder cannot
        // be written.
        if (portDataWritable()) expManSave(&em, 1);
        expManFree(&em);
    }
}
