// The gym's training files: which file each training plays, reading a
// partner's set out of a loaded file (or from the exporter layer's art),
// and uploading a set's images. The file is outside input: every offset is
// checked against the bytes the cache holds, so a broken set reads as
// absent and draws nothing instead of reading past the file.
#include "menus/gym.h"

#include <cstdio>
#include <cstring>

#include "engine/file.h"
#include "engine/heap.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"
#include "pc/partner_train.h"
#include "pc/partner_art.h"

namespace {

// What a kind (1-12; the advanced id k + 12 is kind k) raises, and the
// second effect of a resistance kind.
constexpr int16_t KIND_STAT[13] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14};
constexpr int16_t KIND_OTHER[13] = {0, 0, 0, 0, 0, 0, 16, 2, 5, 1, 4, 15, 3};

constexpr TrainEntry T(int32_t id) { return {id, KIND_STAT[(id - 1) % 12 + 1], KIND_OTHER[(id - 1) % 12 + 1]}; }

}  // namespace

PC_SCOPE_DATA(stgtrain) TrainEntry STGTRAIN_gymTrainings[GYM_ROWS][GYM_SLOTS] = {
    {T(1), T(2), T(3), T(4), T(5)},
    {T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(9), T(10)},
    {T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(9), T(10), T(12)},
    {T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(9), T(10), T(11), T(12)},
    {T(13), T(14), T(15), T(16), T(5), T(6), T(7), T(8), T(9), T(10), T(11), T(12)},
    {T(13), T(14), T(15), T(16), T(5), T(6), T(7), T(20), T(9), T(10), T(11), T(12)},
    {T(13), T(14), T(15), T(16), T(17), T(6), T(7), T(20), T(9), T(10), T(11), T(12)},
    {T(1), T(2), T(3), T(4), T(5), T(6), T(19), T(8), T(9), T(22), T(11), T(12)},
    {T(13), T(14), T(15), T(16), T(17), T(6), T(19), T(20), T(9), T(22), T(11), T(12)},
    {T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(21), T(10), T(23), T(12)},
    {T(13), T(14), T(15), T(16), T(17), T(6), T(7), T(20), T(21), T(10), T(23), T(12)},
    {T(13), T(14), T(15), T(16), T(5), T(18), T(19), T(8), T(21), T(22), T(23), T(12)},
    {T(13), T(14), T(15), T(16), T(17), T(18), T(19), T(20), T(21), T(22), T(23), T(12)},
    {T(13), T(14), T(15), T(16), T(17), T(18), T(19), T(20), T(21), T(22), T(23), T(24)},
};

PC_SCOPE_DATA(stgtrain) TrainInfo STGTRAIN_trainings[TRAINING_IDS] = {
    {0, 0, {0, 0, 0, 0}},
    {19, 43, {0, 1, 2, 3}}, {20, 44, {4, 5, 6, 7}}, {21, 45, {8, 9, 10, 11}}, {22, 46, {12, 13, 14, 15}},
    {23, 47, {16, 17, 18, 19}}, {29, 53, {20, 21, 22, 23}}, {30, 54, {24, 25, 26, 27}},
    {31, 55, {28, 29, 30, 31}}, {32, 56, {32, 33, 34, 35}}, {33, 57, {36, 37, 38, 39}},
    {34, 58, {40, 41, 42, 43}}, {35, 59, {95, 96, 97, 98}}, {24, 48, {45, 46, 47, 48}},
    {25, 49, {49, 50, 51, 52}}, {26, 50, {53, 54, 55, 56}}, {27, 51, {57, 58, 59, 60}},
    {28, 52, {61, 62, 63, 64}}, {36, 60, {65, 66, 67, 68}}, {37, 61, {71, 72, 73, 74}},
    {38, 62, {75, 76, 77, 78}}, {39, 63, {79, 80, 81, 82}}, {40, 64, {83, 84, 85, 86}},
    {41, 65, {87, 88, 89, 90}}, {42, 66, {91, 92, 93, 94}},
};

