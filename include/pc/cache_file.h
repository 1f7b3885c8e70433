// A file kept in the cache folder: a result worked out once (a table found on
// the disc, a converted sound) and taken again only while what it was made
// from is the same, and while it is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The frame: an 8-byte magic, version 1, the 64-bit key of what the result
// was made from (for a table, the disc-tree hash), a found word, the payload
// and an FNV-1a sum of everything before it. Frame builds one; Read gives the
// payload of a file that is whole, of this magic and payload size and made
// for this key (1), else 0; ReadAll the same for a payload of any size up to
// payloadMax; Write replaces the file atomically (1 when written; else 0
// with "<file>: <reason>" in why, the file the one it could not use, and errno
// telling why: EINVAL for a pipe or a device). A pipe, a device or a folder in
// the file's place is neither read nor written over.
std::vector<uint8_t> pcDiscCacheFrame(const char magic[8], uint64_t discHash, uint32_t found,
                                      const std::vector<uint8_t>& payload);
int pcDiscCacheRead(const char* path, const char magic[8], uint64_t discHash, size_t payloadSize,
                    std::vector<uint8_t>* payload, uint32_t* found);
int pcDiscCacheReadAll(const char* path, const char magic[8], uint64_t key, size_t payloadMax,
                       std::vector<uint8_t>* payload, uint32_t* found);
int pcDiscCacheWrite(const char* path, const std::vector<uint8_t>& bytes, char* why, size_t cap);
// name in the cache folder dir.
std::string pcDiscCachePath(const char* dir, const char* name);
