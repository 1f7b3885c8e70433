// Stand-in for the player's movie volume until the user volumes exist:
// full gain.
#pragma once

int standInMovieGainPermille();
