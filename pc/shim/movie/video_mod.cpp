/*
 * Plays a mod's AVI file in place of a movie on the disc. videoModArm matches a start sector to a
 * movie and opens the first usable file among the mods; videoModReadSector then answers with
 * made-up sectors that carry a marker and a frame number instead of a picture. videoModRecord
 * reads that marker back and tells when the frame is due, and videoModFrame15 decodes the picture
 * itself. videoModReadAudio supplies the sound, resampled to VM_XA_RATE, and times are counted in
 * samples at that rate. The open file's state is shared with the sound thread, so it is made
 * active and cleared under vmLock. Checking a mod's files goes through the same opening step as
 * playing them.
 */
#include "pc/video_mod.h"

#include "pc/avi.h"
#include "pc/jpeg.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/video_export.h"
#include "pc/mods.h"
#include "shared/le_bytes.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum { kMaxMovies = 32, kAudioStep = 4032, kPictureBytes = VM_WIDTH * VM_HEIGHT * 3 };

// Plain data only, since freeState clears it with memset. It owns both readers and the three
// buffers. Sound has a reader of its own because pictures are read without the lock.
struct VmState {
    int active;
    char mod[64];
    char name[16];
    AviReader* video;
    AviReader* audio;
    AviInfo info;
    long frames;
    uint32_t rate;
    uint32_t scale;
    int64_t srcOut;
    int64_t totalOut;
    int64_t endDue;
    int64_t audioPos;
    int16_t* res;
    size_t resCap;  // samples
    uint8_t* jpeg;
    size_t jpegCap;
    uint8_t* last;
    // The frame last handled, counted from 0, or -1 before the first. Its picture is in last,
    // unless it was empty or damaged and the earlier picture stayed.
    long curIdx;
    int badLogged;
    int32_t armLba;
};

VmState vm;
std::mutex vmLock;

int gHaveIo;
VideoModIo gIo;
int gResolved;
// Indexed as videoExportName is, and meaningful only where gMovieKnown is set.
int32_t gMovieLba[kMaxMovies];
int gMovieKnown[kMaxMovies];

const VideoModHooks kHooks = {videoModArm, videoModStop, videoModReadSector, videoModReadAudio};

// A movie file refused is said once a run for each reason, by whichever
// reader meets it first (the start's compare of two mods, the validation,
// the movie's play).
std::vector<std::string> gRefused;
std::mutex gRefusedLock;

// The path and the reason together form the key, so one file can be reported again for a different
// reason. The lock covers the list and is released before the line is logged.
void sayRefused(const char* path, const char* mod, const char* file, const char* why) {
    {
        const std::string key = std::string(path) + '\n' + why;
        std::lock_guard<std::mutex> hold(gRefusedLock);
        if (std::find(gRefused.begin(), gRefused.end(), key) != gRefused.end()) return;
        gRefused.push_back(key);
    }
    plogLine(kLogVideo, "%s: video/%s rejected: %s\n", mod, file, why[0] ? why : "unusable file");
}

// The mod whose folder holds path, or "?".
const char* modOf(const char* path) {
    for (int m = 0; m < modsCount(); m++) {
        const char* dir = modsDirOf(m);
        const size_t n = dir ? strlen(dir) : 0;
        // The slash after the folder's name keeps a folder "a" from claiming the files of a folder
        // "ab".
        if (n && strncmp(path, dir, n) == 0 && path[n] == '/') return modsNameOf(m);
    }
    return "?";
}

// The caller holds vmLock. curIdx needs its own reset because 0 would name the first frame as
// already loaded.
void freeState() {
    aviReadClose(vm.video);
    aviReadClose(vm.audio);
    free(vm.res);
    free(vm.jpeg);
    free(vm.last);
    memset(&vm, 0, sizeof vm);
    vm.curIdx = -1;
}

int fail(char* why, size_t cap, const char* fmt, long arg = 0) {
    snprintf(why, cap, fmt, arg);
    return 0;
}

