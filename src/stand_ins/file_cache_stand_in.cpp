#include "stand_ins/file_cache_stand_in.h"

uint8_t* standInFileEntry(uint32_t) { return nullptr; }
void standInFileFree(int32_t) {}
void standInFileRequest(int32_t) {}
