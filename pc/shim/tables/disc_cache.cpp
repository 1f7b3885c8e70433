// The cache files of tables found on the player's disc: one framing, one
// reader that refuses a damaged or foreign file, one atomic writer.
#include "pc/game_tables.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Frames a payload as a 24-byte head, the payload itself and an 8-byte FNV-1a sum over everything
// before it. pcDiscCacheFrame builds these bytes, pcDiscCacheWrite stores them, and
// pcDiscCacheRead accepts them only when size, magic, sum and disc hash all agree. The framer and
// the reader share the offsets, so a change of layout must be made in both.
enum { HEAD = 24, SUM = 8 };




}  // namespace

std::vector<uint8_t> pcDiscCacheFrame(const char magic[8], uint64_t discHash, uint32_t found,
                                      const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> b(HEAD + payload.size() + SUM);
    memcpy(b.data(), magic, 8);
    leSet32(&b[8], 1);
    leSet32(&b[12], (uint32_t)discHash);
    leSet32(&b[16], (uint32_t)(discHash >> 32));
    leSet32(&b[20], found);
    if (!payload.empty()) memcpy(&b[HEAD], payload.data(), payload.size());
    const uint64_t sum = pfsFnv1a(PFS_FNV_BASIS, b.data(), b.size() - SUM);
    leSet32(&b[b.size() - SUM], (uint32_t)sum);
    leSet32(&b[b.size() - 4], (uint32_t)(sum >> 32));
    return b;
}

// On a return of 0, *payload and *found are left as they were.
int pcDiscCacheRead(const char* path, const char magic[8], uint64_t discHash, size_t payloadSize,
                    std::vector<uint8_t>* payload, uint32_t* found) {
    FILE* fp = path ? fopen(path, "rb") : nullptr;
    if (!fp) return 0;
    const size_t size = HEAD + payloadSize + SUM;
    // One byte more than the frame tells a longer file from a whole one.
    std::vector<uint8_t> b(size + 1);
    const size_t got = fread(b.data(), 1, b.size(), fp);
    fclose(fp);
    // With a payload of 380 bytes the frame is 412: up to 413 are read, and a count other than 412
    // is refused.
    if (got != size || memcmp(b.data(), magic, 8) != 0 || leU32(&b[8]) != 1) return 0;
    if (leU64(&b[size - SUM]) != pfsFnv1a(PFS_FNV_BASIS, b.data(), size - SUM)) return 0;
    if (leU64(&b[12]) != discHash) return 0;
    *found = leU32(&b[20]);
    payload->assign(b.begin() + HEAD, b.begin() + HEAD + (long)payloadSize);
    return 1;
}

int pcDiscCacheWrite(const char* path, const std::vector<uint8_t>& bytes) {
    const std::string tmp = std::string(path) + ".tmp";
    FILE* fp = fopen(tmp.c_str(), "wb");
    if (!fp) return 0;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fsync sees only what stdio has handed over, so the flush comes first; both precede the
    // rename, so that the final name does not get a half-written file.
    ok = fflush(fp) == 0 && ok && fsync(fileno(fp)) == 0;
    // fclose stands before ok so that the file is closed even after a failed write.
    ok = fclose(fp) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path) != 0) {
        unlink(tmp.c_str());
        return 0;
    }
    return 1;
}

std::string pcDiscCachePath(const char* dir, const char* name) {
    std::string d(dir);
    if (!d.empty() && d.back() != '/') d += '/';
    return d + name;
}
