// The map streamer: keeps the background tiles around the view in a pool of
// 30 tile streams, reads at most one tile from the disc and unpacks at most
// one into one of 12 image places a frame, and draws the tiles in view, those
// not ready yet under a cover that fades once they are.
#include <cstdio>
#include <cstring>

#include "engine/decompressor.h"
#include "engine/file.h"
#include "engine/heap.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_mod.h"
#include "pc/tim_loader.h"
#include "shared/le_bytes.h"

namespace {

// Streams map tiles from a disc pack to the screen. On each running call the streamer takes the
// scroll, ranks a window of 6 by 5 tiles in loading order, draws up to 4 by 3 of them and lastly
// asks for a missing one. A tile goes from the disc into a stream's buffer, through the one shared
// decompressor into an image place, and is drawn once loadedSlot is set. Streams and image places
// are both reused oldest first, so each use has to stamp its time.
enum { HEADER_BYTES = 2048, SECTOR = 2048, MAX_TILE_BYTES = 4 << 20, FRESH_TIME = 10, DECOMPRESSOR_SLOT = 30 };


int32_t now() { return GFX.funcs.getTime(); }

MapStreamer* streamerOf(Task* t) { return reinterpret_cast<MapStreamer*>(t); }
StreamTask* streamOf(Task* t) { return reinterpret_cast<StreamTask*>(t); }

void touch(StreamTask* s) { s->time = now(); }

// Reads the pack's header into the streamer; 0 with the reason when the pack
// breaks its own form, which leaves a streamer without tiles.
int takeHeader(MapStreamer* m, const uint8_t* h, char* why, size_t cap) {
    // Four little-endian 32-bit values, then from byte 16 a 16-bit stored size for each tile.
    uint32_t count = leU32(h), width = leU32(h + 4), height = leU32(h + 8), tileSize = leU32(h + 12);
    if (count > STREAM_MAX_TILES) return snprintf(why, cap, "%u tiles, more than %d", count, STREAM_MAX_TILES), 0;
    // The product is taken in 64 bits, as 65536 x 65536 would wrap to 0 in 32 and pass. Past this
    // check width * height is at most STREAM_MAX_TILES, so the plain products below cannot
    // overflow.
    if ((uint64_t)width * height > count)
        return snprintf(why, cap, "%u x %u tiles, more than its %u", width, height, count), 0;
    if (tileSize == 0 || tileSize % SECTOR || tileSize > MAX_TILE_BYTES)
        return snprintf(why, cap, "a tile size of %u bytes, not a multiple of %d up to %d", tileSize, SECTOR,
                        MAX_TILE_BYTES),
               0;
    int32_t frameSectors = (int32_t)(tileSize / SECTOR);
    int32_t fileSectors = FILE_TABLE.getSectorCount(m->file);
    for (uint32_t n = 0; n < width * height; n++) {
        uint32_t size = h[16 + 2 * n] | (h[17 + 2 * n] << 8);
        if (size > tileSize) return snprintf(why, cap, "tile %u stores %u bytes, above its %u", n, size, tileSize), 0;
        // Tile n starts at sector 1 + n * frameSectors, after the header's sector. With 8 sectors
        // a tile, tile 2 fills sectors 17 to 24, so the pack needs 25. Empty tiles need no room,
        // as requestTiles passes over them.
        if (size && 1 + (int64_t)(n + 1) * frameSectors > fileSectors)
            return snprintf(why, cap, "tile %u lies past the pack's %d sectors", n, fileSectors), 0;
    }
    m->width = (int32_t)width;
    m->height = (int32_t)height;
    m->frameSectors = frameSectors;
    // An empty map is accepted without a tile list, and the null list stops the running state
    // before it picks or draws.
    if (width * height == 0) return 1;
    m->tiles = static_cast<MapTile*>(HEAP.alloc((int32_t)(width * height * sizeof(MapTile)), HEAP_TAG_MODE));
    if (!m->tiles) return snprintf(why, cap, "no memory for its tile list"), 0;
    for (uint32_t n = 0; n < width * height; n++) {
        int32_t size = h[16 + 2 * n] | (h[17 + 2 * n] << 8);
        m->tiles[n] = MapTile{size, size / SECTOR};
    }
    return 1;
}

// Works in two steps over several calls: substate 0 starts the header read, substate 1 checks the
// header and creates the pool. The busy test serves both, since an idle reader can take a read and
// has also finished the last one. A file without sectors gets a zeroed header, which takeHeader
// refuses for its tile size of 0.
void start(MapStreamer* m, Task** children) {
    Task* task = &m->task;
    if (CD_READER.isBusy()) return;
    if (task->substate == 0) {
        m->header = static_cast<uint8_t*>(HEAP.alloc(HEADER_BYTES, HEAP_TAG_MODE));
        // The reader may write this flag after the call has returned, so it cannot live on the
        // stack. Nothing here tests it; the busy check does that work.
        static int32_t done;
        // A mod's new stage streams from a virtual file past the disc's: the
        // file table and the reader answer for it as for a disc file.
        if (m->header && m->file > 0 && FILE_TABLE.getSectorCount(m->file) > 0)
            CD_READER.read(m->file, 0, 1, m->header, &done);
        else if (m->header)
            memset(m->header, 0, HEADER_BYTES);
        task->setSubstate(task, 1);
        return;
    }
    char why[160] = "";
    int ok = m->header && m->file > 0 && takeHeader(m, m->header, why, sizeof why);
    HEAP.free(m->header);
    m->header = nullptr;
    if (!ok) {
        if (m->file) plogLine(kLogField, "field: background pack %d refused (%s); the stage shows no tiles\n", m->file, why);
        m->width = m->height = 0;
        HEAP.free(m->tiles);
        m->tiles = nullptr;
    } else if (m->width > 0 && m->height > 0) {
        for (int i = 0; i < STREAM_POOL; i++)
            children[i] = &FIELDSTG_createStream(m->frameSectors * SECTOR, m->file)->task;
    }
    // Frame -1 and time 0 make the places empty and older than those in use, so they are taken
    // first.
    for (MapImage& img : m->images) img = MapImage{-1, 0, 0};
    Decompressor* d = createDecompressor();
    children[DECOMPRESSOR_SLOT] = d ? &d->task : nullptr;
    task->setState(task, TASK_RUNNING);
}

// Fills viewTiles so that the index is the rank: requestTiles walks it from 0 and reads the first
// missing tile. The rank comes from the player's direction and from where the scroll stands inside
// its tile.
void pickViewTiles(MapStreamer* m) {
    Vec2 pos;
    int32_t kind, dir = 0;
    Task* player = TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, 0);
    if (!player || !fieldActorPlace(player, &pos, &kind, &dir)) dir = 0;
    const int q = ((m->scroll.x & 127) > 64 ? 1 : 0) + ((m->scroll.y & 127) > 16 ? 2 : 0);
    // Flag 2 mirrors the columns and flag 1 the rows, which lets three table sets serve eight
    // directions.
    const int set = FIELDSTG_dirLayouts[dir & 7][0], flags = FIELDSTG_dirLayouts[dir & 7][1];
    m->viewX = m->scroll.x / STREAM_TILE - FIELDSTG_slotOffsets[q][(flags & 2) ? 1 : 0];
    m->viewY = m->scroll.y / STREAM_TILE - FIELDSTG_slotOffsets[q][(flags & 1) ? 3 : 2];
    // 255 marks a rank without a tile, so it cannot also be a tile number; ranks outside the map
    // keep it.
    memset(m->viewTiles, 255, sizeof m->viewTiles);
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 6; c++) {
            int32_t tx = m->viewX + c, ty = m->viewY + r;
            if (tx < 0 || ty < 0 || tx >= m->width || ty >= m->height) continue;
            int prio = FIELDSTG_slotLayouts[set][q][(flags & 1) ? 4 - r : r][(flags & 2) ? 5 - c : c];
            m->viewTiles[prio] = (uint8_t)(ty * m->width + tx);
        }
}

