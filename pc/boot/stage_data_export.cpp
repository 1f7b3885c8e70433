// The walk of the stage data export: every setup of the build's table run a
// hundred times on a saved game state (progress 99 down to 0) so that what
// varies with the story is noted, the state at progress 0 read into a stage
// record and written as "stage-v1", each document read back and compared,
// and every piece of state a setup can touch put back afterwards.
#include "pc/stage_data_export.h"

#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/task.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/hub.h"
#include "field/stage.h"
#include "pc/event_tables.h"
#include "pc/field_data_files.h"
#include "pc/opt_language.h"
#include "pc/pad_pipeline.h"
#include "pc/partner_registry.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/manifest.h"
#include "pc/plog.h"
#include "pc/stage_codes.h"
#include "pc/stage_data.h"
#include "pc/stage_lookups.h"
#include "pc/state_scope.h"
#include "pc/text_layer.h"
#include "pc/stage_patch_hook.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

PC_SCOPE_EXTERN(fieldstg);

namespace {

enum {
    PROGRESS_TOP = 99,
    HUB_MODE = 528,
    SD_NAME_MAX = 15,
    FUNCTION_MAX = 95,
    OBJECTS_MAX = 4096,
    IMAGES_MAX = 64,
    READ_ERR = 300,
    NOTE_VARIES_MAX = 560,
    NOTE_EVENTS_MAX = 587,
    LANGUAGE_FALLBACK = 2,
    VARIANT_CHOICE = 6,
    IMAGE_TABLE = sizeof(FieldImages) / sizeof(ActorImage),
};

const char* const kNames[SD_FINGERPRINT] = {"text file",  "map file",        "sheet",        "objects",
                                            "slots",      "image entry",     "image file",   "battles",
                                            "events",     "images",          "start",        "start direction",
                                            "sprite color", "sound bank",    "music",        "actors",
                                            "map files"};

const char kHubNote[] =
    "WSTAG260 is the field's own stage (mode 528): FIELDSTG_setupField sets it up and FIELDSTG_createStoryEvents "
    "starts it, the overlay holds only the story events' scripts.";

uint64_t bytesHash(const void* p, size_t n) { return pfsFnv1a(PFS_FNV_BASIS, p, n); }

bool onHeap(const void* p) {
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        const char* data = (const char*)pcHeapBlockData(b);
        if ((const char*)p >= data && (const char*)p < data + pcHeapBlockSize(b)) return true;
    }
    return false;
}

// The contents of the tables outside the heap that one row's setups point
// at, by table: such a table never changes, so it is written out once a row
// rather than once for each of a hundred story progress values.
struct KnownTable {
    const void* table;
    void (*read)(const FieldState&, SdStage*);
    int64_t hash;
};
std::vector<KnownTable> knownTables;

// What a table the setup points the field at holds, as the document reads
// it (the talks' and events' lines left out): a table the setup builds on
// the heap lies at another address from one run to the next, and two tables
// at two addresses may hold the same, so only its contents tell whether the
// setup varies.
int64_t tableHash(const FieldState& f, const void* table, void (*read)(const FieldState&, SdStage*)) {
    const bool fixed = table && !onHeap(table);
    if (fixed)
        for (const KnownTable& k : knownTables)
            if (k.table == table && k.read == read) return k.hash;
    SdStage s = {};
    read(f, &s);
    char* text = sdStageToJson(nullptr, &s);
    const uint64_t h = text ? bytesHash(text, strlen(text)) : 0;
    free(text);
    sdStageFree(&s);
    if (fixed) knownTables.push_back({table, read, int64_t(h)});
    return int64_t(h);
}

int64_t objectsHash(const StageTile* tiles) {
    size_t n = 0;
    while (tiles && n < OBJECTS_MAX && tiles[n].margin != 0) n++;
    return tiles ? int64_t(bytesHash(tiles, n * sizeof *tiles)) : 0;
}

int64_t imagesHash(const FieldImages* images) {
    if (!images) return 0;
    const size_t known = fieldDataBytesAt(images);
    return int64_t(bytesHash(images, known && known < sizeof *images ? known : sizeof *images));
}

