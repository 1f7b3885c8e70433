#include "stand_ins/field_stand_in.h"

#include "field/field_actors.h"
#include "stand_ins/stand_in_calls.h"

Task* FIELDSTG_createActorIcon(Actor* player) { return nullptr; }
Task* FIELDSTG_createLaunch(Actor* actor, SlotDest* dest) {
    standInNote("FIELDSTG_createLaunch");
    return nullptr;
}
