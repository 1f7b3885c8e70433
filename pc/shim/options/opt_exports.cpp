// The exporter types: their settings keys, the exports the settings ask for
// at start, and the preparation that runs every job type one after another
// (the System tab's Prepare row and --export-all). The exporters themselves
// plug their operations into the table; until they do, no type is a job.
#include "pc/opt_system.h"

#include "pc/audio_export.h"
#include "pc/card_export.h"
#include "pc/disc_exports.h"
#include "pc/menu_export.h"
#include "pc/model_export.h"
#include "pc/partner_export.h"
#include "pc/raw_export.h"
#include "pc/settings.h"
#include "pc/stage_disc.h"
#include "pc/stage_export.h"
#include "pc/video_export.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// In order: the milliseconds each job's pump is given per frame, the longest settings value kept
// without its terminator, the least gap between two printed lines of one kind, and the pause
// between frames of the command line run.
enum { PUMP_BUDGET_MS = 8, EXPORT_VALUE_MAX = 255, PRINT_GAP_MS = 500, SLEEP_MS = 10 };

// The table is borrowed, not copied, so the caller keeps it alive until the exit handler has run.
// gCount is 0 whenever gTypes is null, which lets the loops below index it without a null check.
const ExpType* gTypes;
int gCount, gShutdownRegistered, gShutdownDone;

// current is an index into gTypes, or -1 when no kind is being prepared. started holds only if
// that kind's start reported work. failed adds up over the kinds, and it and finished outlive the
// run so that the status can still say how it ended.
struct Prep {
    int running, current, started, failed, finished;
} gPrep = {0, -1, 0, 0, 0};
char gStatus[OPT_SYS_STATUS_MAX + 1];

// The monotonic clock does not jump when the system time is set. The count wraps, so compare two
// times by unsigned subtraction, as the throttle does, and not with a plain less-than.
unsigned nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// The --export-all run's progress lines: the line printed last and when. The
// lines between are throttled; a kind's end always says its final count.
struct Printed {
    // True only during the --export-all run. A preparation started elsewhere goes through the same
    // code with this off, and then printKindEnd prints nothing.
    bool on;
    char text[OPT_SYS_STATUS_MAX + 1];
    unsigned at;
} gPrinted;

// Remembers the line and its time for the throttle, and flushes so that a reader on a pipe sees it
// at once. text must not point into gPrinted.text, because the copy would overlap itself.
void printProgress(const char* text) {
    printf("export-all: %s\n", text);
    fflush(stdout);
    snprintf(gPrinted.text, sizeof gPrinted.text, "%s", text);
    gPrinted.at = nowMs();
}

// The ended kind's items looked at out of its total, unless its last line
// already said as much.
void printKindEnd(const ExpType& t, int done, int failed, int total) {
    // The counts keep done and failed apart, while the line shows their sum: done 7, failed 2,
    // total 10 gives "Videos 9/10, 2 failed".
    if (!gPrinted.on) return;
    char line[OPT_SYS_STATUS_MAX + 1];
    if (failed)
        snprintf(line, sizeof line, "%s %d/%d, %d failed", t.name, done + failed, total, failed);
    else
        snprintf(line, sizeof line, "%s %d/%d", t.name, done, total);
    if (strcmp(line, gPrinted.text) != 0) printProgress(line);
}

// Moves the preparation as far as it can go without waiting. It returns while the current kind is
// active; otherwise it books that kind's failures and starts the next job. It loops because a
// start may find nothing to do or end at once, and the following kind should then start in the
// same call.
void prepAdvance() {
    for (;;) {
        if (gPrep.current >= 0 && gPrep.started) {
            const ExpType& t = gTypes[gPrep.current];
            // A type without an active callback counts as ended as soon as it was started.
            if (t.active && t.active()) return;
            int done = 0, failed = 0, total = 0;
            if (t.counts) t.counts(&done, &failed, &total);
            printKindEnd(t, done, failed, total);
            gPrep.failed += failed;
            gPrep.started = 0;
        }
        // current is -1 at the beginning, so the search starts at entry 0. Types that are not jobs
        // are passed over and leave no trace in the counts.
        int next = gPrep.current + 1;
        while (next < gCount && !expTypeIsJob(&gTypes[next])) next++;
        // No job is left. failed is kept on purpose: the status text and the exit code of the
        // command line run read it after the end.
        if (next >= gCount) {
            gPrep.running = 0;
            gPrep.current = -1;
            gPrep.finished = 1;
            return;
        }
        gPrep.current = next;
        // A result of 0 or less leaves started at 0, so the next pass skips the counts of this
        // kind and goes straight on to the one after it.
        gPrep.started = gTypes[next].start("all", 0) > 0;
    }
}

