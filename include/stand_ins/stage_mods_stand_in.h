// Stand-in for the stage mods, until they exist.
#pragma once

#include <cstddef>
#include <cstdint>

void pcActorIconSignal(int32_t found);
// The game stage a mode stands for: with no stage mod installed no stage
// holds a mod mode, so every mod mode stands for the default fallback stage.
int32_t pcModeAsOriginal(int32_t mode);

// The field's hooks, with the game's own answers: no stage is a mod's; a
// game stage is marked visited through its action code and shows its banner.
struct FieldState;
int32_t pcModStagePick(int32_t mode, FieldState* state);
void pcFieldMarkVisited(int32_t mode);
int32_t pcFieldBannerShow(int32_t mode);
int32_t pcFieldBannerEntries(int32_t mode, int32_t* area, int32_t* place);

