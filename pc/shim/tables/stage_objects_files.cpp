// Each stage's map objects and the field image of its image table from the
// data folder's two small files, read strictly and joined to the stages'
// rows (the hub's field image to the hub's images) before the field's data
// is installed.
#include "pc/stage_objects_files.h"

#include <cstring>
#include <memory>

#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "pc/data_lines.h"
#include "pc/data_report.h"

namespace {

// Both paths are relative to the data folder; pcStageObjectsAttach joins them to it with a slash.
const char kObjectsFile[] = "field/stage_objects.txt";
const char kImagesFile[] = "field/stage_field_images.txt";
const char kObjectsName[] = "stage map objects";
const char kImagesName[] = "stage field images";
// MAX_OBJECTS limits the objects of one stage, not of the whole file. The column counts size both
// the column tables and the value arrays, so a new column changes the count, the table and the
// positions read from v together.
enum { MAX_OBJECTS = 4096, OBJECT_COLUMNS = 14, IMAGE_COLUMNS = 17, MAX_STAGE = 9999 };

// Both bounds are inclusive. columnsAt hands hi to dlNumberAt and checks lo itself.
struct Column {
    const char* name;
    long lo, hi;
};
// The order here is the order of the file's columns, which objectsLine reads by position. The
// bounds keep its later narrowing lossless: 255 for what becomes a uint8_t, 32767 for an int16_t.
// Margin starts at 1 because a zero margin belongs to the record that ends a list, so no row of
// the file can cut its stage's list short.
const Column kObjectColumns[OBJECT_COLUMNS] = {
    {"stage", 0, MAX_STAGE}, {"visible", 0, 1},      {"anim", 0, 255},       {"margin", 1, 255},
    {"depth", 0, 255},       {"frame", 0, 255},      {"cycle", 0, 3},        {"cycle first", 0, 255},
    {"cycle last", 0, 255},  {"cycle delay", 0, 255}, {"colour row", 0, 255}, {"x", 0, 32767},
    {"y", 0, 32767},         {"sort y", 0, 32767},
};
// After the stage come eight columns for the shadow and eight for the cover, in the order
// imagesLine assigns them.
const Column kImageColumns[IMAGE_COLUMNS] = {
    {"stage", 0, MAX_STAGE},         {"shadow page x", 0, 1023},   {"shadow page y", 0, 511},
    {"shadow image x", 0, 1023},     {"shadow image y", 0, 511},   {"shadow u", 0, 255},
    {"shadow v", 0, 255},            {"shadow palette x", 0, 1023}, {"shadow palette y", 0, 511},
    {"cover page x", 0, 1023},       {"cover page y", 0, 511},     {"cover w", 0, 256},
    {"cover h", 0, 256},             {"cover u", 0, 255},          {"cover v", 0, 255},
    {"cover palette x", 0, 1023},    {"cover palette y", 0, 511},
};

// The line's columns, each within its bounds and nothing after them: 1; 0
// for a blank or comment line; -1 with the fault.
int columnsAt(const char* p, const Column* cols, int n, long* v, std::string* why) {
    for (int c = 0; c < n; c++) {
        const int got = dlNumberAt(&p, cols[c].name, cols[c].hi, "", &v[c], why);
        // No number before the first column marks a blank or comment line. The same answer at a
        // later column is a short line: "201 1 5" gives stage, visible and anim, then fails with
        // "the line ends before its margin".
        if (got == 0 && c == 0) return 0;
        if (got == 0) *why = std::string("the line ends before its ") + cols[c].name;
        if (got != 1) return -1;
        // Margin is the one column here with a lower bound above 0, so a margin of 0 is refused as
        // "margin 0 is outside 1 to 255".
        if (v[c] < cols[c].lo) {
            *why = std::string(cols[c].name) + " " + std::to_string(v[c]) + " is outside " + std::to_string(cols[c].lo) +
                   " to " + std::to_string(cols[c].hi);
            return -1;
        }
    }
    p += strspn(p, " \t\r\n");
    // A comment may follow the last column on the same line; anything else there is a fault.
    if (*p && *p != '#') {
        *why = dlToken(p) + " after the " + cols[n - 1].name;
        return -1;
    }
    return 1;
}

bool hasRow(const std::vector<FieldStageRow>& rows, int32_t stage) {
    for (const FieldStageRow& r : rows)
        if (r.stage == stage) return true;
    return false;
}

// A stage whose row the line's data can join.
bool stageOk(const std::vector<FieldStageRow>& rows, int32_t stage, bool hubToo, std::string* why) {
    // The hub is refused for objects but accepted for images, because its field image goes to
    // data->hubImages and needs no row.
    if (stage == STAGE_HUB_NUMBER && !hubToo) {
        *why = "stage 260: the hub's map objects are the field's own";
        return false;
    }
    // The message tells a number the catalog does not know from a known stage without a setup row.
    // pcStageObjectsAttach uses rowOf's result unchecked on the strength of this test.
    if (stage != STAGE_HUB_NUMBER && !hasRow(rows, stage)) {
        *why = "stage " + std::to_string(stage) + (stageCatalog(stage) ? " has no setup row to join" : ": no such stage");
        return false;
    }
    return true;
}

struct ObjectsCtx {
    const std::vector<FieldStageRow>* rows;
    StageObjectsFile* out;
};

bool objectsLine(void* ctx, const char* line, int, std::string* why) {
    ObjectsCtx* c = static_cast<ObjectsCtx*>(ctx);
    long v[OBJECT_COLUMNS];
    const int got = columnsAt(line, kObjectColumns, OBJECT_COLUMNS, v, why);
    // A blank or comment line counts as accepted and adds nothing; a faulty one is refused with
    // why already set.
    if (got <= 0) return got == 0;
    const int32_t stage = (int32_t)v[0];
    if (!stageOk(*c->rows, stage, false, why)) return false;
    // The order of first and last matters just when the object cycles: cycle 1 with first 5 and
    // last 3 is refused, while with cycle 0 the same pair passes.
    if (v[6] && v[7] > v[8]) {
        *why = "cycle first " + std::to_string(v[7]) + " is past cycle last " + std::to_string(v[8]);
        return false;
    }
    int count = 0;
    // Each match adds 1, so this counts the rows already kept for the stage; the 4097th is the
    // first one refused.
    for (int32_t s : c->out->stages) count += s == stage;
    if (count == MAX_OBJECTS) {
        *why = "stage " + std::to_string(stage) + ": more than " + std::to_string((int)MAX_OBJECTS) + " map objects";
        return false;
    }
    StageTile t{};
    // The targets stand in column order, so entry i takes column i + 1: visible from column 1, up
    // to clutRow from column 10, "colour row".
    uint8_t* bytes[] = {&t.visible, &t.anim,       &t.margin,     &t.depth,      &t.frame,
                        &t.cycle,   &t.cycleFirst, &t.cycleLast, &t.cycleDelay, &t.clutRow};
    for (int i = 0; i < 10; i++) *bytes[i] = (uint8_t)v[1 + i];
    t.x = (int16_t)v[11];
    t.y = (int16_t)v[12];
    t.sortY = (int16_t)v[13];
    // The two lists grow together: the same index in both describes one row of the file.
    c->out->stages.push_back(stage);
    c->out->objects.push_back(t);
    return true;
}

struct ImagesCtx {
    const std::vector<FieldStageRow>* rows;
    StageFieldImagesFile* out;
    // Runs parallel to out->stages, so that a repeated stage can be reported with the line that
    // gave it first.
    std::vector<int> lines;
};

bool imagesLine(void* ctx, const char* line, int lineNo, std::string* why) {
    ImagesCtx* c = static_cast<ImagesCtx*>(ctx);
    long v[IMAGE_COLUMNS];
    const int got = columnsAt(line, kImageColumns, IMAGE_COLUMNS, v, why);
    if (got <= 0) return got == 0;
    const int32_t stage = (int32_t)v[0];
    if (!stageOk(*c->rows, stage, true, why)) return false;
    // A stage's image table has room for one field image, so a second row for the stage is a fault
    // rather than a replacement.
    for (size_t i = 0; i < c->out->stages.size(); i++)
        if (c->out->stages[i] == stage) {
            *why = "stage " + std::to_string(stage) + " is given twice (line " + std::to_string(c->lines[i]) + ")";
            return false;
        }
    int16_t w[IMAGE_COLUMNS - 1];
    // Dropping the stage shifts the columns by one: w[0] is "shadow page x" and w[8] is "cover
    // page x".
    for (int i = 0; i < IMAGE_COLUMNS - 1; i++) w[i] = (int16_t)v[1 + i];
    FieldImage f{};
    f.shadow = ActorImage{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
    f.x = w[8], f.y = w[9], f.w = w[10], f.h = w[11], f.u = w[12], f.v = w[13], f.clutX = w[14], f.clutY = w[15];
    c->out->stages.push_back(stage);
    c->out->images.push_back(f);
    c->lines.push_back(lineNo);
    return true;
}

// What was joined on this start: each stage's objects with their end
// record, and the image tables given a field image.
struct Joined {
    std::vector<int32_t> stages;
    // The installed blobs point at the inner vectors' elements. Growing the outer vector moves the
    // inner ones without moving their elements, but a list must not be changed once its blob is
    // made.
    std::vector<std::vector<StageTile>> objects;
    // Held by pointer so that a table keeps its address while this vector grows.
    std::vector<std::unique_ptr<FieldImages>> images;
};
// Owns the memory behind the blobs that pcStageObjectsAttach puts in the rows and in hubImages, so
// it has to outlive their use.
Joined gJoined;

FieldStageRow* rowOf(std::vector<FieldStageRow>* rows, int32_t stage) {
    for (FieldStageRow& r : *rows)
        if (r.stage == stage) return &r;
    return nullptr;
}

// A copy of the image table the blob holds (the actors' images a document
// gave), or an empty one, with the field image set.
FieldBlob withFieldImage(const FieldBlob& table, const FieldImage& field) {
    gJoined.images.emplace_back(new FieldImages());
    FieldImages* t = gJoined.images.back().get();
    // The old table is copied only when its size matches exactly; otherwise the new one starts
    // value-initialised and gets nothing but the field image.
    if (table.data && table.size == sizeof *t) memcpy(t, table.data, sizeof *t);
    t->field = field;
    return FieldBlob{t, sizeof *t};
}

void noteSupplied(int32_t stage) {
    for (int32_t s : gJoined.stages)
        if (s == stage) return;
    gJoined.stages.push_back(stage);
}

}  // namespace

int pcStageObjectsRead(const char* path, const std::vector<FieldStageRow>& rows, StageObjectsFile* out,
                       std::string* why) {
    // The rows gather in a local, so a fault halfway through the file leaves the caller's out as
    // it was.
    StageObjectsFile read;
    ObjectsCtx ctx{&rows, &read};
    const int got = dlEachLine(path, objectsLine, &ctx, why);
    if (got == 1) *out = read;
    return got;
}

int pcStageFieldImagesRead(const char* path, const std::vector<FieldStageRow>& rows, StageFieldImagesFile* out,
                           std::string* why) {
    StageFieldImagesFile read;
    ImagesCtx ctx{&rows, &read, {}};
    const int got = dlEachLine(path, imagesLine, &ctx, why);
    if (got == 1) *out = read;
    return got;
}

void pcStageObjectsAttach(const char* dataDir, std::vector<FieldStageRow>* rows, FieldData* data) {
    // This frees the lists and tables of an earlier call, so the rows and hubImages passed in must
    // not still point into them.
    gJoined = Joined();
    const std::string dir = dataDir ? dataDir : "";
    const std::string objectsPath = dir + "/" + kObjectsFile, imagesPath = dir + "/" + kImagesFile;
    StageObjectsFile objects;
    StageFieldImagesFile images;
    std::string why;
    // Without a data folder the file counts as absent (0), not as refused (negative).
    const int gotObjects = dataDir ? pcStageObjectsRead(objectsPath.c_str(), *rows, &objects, &why) : 0;
    if (gotObjects == 1) {
        int stages = 0;
        for (size_t i = 0; i < objects.stages.size(); i++) {
            const int32_t stage = objects.stages[i];
            bool first = true;
            // A stage is handled at its first row, so its rows may lie scattered in the file. With
            // stages 201, 205, 201 the first pass takes objects 0 and 2, the second takes object
            // 1, and the third is skipped, giving 2 stages.
            for (size_t j = 0; j < i; j++) first = first && objects.stages[j] != stage;
            if (!first) continue;
            stages++;
            std::vector<StageTile> list;
            for (size_t j = i; j < objects.stages.size(); j++)
                if (objects.stages[j] == stage) list.push_back(objects.objects[j]);
            list.push_back(StageTile{});  // margin and y 0 end the list
            gJoined.objects.push_back(std::move(list));
            // The blob is made after the list has reached its final place, and its size includes
            // the end record: three objects make four tiles.
            rowOf(rows, stage)->lists[FL_OBJECTS] =
                FieldBlob{gJoined.objects.back().data(), gJoined.objects.back().size() * sizeof(StageTile)};
            noteSupplied(stage);
        }
        dataReportNote(kObjectsName, DATA_SUPPLIED,
                       objectsPath + " (" + std::to_string(objects.objects.size()) + " objects of " +
                           std::to_string(stages) + " stages)");
    } else {
        dataReportNote(kObjectsName, DATA_MISSING,
                       (gotObjects < 0 ? "refused: " + why : std::string("no ") + kObjectsFile + " in the data folder") +
                           "; the stages show no map objects");
    }
    const int gotImages = dataDir ? pcStageFieldImagesRead(imagesPath.c_str(), *rows, &images, &why) : 0;
    if (gotImages == 1) {
        for (size_t i = 0; i < images.stages.size(); i++) {
            const int32_t stage = images.stages[i];
            // A reference, so the assignment below replaces the blob in the row or in data itself.
            // withFieldImage reads the old table before that happens.
            FieldBlob& table = stage == STAGE_HUB_NUMBER ? data->hubImages : rowOf(rows, stage)->lists[FL_IMAGES];
            table = withFieldImage(table, images.images[i]);
            noteSupplied(stage);
        }
        dataReportNote(kImagesName, DATA_SUPPLIED,
                       imagesPath + " (" + std::to_string(images.images.size()) + " stages)");
    } else {
        dataReportNote(kImagesName, DATA_MISSING,
                       (gotImages < 0 ? "refused: " + why : std::string("no ") + kImagesFile + " in the data folder") +
                           "; the stages' characters have no shadow and the map is not covered before it streams in");
    }
}

// Answers for the latest attach, and either kind of data is enough: map objects or a field image.
int pcStageObjectsSupplied(int32_t stage) {
    for (int32_t s : gJoined.stages)
        if (s == stage) return 1;
    return 0;
}