// Everything the export saves before the setups run and puts back after.
struct Saved {
    FieldState state;
    FieldMap map;
    GameState game;
    Partner* partners;
    int32_t partnerCount;
    uint8_t* statics;
    int32_t language, variant, random;
};

void save(Saved* s) {
    s->state = FIELDSTG_state;
    s->map = FIELDSTG_map;
    s->game = GAME;
    s->partnerCount = pcPartners ? pcPartnerCount() : 0;
    s->partners = s->partnerCount > 0 ? static_cast<Partner*>(malloc(sizeof(Partner) * size_t(s->partnerCount)))
                                      : nullptr;
    if (s->partners) memcpy(s->partners, pcPartners, sizeof(Partner) * size_t(s->partnerCount));
    s->statics = static_cast<uint8_t*>(malloc(pcStaticsWalk(nullptr, 0, nullptr) + 1));
    if (s->statics) pcStaticsWalk(s->statics, 0, nullptr);
    s->language = LANGUAGE;
    s->variant = tdGetVariant();
    s->random = RANDOM.index;
}

long restore(Saved* s) {
    pcStageTextDrop();
    long changed = 0;
    if (s->statics) pcStaticsWalk(s->statics, 1, &changed);
    GAME = s->game;
    if (s->partners && pcPartners && pcPartnerCount() == s->partnerCount)
        memcpy(pcPartners, s->partners, sizeof(Partner) * size_t(s->partnerCount));
    FIELDSTG_map = s->map;
    FIELDSTG_state = s->state;
    LANGUAGE = s->language;
    if (tdGetVariant() != s->variant) tdSetVariant(s->variant);
    RANDOM.index = s->random;
    free(s->statics);
    free(s->partners);
    return changed;
}

// The language the documents' previews are read in: the options' choice.
void chooseLanguage() {
    const int choice = optLangEffective(optLangChoice(), optLangEs419Offered());
    const int language = optLangGameValue(choice);
    LANGUAGE = language > 0 ? language : LANGUAGE_FALLBACK;
    const int variant = choice == VARIANT_CHOICE ? 1 : 0;
    if (tdGetVariant() != variant) tdSetVariant(variant);
}

// The heap blocks alive before the setups run: a setup builds lists for the
// field on the heap, which the field frees when its mode ends; the export
// frees them after each run instead, so its 100 runs a stage leave no block.
void heapMark(std::vector<HostBlock*>* live) {
    live->clear();
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) live->push_back(b);
    std::sort(live->begin(), live->end());
}

// A task a setup started stays, with its children's list: the task tree
// owns them.
void heapDropNew(const std::vector<HostBlock*>& live) {
    std::vector<HostBlock*> added;
    std::vector<const void*> kept;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        if (std::binary_search(live.begin(), live.end(), b)) continue;
        const Task* t = static_cast<const Task*>(padHeapRecord(b, sizeof(Task)));
        if (t && t->setState == taskSetState)
            kept.push_back(t->children);
        else
            added.push_back(b);
    }
    for (HostBlock* b : added) {
        void* data = pcHeapBlockData(b);
        if (std::find(kept.begin(), kept.end(), data) == kept.end()) HEAP.free(data);
    }
}

void runSetup(StageSetupFn setup, const Saved& saved, int32_t progress) {
    FIELDSTG_state = saved.state;
    FIELDSTG_map = saved.map;
    memset(&FIELDSTG_state, 0, offsetof(FieldState, defaultStart));
    GAME.progress = progress;
    setup();
}

// The setup of a row: the hub stage's row has none of its own and is set
// up by the field's.
StageSetupFn setupOf(const SdSetup* row) {
    return row->setup || row->number != STAGE_HUB_NUMBER ? row->setup : FIELDSTG_setupField;
}

struct Totals {
    int32_t stages, actors, talks, mismatches;
    long lists, pairs, events, scripts, words, slots;
    SdExportStats files;
};

void addNote(SdStage* s, const char* text) { sdStageAddNote(s, text); }

