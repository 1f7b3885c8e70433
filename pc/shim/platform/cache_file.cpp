// The files kept in the cache folder: one framing, one reader that refuses
// a damaged or foreign file, one atomic writer.
#include "pc/cache_file.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

enum { HEAD = 24, SUM = 8 };

// The payload of the frame in b (got bytes, one read past a whole frame of
// payloadSize), when it is whole, of this magic and made for this key.
int takeFrame(const std::vector<uint8_t>& b, size_t got, const char magic[8], uint64_t key, size_t payloadSize,
              std::vector<uint8_t>* payload, uint32_t* found) {
    const size_t size = HEAD + payloadSize + SUM;
    if (got != size || memcmp(b.data(), magic, 8) != 0 || leU32(&b[8]) != 1) return 0;
    if (leU64(&b[size - SUM]) != pfsFnv1a(PFS_FNV_BASIS, b.data(), size - SUM)) return 0;
    if (leU64(&b[12]) != key) return 0;
    *found = leU32(&b[20]);
    payload->assign(b.begin() + HEAD, b.begin() + HEAD + (long)payloadSize);
    return 1;
}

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

int pcDiscCacheRead(const char* path, const char magic[8], uint64_t discHash, size_t payloadSize,
                    std::vector<uint8_t>* payload, uint32_t* found) {
    FILE* fp = portOpenFileStream(path, nullptr, 0);
    if (!fp) return 0;
    // One byte more than the frame tells a longer file from a whole one.
    std::vector<uint8_t> b(HEAD + payloadSize + SUM + 1);
    const size_t got = fread(b.data(), 1, b.size(), fp);
    fclose(fp);
    return takeFrame(b, got, magic, discHash, payloadSize, payload, found);
}

int pcDiscCacheReadAll(const char* path, const char magic[8], uint64_t key, size_t payloadMax,
                       std::vector<uint8_t>* payload, uint32_t* found) {
    FILE* fp = portOpenFileStream(path, nullptr, 0);
    if (!fp) return 0;
    std::vector<uint8_t> b;
    size_t got = 0;
    if (fseeko(fp, 0, SEEK_END) == 0) {
        const off_t end = ftello(fp);
        if (end >= HEAD + SUM && (uint64_t)end - HEAD - SUM <= payloadMax && fseeko(fp, 0, SEEK_SET) == 0) {
            b.resize((size_t)end + 1);
            got = fread(b.data(), 1, b.size(), fp);
        }
    }
    fclose(fp);
    return got >= HEAD + SUM && takeFrame(b, got, magic, key, got - HEAD - SUM, payload, found);
}

int pcDiscCacheWrite(const char* path, const std::vector<uint8_t>& bytes, char* why, size_t cap) {
    const std::string tmp = std::string(path) + ".tmp";
    FILE* fp = portCreateTempStream(tmp.c_str(), why, cap);
    if (!fp) return 0;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    ok = fflush(fp) == 0 && ok && fsync(fileno(fp)) == 0;
    ok = fclose(fp) == 0 && ok;
    if (!ok && why && cap) snprintf(why, cap, "%s: %s", tmp.c_str(), strerror(errno));
    if (!ok || portReplaceFile(tmp.c_str(), path, why, cap) != 0) {
        // The failure's errno is the caller's reason, not the removal's.
        const int err = errno;
        unlink(tmp.c_str());
        errno = err;
        return 0;
    }
    return 1;
}

std::string pcDiscCachePath(const char* dir, const char* name) {
    std::string d(dir);
    if (!d.empty() && d.back() != '/') d += '/';
    return d + name;
}
