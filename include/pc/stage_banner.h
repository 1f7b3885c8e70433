// The fast stage banner: the game's own area banner, made to open at once,
// raised, typed faster and held shorter, while the player is let go as soon
// as the stage's map in view has its pictures.
#pragma once

// Called every frame by the frame drawing.
void stageBannerFrame();
// Forgets the banner seen (tests).
void stageBannerReset();
