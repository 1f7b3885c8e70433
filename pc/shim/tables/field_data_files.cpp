// The field's data that only a file of the data folder can give (the actor
// kinds' widths, the stages' setup rows and their lists), joined with what the disc gave and
// installed at start-up; what neither gives is named in the start's data
// report.
#include "pc/field_data_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "engine/mode.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "pc/data_lines.h"
#include "pc/data_report.h"
#include "pc/encounter_find.h"
#include "pc/field_find.h"
#include "pc/place_points_find.h"
#include "pc/stage_lists_files.h"
#include "pc/stage_objects_files.h"
#include "pc/warp_stages.h"

namespace {

const char kWidthsFile[] = "field/actor_widths.txt";

// Filled by widthsLine across the whole file. count is both the next free slot and the number read
// so far, so the widths may be split over lines in any way; v[i] is the i-th number in the file.
struct Widths {
    uint8_t v[FIELD_ACTOR_WIDTHS];
    int count;
};

// Called by dlEachLine for each line, with the Widths as ctx. False stops the file with the reason
// in why.
bool widthsLine(void* ctx, const char* line, int, std::string* why) {
    Widths* w = static_cast<Widths*>(ctx);
    long v = 0;
    int got;
    // 1 means a number was read, 0 that the line has no more. The limit of 255 is what makes the
    // cast to uint8_t below lossless.
    while ((got = dlNumberAt(&line, "width", 255, "", &v, why)) == 1) {
        // Tested before the store, so a number too many is refused instead of written past v. Too
        // few can only be known at the end, in fieldWidthsRead.
        if (w->count == FIELD_ACTOR_WIDTHS) {
            *why = "more than " + std::to_string((int)FIELD_ACTOR_WIDTHS) + " widths";
            return false;
        }
        w->v[w->count++] = (uint8_t)v;
    }
    return got == 0;
}

// What rowsLine carries from line to line. seen is a flat list of pairs, stage then line number.
// given counts the rows of stages known in full too, which never reach out, so it can be larger
// than out's size.
struct Rows {
    std::vector<FieldStageRow>* out;
    std::vector<int> seen;
    int given;
    std::vector<FieldStageRow> taken;  // every row so far and the rows known in full
};

// 1 when the stage is one of the table of stages after the story's end.
bool afterTheEnd(int32_t stage) {
    // Goes from the stage number to its setup, then looks for that setup's start function in the
    // extra stage table, which a mode of 0 closes. A setup without a start function matches
    // nothing.
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == stage)
            for (const StageEntry* e = FIELDSTG_extraStages; s->start && e->mode; e++)
                if (e->init == s->start) return true;
    return false;
}

// What the rows share: each stage has its own stage and image archives; a
// background serves at most two stages, one of either stage table.
bool sharesOk(const FieldStageRow& r, const std::vector<FieldStageRow>& taken, std::string* why) {
    // Counts the earlier rows with r's background. Only rows already taken are compared, so of two
    // that clash the later line is the one refused.
    int sharing = 0;
    for (const FieldStageRow& o : taken) {
        const std::string other = "stage " + std::to_string(o.stage) + "'s";
        // Compared crosswise as well: one stage's image archive may not be another's stage
        // archive.
        if (o.archive == r.archive || o.archive == r.imageFile || o.imageFile == r.archive ||
            o.imageFile == r.imageFile) {
            *why = "stage " + std::to_string(r.stage) + ": its archives are " + other;
            return false;
        }
        // Background 0 is exempt. If a stage of the main table has background 40, one stage after
        // the end may take it too (sharing is 1, the tables differ). A third row with 40 is
        // refused whichever table it is of: it meets a stage of its own table, or sharing reaches
        // 2.
        if (r.mapFile && o.mapFile == r.mapFile &&
            (++sharing > 1 || afterTheEnd(o.stage) == afterTheEnd(r.stage))) {
            *why = "stage " + std::to_string(r.stage) + ": background " + std::to_string(r.mapFile) + " is " + other +
                   (sharing > 1 ? " and another's" : ", a stage of the same table");
            return false;
        }
    }
    return true;
}

