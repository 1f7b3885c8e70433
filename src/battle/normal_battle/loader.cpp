// The normal battle's loader task: the battle's images into their places in
// video memory, then the menu sheet, the battle sheet and the language's
// battle texts, which stay cached for the message box and the menus.
#include "battle/normal_battle/setup.h"

#include "engine/file.h"
#include "engine/pad.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"

namespace {

enum { IMAGES_FILE = 1110, MENU_SHEET_FILE = 646, BATTLE_SHEET_FILE = 1109 };

const int32_t IMAGE_FILES[5] = {IMAGES_FILE, 1950, 1966, 2017, 2019};

struct SheetPlace {
    int32_t file, x, y;
};
const SheetPlace SHEETS[4] = {{1950, 320, 256}, {1966, 448, 256}, {2017, 512, 256}, {2019, 576, 256}};

const int32_t TEXT_FILES[6] = {127, 78, 162, 155, 106, 99};

int32_t textFile(int32_t k) { return LANGUAGE + TEXT_FILES[k]; }

// A file the disc lacks gives no data: nothing is uploaded for it.
void loadArchive(const void* archive) {
    if (archive) WFIGHTMN_timLoader.loadArchive(archive);
}

void loadImages(Task* task) {
    const int32_t step = task->step;
    if (step == 0) {
        for (int32_t file : IMAGE_FILES) FILE_CACHE.request(file);
    } else if (step == 1) {
        if (FILE_CACHE.isLoading(IMAGES_FILE)) return;
        initTimLoader(&WFIGHTMN_timLoader);
        WFIGHTMN_timLoader.setImagePos(512, 0);
        loadArchive(FILE_CACHE.getEntry(fileEntryKey(IMAGES_FILE, 1)));
        WFIGHTMN_timLoader.setImagePos(0, 244);
        if (const uint8_t* image = FILE_CACHE.getEntry(fileEntryKey(IMAGES_FILE, 0))) WFIGHTMN_timLoader.load(image);
    } else if (step <= 5) {
        const SheetPlace& sheet = SHEETS[step - 2];
        if (FILE_CACHE.isLoading(sheet.file)) return;
        initTimLoader(&WFIGHTMN_timLoader);
        WFIGHTMN_timLoader.setImagePos(sheet.x, sheet.y);
        loadArchive(FILE_CACHE.load(sheet.file));
    } else {
        for (int32_t file : IMAGE_FILES) FILE_CACHE.free(file);
        task->setSubstate(task, 1);
        return;
    }
    task->nextStep(task);
}

void loadTexts(Task* task) {
    if (task->step == 0) {
        FILE_CACHE.request(MENU_SHEET_FILE);
        FILE_CACHE.request(BATTLE_SHEET_FILE);
        for (int32_t k = 0; k < 6; k++) FILE_CACHE.request(textFile(k));
        task->nextStep(task);
        return;
    }
    int32_t loading = FILE_CACHE.isLoading(MENU_SHEET_FILE) | FILE_CACHE.isLoading(BATTLE_SHEET_FILE);
    for (int32_t k = 0; k < 6; k++) loading |= FILE_CACHE.isLoading(textFile(k));
    if (!loading) task->setState(task, TASK_DESTROY);
}

}  // namespace

// Bound as the current loader while it uploads; it must outlive each step.
PC_SCOPE_DATA(wfightmn) TimLoader WFIGHTMN_timLoader = {};

Task* WFIGHTMN_createLoader() { return createTask(WFIGHTMN_loadFiles, sizeof(Task), 0); }

void WFIGHTMN_loadFiles(Task* task, Task**) {
    if (task->state == TASK_FIRST) task->setState(task, TASK_RUNNING);
    if (task->state != TASK_RUNNING) return;
    if (task->substate == 0)
        loadImages(task);
    else
        loadTexts(task);
}
