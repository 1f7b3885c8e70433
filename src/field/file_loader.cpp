// The field file loader: the field's common images and the stage's own into
// image memory, then requests for the texts and animations the stage needs,
// so that they are cached before the stage shows.
#include <cstring>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "pc/tim_loader.h"
#include "shared/le_bytes.h"

namespace {

// A task calls FIELDSTG_loadFieldFiles once per run until it returns 1, then destroys itself. The
// work is a chain of steps: common images, the stage's images, freeing the stage's image file, and
// the last requests. Within a step the counter records how far it has got, so a run that finds a
// file still loading returns 0 and the next one resumes there. The files requested in the last
// step are not waited for.
enum {
    FONT_FILE = 646,
    FIELD_TEXT_FILE = 176,
    INN_NAMES_FILE = 92,
    CLIMB_FILE = 972,
    DROP_FILE = 969,
    GAUGE_FILE = 970,
    UNLISTED_SLOT_LIMIT = 4096,
};


// One image of the common file, its palette where the image itself says.
void loadCommonImage(TimLoader* loader, int32_t entry, int32_t x, int32_t y) {
    // In a TIM, bit 3 of the flags at offset 4 says that a palette block follows, with its x at
    // offset 12 and y at offset 14, low byte first: bytes 0xF0 0x01 give 496. The size left up to
    // the end of the cached sectors is checked first, 20 bytes being the file header plus the
    // palette block's header. An image without a palette leaves the loader's palette position as
    // it was.
    const uint8_t* tim = FILE_CACHE.getEntry(fileEntryKey(FIELD_COMMON_FILE, entry));
    int32_t sectors = 0;
    const uint8_t* file = fileCacheHeld(FIELD_COMMON_FILE, &sectors);
    if (!tim || !file) return;
    size_t size = (size_t)(file + (size_t)sectors * 2048 - tim);
    if (size >= 20 && (leU32(tim + 4) & 8)) loader->setClutPos(tim[12] | (tim[13] << 8), tim[14] | (tim[15] << 8));
    loader->setImagePos(x, y);
    loader->load(tim);
}

}  // namespace

Task* FIELDSTG_createFileLoader(int32_t substate) {
    Task* task = createTask(FIELDSTG_runFileLoader, sizeof(Task), 0);
    if (task) task->counter = substate;  // copied into the substate on the first run
    return task;
}

void FIELDSTG_runFileLoader(Task* task, Task** children) {
    switch (task->state) {
        case TASK_FIRST: {
            // The counter is read before nextState and the substate written after it, so the value
            // survives even if the state change resets these fields.
            int32_t substate = task->counter;
            task->nextState(task);
            task->substate = substate;
            return;
        }
        case TASK_RUNNING:
            if (FIELDSTG_loadFieldFiles(task)) task->setState(task, TASK_DESTROY);
            return;
        default: return;
    }
}

