/*
 * Accepts the XA sound calls without keeping or calling the readers, so nothing plays.
 */
#include "stand_ins/xa_stand_in.h"

void sndXaSetSource(SndXaSourceFn read, void* handle) {}
void sndXaArm(int32_t sector) {}
void sndXaStart() {}
void sndXaStop() {}
void sndXaSetPcm(int channels, SndXaPcmFn read) {}
void sndXaUseOpenAl() {}
void sndXaTick() {}
