// Stand-in for the voice layer's start and the player's volume settings
// until the sound library exists.
#pragma once

// The player's gain for music (1) or effects (2) in per mille: full.
int standInUserGainPermille(int which);
// Opens the default sound device with a current context when none is.
void standInVoiceLayerStart();