int32_t FIELDSTG_loadFieldFiles(Task* task) {
    const FieldState& s = FIELDSTG_state;
    switch (task->step) {
        case 0: {
            // A counter of 1 marks the request as made, so later runs only poll.
            if (task->counter != 1) {
                FILE_CACHE.request(FIELD_COMMON_FILE);
                task->setCounter(task, 1);
            }
            if (FILE_CACHE.isLoading(FIELD_COMMON_FILE)) return 0;
            TimLoader loader;
            initTimLoader(&loader);
            loadCommonImage(&loader, 2, 512, 256);
            loadCommonImage(&loader, 3, 576, 256);
            task->setStep(task, 1);
            return 0;
        }
        case 1:
            // The requests are made only when this step is entered with the counter at 0. Each
            // case moves the counter on before falling through, so waiting for a later file does
            // not upload an earlier image again.
            switch (task->counter) {
                case 0:
                    // A stage with neither image skips the whole step, and sheetEntry is not
                    // looked at.
                    if (!s.imageEntry && !s.imageFile) {
                        task->setStep(task, 2);
                        return 0;
                    }
                    // The upper 16 bits of an entry key are the file number: 0x01600001 >> 16 is
                    // 0x160, file 352. The whole value is the key for getEntry.
                    if (s.imageEntry) FILE_CACHE.request(s.imageEntry >> 16);
                    if (s.sheetEntry) FILE_CACHE.request(s.sheetEntry >> 16);
                    if (s.imageFile) FILE_CACHE.request(s.imageFile);
                    task->setCounter(task, 1);
                    [[fallthrough]];
                case 1:
                    if (s.imageEntry) {
                        if (FILE_CACHE.isLoading(s.imageEntry >> 16)) return 0;
                        const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)s.imageEntry);
                        TimLoader loader;
                        initTimLoader(&loader);
                        loader.setImagePos(320, 256);
                        loader.setClutPos(0, 496);
                        if (archive) loader.loadArchive(archive);
                    }
                    task->setCounter(task, 2);
                    [[fallthrough]];
                case 2:
                    // This goes to the same image and palette position as imageEntry, so when a
                    // stage has both, this one is loaded last. Here the whole file is the archive,
                    // not one entry of it.
                    if (s.imageFile) {
                        if (FILE_CACHE.isLoading(s.imageFile)) return 0;
                        const uint8_t* archive = FILE_CACHE.load(s.imageFile);
                        TimLoader loader;
                        initTimLoader(&loader);
                        loader.setImagePos(320, 256);
                        loader.setClutPos(0, 496);
                        if (archive) loader.loadArchive(archive);
                    }
                    task->setCounter(task, 3);
                    [[fallthrough]];
                default:
                    // The sheet is only waited for, not uploaded. The counter stays at 3, so
                    // further runs come straight back to this check.
                    if (!s.sheetEntry || !FILE_CACHE.isLoading(s.sheetEntry >> 16)) task->setStep(task, 2);
                    return 0;
            }
        case 2:
            // The images have been uploaded by now, so the cached copy can go. The files behind
            // imageEntry and sheetEntry stay cached.
            if (s.imageFile) FILE_CACHE.free(s.imageFile);
            task->setStep(task, 3);
            [[fallthrough]];
        case 3:
            FILE_CACHE.request(FONT_FILE);
            if (s.textFile) FILE_CACHE.request(s.textFile);
            FILE_CACHE.request(FIELD_TEXT_FILE + LANGUAGE);
            FIELDSTG_requestSlotFiles(task);
            FIELDSTG_requestInnNames(task);
            // Step 4 falls to the default case, so another call returns 1 without repeating the
            // requests.
            task->setStep(task, 4);
            [[fallthrough]];
        default: return 1;
    }
}

// The flags gather what the slots need, so a file is requested once however many slots use it;
// types 2 and 3 share one file. Type 0 ends the list.
void FIELDSTG_requestSlotFiles(Task* task) {
    const StageSlot* slots = FIELDSTG_state.slots;
    if (!slots) return;
    // An installed list is scanned no further than its own end, whatever its
    // last slot says; another list no further than any stage's could run.
    size_t bytes = fieldDataBytesAt(slots);
    // The division rounds down, so a partial slot at the end is not read.
    size_t limit = bytes ? bytes / sizeof(StageSlot) : (size_t)UNLISTED_SLOT_LIMIT;
    bool climb = false, drop = false, gauge = false;
    for (size_t i = 0; i < limit && slots[i].type != 0; i++) {
        climb |= slots[i].type == 2 || slots[i].type == 3;
        drop |= slots[i].type == 4;
        gauge |= slots[i].type == 7;
    }
    if (climb) FILE_CACHE.request(CLIMB_FILE);
    if (drop) FILE_CACHE.request(DROP_FILE);
    if (gauge) FILE_CACHE.request(GAUGE_FILE);
}

// The mode list ends with 0, so a mode of 0 matches nothing. Only the low 16 bits of the current
// mode are compared.
void FIELDSTG_requestInnNames(Task* task) {
    const int32_t mode = GAME.funcs.getMode() & 0xFFFF;
    for (const int32_t* m = FIELDSTG_file5DModes; *m; m++)
        if (*m == mode) {
            FILE_CACHE.request(INN_NAMES_FILE + LANGUAGE);
            return;
        }
}