PC_SCOPE_DATA(stgtrain) TrainFile STGTRAIN_files[TRAIN_FILE_COUNT + 1] = {
    {606, 82, 31, 0},
    {606, 82, 31, 0}, {1086, 79, 31, 0}, {640, 78, 27, 0}, {641, 79, 24, 1}, {642, 79, 31, 0}, {643, 79, 31, 0},
    {770, 79, 31, 0}, {771, 81, 31, 1}, {1087, 79, 31, 0}, {644, 47, 35, 1}, {645, 79, 31, 0}, {772, 79, 31, 1},
    {606, 82, 31, 0}, {1086, 79, 31, 0}, {640, 78, 27, 0}, {641, 79, 24, 1}, {642, 79, 31, 0}, {643, 79, 31, 0},
    {770, 79, 31, 0}, {771, 81, 31, 1}, {1087, 79, 31, 0}, {644, 47, 35, 1}, {645, 79, 31, 0}, {772, 79, 31, 1},
    {0, 0, 0, 0},
};

namespace {

enum { TIM_CLUT_X_AT = 12, SET_WORD_BANK = 1, SET_WORD_ANIMS = 2, SET_WORD_IMAGES = 8 };

// Gyms 1-13 have their own rows; any other number gets row 0.
TrainEntry* gymRow(int32_t gym) { return STGTRAIN_gymTrainings[gym >= 1 && gym < GYM_ROWS ? gym : 0]; }

const uint8_t* bankOf(int32_t set) { return STGTRAIN_state.sets[set].bank; }

bool validSet(int32_t set) { return set >= 0 && set < TRAIN_SET_COUNT; }

// The s32 at byte `at` of the loaded file; false when it is not all inside.
bool fileWord(int64_t at, int32_t* out) {
    const TrainState& st = STGTRAIN_state;
    if (at < 0 || at + 4 > st.dataSize) return false;
    memcpy(out, st.data + at, 4);
    return true;
}

// A pointer into the loaded file for an offset word: null for 0 (absent)
// and, with ok cleared, for an offset past the file.
const uint8_t* filePointer(int32_t offset, bool* ok) {
    if (offset == 0) return nullptr;
    if (offset < 0 || offset >= STGTRAIN_state.dataSize) {
        *ok = false;
        return nullptr;
    }
    return STGTRAIN_state.data + offset;
}

void refuseSet(int32_t set, const char* why) {
    plogLine(kLogGym, "training %d: set %d of file %d refused: %s\n", STGTRAIN_state.fileIndex, set,
             STGTRAIN_files[STGTRAIN_state.fileIndex].file, why);
}

int32_t readPortSet(int32_t set, const PcTrainView& view) {
    TrainImageSet& s = STGTRAIN_state.sets[set];
    s = TrainImageSet{};
    s.id = set;
    if (view.nImages < 0 || view.nImages > TRAIN_VIEW_IMAGES) {
        refuseSet(set, "the exporter's view holds more than 2 images");
        return 0;
    }
    s.bank = view.bank;
    s.bankOffset = view.bankOffset;
    s.bankSize = view.bankSize;
    for (int i = 0; i < TRAIN_ANIMS; i++) s.anims[i] = view.anim[i];
    s.imageCount = view.nImages;
    for (int i = 0; i < view.nImages; i++) s.images[i] = view.image[i];
    return 1;
}

int32_t readDiscSet(int32_t set, int32_t discSet) {
    TrainState& st = STGTRAIN_state;
    TrainImageSet& s = st.sets[set];
    s = TrainImageSet{};
    s.id = set;
    int32_t header = 0, count = 0;
    if (!fileWord(4 * discSet, &header) || !fileWord(header, &count)) {
        refuseSet(set, "its header lies outside the file");
        return 0;
    }
    if (count == 0) return 0;
    if (count < TRAIN_SET_COUNT_MIN || count > TRAIN_SET_COUNT_MAX) {
        refuseSet(set, "its count is outside 7 to 11");
        return 0;
    }
    int32_t words[TRAIN_SET_COUNT_MAX + 3];
    for (int32_t w = 0; w < count + 3; w++)
        if (!fileWord(header + 4 * (int64_t)w, &words[w])) {
            refuseSet(set, "its header runs past the file");
            return 0;
        }
    bool ok = true;
    TrainImageSet read = {};
    read.id = set;
    read.bank = filePointer(words[SET_WORD_BANK], &ok);
    read.bankOffset = words[count + 1];
    read.bankSize = words[count + 2];
    for (int i = 0; i < TRAIN_ANIMS; i++) read.anims[i] = filePointer(words[SET_WORD_ANIMS + i], &ok);
    read.imageCount = count - TRAIN_SET_COUNT_MIN;
    for (int i = 0; i < read.imageCount; i++) {
        read.images[i] = filePointer(words[SET_WORD_IMAGES + i], &ok);
        if (!read.images[i]) ok = false;
    }
    if (!ok || (read.bank && (read.bankOffset < 0 || read.bankOffset >= st.dataSize - words[SET_WORD_BANK]))) {
        refuseSet(set, "an offset leaves the file");
        return 0;
    }
    read.end = st.data + st.dataSize;
    s = read;
    return 1;
}

// The TIM to upload for an image: the image itself, or its RLEN unpacking
// in buf; null when the packed stream is broken or unpacks past the buffer.
const uint8_t* unpackImage(const uint8_t* image, size_t avail, uint8_t* buf, size_t* size) {
    if (!rlenIsPacked(image, avail)) {
        *size = avail;
        return image;
    }
    const int64_t n = rlenDecode(image, avail, buf, TRAIN_IMAGE_BUFFER);
    if (n < 0) return nullptr;
    *size = (size_t)n;
    return buf;
}

}  // namespace

