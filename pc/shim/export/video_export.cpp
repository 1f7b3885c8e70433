// The movie export: each STR movie's frames assembled from their sectors,
// decoded and re-encoded as JPEG, its XA sound decoded to PCM, written into
// an AVI beside the other movies. A conversion writes a ".part" file that is
// renamed into place only once whole, and an AVI the player edited is kept,
// the new export going beside it as ".new".
#include "pc/video_export.h"

#include "pc/avi.h"
#include "pc/export_jobs.h"
#include "pc/jpeg.h"
#include "pc/manifest.h"
#include "pc/mdec.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/snd_xa.h"
#include "shared/le_bytes.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/stat.h>

namespace {

// A raw sector is RAW bytes with its user data at USER_AT; a movie sector's user data is HEADER
// plus CHUNK, 32 + 2016 = 2048 bytes. AUDIO_CHUNK is the sound of one picture, 37800 / 15 = 2520
// sample frames. RL_WORDS comes to 1 + 40 * 30 * 6 * 65 / 2 = 234001, so a larger MAX_W or MAX_H
// grows every Builder.
enum {
    VIDEO_DIR_MAX = 1023,
    VIDEO_PATH_CAP = 1400,
    RAW = 2352,
    USER_AT = 24,
    USER = 2048,
    HEADER = 32,
    CHUNK = 2016,
    FRAME_SECTORS = 32,
    PAD = 64,
    MAX_W = 640,
    MAX_H = 480,
    // Run-level halfwords of the largest picture: 6 blocks of at most 64
    // codes and an end code each per macroblock, two to a word, and the
    // leading command word.
    RL_WORDS = 1 + (MAX_W / 16) * (MAX_H / 16) * 6 * 65 / 2,
    FPS = 15,
    XA_RATE = 37800,
    AUDIO_CHUNK = XA_RATE / FPS,
    SOUND_SCAN = 600,
    QUEUE_START = 16384,
    QUALITY = 85,
    MOVIE_VERSION = 2,
};

// A name's index is the job's item number, and the name itself is the manifest key and the stem of
// the AVI, so renaming one makes its movie export afresh.
const char* const kNames[VIDEO_MOVIES] = {"MOVIED01", "MOVIED02", "MOVIED03", "MOVIED04", "MOVIED05",
                                          "MOVIED06", "MOVIED07", "MOVIED08", "MOVIEE01", "MOVIEE02",
                                          "MOVIEE03", "MOVIEE04", "MOVIEOP2", "MOVIEOPN"};

// The whole state of one conversion, near 2 MB, so it lives on the heap. It must start zeroed: a
// null avi means no picture has been decoded yet, channels 0 means a silent movie, and a null
// queue with qCap 0 is an empty queue.
struct Builder {
    const VideoExportIo* io;
    const std::atomic<int>* stop;
    VideoExportStats* st;
    ExpFault fault;
    const char* out;
    AviWriter* avi;
    HostMdec mdec;
    uint8_t rgb[MAX_W * MAX_H * 3];
    uint8_t* jpeg;
    size_t jpegCap;
    uint32_t rl[RL_WORDS];
    uint8_t payload[FRAME_SECTORS * CHUNK + PAD];
    uint8_t header[HEADER];
    int w, h;
    bool decoded;
    bool active;
    // seen is also the number of the next sector the frame needs, since sectors are taken only in
    // order.
    int seen, expected;
    uint32_t frameNo;
    int channels;
    // Meaningful only while channels is not 0; they pick the one sound stream that goes into the
    // AVI.
    uint8_t xaFile, xaChannel;
    SndXaState xa;
    // Interleaved samples waiting for the AVI; the unwritten ones begin at qStart, and an index is
    // multiplied by channels to reach them.
    int16_t* queue;
    int qStart, qCount, qCap;  // in frames
    // In sample frames, not bytes or single samples, as it is compared with the picture count
    // times AUDIO_CHUNK.
    long audioWritten;
    int16_t chunk[AUDIO_CHUNK * 2];
    int16_t decode[SND_XA_SECTOR_SAMPLES];
};

// Appends decoded sound behind what is waiting. False means out of memory, with the queue left as
// it was.
bool queuePush(Builder* b, const int16_t* pcm, int frames) {
    const int ch = b->channels;
    // Written sound leaves a gap at the front. Closing it only once it passes half the capacity
    // spares a move on each push.
    if (b->qStart > b->qCap / 2) {
        memmove(b->queue, b->queue + size_t(b->qStart) * ch, size_t(b->qCount) * ch * sizeof(int16_t));
        b->qStart = 0;
    }
    // Doubles until the push fits: with qStart 8000, qCount 8000 and 1000 new frames, 17000 is
    // over 16384, so the capacity becomes 32768.
    if (b->qStart + b->qCount + frames > b->qCap) {
        int cap = b->qCap ? b->qCap : QUEUE_START;
        while (b->qStart + b->qCount + frames > cap) cap *= 2;
        int16_t* q = static_cast<int16_t*>(realloc(b->queue, size_t(cap) * ch * sizeof(int16_t)));
        // A failed realloc leaves the old block in b->queue, which buildMovie frees.
        if (!q) return false;
        b->queue = q;
        b->qCap = cap;
    }
    memcpy(b->queue + size_t(b->qStart + b->qCount) * ch, pcm, size_t(frames) * ch * sizeof(int16_t));
    b->qCount += frames;
    return true;
}

// The caller keeps frames within both qCount and AUDIO_CHUNK, the size of chunk. The frames leave
// the queue before the write is tried, so a failure has to end the movie.
bool writeSound(Builder* b, int frames) {
    memcpy(b->chunk, b->queue + size_t(b->qStart) * b->channels, size_t(frames) * b->channels * sizeof(int16_t));
    b->qStart += frames;
    b->qCount -= frames;
    if (aviAddAudio(b->avi, b->chunk, uint32_t(frames)) != 0) return false;
    b->audioWritten += frames;
    return true;
}

// Pictures are built of 16x16 macroblocks and must fit rgb: 320x240 passes, 320x232 does not, as
// 232 is no multiple of 16.
bool decodable(int w, int h) { return w > 0 && h > 0 && w % 16 == 0 && h % 16 == 0 && w <= MAX_W && h <= MAX_H; }

// Decodes the assembled frame into rgb; false when it cannot be.
bool decodeFrame(Builder* b, int w, int h) {
    // Chunks are stored at full length, so the data ends at expected * CHUNK. The padding is
    // cleared for each frame because a longer frame before may have left bytes there, and the
    // bit-stream decoder is given the padding as input too.
    const size_t len = size_t(b->expected) * CHUNK;
    memset(b->payload + len, 0, PAD);
    // The count of run-level words the frame declares must fit the buffer
    // sized for the largest picture.
    if (1 + size_t(leU16(b->payload)) > size_t(RL_WORDS)) return false;
    // A fault in the bit stream is counted but does not stop here; the picture decoder still runs
    // on rl, and its result alone decides the return value.
    if (hostMdecVlc2(b->payload, len + PAD, b->rl, &b->mdec.vlc) != 0) b->st->badFrames++;
    return hostMdecDecodeFrame(&b->mdec, b->rl, w, h, 24, b->rgb, nullptr) == 0;
}

// Turns one complete frame into one AVI picture, with the sound due by then written ahead of it.
// The first frame also opens the AVI, since only its header tells the picture size.
void frameDone(Builder* b) {
    const int w = int(leU16(b->header + 16)), h = int(leU16(b->header + 18));
    if (!b->avi) {
        // There is no earlier picture to repeat and no size to open the AVI with, so a bad first
        // frame fails the movie where a later one is only counted.
        if (!decodable(w, h) || !decodeFrame(b, w, h)) {
            expFail(&b->fault, "the first frame of the movie cannot be decoded");
            return;
        }
        // The channel count is fixed from here on, which is why findSound has to run before any
        // frame is assembled.
        const AviParams p = {w, h, FPS, b->channels, XA_RATE, 20, 13};
        // One buffer serves the whole movie, as each later picture is encoded at this same size.
        b->jpegCap = jpegMaxSize(w, h);
        b->jpeg = static_cast<uint8_t*>(malloc(b->jpegCap ? b->jpegCap : 1));
        if (!b->jpeg) {
            expFail(&b->fault, "out of memory");
            return;
        }
        b->avi = aviOpen(b->out, &p);
        if (!b->avi) {
            expFail(&b->fault, "cannot create %s", b->out);
            return;
        }
        b->w = w;
        b->h = h;
        b->decoded = true;
    } else if (w != b->w || h != b->h || !decodeFrame(b, w, h)) {
        // A damaged frame repeats the last picture (black before any).
        b->st->badFrames++;
        if (!b->decoded) memset(b->rgb, 0, size_t(b->w) * b->h * 3);
    } else {
        b->decoded = true;
    }
    const size_t n = jpegEncodeRgb24(b->rgb, b->w, b->h, QUALITY, b->jpeg, b->jpegCap);
    if (!n) {
        expFail(&b->fault, "a frame could not be encoded");
        return;
    }
    // Lets the sound run up to the end of the picture about to be added. With 10 pictures and 7
    // chunks written the limit is 11 * 2520 = 27720 frames, so up to 4 queued chunks go in. Less
    // than a full chunk stays queued for a later picture or the end of the movie.
    while (b->channels && b->qCount >= AUDIO_CHUNK && b->audioWritten < long(b->st->frames + 1) * AUDIO_CHUNK)
        if (!writeSound(b, AUDIO_CHUNK)) {
            expFail(&b->fault, "the AVI could not be written");
            return;
        }
    if (aviAddVideo(b->avi, b->jpeg, n) != 0) {
        expFail(&b->fault, "the AVI could not be written");
        return;
    }
    b->st->frames++;
}

// A movie data sector adds to the frame being assembled.
void movieSector(Builder* b, const uint8_t* u) {
    const unsigned no = leU16(u + 4), count = leU16(u + 6);
    const uint32_t frame = leU32(u + 8);
    // Sector 0 starts a frame even when another is unfinished; the unfinished one is dropped
    // without being decoded.
    if (no == 0) {
        b->active = true;
        b->expected = int(count);
        b->frameNo = frame;
        b->seen = 0;
        memcpy(b->header, u, HEADER);
    } else if (!b->active) {
        // Without its sector 0 a frame has no header or count, so its remaining sectors are passed
        // over.
        return;
    } else if (frame != b->frameNo) {
        b->active = false;
        return;
    }
    // A repeated or early sector is passed over and the frame stays open. After sectors 0 and 1, a
    // second 1 does no harm, but if 2 is lost then 3 never matches and the frame is dropped when
    // another begins.
    if (int(no) != b->seen || int(count) != b->expected) return;
    memcpy(b->payload + size_t(no) * CHUNK, u + HEADER, CHUNK);
    if (++b->seen < b->expected) return;
    b->active = false;
    frameDone(b);
}

// movieSector relies on these bounds: with count at most FRAME_SECTORS and no below count, a chunk
// cannot land outside payload.
bool isMovieSector(const uint8_t* u) {
    const unsigned no = leU16(u + 4), count = leU16(u + 6);
    return leU16(u) == 0x0160 && leU16(u + 2) == 0x8001 && count >= 1 && count <= FRAME_SECTORS && no < count;
}

// The movie's sound among its first sectors; false when it fails the movie.
bool findSound(Builder* b, int32_t lba, int32_t sectors, uint8_t* raw) {
    // The AVI is opened at the first picture and needs the channel count then, so the sound is
    // looked for ahead of the main pass. A movie with none in this range is exported silent.
    const int32_t scan = sectors < SOUND_SCAN ? sectors : SOUND_SCAN;
    for (int32_t s = 0; s < scan; s++) {
        SndXaSector sec;
        // An unreadable sector is only skipped in this search; buildMovie reads it again and fails
        // the movie there.
        if (!b->io->read(b->io->ud, lba + s, raw) || !sndXaClassify(raw, RAW, &sec) || sec.kind != 1 ||
            !(sec.submode & 0x20))
            continue;
        // The AVI is opened at XA_RATE and nothing here resamples, so another format fails the
        // movie.
        if (sec.coding & 0x3C) {
            expFail(&b->fault, "the audio is not 37800 Hz 4-bit XA");
            return false;
        }
        b->xaFile = sec.file;
        b->xaChannel = sec.channel;
        b->channels = (sec.coding & 1) ? 2 : 1;
        return true;
    }
    return true;
}

// Reads the movie's sectors in one pass, sending sound to the queue and picture data to
// movieSector, and returns 0 once the AVI is closed. A caller that gets another result must clear
// away `out` itself, as exportMovie does.
int buildMovie(const VideoExportIo* io, const char* name, const char* out, const std::atomic<int>* stop,
               VideoExportStats* stats, char* err, size_t errCap, void (*progress)(void*, int), void* pud) {
    VideoExportStats local;
    VideoExportStats* st = stats ? stats : &local;
    *st = VideoExportStats{};
    if (err && errCap) err[0] = 0;
    // Carries faults into err until the Builder, which has its own, exists.
    ExpFault probe = {err, errCap, false, false};
    int32_t lba = 0, sectors = 0;
    if (!io || !io->movie || !io->read || !name || !out) {
        expFail(&probe, "no disc reader");
        return -1;
    }
    if (!io->movie(io->ud, name, &lba, &sectors) || sectors <= 0) {
        expFail(&probe, "%s is not on the disc", name);
        return -1;
    }
    Builder* b = static_cast<Builder*>(calloc(1, sizeof(Builder)));
    if (!b) {
        expFail(&probe, "out of memory");
        return -1;
    }
    b->io = io;
    b->stop = stop;
    b->st = st;
    b->fault = {err, errCap, false, false};
    b->out = out;
    hostMdecInit(&b->mdec);
    uint8_t raw[RAW];
    // The result needs no test: a failure is recorded in b->fault, which keeps the loop below from
    // starting.
    findSound(b, lba, sectors, raw);
    if (progress) progress(pud, 0);
    int lastPercent = 0;
    for (int32_t s = 0; s < sectors && !b->fault.failed; s++) {
        if (stop && stop->load()) {
            expFail(&b->fault, "stopped");
            break;
        }
        if (!b->io->read(io->ud, lba + s, raw)) {
            char what[64];
            snprintf(what, sizeof what, "sector %ld of %s", long(lba + s), name);
            expFailUnread(&b->fault, what);
            break;
        }
        SndXaSector sec;
        const bool xa = sndXaClassify(raw, RAW, &sec) && sec.kind == 1 && (sec.submode & 0x20);
        if (xa) {
            // Other streams are passed over, as are sectors whose channel count differs from the
            // one the AVI was opened with.
            if (b->channels && sec.file == b->xaFile && sec.channel == b->xaChannel &&
                ((sec.coding & 1) ? 2 : 1) == b->channels) {
                // b->xa carries the decoder's state from one sector to the next, so the sectors
                // must be decoded in disc order. The count returned covers both channels: 4032
                // stereo samples are queued as 2016 frames.
                const int n = sndXaDecodeAudio(raw, RAW, b->decode, SND_XA_SECTOR_SAMPLES, &b->xa);
                if (n > 0 && !queuePush(b, b->decode, n / b->channels)) expFail(&b->fault, "out of memory");
            }
        } else if (isMovieSector(raw + USER_AT)) {
            movieSector(b, raw + USER_AT);
        }
        // Reaches 100 at the last sector; a value is reported only when it changes, so a long
        // movie does not call back for each sector.
        const int percent = int((int64_t(s) + 1) * 100 / sectors);
        if (progress && percent != lastPercent) progress(pud, percent);
        lastPercent = percent;
    }
    if (!b->fault.failed && !b->avi) expFail(&b->fault, "%s has no video frames", name);
    // Sound that outlasts the pictures is still written, the last chunk short: 6000 waiting frames
    // go out as 2520, 2520 and 960.
    while (!b->fault.failed && b->channels && b->qCount > 0)
        if (!writeSound(b, b->qCount < AUDIO_CHUNK ? b->qCount : AUDIO_CHUNK)) expFail(&b->fault, "the AVI could not be written");
    if (b->fault.failed) {
        aviAbort(b->avi);
    } else {
        struct stat sb;
        // The size is taken only after the close, when the file is complete.
        if (aviClose(b->avi) != 0) {
            remove(out);
            expFail(&b->fault, "the AVI could not be finished");
        } else if (stat(out, &sb) == 0) {
            st->bytes = int64_t(sb.st_size);
        }
        st->width = b->w;
        st->height = b->h;
        st->channels = b->channels;
        st->audioFrames = int32_t(b->audioWritten);
    }
    // The fault lives inside b, so its result is taken before b is freed.
    const int result = expFaultResult(b->fault);
    free(b->jpeg);
    free(b->queue);
    free(b);
    return result;
}

// ---- the job ----

struct {
    char dir[VIDEO_DIR_MAX + 1];
    VideoExportIo io;
    ExpManifest man;
} gVideoExport;

ExpJob gVideoJob;

// The file's FNV-1a hash read in 64 KiB pieces; false when it cannot be read.
bool hashFile(const char* path, char hex[17]) {
    FILE* f = portOpenFileStream(path, nullptr, 0);
    if (!f) return false;
    // Static keeps 64 KiB off the stack, and thread_local keeps two threads from sharing the
    // buffer.
    static thread_local uint8_t buf[65536];
    uint64_t h = tdHash(nullptr, 0);
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) h = tdHashUpdate(h, buf, n);
    // fread gives 0 at the end of the file and on an error alike; hex is filled only when the
    // whole file was read.
    const bool ok = !ferror(f);
    fclose(f);
    if (ok) tdHashHex(h, hex);
    return ok;
}

