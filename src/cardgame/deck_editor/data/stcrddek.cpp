// The deck editor's tables: the record of shared operations, restored on
// every entry, and the place cursor's colour rows.
#include "cardgame/deck_editor.h"

#include "pc/state_scope.h"

const MenuKitCopy STCRDDEK_kit = {61440, STCRDDEK_createScreen, 3, MENU_LAYER, 0, 3};

PC_SCOPE_DATA(stcrddek) DeckEditorFuncs STCRDDEK_funcs = {
    STCRDDEK_loadFiles, STCRDDEK_filesLoading, menuStartFade, menuUpdateFade, menuStartLerp, menuUpdateLerp,
};

const int32_t STCRDDEK_cursorCluts[6] = {0, 1, 2, 3, 2, 1};