PC_SCOPE_DATA(stgtrain) TrainState STGTRAIN_state = {
    0, nullptr, 0, 0, {}, STGTRAIN_trainings,
    STGTRAIN_loadImages, menuStartFade, menuUpdateFade, menuStartLerp, menuUpdateLerp,
    STGTRAIN_requestFile, STGTRAIN_getFile, STGTRAIN_freeFile, STGTRAIN_readSet, STGTRAIN_loadSet,
    STGTRAIN_getFileId, STGTRAIN_getFilePos, STGTRAIN_getFileEffectSameDepth,
    bankOf,
    [](int32_t set) { return STGTRAIN_state.sets[set].bankOffset; },
    [](int32_t set) { return STGTRAIN_state.sets[set].bankSize; },
    [](int32_t set, int32_t n) { return STGTRAIN_state.sets[set].anims[n]; },
    STGTRAIN_getGymTrainings, STGTRAIN_findGymTraining,
};

TrainEntry* STGTRAIN_getGymTrainings(int32_t gym) {
    TrainEntry* row = gymRow(gym);
    int32_t count = 0;
    for (int32_t i = 0; i < GYM_SLOTS; i++) count += row[i].id != 0;
    STGTRAIN_state.tableCount = count;
    return row;
}

TrainEntry* STGTRAIN_findGymTraining(int32_t gym, int32_t id) {
    TrainEntry* row = gymRow(gym);
    for (int32_t i = 0; i < GYM_SLOTS; i++)
        if (row[i].id == id) return &row[i];
    return nullptr;
}

void STGTRAIN_loadImages() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(TRAIN_ARCHIVE_X, TRAIN_ARCHIVE_Y);
    if (const uint8_t* archive = FILE_CACHE.getEntry(fileEntryKey(TRAIN_ARCHIVE_FILE, 0))) loader.loadArchive(archive);
    pcPartnerArtsUpload();
}

int32_t STGTRAIN_requestFile(int32_t id) {
    if (id < 0 || id >= TRAIN_FILE_COUNT) return 0;
    TrainState& st = STGTRAIN_state;
    // The same training again keeps its loaded file and read sets.
    if (id == st.fileIndex) return 1;
    st.data = nullptr;
    st.dataSize = 0;
    for (TrainImageSet& s : st.sets) s = TrainImageSet{};
    st.fileIndex = id;
    FILE_CACHE.request(STGTRAIN_files[id].file);
    return 1;
}