// The part file into place (or beside an edited AVI); false when it failed.
bool placePart(const char* name, const char* part, const char* avi) {
    // Compares three hashes: the new part, the AVI in place and the one the manifest recorded. In
    // each outcome the part file is either moved or removed.
    char rel[32], partHash[17], curHash[17];
    snprintf(rel, sizeof rel, "%s.avi", name);
    if (!hashFile(part, partHash)) {
        remove(part);
        return false;
    }
    const char* recorded = tdManifestFind(&gVideoExport.man.man, rel);
    // An AVI that is missing or cannot be hashed skips the comparison and goes to the plain
    // replacement below.
    if (hashFile(avi, curHash)) {
        if (strcmp(curHash, partHash) == 0) {
            remove(part);
            if (!recorded) expManSet(&gVideoExport.man, rel, partHash);
            return true;
        }
        // An AVI with no record counts as edited. With A recorded, B in place and C new, B stays
        // and C goes to ".new"; with A both recorded and in place, C replaces it. The record is
        // left alone when B is kept, so B still counts as edited next time.
        if (!recorded || strcmp(recorded, curHash) != 0) {
            char side[VIDEO_PATH_CAP + 48];
            snprintf(side, sizeof side, "%s.new", avi);
            char why[VIDEO_PATH_CAP + 112];
            if (portReplaceFile(part, side, why, sizeof why) != 0) {
                expWriteFault(kLogVideo, 0, "cannot write %s", why);
                remove(part);
                return false;
            }
            plogLine(kLogVideo, "%s was edited, kept; the new version is %s.new\n", rel, rel);
            return true;
        }
    }
    // A pipe or a folder at the AVI's name is said, never put away or waited on.
    char why[VIDEO_PATH_CAP + 64];
    if (portReplaceFile(part, avi, why, sizeof why) != 0) {
        expWriteFault(kLogVideo, 0, "cannot write %s", why);
        remove(part);
        return false;
    }
    // Recorded only after the replacement worked; otherwise the old AVI would no longer match its
    // record and be taken for an edited one.
    expManSet(&gVideoExport.man, rel, partHash);
    return true;
}

