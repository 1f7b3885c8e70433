#include "stand_ins/overlay_modes_stand_in.h"

#include "pc/state_scope.h"

PC_SCOPE_DATA(wfightts) StandInOverlay WFIGHTTS_standIn;