// Gathers the visible tiles, draws them or their covers, then starts at most one unpacking. The
// new picture is drawn on a later call, after its stream has taken the data.
void drawMapTiles(MapStreamer* m, Task** children) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    const int32_t t = now();
    MapView view;
    mapViewTiles(m, &view);
    MapSlot slots[MAP_VIEW_TILES];
    const int count = view.count;
    for (int i = 0; i < count; i++) {
        MapSlot& s = slots[i];
        s.frame = view.tiles[i];
        s.tile = (int16_t)(m->tiles[s.frame].size & 0xFFFF);
        s.stream = FIELDSTG_findStream(children, s.frame);
        s.loaded = s.stream ? 1 : 0;
        s.entry = s.stream ? s.stream->loadedSlot : -1;
        s.x = STREAM_TILE * (s.frame % m->width);
        s.y = STREAM_TILE * (s.frame / m->width);
    }
    for (int i = 0; i < count; i++) {
        MapSlot& s = slots[i];
        if (s.stream && s.entry != -1) {
            MapImage& img = m->images[s.entry];
            int32_t level = img.cover;
            if (level) {
                // A tile that came off the disc more than 10 ticks before its first drawing was
                // read ahead and shows at once; a fresher one fades in. At time 100, a loadedTime
                // of 85 drops the cover and 95 keeps it.
                if (level == STREAM_COVER_FULL && s.stream->loadedTime < t - FRESH_TIME) {
                    img.cover = 0;
                } else {
                    if (layer) FIELDSTG_drawCoverBlock(layer, s.x, s.y, level);
                    img.cover = level - STREAM_COVER_STEP < 0 ? 0 : level - STREAM_COVER_STEP;
                }
            }
            if (layer) s.stream->draw(s.stream, layer, s.x, s.y);
            // This stamp keeps the places now on screen from being reused below.
            img.time = t;
        } else if (s.tile && layer) {
            FIELDSTG_drawCoverBlock(layer, s.x, s.y, STREAM_COVER_FULL);
        }
    }
    Decompressor* d = reinterpret_cast<Decompressor*>(children[DECOMPRESSOR_SLOT]);
    if (!d || d->task.substate != 0) return;
    // The decompressor ends a tile before the stream that asked for it takes
    // the data (the streams run first); until it has, the data is that
    // stream's, and a new start would hand it another tile's.
    for (int i = 0; i < STREAM_POOL; i++)
        if (children[i] && children[i]->substate == 1) return;
    for (int i = 0; i < count; i++) {
        MapSlot& s = slots[i];
        if (!s.stream || s.entry != -1 || !s.stream->isLoaded(s.stream)) continue;
        int place = 0;
        // The view holds at most 12 tiles and this one has no place, so at most 11 of the 12
        // places carry time t and an older one is left to take.
        for (int k = 0, best = t; k < STREAM_IMAGES; k++)
            if (m->images[k].time < best) best = m->images[k].time, place = k;
        s.stream->setSource(s.stream, place, d);
        // The stream that held this place must forget it, or it would go on drawing from another
        // tile's picture. It keeps its disc data and can be unpacked again without a read.
        if (m->images[place].frame != -1 && m->images[place].frame != s.frame)
            if (StreamTask* old = FIELDSTG_findStream(children, m->images[place].frame)) old->clearSlot(old);
        m->images[place] = MapImage{s.frame, t, STREAM_COVER_FULL};
        return;
    }
}

