// The lab's data: its record of shared operations, the form table, the
// stats layout, the recipe tables and the three screens of the main menu.
// Everything writable lives in the overlay's data, restored on every entry.
#include "menus/vaskrel_lab.h"

#include "engine/file.h"
#include "engine/pad.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"
#include "pc/partner_art.h"

namespace {

// Holds the lab's tables and the routines that load its files and look up its forms. Screens reach
// the shared fade, loading and lookup routines through the record in STGVKLAB_data. Loading
// uploads two picture archives and the partner art, then requests five text files, and
// STGVKLAB_filesLoading reports whether one of those is still on its way. Both lookups walk the
// form table until they meet the row with id 0.
const int32_t LAB_TEXT_FILES[5] = {LAB_TEXT_BASE, LAB_NAME_TEXT_BASE, LAB_INFO_TEXT_BASE, LAB_SKILL_TEXT_BASE,
                                   LAB_SKILL_INFO_TEXT_BASE};

}  // namespace

// The base forms of the recipe tables first, then every other form a recipe
// names. The third number of a row is not known here and reads 0.
PC_SCOPE_DATA(stgvklab) LabEntry STGVKLAB_entries[LAB_ENTRY_ROWS + 1] = {
    {383, 2, 0},
    {385, 4, 0},
    {384, 3, 0},
    {3, 1, 0},
    {145, 7, 0},
    {366, 0, 0},
    {373, 5, 0},
    {31, 6, 0},
    {5, 34, 0},
    {6, 29, 0},
    {12, 35, 0},
    {19, 23, 0},
    {20, 11, 0},
    {26, 40, 0},
    {27, 37, 0},
    {56, 33, 0},
    {59, 16, 0},
    {66, 30, 0},
    {144, 15, 0},
    {148, 19, 0},
    {150, 42, 0},
    {151, 25, 0},
    {196, 38, 0},
    {211, 12, 0},
    {213, 36, 0},
    {214, 13, 0},
    {230, 24, 0},
    {234, 14, 0},
    {254, 18, 0},
    {259, 17, 0},
    {260, 22, 0},
    {267, 41, 0},
    {359, 20, 0},
    {367, 8, 0},
    {368, 9, 0},
    {369, 10, 0},
    {372, 39, 0},
    {374, 26, 0},
    {375, 27, 0},
    {376, 28, 0},
    {377, 32, 0},
    {378, 31, 0},
    {381, 21, 0},
    {386, 49, 0},
    {387, 43, 0},
    {388, 46, 0},
    {389, 50, 0},
    {390, 44, 0},
    {391, 47, 0},
    {392, 51, 0},
    {393, 45, 0},
    {394, 48, 0},
    {0, 0, 0},
};

// Holds the ids of the first eight rows of STGVKLAB_entries in the same order, one for each recipe
// table.
PC_SCOPE_DATA(stgvklab) int16_t STGVKLAB_tableItems[LAB_RECIPE_TABLES] = {383, 385, 384, 3, 145, 366, 373, 31};

PC_SCOPE_DATA(stgvklab) LabWindowPos STGVKLAB_layout[LAB_LAYOUT_ROWS] = {
    {21, 51, 38}, {22, 51, 48}, {23, 95, 48}, {14, 51, 57}, {23, 95, 57}, {18, 80, 38},
    {18, 93, 48}, {18, 128, 48}, {18, 93, 57}, {18, 128, 57}, {-1, 51, 23},
};

// Two separate arrays with equal contents, so a change to one does not carry over to the other.
PC_SCOPE_DATA(stgvklab) int32_t STGVKLAB_menuStats[5] = {0, 2, 3, 4, 5};
PC_SCOPE_DATA(stgvklab) int32_t STGVKLAB_pageStats[5] = {0, 2, 3, 4, 5};