// Up to the first blank: two statuses of the same export share it.
bool sameFirstWord(const char* a, const char* b) {
    // The lengths are compared as well, since "Stage objects" and "Stages" would otherwise match
    // on their first five letters. An empty text has a word of length 0, so the first status of a
    // run differs from the empty text before it and is printed without delay.
    size_t na = strcspn(a, " "), nb = strcspn(b, " ");
    return na == nb && strncmp(a, b, na) == 0;
}

// ms must stay below 1000: the nanosecond field may not reach a full second, and nanosleep would
// refuse it without sleeping.
void sleepMs(int ms) {
    struct timespec ts = {0, ms * 1000L * 1000L};
    nanosleep(&ts, nullptr);
}

// The exports' long descriptions, written above their keys in the data
// section of settings.ini.
const char kVideosNote[] =
    "; Writes the game's movies as AVI files (MJPEG video, PCM audio) to the data/video folder when the game starts: "
    "all, or movie names separated by commas (MOVIEOPN is the opening).\n"
    "; Each start checks them again; delete the line once they are there.\n";
// No default is mentioned because the table has none for this key: without the line nothing is
// exported at start. The same holds for videos, models and stages.
const char kAudioNote[] =
    "; Writes the game's sound banks to the data/audio folder when the game starts: every sample as a WAV file (with "
    "its loop and root note), every sequence as a MIDI file and a JSON file per bank: all, or bank names separated by "
    "commas (BGM001, COMMON).\n"
    "; Each start checks them again; delete the line once they are there.\n";
const char kModelsNote[] =
    "; Writes the battle models of the disc to the data/vaskrel/d<nnn>/model folders when the game starts: all, or "
    "fighter numbers or their folders' names (52 or d052) separated by commas.\n"
    "; Each start checks them again; delete the line once they are there.\n";
const char kStagesNote[] =
    "; Writes the field stage tiles (the map art) as PNG files with a tiles.json per stage to the "
    "data/stages/s<nnn>/tiles folders when the game starts: all (about 12000 files), or stage names separated by "
    "commas (S233, S330).\n"
    "; Each start checks them again; delete the line once they are there.\n";
// The default named here has to match the "all" in this type's table row, which is what
// expTypesRunSettings uses when the line is absent. "off" is handled there too and does not reach
// the exporter.
const char kRawNote[] =
    "; Copies the disc files that have no open format yet (field collision maps, battle effects, overlays, ...) to "
    "the data/raw folder when the game starts (about 15 MB): all (the default when the line is absent), off, or kinds "
    "separated by commas (stage-map, battle-effect).\n"
    "; Each start checks them again; the files you edited are never overwritten.\n";
const char kPartnersNote[] =
    "; Writes the eight partners of the disc as readable bundles to the data/partners folder when the game starts:\n"
    "; portrait, memory card icon, field sprite and the gym training scene of each, and the effects they share to "
    "data/menus/gym/effects.\n"
    "; all (the default when the line is absent), off, or partner names separated by commas.\n"
    "; Each start checks them again; the files you edited are never overwritten.\n";
const char kMenusNote[] =
    "; Writes the game's screens by piece to the data/menus folder when the game starts: one PNG per piece with the "
    "colours the game draws it with, and a menu.json per screen:\n"
    "; all (the default when the line is absent), off, or screen names separated by commas.\n"
    "; Each start checks them again; the files you edited are never overwritten.\n";
const char kStageObjectsNote[] =
    "; Writes the map objects of every field stage by piece to the data/stages/s<nnn>/objects folders when the game "
    "starts: one PNG per piece with the colours the game\n"
    "; draws it with, and an objects.json per stage: all (the default when the line is absent), off, or stage names "
    "separated by commas (s202, s920).\n"
    "; Each start checks them again; the files you edited are never overwritten.\n";
const char kCardsNote[] =
    "; Writes the game's cards to the data/cards folder when the game starts: a c<nnn> folder per card (the game's "
    "own card number) with its face.png and a card.json:\n"
    "; all (the default when the line is absent), off, or card numbers separated by commas (c012, 12).\n"
    "; Each start checks them again; the files you edited are never overwritten.\n";