// The stream touched longest ago (the last one on ties).
StreamTask* findOldestStream(Task** children) {
    StreamTask* oldest = nullptr;
    const int32_t t = now();
    for (int i = 0; i < STREAM_POOL; i++) {
        StreamTask* s = streamOf(children[i]);
        if (s && s->time <= t && (!oldest || s->time <= oldest->time)) oldest = s;
    }
    return oldest;
}

// First strikes out the wanted tiles that the pool already holds, then gives the highest-ranked
// one left to the oldest stream.
void requestTiles(MapStreamer* m, Task** children) {
    if (CD_READER.isBusy()) return;
    uint8_t wanted[STREAM_POOL];
    memcpy(wanted, m->viewTiles, sizeof wanted);
    for (int i = 0; i < STREAM_POOL; i++) {
        StreamTask* s = streamOf(children[i]);
        if (!s || s->frame < 0) continue;
        for (uint8_t& w : wanted)
            if (w == s->frame) {
                w = 255;
                // Saves this stream from findOldestStream. With 30 ranks and 30 streams, while one
                // wanted tile is missing at least one stream holds none of them.
                touch(s);
            }
    }
    for (uint8_t tile : wanted) {
        if (tile == 255 || !m->tiles[tile].size) continue;
        StreamTask* s = findOldestStream(children);
        // The reader may still be filling this buffer, so the stream must not get a new tile yet.
        if (!s || !s->loaded) continue;
        s->seek(s, tile, m->tiles[tile].sectors);
        // One read a frame, also where the disc reader answers at once.
        return;
    }
}

