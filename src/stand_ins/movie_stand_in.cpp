/*
 * Accepts the stream's source, sector, start and stop calls without ever calling the reader.
 */
#include "stand_ins/movie_stand_in.h"

void hostStSetSource(HostStSourceFn read, void* ctx) {}
void hostStArm(int32_t sector) {}
void hostStStart() {}
void hostStStop() {}