// Appends " %d" (",": from the second on) for each event that `pick` names.
void eventsNote(SdStage* s, const char* lead, bool (*pick)(const SdEvent&)) {
    char note[NOTE_EVENTS_MAX + 64];
    int n = snprintf(note, sizeof note, "%s", lead), count = 0;
    for (int32_t i = 0; i < s->nevents; i++) {
        if (!pick(s->events[i]) || n > NOTE_EVENTS_MAX) continue;
        n += snprintf(note + n, sizeof note - size_t(n), "%s %d", count ? "," : "", s->events[i].id);
        count++;
    }
    if (count) addNote(s, note);
}

// One row: its record written, put and counted.
void exportRow(const SdSetup* row, const Saved& saved, const std::vector<HostBlock*>& live, const StageCodeEnv* env,
               Totals* t) {
    SdStage stage = {};
    int marks[SD_FINGERPRINT] = {};
    const StageSetupFn setup = setupOf(row);
    if (!row->setup && setup) stage.modes[stage.nmodes++] = HUB_MODE;
    stage.number = row->number;
    snprintf(stage.name, sizeof stage.name, "%.*s", SD_NAME_MAX, row->name);
    pcStageModes(row->start, &stage);
    if (setup) {
        int64_t base[SD_FINGERPRINT], now[SD_FINGERPRINT];
        knownTables.clear();
        for (int32_t p = PROGRESS_TOP; p >= 0; p--) {
            runSetup(setup, saved, p);
            pcStageFingerprint(p == PROGRESS_TOP ? base : now);
            if (p != PROGRESS_TOP)
                for (int i = 0; i < SD_FINGERPRINT; i++) marks[i] |= now[i] != base[i];
            if (p) heapDropNew(live);
        }
        const int unread = pcStageTextUnread();
        pcStageReadState(row, &stage);
        heapDropNew(live);
        // A document without the lines the disc failed to give would be
        // taken as the stage's whole at the next start: it is not written.
        if (pcStageTextUnread() != unread) {
            expReadFault(kLogStages, "cannot read the lines of %s from the disc: its document is not written",
                         row->name);
            t->files.failed++;
            t->stages++;
            sdStageFree(&stage);
            return;
        }
    }
    pcStageFunctions(row, &stage);
    pcStageNotes(row, &stage, marks);
    char* text = sdStageToJson(env, &stage);
    SdCounts c;
    sdStageCount(&stage, &c);
    t->lists += c.lists;
    t->pairs += c.pairs;
    t->scripts += c.scripts;
    t->words += c.words;
    t->talks += c.talks;
    t->actors += stage.nactors;
    t->slots += stage.nslots;
    t->events += stage.nevents;
    if (text) {
        SdStage back = {};
        char err[READ_ERR] = "";
        if (sdStageFromJson(env, text, strlen(text), &back, err, sizeof err) != 0 || !sdStageEqual(&stage, &back)) {
            plogLine(kLogStages, "%s does not read back to the same stage: %s\n", row->name, err);
            t->mismatches++;
        }
        sdStageFree(&back);
        if (sdExportPut(row->number, text, &t->files) != 0) t->files.failed++;
        free(text);
    } else {
        t->files.failed++;
    }
    t->stages++;
    sdStageFree(&stage);
}

}  // namespace

size_t pcStaticsWalk(uint8_t* copy, int restore, long* changed) {
    size_t at = 0;
    auto walk = [&](void* begin, void* end) {
        uint8_t* b = static_cast<uint8_t*>(begin);
        const size_t n = end > begin ? size_t(static_cast<uint8_t*>(end) - b) : 0;
        if (copy && !restore) memcpy(copy + at, b, n);
        if (copy && restore) {
            long differ = 0;
            for (size_t i = 0; changed && i < n; i++) differ += b[i] != copy[at + i];
            if (changed) *changed += differ;
            memcpy(b, copy + at, n);
        }
        at += n;
    };
    walk(&PC_SCOPE_START(fieldstg), &PC_SCOPE_STOP(fieldstg));
    for (const StateScopeRange* r = PC_STAGE_SCOPE_RANGES; r->name; r++) walk(r->begin, r->end);
    return at;
}