// The first number of a line is how many of its five ids are not 0. A 0 may stand before or
// between the ids, as in {4, {260, 19, 0, 230, 151}}, so a reader must not stop at the first 0 or
// after the first four places. The eight tables hold the same fourteen groups of ids in different
// orders, each with two empty lines. An id added here also needs a row in STGVKLAB_entries, or its
// lookups give 0.
PC_SCOPE_DATA(stgvklab) LabRecipe STGVKLAB_recipes[LAB_RECIPE_TABLES][LAB_RECIPE_LINES] = {
    {
        {3, {386, 389, 392, 0, 0}}, {4, {5, 12, 213, 150, 0}}, {2, {0, 26, 267, 0, 0}}, {0, {0, 0, 0, 0, 0}},
        {5, {259, 254, 148, 359, 381}}, {3, {27, 196, 372, 0, 0}}, {4, {260, 19, 0, 230, 151}}, {3, {374, 375, 376, 0, 0}},
        {3, {234, 144, 59, 0, 0}}, {3, {20, 211, 214, 0, 0}}, {1, {56, 0, 0, 0, 0}}, {4, {6, 66, 378, 377, 0}},
        {3, {367, 368, 369, 0, 0}}, {3, {387, 390, 393, 0, 0}}, {3, {388, 391, 394, 0, 0}}, {0, {0, 0, 0, 0, 0}},
    },
    {
        {3, {388, 391, 394, 0, 0}}, {3, {374, 375, 376, 0, 0}}, {1, {56, 0, 0, 0, 0}}, {5, {259, 254, 148, 359, 381}},
        {3, {27, 196, 372, 0, 0}}, {4, {6, 66, 378, 377, 0}}, {3, {367, 368, 369, 0, 0}}, {4, {260, 19, 0, 230, 151}},
        {3, {20, 211, 214, 0, 0}}, {3, {234, 144, 59, 0, 0}}, {3, {387, 390, 393, 0, 0}}, {0, {0, 0, 0, 0, 0}},
        {4, {5, 12, 213, 150, 0}}, {2, {0, 26, 267, 0, 0}}, {3, {0, 386, 389, 392, 0}}, {0, {0, 0, 0, 0, 0}},
    },
    {
        {3, {387, 390, 393, 0, 0}}, {5, {259, 254, 148, 359, 381}}, {3, {0, 27, 196, 372, 0}}, {1, {0, 56, 0, 0, 0}},
        {3, {20, 211, 214, 0, 0}}, {3, {0, 234, 144, 59, 0}}, {3, {0, 374, 375, 376, 0}}, {0, {0, 0, 0, 0, 0}},
        {4, {5, 12, 213, 150, 0}}, {2, {0, 26, 267, 0, 0}}, {4, {0, 6, 66, 378, 377}}, {0, {0, 0, 0, 0, 0}},
        {3, {386, 389, 392, 0, 0}}, {4, {260, 19, 0, 230, 151}}, {3, {0, 367, 368, 369, 0}}, {3, {0, 388, 391, 394, 0}},
    },
    {
        {4, {5, 12, 213, 150, 0}}, {2, {0, 26, 267, 0, 0}}, {3, {367, 368, 369, 0, 0}}, {0, {0, 0, 0, 0, 0}},
        {3, {387, 390, 393, 0, 0}}, {3, {374, 375, 376, 0, 0}}, {5, {259, 254, 148, 359, 381}}, {0, {0, 0, 0, 0, 0}},
        {3, {27, 196, 372, 0, 0}}, {3, {386, 389, 392, 0, 0}}, {4, {260, 19, 0, 230, 151}}, {1, {0, 56, 0, 0, 0}},
        {3, {388, 391, 394, 0, 0}}, {3, {20, 211, 214, 0, 0}}, {3, {0, 234, 144, 59, 0}}, {4, {0, 6, 66, 378, 377}},
    },
    {
        {5, {259, 254, 148, 359, 381}}, {4, {260, 19, 0, 230, 151}}, {3, {0, 27, 196, 372, 0}}, {4, {0, 6, 66, 378, 377}},
        {3, {367, 368, 369, 0, 0}}, {4, {5, 12, 213, 150, 0}}, {2, {0, 26, 267, 0, 0}}, {0, {0, 0, 0, 0, 0}},
        {3, {374, 375, 376, 0, 0}}, {3, {20, 211, 214, 0, 0}}, {3, {0, 234, 144, 59, 0}}, {0, {0, 0, 0, 0, 0}},
        {1, {56, 0, 0, 0, 0}}, {3, {386, 389, 392, 0, 0}}, {3, {387, 390, 393, 0, 0}}, {3, {388, 391, 394, 0, 0}},
    },
    {
        {3, {367, 368, 369, 0, 0}}, {3, {27, 196, 372, 0, 0}}, {4, {260, 19, 0, 230, 151}}, {0, {0, 0, 0, 0, 0}},
        {3, {20, 211, 214, 0, 0}}, {1, {56, 0, 0, 0, 0}}, {3, {234, 144, 59, 0, 0}}, {3, {374, 375, 376, 0, 0}},
        {3, {388, 391, 394, 0, 0}}, {5, {259, 254, 148, 359, 381}}, {4, {5, 12, 213, 150, 0}}, {2, {0, 26, 267, 0, 0}},
        {4, {6, 66, 378, 377, 0}}, {3, {386, 389, 392, 0, 0}}, {3, {387, 390, 393, 0, 0}}, {0, {0, 0, 0, 0, 0}},
    },
    {
        {3, {374, 375, 376, 0, 0}}, {4, {260, 19, 0, 230, 151}}, {3, {234, 144, 59, 0, 0}}, {3, {367, 368, 369, 0, 0}},
        {5, {259, 254, 148, 359, 381}}, {3, {27, 196, 372, 0, 0}}, {4, {6, 66, 378, 377, 0}}, {1, {56, 0, 0, 0, 0}},
        {3, {20, 211, 214, 0, 0}}, {3, {388, 391, 394, 0, 0}}, {3, {386, 389, 392, 0, 0}}, {0, {0, 0, 0, 0, 0}},
        {4, {5, 12, 213, 150, 0}}, {2, {0, 26, 267, 0, 0}}, {3, {387, 390, 393, 0, 0}}, {0, {0, 0, 0, 0, 0}},
    },
    {
        {3, {20, 211, 214, 0, 0}}, {1, {56, 0, 0, 0, 0}}, {3, {234, 144, 59, 0, 0}}, {0, {0, 0, 0, 0, 0}},
        {4, {260, 19, 0, 230, 151}}, {4, {5, 12, 213, 150, 0}}, {2, {0, 26, 267, 0, 0}}, {0, {0, 0, 0, 0, 0}},
        {3, {387, 390, 393, 0, 0}}, {3, {0, 27, 196, 372, 0}}, {3, {0, 367, 368, 369, 0}}, {4, {0, 6, 66, 378, 377}},
        {3, {374, 375, 376, 0, 0}}, {3, {386, 389, 392, 0, 0}}, {5, {259, 254, 148, 359, 381}}, {3, {388, 391, 394, 0, 0}},
    },
};