// "-" or level:entry pairs joined by commas, each level once.
bool levelsAt(const char** p, FieldStageRow* r, std::string* why) {
    // FIELD_LEVEL_NONE stays in each level the text does not name, and also tells the duplicate
    // check below that a level is still free.
    memset(r->levels, FIELD_LEVEL_NONE, sizeof r->levels);
    *p += strspn(*p, " \t\r\n");
    // strchr also finds the closing zero byte, so a "-" that ends the line is accepted. "-5" is
    // not taken for the dash.
    if (**p == '-' && strchr(" \t\r\n#", (*p)[1])) {
        (*p)++;
        return true;
    }
    // "0:3,2:5" sets levels[0] to 3 and levels[2] to 5. A comma must be followed by another pair,
    // so "0:3," is refused.
    for (;;) {
        long level = 0, entry = 0;
        const char* at = *p;
        if (dlNumberAt(p, "map level", 7, ":", &level, why) != 1 || **p != ':') {
            if (why->empty()) *why = dlToken(at) + " is not a level:entry pair";
            return false;
        }
        (*p)++;
        // 127 is the most an int8_t holds, so the cast below keeps the value.
        if (dlNumberAt(p, "map level entry", 127, ",", &entry, why) != 1) {
            if (why->empty()) *why = dlToken(at) + " is not a level:entry pair";
            return false;
        }
        if (r->levels[level] != FIELD_LEVEL_NONE) {
            *why = "map level " + std::to_string(level) + " is given twice";
            return false;
        }
        r->levels[level] = (int8_t)entry;
        // Whatever else follows the pair is left at *p for rowsLine, which accepts only blanks or
        // a comment there.
        if (**p != ',') return true;
        (*p)++;
    }
}

// Compares what a line of the file can give besides the stage number; the lists are left out, as
// no column holds them.
bool sameColumns(const FieldStageRow& a, const FieldStageRow& b) {
    return a.textBase == b.textBase && a.mapFile == b.mapFile && a.archive == b.archive &&
           a.sheetIndex == b.sheetIndex && a.imageFile == b.imageFile && a.startX == b.startX &&
           a.startY == b.startY && a.soundBank == b.soundBank && !memcmp(a.levels, b.levels, sizeof a.levels);
}

bool rowsLine(void* ctx, const char* line, int lineNo, std::string* why) {
    Rows* rows = static_cast<Rows*>(ctx);
    static const char* const kColumns[] = {"stage",         "text base", "background", "stage archive", "sheet entry",
                                           "image archive", "start x",   "start y",    "sound bank"};
    long v[9];
    const char* p = line;
    for (int c = 0; c < 9; c++) {
        const int got = dlNumberAt(&p, kColumns[c], INT32_MAX, "", &v[c], why);
        // Only an empty first column makes a line blank. From the second on, the same result means
        // a row cut short.
        if (got == 0 && c == 0) return true;  // a blank or comment line
        if (got == 0) *why = std::string("the row ends before its ") + kColumns[c];
        if (got != 1) return false;
    }
    FieldStageRow r{};
    r.stage = (int32_t)v[0];
    r.textBase = (int32_t)v[1];
    r.mapFile = (int32_t)v[2];
    r.archive = (int32_t)v[3];
    r.sheetIndex = (int32_t)v[4];
    r.imageFile = (int32_t)v[5];
    r.startX = (int32_t)v[6];
    r.startY = (int32_t)v[7];
    r.soundBank = (int32_t)v[8];
    p += strspn(p, " \t\r\n");
    if (!*p || *p == '#') {
        *why = "the row ends before its levels";
        return false;
    }
    if (!levelsAt(&p, &r, why)) return false;
    p += strspn(p, " \t\r\n");
    if (*p && *p != '#') {
        *why = dlToken(p) + " after the levels";
        return false;
    }
    // Steps by two over the stage and line pairs.
    for (size_t i = 0; i < rows->seen.size(); i += 2)
        if (rows->seen[i] == r.stage) {
            *why = "stage " + std::to_string(r.stage) + " is given twice (line " + std::to_string(rows->seen[i + 1]) + ")";
            return false;
        }
    // Noted before the known row is looked up, so a stage known in full is refused the second time
    // as well.
    rows->seen.push_back(r.stage);
    rows->seen.push_back(lineNo);
    rows->given++;
    // A known stage's row may only repeat it and is not added to out. It must not reach sharesOk:
    // fieldRowsRead already put it in taken, and it would clash with itself.
    if (const FieldStageRow* known = stageKnownRow(r.stage)) {
        if (!sameColumns(r, *known)) *why = "stage " + std::to_string(r.stage) + ": the row differs from the stage's own";
        return why->empty();
    }
    char fault[256];
    if (fieldDataCheckRow(&r, fault, sizeof fault)) {
        *why = fault;
        return false;
    }
    // Last, so that only a row sound by itself is compared. Once accepted it joins taken, which
    // binds the lines after it.
    if (!sharesOk(r, rows->taken, why)) return false;
    rows->taken.push_back(r);
    rows->out->push_back(r);
    return true;
}