const char kSpritesNote[] =
    "; Writes the game's field sprites (characters, NPCs, objects) to the data/sprites folder when the game starts: a "
    "folder per sprite (the lower case name of its disc file)\n"
    "; with one PNG per frame and a sprite.json with its animations: all (the default when the line is absent), off, "
    "or sprite names separated by commas (p001play).\n"
    "; Each start checks them again; the files you edited are never overwritten.\n";

}  // namespace

// Rows are filled by position: key, name, note, default, setup, run, after, then start, pump,
// active, counts, status and shutdown. The short rows leave the rest null, so only the first four
// types are jobs; the others work through run alone. The row order is also the order of the
// exports at start and of the preparation.
const ExpType kExporters[EXPORTER_KIND_COUNT] = {
    {"export_videos", "Videos", kVideosNote, nullptr, pcSetupVideos, videoExportRun, nullptr, videoExportStart,
     videoExportPump, videoExportActive, videoExportCounts, videoExportStatus, videoExportShutdown},
    {"export_audio", "Audio", kAudioNote, nullptr, pcSetupAudio, audioExportRun, nullptr, audioExportStart,
     audioExportPump, audioExportActive, audioExportCounts, audioExportStatus, audioExportShutdown},
    {"export_models", "Models", kModelsNote, nullptr, pcSetupModels, modelExportRun, nullptr, modelExportStart,
     modelExportPump, modelExportActive, modelExportCounts, modelExportStatus, modelExportShutdown},
    {"export_stages", "Stages", kStagesNote, nullptr, pcSetupStages, stageExportRun, nullptr, stageExportStart,
     stageExportPump, stageExportActive, stageExportCounts, stageExportStatus, stageExportShutdown},
    {"export_raw", "Raw", kRawNote, "all", pcSetupRaw, rawExportRun, pcRawAfter, nullptr, nullptr, nullptr, nullptr,
     nullptr, rawExportShutdown},
    {"export_partners", "Partners", kPartnersNote, "all", pcSetupPartners, partnerExportRun, pcRawAfter},
    {"export_menus", "Menus", kMenusNote, "all", pcSetupMenus, menuExportRun, pcRawAfter},
    {"export_stage_objects", "Stage objects", kStageObjectsNote, "all", pcSetupStageObjects, stageObjExportRun,
     pcRawAfter},
    {"export_cards", "Cards", kCardsNote, "all", pcSetupCards, cardExportRun, pcRawAfter},
    {"export_sprites", "Sprites", kSpritesNote, "all", pcSetupSprites, spriteExportRun, pcRawAfter},
};

// A count of 0 or less empties the table. The preparation is reset with it because its current
// index belongs to the old table; jobs already running are not stopped here.
void expTypesSet(const ExpType* types, int count) {
    gTypes = count > 0 ? types : nullptr;
    gCount = gTypes ? count : 0;
    gPrep = Prep{0, -1, 0, 0, 0};
}

int expTypeCount() { return gCount; }
// Gives null outside the table, which expTypeIsJob accepts, so the two can be chained without a
// check between them.
const ExpType* expTypeAt(int i) { return i >= 0 && i < gCount ? &gTypes[i] : nullptr; }
int expTypeIsJob(const ExpType* type) { return type && type->start; }

int expTypesJobCount() {
    int n = 0;
    // expTypeIsJob yields exactly 0 or 1, so adding its results counts the jobs.
    for (int i = 0; i < gCount; i++) n += expTypeIsJob(&gTypes[i]);
    return n;
}

// Reached from the exit handler and from the restart, whichever comes first. The flag is set
// before the loop, so the shutdowns run once per process even if one of them leads back here.
void expTypesShutdown() {
    if (gShutdownDone) return;
    gShutdownDone = 1;
    for (int i = 0; i < gCount; i++)
        if (gTypes[i].shutdown) gTypes[i].shutdown();
}

void expTypesSetup(const char* dataDir) {
    for (int i = 0; i < gCount; i++) {
        inputCfgRegisterExport(gTypes[i].key, gTypes[i].note);
        if (gTypes[i].setup) gTypes[i].setup(dataDir);
    }
    // Setup may be called again, but the exit handler is registered once. It reads the table when
    // it runs, so it serves whatever table is set by then.
    if (gShutdownRegistered) return;
    gShutdownRegistered = 1;
    atexit(expTypesShutdown);
}

