// Stand-in for the movie replacements of mods until they exist: no payload
// is a replacement's record and no replacement picture is served.
#pragma once

#include <cstdint>

int videoModRecord(const void* payload, uint32_t* frameno, long* due, int* isEnd);
int videoModFrame15(uint32_t frameno, uint16_t* out);