// Brings frame i, counted from 0, into vm.last; messages count from 1. The JPEG is decoded into a
// buffer of its own, so a failure leaves the previous picture whole.
int loadFrame(long i, char* why, size_t cap) {
    long size = aviReadVideoSize(vm.video, static_cast<int>(i));
    if (size < 0) return fail(why, cap, "frame %ld is outside the file", i + 1);
    // An empty frame repeats the picture before it, which the first frame does not have.
    if (size == 0) {
        if (i == 0) return fail(why, cap, "the first frame is empty");
        vm.curIdx = i;
        return 1;
    }
    // The buffer only grows. If realloc fails, vm.jpeg still owns the old block and freeState
    // releases it.
    if (static_cast<size_t>(size) > vm.jpegCap) {
        uint8_t* grown = static_cast<uint8_t*>(realloc(vm.jpeg, static_cast<size_t>(size)));
        if (!grown) return fail(why, cap, "out of memory");
        vm.jpeg = grown;
        vm.jpegCap = static_cast<size_t>(size);
    }
    if (aviReadVideo(vm.video, static_cast<int>(i), vm.jpeg, vm.jpegCap) != size)
        return fail(why, cap, "frame %ld cannot be read", i + 1);
    uint8_t* rgb = nullptr;
    int w = 0, h = 0;
    if (jpegDecodeRgb24(vm.jpeg, static_cast<size_t>(size), &rgb, &w, &h, why, cap) != 0) return 0;
    vmFitRgb(rgb, w, h, vm.last);
    free(rgb);
    vm.curIdx = i;
    return 1;
}

// The disc's movie a file's name without .avi names (in any case), or null.
const char* movieNamed(const char* base) {
    // Returns the disc's own spelling of the name, not the file's.
    for (int i = 0; i < videoExportCount() && i < kMaxMovies; i++) {
        const char* n = videoExportName(i);
        if (n && strcasecmp(n, base) == 0) return n;
    }
    return nullptr;
}

// Opens the file as the armed replacement; 0 with the reason, leaving no state.
int openReplacement(const char* path, const char* mod, const char* name, char* why, size_t cap) {
    // Whatever was open is closed first, even if the new file then turns out to be unusable.
    videoModStop();
    vm.video = aviReadOpen(path, &vm.info, why, cap);
    if (!vm.video) return 0;
    vm.rate = vm.info.rate;
    vm.scale = vm.info.scale;
    vm.frames = vm.info.videoFrames;
    // The whole division asks for a rate of at least 1, and the product for at most 60, in 64 bits
    // so that it cannot overflow. 30000/1001 passes, as 29 is at least 1 and 60060 is at least
    // 30000; 61/1 fails, as 60 is below 61.
    bool ok = vm.scale > 0 && vm.rate / vm.scale >= 1 && static_cast<uint64_t>(vm.scale) * 60 >= vm.rate;
    if (!ok) {
        snprintf(why, cap, "frame rate %.2f is outside 1..60 fps", vm.scale ? double(vm.rate) / vm.scale : 0.0);
    } else if (!(vm.last = static_cast<uint8_t*>(malloc(kPictureBytes)))) {
        snprintf(why, cap, "out of memory");
        ok = false;
    } else {
        vm.curIdx = -1;
        char inner[200] = "";
        // Decoding the first frame here refuses a bad file while another mod's can still be tried,
        // and gives later damaged frames a picture to fall back on.
        if (!loadFrame(0, inner, sizeof inner)) {
            snprintf(why, cap, "first frame: %s", inner);
            ok = false;
        }
    }
    if (ok && vm.info.hasAudio && vm.info.sampleRate > 0) {
        vm.audio = aviReadOpen(path, nullptr, why, cap);
        int64_t sr = vm.info.sampleRate;
        // The sound's length in output samples, rounded up: 3 source frames at twice VM_XA_RATE
        // give 2 samples, not 1.
        vm.srcOut = (vm.info.audioFrames * VM_XA_RATE + sr - 1) / sr;
        // Room for the source frames of one full audio step, with 4 to spare for rounding and for
        // the neighbour that interpolation reads.
        vm.resCap = static_cast<size_t>(vm.info.channels) * (sr * kAudioStep / VM_XA_RATE + 4);
        vm.res = static_cast<int16_t*>(malloc(vm.resCap * sizeof(int16_t)));
        if (!vm.audio) {
            ok = false;
        } else if (!vm.res) {
            snprintf(why, cap, "out of memory");
            ok = false;
        }
    }
    if (!ok) {
        videoModStop();
        return 0;
    }
    // Frames times scale over rate is the length in seconds: 300 frames at 30000/1001 last 10.01
    // seconds.
    int64_t videoLen = static_cast<int64_t>(vm.frames) * vm.scale * VM_XA_RATE / vm.rate;
    int64_t longest = videoLen > vm.srcOut ? videoLen : vm.srcOut;
    vm.totalOut = longest + VM_XA_RATE / 2;
    // The end waits for sound that outlasts the picture, but for 17010 samples at most. With a
    // video length of 100000, sound of 105000 ends the movie at 105000 and sound of 130000 at
    // 117010.
    vm.endDue = longest < videoLen + 17010 ? longest : videoLen + 17010;
    snprintf(vm.mod, sizeof vm.mod, "%s", mod);
    snprintf(vm.name, sizeof vm.name, "%s", name);
    // Set last and under the lock: until active is 1 the sound thread leaves alone the fields
    // filled above without it.
    std::lock_guard<std::mutex> hold(vmLock);
    vm.active = 1;
    return 1;
}

