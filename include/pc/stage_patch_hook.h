// The patch step of the field's stage start hook (pcStagePatchHook, which
// the start-up installs it in): the live tables read into a stage record,
// the mods' patches applied to it and the changed kinds installed; with the
// readers of the live tables, which the stage export shares.
#pragma once

#include <cstdint>

struct FieldState;
struct FieldActorEntry;
struct FieldTalk;
struct SdStage;
struct SdEvent;
struct PcActorBuf;
struct SmEntryAt;

void pcStagePatchRun();
// The record a stage's patches apply to, read from the field's live tables
// as the stage's setup and start left them (a new stage's battles there for
// its areas to be added to; withText: its events' previews).
void pcStagePatchBase(int number, int modStage, int withText, SdStage* s);
// For the validation: calls fn with that record of stage `number` once for
// each set of entries (story progress 0 to 99, and each place a battle set
// of the stage's lists serves, listed in at) its setup gives alike, after
// its setup ran on a saved copy of the game state that is put back; a new
// stage once, with no list (n 0). Never for a stage that cannot be set up
// here.
typedef void (*PcStageVariantFn)(void* ud, SdStage* s, const SmEntryAt* at, int32_t n);
void pcStageVariants(int number, PcStageVariantFn fn, void* ud);

// Append the field's actors (with their talks; with withText each talk's
// line as preview, raising *highest (may be null) to the highest image met),
// slots, events (with withText their talks' previews) and battle set to the
// stage. Every table is
// read within the length the field knows for it.
void pcStageReadActors(const FieldState* f, SdStage* s, int withText, int32_t* highest);
void pcStageReadSlots(const FieldState* f, SdStage* s);
void pcStageReadEvents(const FieldState* f, SdStage* s, int withText);
void pcStageReadBattles(const FieldState* f, SdStage* s);
// A preview for each talk command of the event's script, from block `block`
// of text file `file` (engine file number with the language).
void pcEventPreviews(SdEvent* e, int32_t file, int32_t block);

// The talk an actor says now: the first without conditions or whose
// conditions hold, at most 1001 looked at; null when none. *index is its place.
const FieldTalk* pcTalkChosen(const FieldActorEntry* e, int32_t* index);
// At the "stages" trace level: each installed actor, whether it is created
// now and what it says.
void pcActorsTrace(const char* name, const PcActorBuf* b, int32_t n);
// QZK_STAGE_APPLY ("<actor>[:<rounds>]"): applies the chosen talk's actions
// of that actor, for developers.
void pcApplyTalkHook(const char* name, const PcActorBuf* b, int32_t n);
