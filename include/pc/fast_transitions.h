// Fast transitions: the game's own door closing stepped several times a
// frame when the door transition is fast.
#pragma once

struct FieldTask;

// Called every frame by the frame drawing.
void fastTransitionsFrame();
// One frame of the door closing at `factor` times the game's pace: acts only
// when the game stepped the closing (its width changed) since the last call.
void fastDoorFrame(FieldTask* field, int factor);
// Forgets the closing seen last (tests).
void fastTransitionsReset();