// Runs once after each videoModSetup. A movie whose lookup fails stays unknown, and so is not
// replaced, until the next setup.
void resolveMovies() {
    if (gResolved) return;
    gResolved = 1;
    for (int i = 0; i < kMaxMovies; i++) {
        const char* n = i < videoExportCount() ? videoExportName(i) : nullptr;
        gMovieKnown[i] = n && gIo.movieLba(gIo.ud, n, &gMovieLba[i]) != 0;
    }
}

// The frames of the end sector: the frame count; otherwise the frame number.
void putSector(uint8_t* s, uint32_t number, int end) {
    memset(s, 0, 2048);
    leSet16(s + 0, 0x0160);
    leSet16(s + 2, 0x8001);
    // Part 0 of 1, so the stream takes each such sector as a complete frame.
    leSet16(s + 6, 1);
    leSet32(s + 8, end ? 0xFFFFFFFF : 0);
    leSet32(s + 12, 2016);
    leSet16(s + 16, VM_WIDTH);
    leSet16(s + 18, VM_HEIGHT);
    // The marker, the number and the end mark are what videoModRecord reads at 0, 4 and 8 of the
    // payload; the two must change together.
    memcpy(s + 32, "QZKV", 4);
    leSet32(s + 36, number);
    leSet32(s + 40, end ? 1 : 0);
}

}  // namespace