// Returns 1 for a movie built, 0 for one already current and -1 for a failure, which has been
// logged by then.
int exportMovie(void*, int, int item, int force) {
    const char* name = kNames[item];
    char folder[VIDEO_PATH_CAP], avi[VIDEO_PATH_CAP + 32], part[VIDEO_PATH_CAP + 40];
    // The manifest is opened at the first movie after a setup and shared by the ones that follow.
    if (!gVideoExport.man.loaded) {
        snprintf(folder, sizeof folder, "%s/video/manifest.json", gVideoExport.dir);
        expManOpen(&gVideoExport.man, kLogVideo, folder, kLogVideo);
    }
    snprintf(folder, sizeof folder, "%s/video", gVideoExport.dir);
    snprintf(avi, sizeof avi, "%s/%s.avi", folder, name);
    // The mark alone is not enough: an AVI that was deleted is exported again.
    if (!force && expManIsCurrent(&gVideoExport.man, name, MOVIE_VERSION) && expFileExists(avi)) return 0;
    if (tdMakeDirs(folder) != 0) {
        expWriteFault(kLogVideo, errno, "cannot create %s", folder);
        return -1;
    }
    snprintf(part, sizeof part, "%s/%s.avi.part", folder, name);
    const double started = expCpuSeconds();
    VideoExportStats st;
    char err[200];
    const int built =
        buildMovie(&gVideoExport.io, name, part, expJobStopping(&gVideoJob), &st, err, sizeof err, nullptr, nullptr);
    if (built != 0) {
        remove(part);
        expItemFailed(kLogVideo, name, built, err);
        return -1;
    }
    if (!placePart(name, part, avi)) return -1;
    // Marked even when an edited AVI was kept, so the movie is not converted again at each
    // request. Saving after each movie keeps the finished ones on record if the job is cut short,
    // and a failed save does not fail the movie.
    expManMark(&gVideoExport.man, name, MOVIE_VERSION);
    if (expManSave(&gVideoExport.man, 1) != 0)
        expWriteFault(kLogVideo, errno, "cannot write %s", gVideoExport.man.path);
    // Indexed by the channel count, 0 to 2.
    static const char* const kSound[] = {"no audio", "mono", "stereo"};
    plogLine(kLogVideo, "%s: %d frames, %dx%d, %s, %ld bytes, %.1f s\n", name, st.frames, st.width, st.height,
             kSound[st.channels], long(st.bytes), expCpuSeconds() - started);
    return 1;
}

