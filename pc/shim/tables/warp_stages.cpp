// The warp stage table: fixed stage numbers and telling rows, the rest
// installed from the data folder after checking, or made from the stage's
// own setup row where the data folder gives none.
#include "pc/warp_stages.h"

#include "field/field_data.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "pc/data_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Must stay in ascending order, since indexOf searches it by halves. A stage's position here is
// also its index in gWarpRows and gWarpHave.
const int16_t STAGES[PAD_WARP_STAGE_COUNT] = {
    200, 201, 202, 203, 205, 206, 210, 211, 212, 218, 219, 220, 221, 225, 226, 230, 231, 232, 233, 235, 236, 237,
    238, 240, 241, 245, 246, 250, 251, 255, 256, 261, 270, 271, 275, 276, 280, 281, 285, 286, 290, 291, 295, 296,
    300, 301, 305, 306, 310, 311, 315, 316, 320, 321, 325, 326, 330, 331, 335, 336, 340, 341, 345, 346, 350, 351,
    355, 356, 360, 361, 365, 366, 370, 371, 375, 376, 380, 381, 385, 386, 395, 396, 400, 401, 405, 406, 410, 411,
    415, 420, 421, 425, 426, 430, 431, 435, 436, 440, 441, 445, 446, 450, 451, 455, 456, 460, 465, 466, 470, 471,
    475, 476, 480, 481, 485, 486, 490, 491, 495, 496, 500, 501, 505, 506, 520, 521, 525, 526, 530, 531, 535, 537,
    538, 540, 545, 550, 551, 555, 556, 560, 561, 565, 566, 570, 571, 575, 576, 580, 581, 585, 586, 590, 591, 595,
    596, 600, 601, 605, 606, 610, 611, 615, 616, 620, 621, 625, 630, 631, 635, 636, 640, 641, 645, 646, 650, 651,
    655, 656, 660, 661, 675, 676, 680, 685, 686, 690, 691, 695, 696, 700, 701, 705, 706, 710, 711, 715, 716, 720,
    721, 725, 726, 730, 731, 735, 736, 740, 741, 745, 746, 750, 755, 756, 760, 761, 780, 785, 790, 795, 800, 805,
    810, 815, 820, 825, 830, 835, 840, 845, 850, 855, 860, 865, 870, 875, 880, 885, 890, 895, 920, 921, 922, 923,
    924, 925, 926, 927, 928, 929, 930, 931, 932, 933, 934, 935, 936, 937, 938, 939, 940, 941, 942, 943, 944, 945,
    946, 947, 948, 949, 950, 951, 952, 953, 954, 955, 956, 957, 958, 959, 960, 961, 962, 963, 964, 965, 966, 967,
    968, 969, 970, 971, 972, 973, 974};

// Starts are in 1/256 pixel, so 363 * 256 is pixel 363. Each stage here must also be in STAGES,
// because installFixed uses indexOf's answer unchecked.
const PadWarpStage FIXED[] = {
    {200, 0x0200, {1000 * 256, 236 * 256}, 1, -1}, {201, 0x0270, {363 * 256, 645 * 256}, 0, -1},
    {225, 0x0207, {253 * 256, 375 * 256}, 0, -1},  {780, 0x02D7, {455 * 256, 300 * 256}, 0, -1},
    {785, 0x02D8, {336 * 256, 387 * 256}, 0, -1},  {920, 0x0270, {1000 * 256, 236 * 256}, 1, 45},
    {974, 0x02EE, {315 * 256, 528 * 256}, 0, 45},
};

// A row counts only while its flag in gWarpHave is set; without it padWarpStageRow derives one.
PadWarpStage gWarpRows[PAD_WARP_STAGE_COUNT];
bool gWarpHave[PAD_WARP_STAGE_COUNT];