// Scales any picture to VM_WIDTH by VM_HEIGHT, blending the four nearest source pixels. The
// proportions are not kept.
void vmFitRgb(const uint8_t* src, int sw, int sh, uint8_t* dst) {
    if (sw == VM_WIDTH && sh == VM_HEIGHT) {
        memcpy(dst, src, kPictureBytes);
        return;
    }
    // Maps the centre of output pixel i to a source position in 16.16 fixed point, giving two
    // neighbours and a weight of 0..255 for the second. From 160 to 320 pixels, i = 1 gives 16384,
    // a quarter pixel: neighbours 0 and 1, weight 64.
    auto axis = [](int i, int size, int out, int* a, int* b, int* f) {
        int64_t x = (int64_t(size) * 32768 + int64_t(i) * size * 65536) / out - 32768;
        // The first outputs of an enlargement fall before the first source centre, and a negative
        // position would index outside the picture.
        if (x < 0) x = 0;
        int x0 = int(x >> 16);
        *a = x0 < size - 1 ? x0 : size - 1;
        *b = x0 + 1 < size - 1 ? x0 + 1 : size - 1;
        *f = int((x >> 8) & 0xFF);
    };
    for (int j = 0; j < VM_HEIGHT; j++) {
        int y0, y1, g;
        axis(j, sh, VM_HEIGHT, &y0, &y1, &g);
        const uint8_t* r0 = src + size_t(y0) * sw * 3;
        const uint8_t* r1 = src + size_t(y1) * sw * 3;
        for (int i = 0; i < VM_WIDTH; i++) {
            int x0, x1, f;
            axis(i, sw, VM_WIDTH, &x0, &x1, &f);
            for (int c = 0; c < 3; c++) {
                // The weights add up to 256, so the result stays within a byte: 100 and 200 with f
                // = 64 give 125.
                int h0 = (r0[x0 * 3 + c] * (256 - f) + r0[x1 * 3 + c] * f) >> 8;
                int h1 = (r1[x0 * 3 + c] * (256 - f) + r1[x1 * 3 + c] * f) >> 8;
                dst[(size_t(j) * VM_WIDTH + i) * 3 + c] = uint8_t((h0 * (256 - g) + h1 * g) >> 8);
            }
        }
    }
}

// A null io turns replacement off. Clearing gResolved makes the next arm look the movies up again
// through the new io.
int videoModSetup(const VideoModIo* io) {
    videoModStop();
    gHaveIo = io != nullptr;
    if (io) gIo = *io;
    gResolved = 0;
    return gHaveIo;
}

const VideoModHooks* videoModHooks() { return &kHooks; }

// Returns 1 if a mod's file now stands in for the movie starting at exactly this sector. The
// previous replacement is closed in either case.
int videoModArm(int32_t lba) {
    videoModStop();
    if (!gHaveIo || !gIo.movieLba) return 0;
    resolveMovies();
    const char* name = nullptr;
    for (int i = 0; i < kMaxMovies && !name; i++)
        if (gMovieKnown[i] && gMovieLba[i] == lba) name = videoExportName(i);
    if (!name) return 0;
    char rel[64];
    snprintf(rel, sizeof rel, "%s.avi", name);
    AssetLayer layer;
    for (int i = 0; assetLayerAt(i, &layer) && layer.mod >= 0; i++) {
        char path[1024];
        if (!assetLayerFile(&layer, "video", rel, path, sizeof path)) continue;
        const char* mod = modsNameOf(layer.mod);
        if (!mod) mod = "?";
        char why[256] = "";
        // An unusable file does not end the search: the next layer's file gets its turn.
        if (!openReplacement(path, mod, name, why, sizeof why)) {
            sayRefused(path, mod, (std::string(name) + ".avi").c_str(), why);
            continue;
        }
        // Must follow the opening, which clears the whole state on its way.
        vm.armLba = lba;
        if (plogOn(kLogVideo, PLOG_MODS))
            plogLine(kLogVideo, "%s: video/%s.avi replaces the movie (%ld frames, %dx%d, %.2f fps, %s)\n", mod, name,
                     vm.frames, vm.info.width, vm.info.height, double(vm.rate) / vm.scale,
                     vm.info.hasAudio ? "with audio" : "no audio");
        return 1;
    }
    return 0;
}

// The sound thread reads the state under the lock, so the whole clearing
// happens under it.
void videoModStop() {
    std::lock_guard<std::mutex> hold(vmLock);
    freeState();
}

// Each sector stands for one frame, with the end sector after the last. For 100 frames armed at
// 5000, sector 5000 is frame 1, 5099 is frame 100, 5100 is the end, and 5101 returns 0.
int videoModReadSector(void*, int32_t lba, uint8_t* sector) {
    if (!vm.active || !sector) return 0;
    int64_t k = int64_t(lba) - vm.armLba;
    if (k < 0 || k > vm.frames) return 0;
    int end = k == vm.frames;
    putSector(sector, end ? uint32_t(vm.frames) : uint32_t(k + 1), end);
    return 1;
}