void videoFlushManifest(void*) {
    if (expManSave(&gVideoExport.man, 1) != 0)
        expWriteFault(kLogVideo, errno, "cannot write %s", gVideoExport.man.path);
}

void videoFinish(void*, int done, int failed) {
    plogLine(kLogVideo, "Done: %d movies in %s/video, %d failed\n", done, gVideoExport.dir, failed);
}

const ExpJobKind kVideoKind = {kLogVideo,         "qzk-video-export", 1,       0,       nullptr, exportMovie, nullptr,
                          videoFlushManifest, videoFinish,             nullptr, nullptr, nullptr, nullptr};

// Calls io.movie unchecked, so the caller must first have made sure it is set.
bool onDisc(int i) {
    int32_t lba = 0, sectors = 0;
    return gVideoExport.io.movie(gVideoExport.io.ud, kNames[i], &lba, &sectors) && sectors > 0;
}

}  // namespace

int videoExportCount() { return VIDEO_MOVIES; }
const char* videoExportName(int i) { return i >= 0 && i < VIDEO_MOVIES ? kNames[i] : nullptr; }

// Must come before any request. Freeing the manifest makes the next movie open the one in the new
// folder; a null folder or reader is stored as empty, and requests are then refused.
void videoExportSetup(const char* dataDir, const VideoExportIo* io) {
    expJobSetup(&gVideoJob, &kVideoKind);
    expManFree(&gVideoExport.man);
    snprintf(gVideoExport.dir, sizeof gVideoExport.dir, "%s", dataDir ? dataDir : "");
    gVideoExport.io = io ? *io : VideoExportIo{};
}

