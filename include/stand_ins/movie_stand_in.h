// Stand-in for the movie sector stream until it is built: it streams nothing.
#pragma once

#include <cstdint>

typedef int (*HostStSourceFn)(void* ctx, int32_t sector, uint8_t* buf2048);

void hostStSetSource(HostStSourceFn read, void* ctx);
void hostStArm(int32_t sector);
void hostStStart();
void hostStStop();
