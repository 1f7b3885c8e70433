// A patched stage turned back into the field's own tables: the actor list
// with its talks and code lists, the trigger slots, the events with their
// scripts, the battle set and the map objects with the added hidden spots.
// The game's tables are never written; each kind is built into the spare of
// two buffers, so the tables of one installation outlive the next one.
#pragma once

#include <cstddef>
#include <cstdint>

struct SdList;
struct SdSlot;
struct SdStage;
struct CodePair;
struct FieldActorEntry;
struct FieldTalk;
struct StageSlot;
struct FieldEvent;
struct FieldBattles;
struct BattleList;
struct AreaBattle;
struct StageTile;

struct PcActorBuf {
    FieldActorEntry** list;  // null-ended
    FieldActorEntry* entries;
    FieldTalk* talks;
    uint16_t* codes;
};

struct PcStageBuf {
    StageSlot* slots;
    FieldEvent* events;
    int16_t* scripts;
    FieldBattles* battles;
    BattleList* lists;
    AreaBattle* areas;
    StageTile* objects;
};

void* pcZalloc(size_t count, size_t size);
// Writes the list's words and the end word at *pos and advances it; where
// the list starts, or null (nothing written) for an absent list.
const CodePair* pcCodesPut(uint16_t** pos, const SdList* list);
void pcActorBufFree(PcActorBuf* b);
void pcStageBufFree(PcStageBuf* b);

// Builds the actors, their talks and code lists into b (what it held freed):
// 1; 0 when memory ran out (b empty).
int pcActorsBuild(const SdStage* s, PcActorBuf* b);
// Builds the actors into the spare actor buffer, makes it current and points
// the field at its list: 1; 0 when memory ran out (the field untouched).
int pcActorsInstall(const SdStage* s);
// The current actor buffer (the last installed).
const PcActorBuf* pcActorBufNow();

// The slot in the field's form: its first two condition pairs, the rest of
// its list left out.
void pcSlotPut(const SdSlot& in, StageSlot* out);
// Each builds one kind into b: 1, or 0 when memory ran out.
int pcSlotsInstall(const SdStage* s, PcStageBuf* b);
int pcEventsInstall(const SdStage* s, PcStageBuf* b);
int pcBattlesInstall(const SdStage* s, PcStageBuf* b);
int pcSpotsInstall(const SdStage* s, PcStageBuf* b);
// The spare stage buffer, freed and ready to build into; then made current.
PcStageBuf* pcStageBufSpare();
void pcStageBufSwap();
