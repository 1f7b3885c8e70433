// The key script's walk to a character of the stage ("walkto:char:<n>"):
// each frame the pad is steered toward the stage list's character n until
// the player faces it close enough for a cross to talk to it.
#pragma once

enum { PAD_WALK_TO_FRAMES = 900 };

enum PadWalkTo { PAD_WALK_TO_ON = 0, PAD_WALK_TO_REACHED = 1, PAD_WALK_TO_FAILED = -1 };

// One frame of the walk: PAD_WALK_TO_ON while walking or waiting for the
// field to let the player walk, PAD_WALK_TO_REACHED with the keys let go and
// a line on standard output, PAD_WALK_TO_FAILED with the reason on standard
// error once `frames` (the frames spent on the walk) pass PAD_WALK_TO_FRAMES.
int padWalkToRun(int character, int frames);
