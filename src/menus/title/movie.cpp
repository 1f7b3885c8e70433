// The movie player: streams one disc movie into the ring buffer, decodes
// each frame's bitstream one frame ahead, has the decoder hand the picture
// over slice by slice into two alternating areas of video memory, and stops
// on the movie's end frame or when the player presses Start.
#include "menus/title.h"

#include <cstdio>

#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "pc/libpress.h"
#include "pc/movie_stream.h"
#include "pc/state_scope.h"
#include "shared/le_bytes.h"

namespace {

enum {
    POLLS = 2000,
    WAIT_COUNT = 0x800000,
    READ_TRIES = 64,
    STREAM_READ_MODE = 0x1E0,
    DOUBLE_SPEED = 0x80,
    RGB24 = 3,
    START_BIT = 0x0008,
    // Two seconds of updates without a frame: the stream ran dry (a file
    // shorter than its end frame, a sector the drive cannot read), and the
    // movie ends rather than holding the title behind a still screen.
    DRY_UPDATES = 120,
};

PC_SCOPE_DATA(stqztitl) uint32_t* gRing;
PC_SCOPE_DATA(stqztitl) uint16_t* gTable;

// The movie files whose running dry was said: a title left alone plays its
// movie again and again, and the player is told of a short file once a run.
// Kept out of the mode's data, which each start of the title clears.
int32_t gSaidDry[8];
int gSaidDryCount;

bool drySaidBefore(int32_t file) {
    for (int i = 0; i < gSaidDryCount; i++)
        if (gSaidDry[i] == file) return true;
    if (gSaidDryCount < (int)(sizeof gSaidDry / sizeof gSaidDry[0])) gSaidDry[gSaidDryCount++] = file;
    return false;
}

// Frames the slice buffers and the two areas can hold.
bool frameFits() {
    return STQZTITL_movieWidth > 0 && STQZTITL_movieWidth <= MOVIE_MAX_WIDTH && STQZTITL_movieHeight > 0 &&
           STQZTITL_movieHeight <= MOVIE_MAX_HEIGHT;
}

void* allocMode(int32_t bytes) { return HEAP.alloc(bytes, HEAP_TAG_MODE); }

void freeBuffer(void* p) {
    if (p) HEAP.free(p);
}

void frameComplete(DecEnv* dec) {
    dec->isdone = 1;
    dec->rectid ^= 1;
    dec->slice.x = dec->rect[dec->rectid].x;
    dec->slice.y = dec->rect[dec->rectid].y;
}

void showFrame(DecEnv* dec) {
    if (!frameFits() || !dec->vlcbuf[dec->vlcid] || !dec->imgbuf[dec->imgid]) return;
    DecDCTin(dec->vlcbuf[dec->vlcid], RGB24);
    DecDCTout((uint32_t*)dec->imgbuf[dec->imgid], dec->slice.w * dec->slice.h / 2);
}

void release(DecEnv* dec) {
    CdControlB(CdlPause, nullptr, nullptr);
    DecDCToutCallback(nullptr);
    StUnSetRing();
    freeBuffer(gRing);
    freeBuffer(gTable);
    for (int32_t i = 0; i < 2; i++) {
        freeBuffer(dec->vlcbuf[i]);
        freeBuffer(dec->imgbuf[i]);
        dec->vlcbuf[i] = nullptr;
        dec->imgbuf[i] = nullptr;
    }
    gRing = nullptr;
    gTable = nullptr;
    DrawSync(0);
    STQZTITL_clearVram();
    GFX.funcs.setDisplayArea(0, 0, 320, 240);
}

}  // namespace

PC_SCOPE_DATA(stqztitl) DecEnv STQZTITL_decEnv;
PC_SCOPE_DATA(stqztitl) int32_t STQZTITL_movieFile;
PC_SCOPE_DATA(stqztitl) uint32_t STQZTITL_movieEndFrame;
PC_SCOPE_DATA(stqztitl) int32_t STQZTITL_movieEnded;
PC_SCOPE_DATA(stqztitl) int32_t STQZTITL_movieWidth;
PC_SCOPE_DATA(stqztitl) int32_t STQZTITL_movieHeight;