// Returns 0 for a payload without the marker, which is an ordinary movie frame. Frame 1 is due at
// 0; at 25 frames a second, frame 26 is due at VM_XA_RATE, one second in.
int videoModRecord(const void* payload, uint32_t* frameno, long* due, int* isEnd) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    if (!p || memcmp(p, "QZKV", 4) != 0) return 0;
    uint32_t n = leU32(p + 4);
    int end = p[8] != 0;
    if (frameno) *frameno = n;
    if (isEnd) *isEnd = end;
    if (due) {
        if (!vm.active)
            *due = 0;
        else if (end)
            *due = long(vm.endDue);
        else
            *due = n <= 1 ? 0 : long(int64_t(n - 1) * vm.scale * VM_XA_RATE / vm.rate);
    }
    return 1;
}

// frameno counts from 1, as videoModRecord gives it. Asking for the same frame again converts the
// kept picture without decoding it anew.
int videoModFrame15(uint32_t frameno, uint16_t* out) {
    if (!vm.active || !out || frameno < 1 || frameno > uint64_t(vm.frames)) return 0;
    long idx = long(frameno) - 1;
    if (idx != vm.curIdx) {
        char why[200] = "";
        if (!loadFrame(idx, why, sizeof why)) {
            if (!vm.badLogged)
                plogLine(kLogVideo, "%s: video/%s.avi frame %ld is damaged (%s); the previous picture stays\n", vm.mod,
                         vm.name, idx + 1, why);
            vm.badLogged = 1;
            // Marks the damaged frame as handled, so that it is not read again at every call.
            vm.curIdx = idx;
        }
    }
    for (size_t i = 0; i < size_t(VM_WIDTH) * VM_HEIGHT; i++) {
        const uint8_t* c = vm.last + i * 3;
        // Keeps the top five bits of each colour, the first in the lowest bits: 255, 128, 0
        // becomes 31 + (16 << 5) = 543.
        out[i] = uint16_t((c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10);
    }
    return 1;
}

// Returns how many stereo pairs were written, at most kAudioStep, and 0 once the sound and its
// closing silence are over.
int videoModReadAudio(void*, int16_t* pcm, int n) {
    std::lock_guard<std::mutex> hold(vmLock);
    if (!vm.active || !pcm || n <= 0 || vm.audioPos >= vm.totalOut) return 0;
    int64_t len = n < kAudioStep ? n : kAudioStep;
    if (len > vm.totalOut - vm.audioPos) len = vm.totalOut - vm.audioPos;
    // Whatever the source does not fill stays silent: the tail after its end, a short read, or a
    // file without sound.
    memset(pcm, 0, size_t(len) * 2 * sizeof(int16_t));
    if (vm.audioPos < vm.srcOut && vm.audio) {
        int ch = vm.info.channels;
        int64_t sr = vm.info.sampleRate;
        int64_t first = vm.audioPos * sr / VM_XA_RATE;
        // One of the 2 makes the count inclusive, the other adds the neighbour of the last
        // position. At half of VM_XA_RATE, 4 samples from 0 end at source position 1.5, so 3
        // frames are read.
        int64_t want = ((vm.audioPos + len - 1) * sr / VM_XA_RATE) - first + 2;
        int64_t fit = int64_t(vm.resCap) / ch;
        if (want > fit) want = fit;
        int got = aviReadAudio(vm.audio, first, int(want), vm.res);
        if (got < 0) got = 0;
        for (int64_t j = 0; j < len; j++) {
            // Worked out from the absolute position, so rounding does not build up from call to
            // call.
            int64_t p = (vm.audioPos + j) * sr;
            int64_t a = p / VM_XA_RATE - first, r = p % VM_XA_RATE;
            if (a + 1 >= got) break;
            const int16_t* s0 = vm.res + a * ch;
            const int16_t* s1 = s0 + ch;
            int16_t left = int16_t((s0[0] * (VM_XA_RATE - r) + s1[0] * r) / VM_XA_RATE);
            int16_t right = ch > 1 ? int16_t((s0[1] * (VM_XA_RATE - r) + s1[1] * r) / VM_XA_RATE) : left;
            pcm[j * 2] = left;
            pcm[j * 2 + 1] = right;
        }
    }
    // Advances by the full length even where the source gave less, so the sound keeps its place in
    // the movie.
    vm.audioPos += len;
    return int(len);
}

int videoModActive() { return vm.active; }
const char* videoModCurrentMod() { return vm.active ? vm.mod : ""; }
const char* videoModCurrentName() { return vm.active ? vm.name : ""; }
long videoModFrames() { return vm.active ? vm.frames : 0; }

int videoModFileTakes(const char* path, const char* rel, char* why, size_t cap) {
    const size_t len = strlen(rel);
    char base[64];
    // At least one character before the extension, and at most 63, which with the terminator fills
    // base.
    if (len < 5 || len > 67 || strcasecmp(rel + len - 4, ".avi") != 0) return 0;
    snprintf(base, sizeof base, "%.*s", int(len - 4), rel);
    const char* movie = movieNamed(base);
    // Opening a file closes the current one, so a movie being played is left alone and the answer
    // is 0.
    if (!movie || vm.active) return 0;
    if (!openReplacement(path, "", movie, why, cap)) {
        sayRefused(path, modOf(path), rel, why);
        return 0;
    }
    videoModStop();
    return 1;
}

// Returns how many files bear the name of a disc movie, whether or not they can be opened. With
// tryEach each one is opened to test it, which ends any replacement being played.
int videoModValidate(const char* modDir, const char* modName, int tryEach) {
    char dir[1024];
    if (!portJoin(dir, sizeof dir, modDir, "video")) {
        plogLine(kLogVideo, "%s: the mod's folder path is too long; its videos are not read\n", modName ? modName : modDir);
        return 0;
    }
    // What a link takes out of the mod is refused, as the game's lookups
    // refuse it, and never opened.
    DIR* d = assetFileRefused(dir) ? nullptr : opendir(dir);
    if (!d) return 0;
    if (tryEach) videoModStop();
    const char* mod = modName ? modName : "?";
    int count = 0;
    while (struct dirent* e = readdir(d)) {
        const char* f = e->d_name;
        size_t len = strlen(f);
        if (f[0] == '.') continue;
        if (len < 5 || len > 67 || strcasecmp(f + len - 4, ".avi") != 0) {
            plogLine(kLogVideo, "%s: video/%s ignored: only <NAME>.avi files are read\n", mod, f);
            continue;
        }
        char base[64];
        snprintf(base, sizeof base, "%.*s", int(len - 4), f);
        const char* movie = movieNamed(base);
        if (!movie) {
            plogLine(kLogVideo, "%s: video/%s rejected: no movie of the disc is called %s\n", mod, f, base);
            continue;
        }
        count++;
        // Of two files of one movie whose names differ only in case, the
        // game reads the one its lookup of the movie's name finds.
        char asked[80], found[1200];
        snprintf(asked, sizeof asked, "%s.avi", movie);
        if (portPathsResolveCI(dir, asked, found, sizeof found)) {
            const char* used = strrchr(found, '/') ? strrchr(found, '/') + 1 : found;
            if (strcmp(used, f) != 0 && strcasecmp(used, f) == 0)
                assetSayCaseTwins(dir, strcmp(used, f) < 0 ? used : f, strcmp(used, f) < 0 ? f : used, used);
        }
        char path[1200], why[256] = "";
        // A file refused here has already been counted, and is passed over without a message.
        if (!tryEach || !portJoin(path, sizeof path, dir, f) || assetFileRefused(path)) continue;
        if (openReplacement(path, mod, movie, why, sizeof why))
            videoModStop();
        else
            sayRefused(path, mod, f, why);
    }
    closedir(d);
    return count;
}