uint8_t* STGTRAIN_getFile() {
    TrainState& st = STGTRAIN_state;
    if (st.fileIndex < 0 || st.fileIndex >= TRAIN_FILE_COUNT) return nullptr;
    const int32_t file = STGTRAIN_files[st.fileIndex].file;
    int32_t sectors = 0;
    if (st.data && fileCacheHeld(file, &sectors) != st.data) {
        // The cache let the file go (or this is a visit whose data was not
        // restored): the sets read from it point nowhere now; read it anew.
        st.data = nullptr;
        st.dataSize = 0;
        for (TrainImageSet& s : st.sets) s = TrainImageSet{};
        FILE_CACHE.request(file);
    }
    if (!st.data && !FILE_CACHE.isLoading(file)) {
        st.data = FILE_CACHE.load(file);
        st.dataSize = st.data && fileCacheHeld(file, &sectors) == st.data ? sectors * 2048 : 0;
        if (!st.dataSize) st.data = nullptr;
    }
    return st.data;
}

void STGTRAIN_freeFile() {
    const int32_t id = STGTRAIN_state.fileIndex;
    if (id >= 0 && id < TRAIN_FILE_COUNT) FILE_CACHE.free(STGTRAIN_files[id].file);
}

int32_t STGTRAIN_readSet(int32_t set) {
    TrainState& st = STGTRAIN_state;
    if (!STGTRAIN_getFile() || !validSet(set)) return 0;
    int32_t discSet = TRAIN_EFFECT_SET;
    if (set != TRAIN_EFFECT_SET) {
        const int32_t partner = set > TRAIN_EFFECT_SET ? set - 1 : set;
        PcTrainView view = {};
        int32_t named = 0;
        if (pcTrainSetFor(st.fileIndex, partner, &view, &named)) return readPortSet(set, view);
        discSet = named >= 0 && named < TRAIN_EFFECT_SET ? named : 0;
    }
    return readDiscSet(set, discSet);
}

int32_t STGTRAIN_loadSet(int32_t set, const int32_t* pos) {
    if (!validSet(set)) return 0;
    TrainImageSet& s = STGTRAIN_state.sets[set];
    if (s.id != set) return 0;
    s.imageY = pos[TRAIN_POS_IMAGE_Y];
    uint8_t* buf = (uint8_t*)HEAP.alloc(TRAIN_IMAGE_BUFFER, HEAP_TAG_MODE);
    if (!buf) return 0;
    int32_t uploaded = 1;
    TimLoader* bound = TIM_LOADER;
    TimLoader loader;
    initTimLoader(&loader);
    for (int32_t i = 0; i < s.imageCount; i++) {
        s.imageX[i] = pos[TRAIN_POS_IMAGE_X] + TRAIN_IMAGE_STEP * i;
        loader.setImagePos(s.imageX[i], s.imageY);
        // A view's image carries no length; the host's own memory is trusted
        // up to the largest packed stream that can fill the buffer.
        const size_t avail = s.end ? (size_t)(s.end - s.images[i]) : RLEN_HEADER + 2 * (size_t)TRAIN_IMAGE_BUFFER + 1;
        size_t size = 0;
        const uint8_t* tim = unpackImage(s.images[i], avail, buf, &size);
        if (!tim || size < TIM_CLUT_X_AT + 2) {
            // The set is refused whole: a sprite over missing pictures
            // would draw whatever video memory holds there.
            refuseSet(set, "an image's packed stream is broken or unpacks past 43008 bytes");
            const int32_t id = s.id;
            s = TrainImageSet{};
            s.id = id;
            uploaded = 0;
            break;
        }
        int16_t clutX = 0;
        memcpy(&clutX, tim + TIM_CLUT_X_AT, 2);
        loader.setClutPos(clutX + pos[TRAIN_POS_CLUT_X], pos[TRAIN_POS_CLUT_Y]);
        timUpload(tim, s.end ? size : (tim == buf ? size : SIZE_MAX));
    }
    bindTimLoader(bound);
    HEAP.free(buf);
    return uploaded;
}

int32_t STGTRAIN_getFileId(int32_t id) { return id >= 0 && id < TRAIN_FILE_COUNT ? STGTRAIN_files[id].file : 0; }

int32_t STGTRAIN_getFilePos(int32_t id) {
    if (id < 0 || id >= TRAIN_FILE_COUNT) return 0;
    return (STGTRAIN_files[id].x & 0xFFFF) | (STGTRAIN_files[id].y << 16);
}

int32_t STGTRAIN_getFileEffectSameDepth(int32_t id) {
    return id >= 0 && id < TRAIN_FILE_COUNT ? STGTRAIN_files[id].effectSameDepth : 0;
}
