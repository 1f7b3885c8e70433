/*
 * Offers no video frames: both calls answer 0 and leave their outputs unwritten.
 */
#include "stand_ins/video_mods_stand_in.h"

int videoModRecord(const void* payload, uint32_t* frameno, long* due, int* isEnd) { return 0; }
int videoModFrame15(uint32_t frameno, uint16_t* out) { return 0; }
