// Each stage's map objects and the field image of its image table, which a
// stage document does not hold (it gives only the objects' count), from two
// small files of the data folder:
//
// "field/stage_objects.txt": one map object a line, a stage's objects in the
// order they are drawn and searched:
//   <stage> <visible> <anim> <margin> <depth> <frame> <cycle> <cycle first>
//   <cycle last> <cycle delay> <colour row> <x> <y> <sort y>
// visible 0 or 1; margin 1-255 (0 would end the list); cycle 0-3, a cycle's
// first at most its last; x, y and sort y 0-32767 pixels; the rest 0-255. At
// most 4096 objects a stage. The hub's objects are the field's own.
//
// "field/stage_field_images.txt": one stage a line, the shadow cell and the
// cover cell of its field image:
//   <stage> <shadow page x> <page y> <image x> <image y> <u> <v> <palette x>
//   <palette y> <cover page x> <page y> <w> <h> <u> <v> <palette x> <palette y>
// x values 0-1023 and y values 0-511 of image memory, u and v 0-255, w and h
// 0-256. Stage 260 is the hub's.
//
// In both, '#' starts a comment that runs to the line's end; a stage must
// have a setup row to join (the hub excepted), a stage's field image is given
// once, and any fault or other text refuses the whole file, named with its
// line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FieldData;
struct FieldStageRow;
struct StageTile;
struct FieldImage;

struct StageObjectsFile {
    std::vector<int32_t> stages;  // the stage of each object, in line order
    std::vector<StageTile> objects;
};
struct StageFieldImagesFile {
    std::vector<int32_t> stages;
    std::vector<FieldImage> images;
};

// Read one file against the stages that have rows: 1 with what it gives;
// 0 when there is no such file; -1 with "<path>: line <n>: <fault>" in *why.
int pcStageObjectsRead(const char* path, const std::vector<FieldStageRow>& rows, StageObjectsFile* out,
                       std::string* why);
int pcStageFieldImagesRead(const char* path, const std::vector<FieldStageRow>& rows, StageFieldImagesFile* out,
                           std::string* why);

// Reads both files of dataDir (may be null), joins what they give to the
// stages' rows and the hub's images, and notes each file on the data report.
// The joined tables stay until the next call.
void pcStageObjectsAttach(const char* dataDir, std::vector<FieldStageRow>* rows, FieldData* data);

// 1 when the stage's map objects or field image came from the data folder
// on this start.
int pcStageObjectsSupplied(int32_t stage);