// Asking for the tile already held only renews its time, and so does a size of 0 or one above the
// buffer's.
void streamSeek(StreamTask* s, int32_t tile, int32_t sectors) {
    if (tile != s->frame && sectors > 0 && sectors <= s->frameSectors) {
        s->frame = tile;
        // Cleared before the read, which sets it when the data is in; the zero loadedTime lets
        // FIELDSTG_updateStream stamp that moment.
        s->loaded = 0;
        s->loadedSlot = -1;
        // The + 1 skips the header: tile 3 at 8 sectors each starts at sector 25.
        s->sector = tile * s->frameSectors + 1;
        s->loadedTime = 0;
        CD_READER.read(s->file, s->sector, sectors, s->buffer, &s->loaded);
    }
    touch(s);
}

int32_t streamIsLoaded(StreamTask* s) { return s->loaded; }

// The place is only noted in slot; loadedSlot follows once loadStreamSprites has filled it.
// Substate 1 marks the stream as waiting and holds back any other unpacking until it is 0 again.
void streamSetSource(StreamTask* s, int32_t slot, Decompressor* d) {
    s->slot = slot;
    s->source = d;
    d->start(d, s->buffer, s->bufferSize, STREAM_CHUNK);
    s->task.setSubstate(&s->task, 1);
}

int32_t streamGetFrame(StreamTask* s) { return s->frame; }
int32_t streamGetSlot(StreamTask* s) { return s->loadedSlot; }
void streamClearSlot(StreamTask* s) { s->loadedSlot = -1; }

// The sprites and the picture of a tile's unpacked data of `size` bytes;
// whatever would lie past the data is left out.
void loadStreamSprites(StreamTask* s, const uint8_t* data, size_t size) {
    memset(s->sprites, 0, sizeof s->sprites);
    // The first four bytes give the picture's offset; the layers follow, each a count and its
    // 12-byte records.
    size_t at = 4;
    for (int layer = 0; layer < STREAM_LAYERS && at + 4 <= size; layer++) {
        int32_t count = leS32(data + at);
        at += 4;
        for (int32_t k = 0; k < count && at + 12 <= size; k++, at += 12) {
            // Surplus sprites are dropped but still stepped over, as the next layer's count comes
            // after them.
            if (k >= STREAM_SPRITES) continue;
            const uint8_t* p = data + at;
            s->sprites[layer][k] = StreamSprite{1, leS16(p), leS16(p + 2), leS16(p + 4), leS16(p + 6), leS16(p + 8),
                                                leS16(p + 10)};
        }
    }
    s->loadedSlot = s->slot;
    s->imageX = FIELDSTG_slotImages[s->slot][0];
    s->imageY = FIELDSTG_slotImages[s->slot][1];
    s->clutX = 0;
    // Each place has its own palette row, 240 to 251 for places 0 to 11.
    s->clutY = 240 + s->slot;
    const uint32_t timAt = size >= 4 ? leU32(data) : 0;
    if (size >= 4 && timAt < size) {
        const uint8_t* tim = data + timAt;
        TimLoader loader;
        initTimLoader(&loader);
        loader.setImagePos(s->imageX, s->imageY);
        loader.setClutPos(s->clutX, s->clutY);
        const void* rep = stageModTim(FILE_TABLE.getSector(s->file), s->frame, tim);
        if (rep)
            loader.load(rep);
        else
            timUpload(tim, size - timAt);
    }
    touch(s);
}

