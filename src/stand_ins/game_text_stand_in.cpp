/*
 * Returns null for every text index.
 */
#include "stand_ins/game_text_stand_in.h"

const char* standInGameText(int32_t fileBase, int32_t index) { return nullptr; }