int indexOf(int stage) {
    int lo = 0, hi = PAD_WARP_STAGE_COUNT - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (STAGES[mid] == stage) return mid;
        if (STAGES[mid] < stage) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

const PadWarpStage* fixedRow(int stage) {
    for (const PadWarpStage& r : FIXED)
        if (r.stage == stage) return &r;
    return nullptr;
}

void installFixed() {
    for (const PadWarpStage& r : FIXED) {
        gWarpRows[indexOf(r.stage)] = r;
        gWarpHave[indexOf(r.stage)] = true;
    }
}

// Installs the fixed rows during static initialisation, so they are there even if no data folder
// is ever loaded. It stands after the tables and arrays it uses.
struct FixedInit {
    FixedInit() { installFixed(); }
} gFixedInit;

// The facing and progress every warp row keeps: only stages 200 and 920
// face 1, and only the stages after the story's end set progress 45.
int32_t ruleFacing(int stage) { return stage == 200 || stage == 920 ? 1 : 0; }
int32_t ruleProgress(int stage) { return stage >= 920 && stage <= 974 ? 45 : -1; }

// Empty when the row keeps every stated property, else what it breaks.
std::string rowFault(const PadWarpStage& r) {
    char buf[120];
    // Comes first because the rules below are stated for warp stages, and because
    // padWarpStagesInstall relies on a fault whenever indexOf gives -1.
    if (indexOf(r.stage) < 0) return "stage " + std::to_string(r.stage) + " is not a warp stage";
    const PadWarpStage* fixed = fixedRow(r.stage);
    // The data may repeat a fixed stage, but only with the very same row.
    if (fixed && memcmp(fixed, &r, sizeof r) != 0) return "stage " + std::to_string(r.stage) + " differs from its fixed row";
    snprintf(buf, sizeof buf, "stage %d: ", r.stage);
    std::string at = buf;
    if (r.mode < 0x0200 || r.mode > 0x02EE) return at + "mode outside 0x0200..0x02EE";
    // 0 means the stage tables name no single mode for the stage; the range check above is then
    // the only test of the mode.
    const int32_t shows = padWarpStageMode(r.stage);
    if (shows && r.mode != shows) {
        snprintf(buf, sizeof buf, "mode 0x%X shows another stage (the stage tables give 0x%X)", r.mode, shows);
        return at + buf;
    }
    if (r.dir != ruleFacing(r.stage)) return at + "only stages 200 and 920 face 1, all others 0";
    if (r.progress != ruleProgress(r.stage)) return at + "progress 45 belongs to stages 920..974 only";
    // With 256 units to a pixel, 256000 is pixel 1000 and passes, while 256001 is refused.
    if (r.start.x % 256 || r.start.y % 256) return at + "start is not in whole pixels";
    return "";
}

}  // namespace

int padWarpIsStage(int stage) { return indexOf(stage) >= 0; }

// Finds the mode in two steps: the setup table turns the stage number into its start function,
// then the stage table gives the mode of the entry with that same function. 0 means that either
// step failed or that the answer is not unique.
int32_t padWarpStageMode(int stage) {
    if (indexOf(stage) < 0) return 0;
    StageInitFn start = nullptr;
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == stage) start = s->start;
    if (!start) return 0;
    // Which table is searched depends on the progress the stage's warp row carries, so
    // ruleProgress and this choice have to change together.
    const StageEntry* table = ruleProgress(stage) == FIELD_EXTRA_PROGRESS ? FIELDSTG_extraStages : FIELDSTG_stages;
    int32_t mode = 0;
    for (const StageEntry* e = table; e->mode; e++)
        if (e->init == start) {
            if (mode) return 0;  // two rows show it: neither is the one
            mode = e->mode;
        }
    return mode;
}

// An installed row wins over a derived one. A derived row lives in one static shared by all
// stages, so a caller that keeps it past the next call must copy it.
const PadWarpStage* padWarpStageRow(int stage) {
    int i = indexOf(stage);
    if (i < 0) return nullptr;
    if (gWarpHave[i]) return &gWarpRows[i];
    // A stage the data folder gives no warp row: the player stands where the
    // stage's own setup row starts them, in the mode that shows the stage.
    const FieldStageData* installed = fieldDataStage(stage);
    // The row of the installed field data is preferred; stageKnownRow serves while none is
    // installed for the stage.
    const FieldStageRow* row = installed ? &installed->row : stageKnownRow(stage);
    const int32_t mode = padWarpStageMode(stage);
    if (!row || !mode) return nullptr;
    static PadWarpStage derived;
    // The setup row holds pixels and the warp row 1/256 pixels, so a startX of 363 becomes 92928.
    derived = {stage, mode, {row->startX * 256, row->startY * 256}, ruleFacing(stage), ruleProgress(stage)};
    return &derived;
}

// Counts derived rows as well as installed ones, and so overwrites the shared derived row on its
// way.
int padWarpStagesWithRows() {
    int n = 0;
    for (int i = 0; i < PAD_WARP_STAGE_COUNT; i++) n += padWarpStageRow(STAGES[i]) != nullptr;
    return n;
}