void pcStageFingerprint(int64_t out[SD_FINGERPRINT]) {
    const FieldState& f = FIELDSTG_state;
    int64_t maps = 0;
    for (int i = 0; i < FIELD_MAP_LEVELS; i++) maps = maps * 31 + FIELDSTG_map.files[i];
    const int64_t color = int64_t(f.spriteColor.r) | int64_t(f.spriteColor.g) << 8 | int64_t(f.spriteColor.b) << 16 |
                          int64_t(f.spriteColor.cd) << 24;
    const int64_t v[SD_FINGERPRINT] = {
        f.textFile,
        f.mapFile,
        f.sheetEntry,
        objectsHash(f.objects),
        tableHash(f, f.slots, [](const FieldState& g, SdStage* s) { pcStageReadSlots(&g, s); }),
        f.imageEntry,
        f.imageFile,
        tableHash(f, f.battles, [](const FieldState& g, SdStage* s) { pcStageReadBattles(&g, s); }),
        tableHash(f, f.events, [](const FieldState& g, SdStage* s) { pcStageReadEvents(&g, s, 0); }),
        imagesHash(f.images),
        int64_t(f.start.x) * 31 + f.start.y,
        f.startDir,
        color,
        f.soundBank,
        f.music,
        tableHash(f, f.actors, [](const FieldState& g, SdStage* s) { pcStageReadActors(&g, s, 0, nullptr); }),
        maps};
    memcpy(out, v, sizeof v);
}

void pcStageReadState(const SdSetup*, SdStage* s) {
    const FieldState& f = FIELDSTG_state;
    s->textFile = f.textFile ? f.textFile - LANGUAGE : -1;
    s->mapFile = f.mapFile;
    s->sheetEntry = f.sheetEntry;
    s->imageEntry = f.imageEntry;
    s->imageFile = f.imageFile;
    s->soundBank = f.soundBank;
    s->music = f.music;
    s->startX = f.start.x;
    s->startY = f.start.y;
    s->startDir = f.startDir;
    s->spriteColor[0] = f.spriteColor.r;
    s->spriteColor[1] = f.spriteColor.g;
    s->spriteColor[2] = f.spriteColor.b;
    s->spriteColor[3] = f.spriteColor.cd;
    s->nobjects = 0;
    if (f.objects)
        while (s->nobjects < OBJECTS_MAX && f.objects[s->nobjects].margin != 0) s->nobjects++;
    int32_t highest = 1;
    pcStageReadActors(&f, s, 1, &highest);
    if (f.images) {
        // The table holds IMAGE_TABLE entries of eight 16-bit values; an
        // index past it names nothing the field could draw.
        const ActorImage* entries = reinterpret_cast<const ActorImage*>(f.images);
        for (int32_t i = 2; i <= highest && i < IMAGES_MAX && i < int32_t(IMAGE_TABLE); i++) {
            SdImage* m = sdStageAddImage(s);
            if (!m) break;
            const ActorImage& e = entries[i];
            *m = SdImage{e.x, e.y, e.imageX, e.imageY, e.u, e.v, e.clutX, e.clutY};
        }
    }
    pcStageReadSlots(&f, s);
    pcStageReadEvents(&f, s, 1);
    pcStageReadBattles(&f, s);
}

void pcStageFunctions(const SdSetup* row, SdStage* s) {
    const char* at = row->functions;
    while (at && *at) {
        const char* comma = strchr(at, ',');
        const size_t n = comma ? size_t(comma - at) : strlen(at);
        if (n >= 1 && n <= FUNCTION_MAX) {
            char name[FUNCTION_MAX + 1];
            memcpy(name, at, n);
            name[n] = 0;
            sdStageAddFunction(s, name);
        }
        at = comma ? comma + 1 : nullptr;
    }
}