// Runs at start the exports the settings ask for, in table order. An absent line means the type's
// default, or nothing if it has none: without lines, export_raw runs with "all" and export_videos
// is skipped. dataDir is only tested here; the exporters got it in expTypesSetup, which has to
// come first.
void expTypesRunSettings(const char* dataDir) {
    if (!dataDir) return;
    for (int i = 0; i < gCount; i++) {
        const ExpType& t = gTypes[i];
        char value[EXPORT_VALUE_MAX + 1];
        if (!inputCfgReadExport(t.key, value, sizeof value)) {
            if (!t.dflt) continue;
            snprintf(value, sizeof value, "%s", t.dflt);
        }
        // Tested after the default is filled in, so both sources obey it. It skips run and after
        // alike, and the comparison is case-sensitive.
        if (strcmp(value, "off") == 0) continue;
        if (t.run) t.run(value);
        if (t.after) t.after();
    }
}

// Returns 0 if a preparation is already running or no type is a job. The first job starts within
// this call, so a result of 1 does not mean the preparation is still running: every kind may have
// ended already.
int optionsSystemPrepStart() {
    if (gPrep.running || expTypesJobCount() == 0) return 0;
    gPrep = Prep{1, -1, 0, 0, 0};
    prepAdvance();
    return 1;
}

int optionsSystemPrepActive() { return gPrep.running; }
int optionsSystemPrepFailed() { return gPrep.failed; }

// The text lives in one static buffer that the next call overwrites. It is empty before the first
// preparation.
const char* optionsSystemPrepStatus() {
    gStatus[0] = 0;
    if (gPrep.running && gPrep.current >= 0) {
        const ExpType& t = gTypes[gPrep.current];
        const char* s = gPrep.started && t.status ? t.status() : nullptr;
        // The kind's name is put in front, so the exporter's own opening word is dropped:
        // "Exporting 3/10" becomes "Videos 3/10".
        if (s && strncmp(s, "Exporting ", 10) == 0) s += 10;
        if (s && s[0])
            snprintf(gStatus, sizeof gStatus, "%s %s", t.name, s);
        else
            snprintf(gStatus, sizeof gStatus, "%s", t.name);
    } else if (gPrep.finished) {
        if (gPrep.failed)
            snprintf(gStatus, sizeof gStatus, "Done, %d failed", gPrep.failed);
        else
            snprintf(gStatus, sizeof gStatus, "Done");
    }
    return gStatus;
}

// Every job type is pumped, whether or not a preparation is running. The preparation advances
// after the pumps, so a job that ends in this frame is followed by the next one in the same frame.
// With four jobs the budgets add up to 32 ms.
void optionsSystemFrame() {
    for (int i = 0; i < gCount; i++)
        if (expTypeIsJob(&gTypes[i]) && gTypes[i].pump) gTypes[i].pump(PUMP_BUDGET_MS);
    if (gPrep.running) prepAdvance();
}

// Runs the preparation without the menu, driving the frames itself, and returns the process
// result: 0, or 1 if no job exists or an item failed.
int optionsSystemExportAllRun() {
    printf("export-all: start\n");
    fflush(stdout);
    // On before the start: a kind can end within it.
    gPrinted = Printed{true, "", nowMs()};
    if (!optionsSystemPrepStart()) {
        gPrinted.on = false;
        fprintf(stderr, "export-all: no exporter is available\n");
        return 1;
    }
    while (gPrep.running) {
        optionsSystemFrame();
        const char* s = optionsSystemPrepStatus();
        // A new kind's line is printed at once, while another count of the same kind waits for the
        // gap: "Videos 4/10" 200 ms after "Videos 3/10" is dropped. Once the preparation has
        // ended, the text is the "Done" line, which is left to the print after the loop.
        if (gPrep.running && strcmp(s, gPrinted.text) != 0 &&
            (!sameFirstWord(s, gPrinted.text) || nowMs() - gPrinted.at >= PRINT_GAP_MS))
            printProgress(s);
        sleepMs(SLEEP_MS);
    }
    gPrinted.on = false;
    printProgress(optionsSystemPrepStatus());
    if (gPrep.failed) {
        fprintf(stderr, "export-all: %d item(s) failed (the log has the details)\n", gPrep.failed);
        return 1;
    }
    return 0;
}
