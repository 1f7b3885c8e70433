// TIM images are placed at the loader's positions, not their own. Every
// block is checked against the bytes known to hold the image (its cached
// file, its replacement, or the unpacked member), so a damaged or lying
// length is refused rather than read past.
#include "pc/tim_loader.h"

#include "engine/file.h"
#include "engine/heap.h"
#include "libgpu.h"
#include "pc/images.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstring>

TimLoader* TIM_LOADER = nullptr;

namespace {

enum { TIM_FLAG_CLUT = 8, BLOCK_HEAD = 12, TIM_HEAD = 8 };

struct Block {
    uint32_t len;
    uint16_t x, y, w, h;
    const uint8_t* data;
};

// The block at `at` of a TIM of `size` bytes, or false when its header, its
// length or its pixels pass the end.
bool timReadBlock(const uint8_t* tim, size_t size, size_t at, const char* what, Block* b) {
    if (at > size || size - at < BLOCK_HEAD) {
        fprintf(stderr, "tim: the %s block header lies past the image's %zu bytes; not uploaded\n", what, size);
        return false;
    }
    const uint8_t* p = tim + at;
    b->len = leU32(p);
    memcpy(&b->x, p + 4, 2);
    memcpy(&b->y, p + 6, 2);
    memcpy(&b->w, p + 8, 2);
    memcpy(&b->h, p + 10, 2);
    b->data = p + BLOCK_HEAD;
    const size_t left = size - at;
    const uint64_t pixels = (uint64_t)b->w * b->h * 2;
    if (b->len < BLOCK_HEAD || b->len > left || pixels > left - BLOCK_HEAD) {
        fprintf(stderr,
                "tim: the %s block claims %u bytes (%ux%u) but %zu remain in the image; not uploaded\n", what,
                b->len, b->w, b->h, left);
        return false;
    }
    return true;
}

// The ready cached file whose data holds p: its slot, or null.
const FileSlot* slotHolding(const void* p) {
    const uint8_t* at = (const uint8_t*)p;
    for (const FileSlot& s : FILE_CACHE.slots) {
        if (s.state != FILE_SLOT_READY || !s.file || !s.data) continue;
        const size_t bytes = (size_t)FILE_TABLE.getSectorCount(s.file) * 2048;
        if (at >= s.data && at < s.data + bytes) return &s;
    }
    return nullptr;
}

// Where the bytes at p come from: the replacement of the disc image there,
// and how many bytes are known to follow p.
const uint8_t* substituted(const void* p, size_t* size) {
    *size = SIZE_MAX;
    const FileSlot* slot = slotHolding(p);
    if (!slot) return nullptr;
    const int32_t file = slot->file, offset = (int32_t)((const uint8_t*)p - slot->data);
    *size = (size_t)FILE_TABLE.getSectorCount(file) * 2048 - (size_t)offset;
    int32_t len = 0;
    const uint8_t* rep = imgOverrideTim(FILE_TABLE.getSector(file), offset, &len);
    if (rep) *size = len > 0 ? (size_t)len : 0;
    return rep;
}

}  // namespace

int timUpload(const uint8_t* tim, size_t size) {
    if (!TIM_LOADER) return -1;
    if (size < TIM_HEAD) {
        fprintf(stderr, "tim: an image of %zu bytes has no room for its header; not uploaded\n", size);
        return -1;
    }
    const uint32_t flags = leU32(tim + 4);
    const uint32_t mode = flags & 7;
    size_t at = TIM_HEAD;
    Block clut = {}, image = {};
    if (flags & TIM_FLAG_CLUT) {
        if (!timReadBlock(tim, size, at, "CLUT", &clut)) return -1;
        at += clut.len;
    }
    if (!timReadBlock(tim, size, at, "image", &image)) return -1;
    if ((flags & TIM_FLAG_CLUT) && mode <= 1) {
        RECT r = {(short)TIM_LOADER->clutX, (short)TIM_LOADER->clutY, (short)clut.w, (short)clut.h};
        LoadImage(&r, clut.data);
    }
    RECT r = {(short)TIM_LOADER->imageX, (short)TIM_LOADER->imageY, (short)image.w, (short)image.h};
    LoadImage(&r, image.data);
    TIM_LOADER->w = image.w;
    TIM_LOADER->h = image.h;
    return 0;
}

void initTimLoader(TimLoader* obj) {
    HEAP.zero(obj, (int32_t)sizeof *obj);
    obj->bind = bindTimLoader;
    obj->load = timLoaderLoad;
    obj->setImagePos = timLoaderSetImagePos;
    obj->setClutPos = timLoaderSetClutPos;
    obj->loadArchive = timLoaderLoadArchive;
    obj->setBufferSize = timLoaderSetBufferSize;
    bindTimLoader(obj);
    obj->bufferSize = TIM_BUFFER_DEFAULT;
}

void bindTimLoader(TimLoader* obj) { TIM_LOADER = obj; }

void timLoaderSetImagePos(int32_t x, int32_t y) {
    TIM_LOADER->imageX = x;
    TIM_LOADER->imageY = y;
}

void timLoaderSetClutPos(int32_t x, int32_t y) {
    TIM_LOADER->clutX = x;
    TIM_LOADER->clutY = y;
}

void timLoaderSetBufferSize(int32_t size) { TIM_LOADER->bufferSize = size; }

// A file the cache could not hold gives no image: there is nothing to upload.
void timLoaderLoad(const void* tim) {
    if (!tim) return;
    size_t size = 0;
    const uint8_t* rep = substituted(tim, &size);
    timUpload(rep ? rep : (const uint8_t*)tim, size);
}

// The offset table cannot reach into the members it lists, which bounds it
// even when the archive's size is not known.
void timLoaderLoadArchive(const void* archive) {
    if (!archive) return;
    const uint8_t* base = (const uint8_t*)archive;
    size_t size = 0;
    substituted(archive, &size);
    const int32_t bufSize = TIM_LOADER->bufferSize;
    uint8_t* buf = bufSize > 0 ? (uint8_t*)HEAP.alloc(bufSize, HEAP_TAG_MODE) : nullptr;
    uint64_t tableEnd = size;
    for (uint64_t i = 0; (i + 1) * 4 <= tableEnd; i++) {
        const uint32_t offset = leU32(base + i * 4);
        if (offset == 0) break;
        if (offset >= size) {
            fprintf(stderr, "tim: archive member %llu lies past the archive's %zu bytes; the rest is skipped\n",
                    (unsigned long long)i, size);
            break;
        }
        if (offset < tableEnd) tableEnd = offset;
        const uint8_t* member = base + offset;
        size_t left = size == SIZE_MAX ? SIZE_MAX : size - offset;
        const uint8_t* rep = substituted(member, &left);
        if (rep) {
            timUpload(rep, left);
        } else if (rlenIsPacked(member, left)) {
            const int64_t n = buf ? rlenDecode(member, left, buf, (size_t)bufSize) : -1;
            if (n < 0)
                fprintf(stderr, "tim: archive member %llu does not unpack within its declared size and the %d-byte buffer; skipped\n",
                        (unsigned long long)i, bufSize);
            else
                timUpload(buf, (size_t)n);
        } else {
            timUpload(member, left);
        }
        DrawSync(0);
        TIM_LOADER->imageX += TIM_ARCHIVE_STEP;
    }
    HEAP.free(buf);
}