int videoExportRequest(const char* spec) { return videoExportRequestEx(spec, 0); }

// Turns the list of names into item numbers and queues them. Returns how many were queued, or -1
// when there is nothing to do or the job cannot take them.
int videoExportRequestEx(const char* spec, int force) {
    if (expJobBegin(&gVideoJob, force) != 0) return -1;
    if (!gVideoExport.dir[0] || !gVideoExport.io.movie || !gVideoExport.io.read || !spec) return -1;
    int* items = static_cast<int*>(malloc(sizeof(int) * VIDEO_MOVIES));
    if (!items) return -1;
    int n = 0;
    while (*spec == ' ' || *spec == '\t') spec++;
    // Only the whole lower-case word counts, and what follows it is ignored. Movies missing from
    // the disc are left out silently here, while one asked for by name is logged.
    if (strncmp(spec, "all", 3) == 0 && (!spec[3] || expSeparator(spec[3]))) {
        for (int i = 0; i < VIDEO_MOVIES; i++)
            if (onDisc(i)) items[n++] = i;
    } else {
        for (const char* p = spec; *p;) {
            while (expSeparator(*p)) p++;
            const size_t len = strcspn(p, " \t,");
            // Separators at the end of the list leave an empty name, which ends the loop.
            if (!len) break;
            size_t stem = len;
            if (len > 4 && (strncasecmp(p + len - 4, ".STR", 4) == 0 || strncasecmp(p + len - 4, ".AVI", 4) == 0))
                stem -= 4;
            int found = -1;
            // Comparing the length first keeps a shortened name such as MOVIED0 from matching.
            // "movied01.str" has length 12 and stem 8, and so finds MOVIED01.
            for (int i = 0; i < VIDEO_MOVIES && found < 0; i++)
                if (strlen(kNames[i]) == stem && strncasecmp(kNames[i], p, stem) == 0) found = i;
            if (found < 0) {
                plogLine(kLogVideo,
                         "export_videos: \"%.*s\" is not a movie (use all or names like MOVIED01 separated by "
                         "commas)\n",
                         int(len), p);
            } else if (!onDisc(found)) {
                plogLine(kLogVideo, "export_videos: %s is not on this disc\n", kNames[found]);
            } else {
                bool seen = false;
                // Dropping repeats also keeps n within the VIDEO_MOVIES entries of items, however
                // long the list is.
                for (int i = 0; i < n; i++) seen |= items[i] == found;
                if (!seen) items[n++] = found;
            }
            p += len;
        }
    }
    if (!n) {
        free(items);
        return -1;
    }
    // The array is not freed here once it has been handed to the queue.
    return expJobQueue(&gVideoJob, items, n) > 0 ? n : -1;
}