MoviePlayerTask* STQZTITL_startMoviePlayerTask(int32_t file, uint32_t endFrame) {
    MoviePlayerTask* player =
        (MoviePlayerTask*)createTask(STQZTITL_tickMoviePlayer, (int32_t)sizeof(MoviePlayerTask), 0);
    STQZTITL_movieFile = file;
    STQZTITL_movieEndFrame = endFrame;
    return player;
}

void STQZTITL_tickMoviePlayer(Task* task, Task**) {
    MoviePlayerTask* player = (MoviePlayerTask*)task;
    DecEnv* dec = &STQZTITL_decEnv;
    if (task->state == TASK_DESTROY) {
        release(dec);
        return;
    }
    if (task->state == TASK_LEAVING) return;
    if (task->state == TASK_FIRST) {
        STQZTITL_clearVram();
        gRing = (uint32_t*)allocMode(MOVIE_RING_BYTES);
        dec->vlcbuf[0] = (uint32_t*)allocMode(MOVIE_VLC_BYTES);
        dec->vlcbuf[1] = (uint32_t*)allocMode(MOVIE_VLC_BYTES);
        dec->imgbuf[0] = (uint16_t*)allocMode(MOVIE_SLICE_BYTES);
        dec->imgbuf[1] = (uint16_t*)allocMode(MOVIE_SLICE_BYTES);
        gTable = (uint16_t*)allocMode(MOVIE_TABLE_BYTES);
        STQZTITL_initDecEnv(dec, 0, 0, 0, MOVIE_MAX_HEIGHT);
        FILE_TABLE.getPos(STQZTITL_movieFile, 0, &player->loc);
        STQZTITL_initStream(&player->loc, STQZTITL_onSliceDecoded);
        DecDCTvlcBuild(gTable);
        STQZTITL_decodeNextFrame(dec);
        STQZTITL_movieEnded = 0;
        player->dryUpdates = 0;
        task->nextState(task);
    }
    bool shown = frameFits();
    showFrame(dec);
    player->dryUpdates = STQZTITL_decodeNextFrame(dec) < 0 ? player->dryUpdates + 1 : 0;
    if (shown) STQZTITL_waitFrameDecoded(dec, 0);
    if (player->dryUpdates == DRY_UPDATES && !STQZTITL_movieEnded) {
        if (!drySaidBefore(STQZTITL_movieFile))
            fprintf(stderr, "movie: file %d gave no frame for %d updates before its end frame %u; it ends here\n",
                    STQZTITL_movieFile, DRY_UPDATES, STQZTITL_movieEndFrame);
        STQZTITL_movieEnded = 1;
    }
    // Start ends a movie whatever the button map says.
    if (STQZTITL_movieEnded == 1 || (PAD.getPressed(0) & START_BIT)) task->setState(task, TASK_DESTROY);
}

void STQZTITL_clearVram() {
    ResetGraph(1);
    RECT all = {0, 0, 1024, 512};
    ClearImage2(&all, 0, 0, 0);
    DrawSync(0);
}

void STQZTITL_initDecEnv(DecEnv* dec, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t id = 1 - GFX.buffer;
    dec->vlcid = dec->imgid = dec->rectid = id;
    dec->rect[0] = {(int16_t)x0, (int16_t)y0, 0, 0};
    dec->rect[1] = {(int16_t)x1, (int16_t)y1, 0, 0};
    dec->slice = {(int16_t)x0, (int16_t)y0, MOVIE_SLICE_WIDTH, 0};
    dec->isdone = 0;
}

void STQZTITL_readStream(CdlLOC* loc) {
    // Bounded retries: a drive that never answers leaves a silent stream,
    // which Start still ends, rather than a frozen program.
    for (int32_t tries = 0; tries < READ_TRIES; tries++) {
        for (int32_t i = 0; i < READ_TRIES && !CdControl(CdlSetloc, (uint8_t*)loc, nullptr); i++) {
        }
        uint8_t mode = DOUBLE_SPEED;
        for (int32_t i = 0; i < READ_TRIES && !CdControl(CdlSetmode, &mode, nullptr); i++) {
        }
        if (CdRead2(STREAM_READ_MODE)) return;
    }
}

