// Fast transitions: the game's own door closing and battle-entry spiral
// stepped several times a frame, the battle results' panels and fade
// shortened, and the map loaded at once, when those transitions are fast.
#pragma once

struct FieldTask;

// Called every frame by the frame drawing.
void fastTransitionsFrame();
// One frame of the door closing at `factor` times the game's pace: acts only
// when the game stepped the closing (its width changed) since the last call.
void fastDoorFrame(FieldTask* field, int factor);
// One frame of the battle entry's tile spiral: when the game stepped it,
// `tilesPerFrame` - 1 more steps; once the last tile is gone, the wait before
// the battle cut to `waitFrames`, once a spiral.
void fastBattleEntryFrame(FieldTask* field, int tilesPerFrame, int waitFrames);
// The live battle report's panels opened `factor` times faster, once a
// report, and its fade's step raised, once a fade.
void fastResultsFrame(int factor);
// Forgets the closing, report and fade seen last (tests).
void fastTransitionsReset();