// The stages that have neither a row of their own nor one from the file,
// "201, 203, ..." (at most a few named) and their count.
std::string stagesWithoutRows(const std::vector<FieldStageRow>& rows, int* count) {
    std::string list;
    *count = 0;
    for (int i = 0; i < STAGE_MODULES; i++) {
        const StageCatalogRow* c = stageCatalogAt(i);
        if (!c || stageKnownRow(c->number)) continue;
        bool have = false;
        for (const FieldStageRow& r : rows) have = have || r.stage == c->number;
        if (have) continue;
        // The count runs on past the eight named: ten missing stages give eight numbers and " and
        // 2 more".
        if (++*count <= 8) list += (list.empty() ? "" : ", ") + std::to_string(c->number);
    }
    if (*count > 8) list += " and " + std::to_string(*count - 8) + " more";
    return list;
}

}  // namespace

// 1 when all widths were read, negative with why when refused, 0 when there is no file. out is
// written only on 1, so a refused file leaves no half-filled table.
int fieldWidthsRead(const char* path, uint8_t* out, std::string* why) {
    Widths w{};
    const int got = dlEachLine(path, widthsLine, &w, why);
    if (got == 1 && w.count != FIELD_ACTOR_WIDTHS) {
        *why = std::string(path) + ": " + std::to_string(w.count) + " widths, not " +
               std::to_string((int)FIELD_ACTOR_WIDTHS);
        return -1;
    }
    if (got == 1) memcpy(out, w.v, sizeof w.v);
    return got;
}

// Returns as fieldWidthsRead does; out and given change only on 1, so one bad line drops the whole
// file.
int fieldRowsRead(const char* path, std::vector<FieldStageRow>* out, int* given, std::string* why) {
    std::vector<FieldStageRow> rows;
    Rows ctx{&rows, {}, 0, {}};
    // The known rows go in before the first line is read, so that no row of the file can claim
    // their archives.
    for (int i = 0; i < STAGE_MODULES; i++)
        if (const StageCatalogRow* c = stageCatalogAt(i))
            if (const FieldStageRow* known = stageKnownRow(c->number)) ctx.taken.push_back(*known);
    const int got = dlEachLine(path, rowsLine, &ctx, why);
    if (got == 1) {
        *out = rows;
        *given = ctx.given;
    }
    return got;
}

namespace {

// The warp rows, read and checked once at start so that the report says what
// a key script will have: the data folder's lines, and the stages whose row
// comes from their own setup row.
void reportWarps(const char* dataDir) {
    const std::string warp = std::string(dataDir ? dataDir : "") + "/warp_stages.txt";
    char why[1400] = "";
    // Negative is a refusal, 0 no rows, otherwise the number of rows given.
    const int given = dataDir ? padWarpStagesLoad(dataDir, why, sizeof why) : 0;
    const int rows = padWarpStagesWithRows();
    const std::string reach = std::to_string(rows) + " of the " + std::to_string(PAD_WARP_STAGE_COUNT) +
                              " warp stages have a row (a stage without a line starts where its setup row does)";
    // Without any lines the warps still count as supplied if each warp stage has a row already.
    // With lines they count as supplied even when some stage lacks one; reach then tells how many
    // have it.
    if (given > 0 || (given == 0 && rows == PAD_WARP_STAGE_COUNT))
        dataReportNote("PAD_WARP_STAGES", DATA_SUPPLIED,
                       (given > 0 ? warp + " (" + std::to_string(given) + " rows checked); " : std::string()) + reach);
    else
        dataReportNote("PAD_WARP_STAGES", DATA_MISSING,
                       (given < 0 ? "refused: " + warp + ": " + why
                                  : std::string("no rows in warp_stages.txt in the data folder")) +
                           "; " + reach);
}

}  // namespace

