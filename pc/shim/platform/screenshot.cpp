// No compression: screenshots are rare and the writer stays one simple pass.
#include "pc/screenshot.h"

#include "pc/checksum.h"
#include "pc/port_paths.h"
#include "psyx.h"
#include "shared/be_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Saves a picture as an uncompressed PNG. Both save functions turn their pixels into RGB rows with
// buildRows, then writePng wraps the rows in a zlib stream of stored blocks and writes the chunks
// to a ".tmp" file that replaces the target. pcSaveShot reads the screen itself and returns
// whether the file was saved; pcSaveRgb24 takes the caller's pixels and returns nothing. The
// buffers from buildRows and shotZlibStored are malloc'ed, and the function that asked for one
// frees it.
constexpr size_t STORED_MAX = 65535;

void writeChunk(FILE* f, const char* type, const uint8_t* data, size_t len) {
    uint8_t head[8];
    beSet32(head, (uint32_t)len);
    memcpy(head + 4, type, 4);
    // The checksum runs over the type and the data but not the length, as PNG requires.
    uint32_t crc = crc32Update(crc32Update(0, type, 4), data, len);
    uint8_t tail[4];
    beSet32(tail, crc);
    // Write results are not looked at here: writePng asks ferror once after the last chunk.
    fwrite(head, 1, sizeof head, f);
    if (len) fwrite(data, 1, len, f);
    fwrite(tail, 1, sizeof tail, f);
}

// Rows of a filter byte 0 and width x 3 bytes; `pixel` gives the RGB of a
// picture position.
template <typename Pixel>
uint8_t* buildRows(int width, int height, Pixel pixel, size_t* n) {
    const size_t stride = (size_t)width * 3 + 1;
    *n = stride * (size_t)height;
    uint8_t* rows = (uint8_t*)malloc(*n);
    if (!rows) return nullptr;
    for (int y = 0; y < height; y++) {
        uint8_t* row = rows + (size_t)y * stride;
        row[0] = 0;
        // Three bytes are copied whatever the source's pixel size, so the fourth byte of an RGBA
        // pixel is dropped.
        for (int x = 0; x < width; x++) memcpy(row + 1 + (size_t)x * 3, pixel(x, y), 3);
    }
    return rows;
}

// Written beside the target and renamed, so a reader never sees half a file;
// a failure is named with the system's reason and nothing is left behind.
bool writePng(const char* who, const char* path, int width, int height, const uint8_t* rows, size_t n) {
    size_t zlen = 0;
    uint8_t* z = shotZlibStored(rows, n, &zlen);
    if (!z) {
        fprintf(stderr, "%s: cannot write %s: out of memory\n", who, path);
        return false;
    }
    const std::string tmp = std::string(path) + ".tmp";
    char why[PORT_PATH_MAX + 64];
    FILE* f = portCreateTempStream(tmp.c_str(), why, sizeof why);
    if (!f) {
        // What holds the .tmp's place is named; a plain failure is the shot's.
        const int err = errno;
        // errno was saved first because this check may make system calls that change it.
        if (portNotFile(tmp.c_str(), nullptr, 0))
            fprintf(stderr, "%s: cannot write %s\n", who, why);
        else
            fprintf(stderr, "%s: cannot write %s: %s\n", who, path, strerror(err));
        free(z);
        return false;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    fwrite(signature, 1, sizeof signature, f);
    uint8_t ihdr[13] = {};
    beSet32(ihdr, (uint32_t)width);
    beSet32(ihdr + 4, (uint32_t)height);
    // Eight bits per sample and colour type 2 (RGB) must match the rows built above; the three
    // bytes left at zero mean deflate, the standard filters and no interlacing.
    ihdr[8] = 8;
    ihdr[9] = 2;
    writeChunk(f, "IHDR", ihdr, sizeof ihdr);
    writeChunk(f, "IDAT", z, zlen);
    writeChunk(f, "IEND", nullptr, 0);
    free(z);
    const bool written = !ferror(f);
    const int writeErrno = errno;
    // fclose flushes what is still buffered, so it can fail after every fwrite succeeded; the
    // reason is then its own errno, else the one saved before it.
    if (fclose(f) != 0 || !written) {
        fprintf(stderr, "%s: cannot write %s: %s\n", who, path, strerror(written ? errno : writeErrno));
        remove(tmp.c_str());
        return false;
    }
    if (portReplaceFile(tmp.c_str(), path, why, sizeof why) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", who, why);
        remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

uint8_t* shotZlibStored(const uint8_t* raw, size_t n, size_t* outLen) {
    // Rounds up, since a block's 16-bit length holds at most 65535: 70000 bytes take 2 blocks.
    // Empty input still takes one, as the stream needs a block marked final.
    const size_t blocks = n ? (n + STORED_MAX - 1) / STORED_MAX : 1;
    // Five header bytes a block, plus two for the zlib header and four for the checksum: 70000
    // bytes become 70016.
    const size_t len = n + 5 * blocks + 6;
    uint8_t* out = (uint8_t*)malloc(len);
    if (!out) return nullptr;
    uint8_t* p = out;
    *p++ = 0x78;
    *p++ = 0x01;
    size_t done = 0;
    for (size_t b = 0; b < blocks; b++) {
        // For 70000 bytes the parts are 65535 and 4465. Each header is the final flag, the length
        // low byte first, then its complement.
        const size_t part = n - done < STORED_MAX ? n - done : STORED_MAX;
        *p++ = b + 1 == blocks ? 1 : 0;
        *p++ = (uint8_t)part;
        *p++ = (uint8_t)(part >> 8);
        *p++ = (uint8_t)~part;
        *p++ = (uint8_t)(~part >> 8);
        if (part) memcpy(p, raw + done, part);
        p += part;
        done += part;
    }
    // Adler-32 covers the raw bytes, not the block headers, and is big-endian unlike the block
    // lengths.
    beSet32(p, adler32Of(raw, n));
    *outLen = len;
    return out;
}

bool pcSaveShot(const char* path, int width, int height) {
    if (width <= 0 || height <= 0) {
        fprintf(stderr, "pcSaveShot: cannot write %s: the screen is %dx%d\n", path, width, height);
        return false;
    }
    uint8_t* rgba = (uint8_t*)malloc((size_t)width * (size_t)height * 4);
    if (!rgba) {
        fprintf(stderr, "pcSaveShot: cannot write %s: out of memory\n", path);
        return false;
    }
    PsyX_ReadScreen(rgba, width, height);
    size_t n = 0;
    uint8_t* rows = buildRows(
        width, height, [&](int x, int y) { return rgba + ((size_t)y * width + x) * 4; }, &n);
    // The rows are a copy, so the screen buffer can go before the result is checked.
    free(rgba);
    if (!rows) {
        fprintf(stderr, "pcSaveShot: cannot write %s: out of memory\n", path);
        return false;
    }
    const bool saved = writePng("pcSaveShot", path, width, height, rows, n);
    free(rows);
    return saved;
}

void pcSaveRgb24(const char* path, int width, int height, const uint8_t* rgb) {
    if (width <= 0 || height <= 0 || !rgb) return;
    size_t n = 0;
    uint8_t* rows = buildRows(
        width, height, [&](int x, int y) { return rgb + ((size_t)y * width + x) * 3; }, &n);
    if (!rows) return;
    writePng("pcSaveRgb24", path, width, height, rows, n);
    free(rows);
}
