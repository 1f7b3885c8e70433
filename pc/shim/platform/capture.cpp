// Presented frames, the end of an automated run and its screenshots.
#include "engine/game_state.h"
#include "pc/gfx_dump.h"
#include "pc/gfx_host.h"
#include "pc/overlay_hook.h"
#include "pc/screenshot.h"
#include "psyx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// State of one automated run: the pcBoot functions fill in what is wanted, and the host functions
// count frames against it and take the shots.
struct Present {
    int32_t presented = 0;
    int64_t primitives = 0;
    int32_t target = 0;
    bool hasShot = false;
    std::string shot;
    // Kept in ascending order for the binary search in hostMultiCaptureCheck.
    int32_t captures[CAPTURE_MAX] = {};
    int32_t captureCount = 0;
    int32_t stopMode = 0, stopFrames = 0, stopSeen = 0;
    int32_t artFrame = -1;
    PcArtRegion art[ART_REGION_MAX] = {};
    int32_t artCount = 0;
    bool shotFailed = false;  // a screenshot or capture could not be written: the run fails
};

Present P;

void saveScreen(const char* path) {
    int w = 0, h = 0;
    PsyX_GetScreenSize(&w, &h);
    if (pcSaveShot(path, w, h))
        printf("screenshot: %s\n", path);
    else
        P.shotFailed = true;
}

}  // namespace

// A frame count of 0 or less sets no frame target, and a null shot turns off the final screenshot
// and the captures, whose names derive from it.
void pcBootPresentInit(int frames, const char* shot) {
    P.target = frames;
    P.hasShot = shot != nullptr;
    P.shot = shot ? shot : "";
    pcRefreshInit();
}

void pcBootMultiCaptureInit(const int32_t* indices, int count) {
    count = std::clamp(count, 0, (int)CAPTURE_MAX);
    P.captureCount = count;
    for (int i = 0; i < count; i++) {
        int32_t v = indices[i];
        // Insertion sort while copying: 30, 10, 20 is stored as 10, 20, 30. Duplicates stay and do
        // no harm to the search.
        int j = i;
        for (; j > 0 && P.captures[j - 1] > v; j--) P.captures[j] = P.captures[j - 1];
        P.captures[j] = v;
    }
}

void pcBootStopInMode(int32_t mode, int32_t frames) {
    P.stopMode = mode;
    P.stopFrames = frames;
    P.stopSeen = 0;
}

void pcBootArtInit(int frame, const PcArtRegion* regions, int count) {
    P.artFrame = frame;
    P.artCount = std::clamp(count, 0, (int)ART_REGION_MAX);
    for (int i = 0; i < P.artCount; i++) P.art[i] = regions[i];
}

int32_t pcBootPresented() { return P.presented; }
int32_t hostPresentFrame() { return P.presented; }
void hostPresentedAdvance() { P.presented++; }
void hostAddPrimitives(int32_t count) { P.primitives += count; }

int32_t hostArtFrame() { return P.artFrame; }
int32_t hostArtRegionCount() { return P.artCount; }
const PcArtRegion* hostArtRegion(int32_t i) { return &P.art[i]; }

// Puts the frame number before the extension: "out/a.png" at frame 12 gives "out/a_f12.png".
// Returns 0 when there is no shot path or the result might not fit.
int hostCapturePath(char* out, int outSize, int32_t index) {
    if (!out || outSize <= 0 || !P.hasShot) return 0;
    const char* path = P.shot.c_str();
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = strrchr(name, '.');
    // A dot that opens the file name is not an extension, so ".shot" keeps its whole name as the
    // base.
    size_t base = (dot && dot != name) ? (size_t)(dot - path) : strlen(path);
    // Room for "_f", ten digits, ".png" and the terminator, which is 17 bytes for a non-negative
    // index.
    if (base + 17 > (size_t)outSize) return 0;
    snprintf(out, (size_t)outSize, "%.*s_f%d.png", (int)base, path, index);
    return 1;
}

int32_t hostRunEndReached() {
    // Each call in the stop mode adds one, so this must be called once per frame for stopFrames to
    // mean frames. The count is a total and does not restart when the mode changes.
    if (P.stopMode && GAME.funcs.getMode() == P.stopMode) P.stopSeen++;
    return (P.target > 0 && P.presented >= P.target) || (P.stopFrames > 0 && P.stopSeen >= P.stopFrames);
}

void hostEndPresent() {
    if (P.hasShot) {
        // The overlay runs before the screen is saved so that it can appear in the final shot.
        PsyX_OverlayRun();
        saveScreen(P.shot.c_str());
    }
    printf("presented %d frames, %lld primitives drawn by the game's own mode code\n", P.presented,
           (long long)P.primitives);
    fflush(stdout);
    exit(P.shotFailed ? 1 : 0);
}

void hostMultiCaptureCheck() {
    const int32_t frame = P.presented;
    if (!std::binary_search(P.captures, P.captures + P.captureCount, frame)) return;
    char path[CAPTURE_PATH_BUFFER];
    if (!hostCapturePath(path, sizeof path, frame)) {
        fprintf(stderr, "screenshot: capture path for frame %d does not fit in the %u-byte buffer; skipping\n", frame,
                (unsigned)CAPTURE_PATH_BUFFER);
        // The run goes on, but hostEndPresent will exit with 1.
        P.shotFailed = true;
        return;
    }
    saveScreen(path);
}