void streamDraw(StreamTask* s, Layer* layer, int32_t x, int32_t y) {
    Vec2 scroll;
    layer->getScroll(layer, &scroll);
    const CVECTOR tint = FIELDSTG_state.spriteColor;
    const uint16_t tpage = getTPage(1, 0, s->imageX, s->imageY);
    for (int l = 0; l < STREAM_LAYERS; l++) {
        OT_TAG* ot = layer->getOtEntry(layer, FIELDSTG_spriteDepths[l]);
        // Layer 2 takes the tint in every case, the others only when tint.cd is set; 128 leaves
        // the texture's colours unchanged.
        const bool tinted = l == 2 || tint.cd;
        for (const StreamSprite& sp : s->sprites[l]) {
            if (!sp.visible) continue;
            SPRT* p = static_cast<SPRT*>(GFX.funcs.getPrim());
            setSprt(p);
            setXY0(p, x + sp.x - scroll.x, y + sp.y - scroll.y);
            setWH(p, sp.w, sp.h);
            // Adds the place's line within its texture page: v 10 in place 7 gives (384 + 10) &
            // 255 = 138.
            setUV0(p, sp.u, (s->imageY + sp.v) & 255);
            p->clut = getClut(s->clutX, s->clutY);
            if (tinted)
                setRGB0(p, tint.r, tint.g, tint.b);
            else
                setRGB0(p, 128, 128, 128);
            addPrim(ot, p);
            // SPRT carries no texture page, so a second primitive sets it. addPrim links at the
            // front of the list, so the page, added last, is processed before the sprite.
            DR_TPAGE* tp = reinterpret_cast<DR_TPAGE*>(p + 1);
            SetDrawTPage(tp, 0, 0, tpage);
            addPrim(ot, tp);
            GFX.funcs.setPrim(tp + 1);
        }
    }
    touch(s);
}

void streamTouch(StreamTask* s) { touch(s); }

}  // namespace

const int16_t FIELDSTG_slotImages[STREAM_IMAGES][2] = {{640, 0},   {640, 128}, {768, 0},   {768, 128},
                                                       {896, 0},   {896, 128}, {640, 256}, {640, 384},
                                                       {768, 256}, {768, 384}, {896, 256}, {896, 384}};
const int16_t FIELDSTG_spriteDepths[STREAM_LAYERS] = {7, 3, 11};
// The table set, then the mirror flags: direction 7 uses set 2 mirrored both ways.
const uint8_t FIELDSTG_dirLayouts[8][2] = {{0, 1}, {2, 1}, {1, 0}, {2, 0}, {0, 0}, {2, 2}, {1, 2}, {2, 3}};
// How many tiles the window starts before the scroll's tile: left plain and mirrored, then top
// plain and mirrored.
const uint8_t FIELDSTG_slotOffsets[4][4] = {{2, 1, 2, 1}, {1, 1, 2, 1}, {2, 1, 1, 1}, {1, 1, 1, 1}};
// Ranks by set, quarter, row and column; each table must hold 0 to 29 once, or tiles are lost from
// viewTiles or written past it. Direction 0 at scroll (200, 20) has rests of 72 and 20, so q is 3
// and the window starts at tile (0, -1). With the rows mirrored, ranks 0 to 11 fall on columns 1
// to 4 of rows 0 to 2, the same twelve tiles that mapViewTiles lists.
const uint8_t FIELDSTG_slotLayouts[3][4][5][6] = {
    {{{25, 14, 9, 10, 11, 15}, {26, 12, 6, 7, 8, 13}, {27, 16, 2, 0, 3, 17}, {28, 18, 4, 1, 5, 19}, {29, 20, 21, 22, 23, 24}},
     {{20, 12, 13, 14, 15, 21}, {16, 8, 9, 10, 11, 17}, {18, 4, 0, 1, 5, 19}, {22, 6, 2, 3, 7, 23}, {24, 25, 26, 27, 28, 29}},
     {{25, 12, 9, 10, 11, 13}, {26, 14, 2, 1, 3, 15}, {27, 16, 4, 0, 5, 17}, {28, 18, 6, 7, 8, 19}, {29, 20, 21, 22, 23, 24}},
     {{16, 12, 13, 14, 15, 17}, {18, 4, 2, 3, 5, 19}, {20, 6, 0, 1, 7, 21}, {22, 8, 9, 10, 11, 23}, {24, 25, 26, 27, 28, 29}}},
    {{{24, 25, 26, 27, 28, 29}, {12, 10, 14, 16, 18, 20}, {8, 6, 2, 0, 4, 21}, {9, 7, 3, 1, 5, 22}, {13, 11, 15, 17, 19, 23}},
     {{24, 25, 26, 27, 28, 29}, {12, 10, 14, 16, 18, 20}, {8, 4, 0, 1, 6, 21}, {9, 5, 2, 3, 7, 22}, {13, 11, 15, 17, 19, 23}},
     {{23, 15, 17, 19, 21, 25}, {12, 9, 3, 1, 6, 26}, {13, 10, 4, 0, 7, 27}, {14, 11, 5, 2, 8, 28}, {24, 16, 18, 20, 22, 29}},
     {{15, 17, 19, 21, 23, 25}, {12, 4, 2, 7, 9, 26}, {13, 5, 0, 1, 10, 27}, {14, 6, 3, 8, 11, 28}, {16, 18, 20, 22, 24, 29}}},
    {{{12, 15, 16, 17, 19, 21}, {13, 6, 8, 10, 11, 23}, {14, 7, 2, 0, 4, 25}, {18, 9, 3, 1, 5, 27}, {20, 22, 24, 26, 28, 29}},
     {{24, 25, 26, 27, 28, 29}, {8, 10, 12, 13, 14, 16}, {9, 4, 0, 1, 6, 18}, {11, 5, 2, 3, 7, 20}, {15, 17, 19, 21, 22, 23}},
     {{25, 9, 12, 13, 15, 17}, {26, 10, 3, 2, 5, 19}, {27, 11, 1, 0, 7, 21}, {28, 14, 4, 6, 8, 23}, {29, 16, 18, 20, 22, 24}},
     {{12, 15, 16, 18, 19, 21}, {13, 4, 3, 5, 8, 23}, {14, 2, 0, 1, 10, 25}, {17, 6, 7, 9, 11, 28}, {20, 22, 24, 26, 27, 29}}},
};

