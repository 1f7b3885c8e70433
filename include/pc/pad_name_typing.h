// The name drive's typing: the next press that brings the naming keyboard's
// name one step nearer to the key script's name, read afresh from the
// keyboard each time, so a press the screen did not take is made again.
#pragma once

#include <cstdint>

#include "shared/name_entry.h"

// A capital letter A-Z in the game's own text codes, as names are stored.
uint8_t padNameLetterCode(char letter);

// The raw pad bit of the next press toward `name` (capital letters A-Z),
// with what it does in *why; 0 once the keyboard holds the name, or 0 with
// the reason in *fault when it cannot be typed on this keyboard.
uint16_t padNameTypeKey(const NameEditor* e, const char* name, const char** why, const char** fault);
