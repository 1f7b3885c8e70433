// Stand-in for the game's main function until it exists.
#pragma once

void pcGameMain();
