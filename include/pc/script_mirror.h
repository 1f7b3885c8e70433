// Technique animation scripts: their length, and their copy for the other
// side of the battle field (positions, angles, model and camera references
// mirrored). A script is a run of little-endian 16-bit words ended by a
// closing command (0 or 255).
#pragma once

#include <cstddef>

// Where a fighter stands, from its fighter record.
struct ScriptPlace {
    int height;
    int distance;
};

// The byte length of the script at in (at most avail bytes) up to and
// including its closing word, or -1 with the reason in why (may be null).
int scriptLength(const void* in, size_t avail, char* why, size_t whyCap);
// Copies the script into out (at most outCap bytes), mirrored when fromEnemy
// and toEnemy differ; its length in bytes, or -1 with the reason in why.
int scriptConvert(const void* in, size_t avail, int fromEnemy, ScriptPlace from, int toEnemy, ScriptPlace to,
                  void* out, size_t outCap, char* why, size_t whyCap);
