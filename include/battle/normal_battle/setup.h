// The normal battle's task (id 12): its layers, standing children, fighters
// from the party and the encounter, the ambush roll, the loading of the
// battle's images and texts, the fought marks and the first two turns.
#pragma once

#include <cstdint>

#include "engine/task.h"
#include "pc/tim_loader.h"

enum BattleMenuChild {
    MENU_LOADER,
    MENU_COMMANDS,
    MENU_CAMERA,
    MENU_LIGHTS,
    MENU_STAGE,
    MENU_MODELS,
    MENU_CAMERA_MOVE,
    MENU_TASK,
    MENU_CHILDREN,
};

enum { BATTLE_LAYER_FIRST = 4096, BATTLE_LAYER_COUNT = 7, RECOVERY_ACCESSORY = 320 };

struct BattleMenu {
    Task head;  // `counter` holds 1 after an ambush
    int32_t args[8];
    int32_t confusionSound;
};

Task* WFIGHTMN_start();
void WFIGHTMN_updateMenu(Task* task, Task** children);
void WFIGHTMN_createLayers();
void WFIGHTMN_setBattleKind();
void WFIGHTMN_addFighters(Task* menu, Task** children);
void WFIGHTMN_initFighters(int32_t form);
void WFIGHTMN_setStat(int16_t* current, int16_t* max, int16_t value);
int32_t WFIGHTMN_rollAmbush();
void WFIGHTMN_queueFirstTurns(Task* menu, Task** children);
void WFIGHTMN_checkEquip(int32_t member);
void WFIGHTMN_checkParty();
void WFIGHTMN_markFought();
// Marks the member and form the player picked for a pair technique.
void WFIGHTMN_markPicked(Task* menu, Task** children);

// The loader the battle's images go through.
extern TimLoader WFIGHTMN_timLoader;

Task* WFIGHTMN_createLoader();
void WFIGHTMN_loadFiles(Task* task, Task** children);