// Must run after pcFieldTablesInit and pcEncountersInit, since it takes what they found; before
// them it would get null for the file entries and encounters. A missing part is reported and left
// out, and the rest is still installed.
int pcFieldDataInit(const char* dataDir) {
    FieldData data{};
    static uint8_t widths[FIELD_ACTOR_WIDTHS];
    const std::string dir = dataDir ? dataDir : "";
    const std::string widthsPath = dir + "/" + kWidthsFile;
    std::string why;
    const int got = dataDir ? fieldWidthsRead(widthsPath.c_str(), widths, &why) : 0;
    if (got == 1) {
        data.actorWidths = widths;
        dataReportNote("FIELDSTG_actorWidths", DATA_SUPPLIED, widthsPath);
    } else {
        dataReportNote("FIELDSTG_actorWidths", DATA_MISSING,
                       got < 0 ? "refused: " + why
                               : std::string("no ") + kWidthsFile + " in the data folder; every actor is 0 pixels wide");
    }
    static std::vector<FieldStageRow> stageRows;
    // The vector is static, so a second call would otherwise keep the rows of the first.
    stageRows.clear();
    const std::string rowsPath = dir + "/" + kFieldRowsFile;
    int given = 0;
    const int gotRows = dataDir ? fieldRowsRead(rowsPath.c_str(), &stageRows, &given, &why) : 0;
    int without = 0;
    const std::string stages = stagesWithoutRows(stageRows, &without);
    // A file read without fault is still reported missing while any stage lacks a row: 30 good
    // rows with 2 stages left over give both numbers in the note.
    if (gotRows == 1 && !without)
        dataReportNote("stage setup rows", DATA_SUPPLIED, rowsPath + " (" + std::to_string(given) + " rows)");
    else
        dataReportNote("stage setup rows", DATA_MISSING,
                       (gotRows < 0   ? "refused: " + why + "; "
                        : gotRows > 0 ? rowsPath + " gives " + std::to_string(given) + " rows; "
                                      : std::string("no ") + kFieldRowsFile + " in the data folder; ") +
                           std::to_string(without) + " stages without a row do not start (" + stages + ")");
    // Each stage's lists join its row; the hub's join the field data.
    pcStageListsAttach(dataDir, &stageRows, &data);
    pcStageObjectsAttach(dataDir, &stageRows, &data);
    // The place points the disc gave join the rows of their stages.
    for (FieldStageRow& r : stageRows) {
        // Runs after the attach calls, so the disc's points replace anything they put in this
        // list.
        size_t size = 0;
        const StagePlaceRow* points = pcFoundPlacePoints(r.stage, &size);
        r.lists[FL_PLACE_POINTS] = FieldBlob{points, size};
    }
    // Taken only once the calls that are handed the vector itself are done: if it grew afterwards,
    // its rows could move and this pointer would dangle.
    data.stages = stageRows.data();
    data.stageCount = (int32_t)stageRows.size();
    data.fileEntries = pcFoundFileEntries();
    const FieldEncRow* rows = nullptr;
    const BattleEnemy* enemies = nullptr;
    // Both tables come together or not at all; otherwise data keeps its null pointers and zero
    // counts.
    if (pcFoundEncounters(&rows, &enemies)) {
        data.encounters = rows;
        data.encounterCount = FIELD_ENCOUNTERS;
        data.enemies = enemies;
        data.enemyCount = FIELD_ENEMIES;
    }
    // Every part was checked as it was read or found. The installed copies
    // go at exit with the rest of the program's memory.
    static bool clearAtExit = atexit(fieldDataClear) == 0;
    (void)clearAtExit;
    const int installed = fieldDataInstall(&data, nullptr, 0) == 0 ? 1 : 0;
    // Outside the result: the warps are reported whether or not the install succeeded.
    reportWarps(dataDir);
    return installed;
}