int videoExportRun(const char* spec) { return expJobRunQueued(&gVideoJob, videoExportRequestEx(spec, 0)); }

int videoExportStart(const char* spec, int force) {
    return expJobStartQueued(&gVideoJob, videoExportRequestEx(spec, force));
}

void videoExportPump(int budgetMs) { expJobPump(&gVideoJob, budgetMs); }
int videoExportActive() { return expJobActive(&gVideoJob); }
void videoExportCounts(int* done, int* failed, int* total) { expJobCounts(&gVideoJob, done, failed, total); }
int videoExportBuilt() { return expJobBuilt(&gVideoJob); }
const char* videoExportStatus() { return expJobStatus(&gVideoJob); }
void videoExportShutdown() { expJobShutdown(&gVideoJob); }
int videoExportStopping() { return expJobStopping(&gVideoJob)->load(); }

// Converts one movie outside the job: no manifest, no ".part" file and no stop flag, so it writes
// straight to outPath and runs until it is done or fails.
int videoExportBuild(const VideoExportIo* io, const char* name, const char* outPath, VideoExportStats* stats,
                     char* err, size_t errCap, void (*progress)(void* ud, int percent), void* progressUd) {
    return buildMovie(io, name, outPath, nullptr, stats, err, errCap, progress, progressUd);
}