void pcStageNotes(const SdSetup* row, SdStage* s, const int marks[SD_FINGERPRINT]) {
    if (!row->setup) addNote(s, kHubNote);
    if (s->nfunctions > 0) {
        char note[300];
        snprintf(note, sizeof note,
                 "%d native function(s) of this stage besides the setup and start are listed under \"functions\": "
                 "their animations, tasks and cutscene code are not data.",
                 s->nfunctions);
        addNote(s, note);
    }
    char varies[NOTE_VARIES_MAX + 100];
    int n = snprintf(varies, sizeof varies, "setup varies with the story progress: "), any = 0;
    for (int i = 0; i < SD_FINGERPRINT; i++) {
        if (!marks[i] || n >= NOTE_VARIES_MAX) continue;
        n += snprintf(varies + n, sizeof varies - size_t(n), "%s%s", any ? ", " : "", kNames[i]);
        any = 1;
    }
    if (any) {
        snprintf(varies + n, sizeof varies - size_t(n), " (this file is progress 0).");
        addNote(s, varies);
    }
    eventsNote(s, "These events start a native task whose behaviour is not data:",
               [](const SdEvent& e) { return e.hasStart && !e.hasScript; });
    eventsNote(s, "These events run a native function when they end:", [](const SdEvent& e) { return e.hasEnd != 0; });
}

void pcExportStageTable(const char* dataDir, const SdSetup* rows) {
    if (!dataDir || !rows) return;
    sdExportSetup(dataDir);
    static int32_t numbers[SD_EXPORT_ROWS_MAX];
    int count = 0;
    for (const SdSetup* r = rows; r->name && count < SD_EXPORT_ROWS_MAX; r++) numbers[count++] = r->number;
    const uint64_t inputs = sdExportInputs(dataDir);
    if (sdExportUpToDate(numbers, count, inputs)) return;
    Saved saved = {};
    save(&saved);
    chooseLanguage();
    StageCodeEnv env = {};
    env.specialRow = pcSpecialRow;
    Totals t = {};
    std::vector<HostBlock*> live;
    heapMark(&live);
    stageGatherMissing(true);
    for (int i = 0; i < count; i++) exportRow(&rows[i], saved, live, &env, &t);
    stageGatherMissing(false);
    const StageMissing missing = stageMissingGathered();
    if (missing.stages > 0)
        plogLine(kLogField,
                 "field: %d stages have no installed data: they run without their lists (%d of them without their "
                 "files too); their data goes in %s/field/ (stage_rows.txt and stages/; each stage is named on the "
                 "\"field\" log channel at the trace level)\n",
                 (int)missing.stages, (int)missing.withoutFiles, dataDir);
    const long statics = restore(&saved);
    sdExportEnd(t.files.failed == 0 && t.mismatches == 0, inputs);
    plogLine(kLogStages,
             "%d stages: %d actors, %d talks, %ld code lists (%ld codes), %ld events (%ld scripts, %ld words), %ld "
             "slots; read back: %d mismatches; files: %d written, %d kept, %d beside edited ones, %d failed; the "
             "setups wrote %ld bytes of overlay statics (put back)\n",
             t.stages, t.actors, t.talks, t.lists, t.pairs, t.events, t.scripts, t.words, t.slots, t.mismatches,
             t.files.written, t.files.kept, t.files.newFiles, t.files.failed, statics);
}

void pcStageEachProgress(const SdSetup* row, int32_t place, void (*fn)(void* ud, int32_t progress), void* ud) {
    const StageSetupFn setup = row ? setupOf(row) : nullptr;
    if (!setup) return;
    Saved saved = {};
    save(&saved);
    GAME.place = place;
    std::vector<HostBlock*> live;
    heapMark(&live);
    for (int32_t p = PROGRESS_TOP; p >= 0; p--) {
        runSetup(setup, saved, p);
        fn(ud, p);
        heapDropNew(live);
    }
    restore(&saved);
}

void pcExportStageData(const char* dataDir) { pcExportStageTable(dataDir, SD_SETUPS); }

// The setups run over the field's files of the data folder, installed at the
// start, and the documents' previews are read in the options' language.
uint64_t sdExportInputs(const char* dataDir) {
    const std::string field = std::string(dataDir ? dataDir : "") + "/" + kFieldDataDir;
    const uint64_t h = expStampTree(PFS_FNV_BASIS, dataDir, dataDir ? field.c_str() : nullptr);
    const int32_t choice = optLangEffective(optLangChoice(), optLangEs419Offered());
    return tdHashUpdate(h, &choice, sizeof choice);
}