Task* FIELDSTG_createMapStreamer(int32_t file) {
    Task* task = createTaskWithId(FIELDSTG_runMapStreamer, sizeof(MapStreamer), (STREAM_POOL + 1) * (int32_t)sizeof(Task*),
                                  TASK_ID_MAP_STREAMER);
    if (!task) return nullptr;
    MapStreamer* m = streamerOf(task);
    m->file = file;
    m->getSize = FIELDSTG_getMapSize;
    return task;
}

void FIELDSTG_runMapStreamer(Task* task, Task** children) {
    MapStreamer* m = streamerOf(task);
    switch (task->state) {
        case TASK_FIRST: start(m, children); return;
        case TASK_RUNNING: {
            Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
            if (layer) layer->getScroll(layer, &m->scroll);
            if (!m->tiles) return;
            pickViewTiles(m);
            drawMapTiles(m, children);
            requestTiles(m, children);
            return;
        }
        case TASK_DESTROY:
            // A task destroyed between the two steps of start still holds the header.
            HEAP.free(m->header);
            HEAP.free(m->tiles);
            m->header = nullptr;
            m->tiles = nullptr;
            return;
        default: return;
    }
}

// Lists up to 4 by 3 tiles from the one under the point 32 left of and 8 above the scroll. Scroll
// x 150 still starts at column 0, as 118 / 128 is 0, and 160 starts at column 1. At the right and
// bottom edges of the map the list is shorter.
void mapViewTiles(const MapStreamer* m, MapView* view) {
    const int32_t x0 = m->scroll.x < 32 ? 0 : (m->scroll.x - 32) / STREAM_TILE;
    const int32_t y0 = m->scroll.y < 8 ? 0 : (m->scroll.y - 8) / STREAM_TILE;
    view->count = 0;
    for (int32_t y = y0; y < y0 + 3 && y < m->height; y++)
        for (int32_t x = x0; x < x0 + 4 && x < m->width; x++) view->tiles[view->count++] = y * m->width + x;
}

void FIELDSTG_getMapSize(MapStreamer* m, Vec2* out) { *out = Vec2{STREAM_TILE * m->width, STREAM_TILE * m->height}; }

StreamTask* FIELDSTG_findStream(Task** pool, int32_t tile) {
    for (int i = 0; i < STREAM_POOL; i++) {
        StreamTask* s = streamOf(pool[i]);
        if (s && s->frame == tile) return s;
    }
    return nullptr;
}

