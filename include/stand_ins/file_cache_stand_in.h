// Stand-in for the file cache until it is built: no file is ever loaded.
#pragma once

#include <cstdint>

uint8_t* standInFileEntry(uint32_t key);
void standInFileFree(int32_t file);
void standInFileRequest(int32_t file);
