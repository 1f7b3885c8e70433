// The field's data that only a file of the data folder can give (the actor
// kinds' widths), joined with what the disc gave and installed at start-up;
// what neither gives is named in the start's data report.
#include "pc/field_data_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "field/field_data.h"
#include "pc/data_report.h"
#include "pc/encounter_find.h"
#include "pc/field_find.h"

namespace {

const char kWidthsFile[] = "field/actor_widths.txt";

// Reads one line's numbers into out from *count on; 0 with the fault in why.
bool widthsLine(const char* line, uint8_t* out, int* count, std::string* why) {
    const char* p = line;
    for (;;) {
        p += strspn(p, " \t\r\n");
        if (!*p || *p == '#') return true;
        if (*p < '0' || *p > '9') {
            *why = std::string("\"") + std::string(p, strcspn(p, " \t\r\n")) + "\" is not a number";
            return false;
        }
        char* end = nullptr;
        errno = 0;
        const long v = strtol(p, &end, 10);
        if (*end && !strchr(" \t\r\n#", *end)) {
            *why = std::string("\"") + std::string(p, strcspn(p, " \t\r\n")) + "\" is not a number";
            return false;
        }
        if (errno || v > 255) {
            *why = std::string("width ") + std::string(p, (size_t)(end - p)) + " is outside 0 to 255";
            return false;
        }
        if (*count == FIELD_ACTOR_WIDTHS) {
            *why = "more than " + std::to_string((int)FIELD_ACTOR_WIDTHS) + " widths";
            return false;
        }
        out[(*count)++] = (uint8_t)v;
        p = end;
    }
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int fieldWidthsRead(const char* path, uint8_t* out, std::string* why) {
    FILE* f = path ? fopen(path, "r") : nullptr;
    if (!f) return 0;
    uint8_t widths[FIELD_ACTOR_WIDTHS];
    int count = 0, lineNo = 0;
    std::string fault;
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while (fault.empty() && (n = getline(&line, &cap, f)) >= 0) {
        lineNo++;
        if ((size_t)n != strlen(line))
            fault = "line " + std::to_string(lineNo) + ": a NUL byte";
        else if (!widthsLine(line, widths, &count, &fault))
            fault = "line " + std::to_string(lineNo) + ": " + fault;
    }
    free(line);
    fclose(f);
    if (fault.empty() && count != FIELD_ACTOR_WIDTHS)
        fault = std::to_string(count) + " widths, not " + std::to_string((int)FIELD_ACTOR_WIDTHS);
    if (!fault.empty()) {
        *why = std::string(path) + ": " + fault;
        return -1;
    }
    memcpy(out, widths, sizeof widths);
    return 1;
}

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
    // No file of the data folder holds these yet: a stage without its setup
    // row does not start, the hub has no images or characters of its own.
    dataReportNote("stage setup rows and lists", DATA_MISSING,
                   "not on the disc as a table (each stage's setup code stores them); no stage starts without them");
    dataReportNote("FIELDSTG_images, FIELDSTG_actorList", DATA_MISSING,
                   "not on the disc as a table; the hub stage shows no images or characters of its own");
    const std::string warp = dir + "/warp_stages.txt";
    if (dataDir && fileExists(warp))
        dataReportNote("PAD_WARP_STAGES", DATA_SUPPLIED, warp + " (checked when a key script runs)");
    else
        dataReportNote("PAD_WARP_STAGES", DATA_MISSING,
                       "no warp_stages.txt in the data folder; a key script warps only to the seven fixed rows");

    data.fileEntries = pcFoundFileEntries();
    const FieldEncRow* rows = nullptr;
    const BattleEnemy* enemies = nullptr;
    if (pcFoundEncounters(&rows, &enemies)) {
        data.encounters = rows;
        data.encounterCount = FIELD_ENCOUNTERS;
        data.enemies = enemies;
        data.enemyCount = FIELD_ENEMIES;
    }
    // Every part was checked as it was read or found.
    return fieldDataInstall(&data, nullptr, 0) == 0 ? 1 : 0;
}