StreamTask* FIELDSTG_createStream(int32_t size, int32_t file) {
    StreamTask* s = reinterpret_cast<StreamTask*>(createTask(FIELDSTG_updateStream, sizeof(StreamTask), 0));
    if (!s) return nullptr;
    s->buffer = static_cast<uint8_t*>(HEAP.allocHigh(size, HEAP_TAG_MODE));
    s->bufferSize = s->buffer ? size : 0;
    s->file = file;
    s->frameSectors = size / SECTOR;
    s->frame = -1;
    s->loadedSlot = -1;
    // A new stream counts as loaded, since requestTiles passes over those that are not and would
    // never use it.
    s->loaded = 1;
    s->seek = streamSeek;
    s->isLoaded = streamIsLoaded;
    s->draw = streamDraw;
    s->setSource = streamSetSource;
    s->getFrame = streamGetFrame;
    s->getSlot = streamGetSlot;
    s->clearSlot = streamClearSlot;
    s->updateTime = streamTouch;
    return s;
}

void FIELDSTG_updateStream(Task* task, Task** children) {
    StreamTask* s = streamOf(task);
    switch (task->state) {
        case TASK_FIRST: task->nextState(task); return;
        case TASK_RUNNING:
            if (task->substate == 1 && s->source) {
                Decompressor* d = s->source;
                if (uint8_t* data = d->getData(d)) {
                    size_t size = d->compressed ? (size_t)d->size : (size_t)s->bufferSize;
                    loadStreamSprites(s, data, size);
                    // Back to 0, which lets drawMapTiles start the next tile.
                    task->setSubstate(task, 0);
                } else if (d->task.substate == 0) {
                    task->setSubstate(task, 0);  // a tile that does not unpack shows nothing
                }
            }
            // Stamps the first call after the read ends; drawMapTiles uses this time to choose
            // between a fade and none.
            if (s->loadedTime == 0 && s->loaded) s->loadedTime = now();
            return;
        case TASK_DESTROY: HEAP.free(s->buffer); s->buffer = nullptr; return;
        default: return;
    }
}

void FIELDSTG_drawCoverBlock(Layer* layer, int32_t x, int32_t y, int32_t level) {
    const FieldImages* images = FIELDSTG_state.images;
    if (!layer || !images) return;
    const FieldImage& cell = images->field;
    Vec2 scroll;
    layer->getScroll(layer, &scroll);
    OT_TAG* ot = layer->getOtEntry(layer, 0);
    // A level of 65280 gives shade 255, which is drawn opaque. Lower shades are blended, and as
    // blend mode 1 adds the sprite to what lies behind it, the cover fades out as its shade falls
    // to 0.
    const int shade = level / 256;
    const uint16_t tpage = getTPage(0, 1, cell.x, cell.y);
    for (int k = 0; k < 4; k++) {
        SPRT* p = static_cast<SPRT*>(GFX.funcs.getPrim());
        setSprt(p);
        // Bit 0 of k picks the column and bit 1 the row, so four 64-pixel sprites fill one
        // 128-pixel tile.
        setXY0(p, x + (k & 1) * 64 - scroll.x, y + (k >> 1) * 64 - scroll.y);
        setWH(p, 64, 64);
        setUV0(p, cell.u, cell.v);
        p->clut = getClut(cell.clutX, cell.clutY);
        setRGB0(p, shade, shade, shade);
        if (shade != 255) setSemiTrans(p, 1);
        addPrim(ot, p);
        DR_TPAGE* tp = reinterpret_cast<DR_TPAGE*>(p + 1);
        SetDrawTPage(tp, 0, 0, tpage);
        addPrim(ot, tp);
        GFX.funcs.setPrim(tp + 1);
    }
}

// Lays three by two blocks over 384 x 256 pixels from the layer's origin; the layer's scroll still
// shifts them.
void FIELDSTG_drawCover(int32_t layerId, int32_t level) {
    Layer* layer = GFX.funcs.getLayer(layerId);
    if (!layer) return;
    for (int y = 0; y < 256; y += 128)
        for (int x = 0; x < 384; x += 128) FIELDSTG_drawCoverBlock(layer, x, y, level);
}