// The screens are reached by index, so their order matters: party, slots, recipes.
PC_SCOPE_DATA(stgvklab) LabScreenCreate STGVKLAB_screens[3] = {STGVKLAB_createPartyScreen, STGVKLAB_createSlotScreen,
                                              STGVKLAB_createRecipeScreen};

// One kit serves both the scene made below and the entry list's scroll bar.
const MenuKitCopy STGVKLAB_kit = {61440, STGVKLAB_createLab, 3, MENU_LAYER, 6, 0};

// Filled by position: the routines must stand in the order in which LabFuncs declares them,
// because fade and lerp routines swapped by mistake would be called under the wrong name. The
// recipe pointers follow the order of STGVKLAB_tableItems.
PC_SCOPE_DATA(stgvklab) LabData STGVKLAB_data = {
    pcPartnerAnim,
    STGVKLAB_layout,
    {STGVKLAB_recipes[0], STGVKLAB_recipes[1], STGVKLAB_recipes[2], STGVKLAB_recipes[3], STGVKLAB_recipes[4],
     STGVKLAB_recipes[5], STGVKLAB_recipes[6], STGVKLAB_recipes[7]},
    {STGVKLAB_loadFiles, STGVKLAB_filesLoading, menuStartFade, menuUpdateFade, menuStartLerp, menuUpdateLerp,
     STGVKLAB_getItemSprite, STGVKLAB_getItemB},
};

MENU_KIT_SCENE(STGVKLAB_updateScene, STGVKLAB_createScene, STGVKLAB_kit)

void STGVKLAB_loadFiles() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    // The image position is set again before the second archive, which would otherwise load over
    // the first one's place.
    loader.setImagePos(640, 256);
    // A cache key has the archive's file number in its high 16 bits and the entry in the low 16;
    // entries 0 and 2 are loaded here. The archives must already be in the cache, since nothing
    // here requests or waits for them.
    loader.loadArchive(FILE_CACHE.getEntry((uint32_t)LAB_ARCHIVE_FILE << 16 | 0));
    loader.setImagePos(320, 256);
    loader.setClutPos(640, 0);
    loader.setBufferSize(65536);
    loader.loadArchive(FILE_CACHE.getEntry((uint32_t)LAB_ARCHIVE_FILE << 16 | 2));
    pcPartnerArtsUpload();
    // Adding the language number to a base picks the file for that language. The texts are
    // requested and not waited for, so they can't be used straight after this returns.
    for (int32_t base : LAB_TEXT_FILES) FILE_CACHE.request(base + LANGUAGE);
}

int32_t STGVKLAB_filesLoading() {
    // Goes through the same list as the requests, so a text file added to LAB_TEXT_FILES is both
    // requested and waited for. One file still loading is enough for the answer 1.
    for (int32_t base : LAB_TEXT_FILES)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return 0;
}

int32_t STGVKLAB_getItemSprite(int32_t id) {
    // The row with id 0 ends the walk and has to stay last. An unknown id gives 0, but so does
    // form 366, whose row holds 0 as well, so 0 does not prove that the id is missing.
    for (const LabEntry* e = STGVKLAB_entries; e->id; e++)
        if (e->id == id) return e->sprite;
    return 0;
}

int32_t STGVKLAB_getItemB(int32_t id) {
    // Depends on the same end row as STGVKLAB_getItemSprite and also gives 0 for an unknown id.
    for (const LabEntry* e = STGVKLAB_entries; e->id; e++)
        if (e->id == id) return e->b;
    return 0;
}