int padWarpIsPreStarter(int stage) { return stage == 200 || stage == 225 || stage == 780 || stage == 785; }

// Works in two passes: all rows are checked before the first is stored, so a refused table changes
// nothing. Stages that are not listed keep the rows they had; padWarpStagesReset is what drops
// them.
int padWarpStagesInstall(const PadWarpStage* rows, int count, char* err, int errCap) {
    bool seen[PAD_WARP_STAGE_COUNT] = {};
    for (int i = 0; i < count; i++) {
        std::string fault = rowFault(rows[i]);
        int at = indexOf(rows[i].stage);
        // The test for an empty fault must come first: for an unknown stage at is -1 and cannot
        // index seen.
        if (fault.empty() && seen[at]) fault = "stage " + std::to_string(rows[i].stage) + " is listed twice";
        if (!fault.empty()) {
            if (err && errCap > 0) snprintf(err, static_cast<size_t>(errCap), "%s", fault.c_str());
            return -1;
        }
        seen[at] = true;
    }
    for (int i = 0; i < count; i++) {
        gWarpRows[indexOf(rows[i].stage)] = rows[i];
        gWarpHave[indexOf(rows[i].stage)] = true;
    }
    return count;
}

// Returns the number of rows installed, 0 when there is no folder or file, or -1 with the reason
// in why. The whole text is parsed before padWarpStagesInstall sees any row.
int padWarpStagesLoad(const char* dataDir, char* why, int whyCap) {
    if (!dataDir) return 0;
    std::string path = std::string(dataDir) + "/warp_stages.txt";
    std::string text, fault;
    const int got = dlReadText(path.c_str(), &text, &fault);
    if (got <= 0) {
        if (got < 0 && why && whyCap > 0) snprintf(why, (size_t)whyCap, "%s", fault.c_str());
        return got;
    }
    static PadWarpStage rows[PAD_WARP_STAGE_COUNT];
    int count = 0, lineNo = 0;
    char err[160] = "";
    // Whole lines however long: a long comment read in pieces would have its
    // tail parsed as a row.
    std::string whole;
    for (size_t at = 0; dlNextLine(text, &at, &whole);) {
        lineNo++;
        const char* line = whole.c_str();
        const char* p = line + strspn(line, " \t");
        // A NUL byte would hide the rest of its line from the row's check.
        if (whole.find('\0') != std::string::npos) {
            snprintf(err, sizeof err, "line %d holds a NUL byte", lineNo);
            break;
        }
        if (*p == '#' || *p == '\n' || *p == '\r' || !*p) continue;
        PadWarpStage r{};
        int x = 0, y = 0, used = 0;
        // The mode is read as hexadecimal, with or without 0x. The blank before %n skips trailing
        // white space, so p[used] is the end of the line unless something follows the sixth value;
        // a comment after a row is therefore refused. The limit 0x7FFFFF keeps x * 256 at
        // 0x7FFFFF00 or less, which fits 32 bits.
        if (sscanf(p, "%d %x %d %d %d %d %n", &r.stage, &r.mode, &x, &y, &r.dir, &r.progress, &used) != 6 ||
            p[used] != 0 || x < 0 || y < 0 || x > 0x7FFFFF || y > 0x7FFFFF) {
            snprintf(err, sizeof err, "line %d is not <stage> <mode> <x> <y> <facing> <progress>", lineNo);
            break;
        }
        // Checked before storing, since rows is full at this point. A longer table would have to
        // repeat a stage or name an unknown one anyway.
        if (count == PAD_WARP_STAGE_COUNT) {
            snprintf(err, sizeof err, "more than %d rows", PAD_WARP_STAGE_COUNT);
            break;
        }
        r.start = {x * 256, y * 256};
        rows[count++] = r;
    }
    // An empty err doubles as the sign that each line was parsed. A file of nothing but comments
    // installs no rows and returns 0.
    if (!err[0] && padWarpStagesInstall(rows, count, err, sizeof err) >= 0) return count;
    // Said once, by the start's data report that asked.
    if (why && whyCap > 0) snprintf(why, (size_t)whyCap, "%s", err);
    return -1;
}

void padWarpStagesReset() {
    // Clearing the flags is enough, as stored rows are not read without them. Stages outside FIXED
    // go back to derived rows.
    memset(gWarpHave, 0, sizeof gWarpHave);
    installFixed();
}
