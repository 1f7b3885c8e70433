// The album's tables: the record of shared operations, restored on every
// entry, and the cursor's colour rows.
#include "cardgame/album.h"

#include "pc/state_scope.h"

const MenuKitCopy STCRDABM_kit = {61440, STCRDABM_createAlbum, 3, MENU_LAYER, 0, 0};

PC_SCOPE_DATA(stcrdabm) CardAlbumFuncs STCRDABM_funcs = {
    STCRDABM_loadFiles, STCRDABM_filesLoading, menuStartFade, menuUpdateFade, menuStartLerp, menuUpdateLerp,
};

const int32_t STCRDABM_cursorBlink[6] = {0, 1, 2, 3, 2, 1};
