// Stand-in for the game's text files, until the text tools and the file cache
// serve them: string `index` of the text file `fileBase` + the language.
#pragma once

#include <cstdint>

// The string, or null when there is none (the stand-in never has one).
const char* standInGameText(int32_t fileBase, int32_t index);