void STQZTITL_initStream(CdlLOC* loc, void (*callback)()) {
    DecDCTReset(0);
    DecDCToutCallback(callback);
    StSetRing(gRing, MOVIE_RING_SECTORS);
    StSetStream(1, 1, 0xFFFFFFFFu, nullptr, nullptr);
    STQZTITL_readStream(loc);
}

uint32_t* STQZTITL_getNextFrame(DecEnv* dec) {
    uint32_t* addr = nullptr;
    uint32_t* header = nullptr;
    int32_t got = 0;
    // The host reads the disc within the asking: once the stream says it is
    // dry, the polls left would only spin (and a run's pace would hang on
    // how fast they spin).
    for (int32_t i = 0; i < POLLS && !got; i++) {
        if (StGetNext(&addr, &header) == 0) got = 1;
        else if (hostStDry()) break;
    }
    if (!got || !addr || !header) return nullptr;
    const uint8_t* head = (const uint8_t*)header;
    uint32_t frame = leU32(head + 8);
    int32_t width = leU16(head + 16);
    int32_t height = leU16(head + 18);
    if (frame >= STQZTITL_movieEndFrame) STQZTITL_movieEnded = 1;
    if (width != STQZTITL_movieWidth || height != STQZTITL_movieHeight) {
        STQZTITL_clearVram();
        STQZTITL_movieWidth = width;
        STQZTITL_movieHeight = height;
    }
    dec->rect[0].w = dec->rect[1].w = (int16_t)(width * 3 / 2);
    dec->rect[0].h = dec->rect[1].h = dec->slice.h = (int16_t)height;
    return addr;
}

int32_t STQZTITL_decodeNextFrame(DecEnv* dec) {
    uint32_t* frame = nullptr;
    for (int32_t i = 0; i < POLLS && !frame; i++) {
        frame = STQZTITL_getNextFrame(dec);
        if (!frame && hostStDry()) break;
    }
    if (!frame) return -1;
    // The run-level output (a word per two codes plus a head word) must fit
    // the input buffer; a frame claiming more is not decoded.
    if (4 + 4 * (int64_t)leU16((const uint8_t*)frame) <= MOVIE_VLC_BYTES && dec->vlcbuf[dec->vlcid ^ 1]) {
        dec->vlcid ^= 1;
        DecDCTvlc2(frame, dec->vlcbuf[dec->vlcid], gTable);
    }
    StFreeRing(frame);
    return 0;
}

void STQZTITL_onSliceDecoded() {
    DecEnv* dec = &STQZTITL_decEnv;
    if (StCdIntrFlag) {
        StCdInterrupt();
        StCdIntrFlag = 0;
    }
    MovieRect done = dec->slice;
    int32_t doneBuffer = dec->imgid;
    dec->imgid ^= 1;
    dec->slice.x = (int16_t)(dec->slice.x + dec->slice.w);
    RECT upload = {(int16_t)(done.x + (dec->rectid == 1 ? MOVIE_AREA_X : 0)), MOVIE_AREA_Y, done.w, done.h};
    // The finished slice goes up before the next one is asked for: the host
    // decoder fills the next slice within the call, and two slices later
    // this same buffer.
    DrawSync(0);
    LoadImage(&upload, dec->imgbuf[doneBuffer]);
    const MovieRect& area = dec->rect[dec->rectid];
    if (dec->slice.x < area.x + area.w)
        DecDCTout((uint32_t*)dec->imgbuf[dec->imgid], dec->slice.w * dec->slice.h / 2);
    else
        frameComplete(dec);
}

void STQZTITL_waitFrameDecoded(DecEnv* dec, int32_t) {
    int32_t count = WAIT_COUNT;
    while (!dec->isdone && --count > 0) {
    }
    if (!dec->isdone) frameComplete(dec);
    dec->isdone = 0;
}
