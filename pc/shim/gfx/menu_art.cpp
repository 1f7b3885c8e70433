// The window art and the VRAM leases. The game keeps running beneath the
// open screen and may write into the borrowed rectangles; each frame those
// writes are kept in the backup so that closing gives them back.
#include "pc/menu_art.h"

#include "engine/file.h"
#include "engine/text.h"
#include "libgpu.h"
#include "pc/cd_host.h"
#include "pc/input_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// CURSOR_ROW equals PANEL_MAX_H: the cursor frames start right below the tallest panel allowed, so
// the two must change together.
enum { SCRATCH = 43008, PANEL_MIN = 15, PANEL_MAX_H = 44, CURSOR_ROW = 44, CURSOR_MAX_HW = 4, CURSOR_MAX_H = 18 };
enum { SHEET_FRAME = 22, FONT_PAGE_HW = 64 };

// The art as it will lie in video memory: panel at the top left, cursor frames from row 44, and
// one row for each of the two palettes.
uint16_t gArt[ART_H][ART_W];

// ours is what the screen needs in the rectangle, backup is what the game gets back, and scratch
// takes each read of video memory. backup means something only while held is set.
struct Lease {
    const char* name;
    int x, y, w, h;
    const uint16_t* ours;
    uint16_t* backup;
    uint16_t* scratch;
    int held;
};

uint16_t gIconBackup[PROMPT_ATLAS_W * PROMPT_ATLAS_H], gIconScratch[PROMPT_ATLAS_W * PROMPT_ATLAS_H];
uint16_t gArtBackup[ART_W * ART_H], gArtScratch[ART_W * ART_H];

// Indexed by lease number. Each backup and scratch buffer must hold w * h halfwords of its row.
Lease gLeases[LEASE_COUNT] = {
    {"icon atlas", ART_PAGE_X, ART_PAGE_Y, PROMPT_ATLAS_W, PROMPT_ATLAS_H, PROMPT_ATLAS, gIconBackup, gIconScratch, 0},
    {"window art", ART_X, ART_Y, ART_W, ART_H, &gArt[0][0], gArtBackup, gArtScratch, 0},
};

int gState;  // 0 not tried, 1 ready, -1 failed
MfPart gPanel;
MfCursorFrame gCursor[ART_CURSOR_FRAMES];

// Borrowed pointers; decide allocates and frees the buffers.
struct Sources {
    const uint8_t* sheet;
    size_t sheetSize;
    const uint8_t* font;
    size_t fontSize;
    uint8_t* scratch;
};

// Copies a rectangle of the font pages (column counted in halfwords from the
// font image's left edge) into the art block.
int artFetch(const Sources& s, int column, int row, int width, int height, int toX, int toY) {
    if (column < 0 || row < 0 || width < 1 || height < 1 || toX + width > ART_W || toY + height > ART_H) return 0;
    int x = column % FONT_PAGE_HW;
    // The rectangle may not cross into the next page. Column 70 is page 1, x = 6, which leaves
    // room for a width of 58.
    if (x + width > FONT_PAGE_HW) return 0;
    MfImage image;
    if (!mfArchiveImage(s.font, s.fontSize, column / FONT_PAGE_HW, s.scratch, SCRATCH, &image)) return 0;
    return mfImageCopy(&image, x, row, width, height, &gArt[toY][toX], ART_W);
}

// Counts the halfwords touched by w 4-bit texels starting at u. For u = 6 and w = 5 this is (2 + 5
// + 3) / 4 = 2, as texels 6 to 10 lie in halfwords 1 and 2.
int halfwords(int u, int w) { return (u % 4 + w + 3) / 4; }

// Copies the panel, the cursor frames and their palettes into gArt, and rewrites their texture
// coordinates to match. It stops at the first thing that does not fit, possibly with gArt half
// filled; decide clears it then.
int artBuild(const Sources& s) {
    MfPart p;
    if (!mfSheetPart(s.sheet, s.sheetSize, SHEET_FRAME, -1, &p)) return 0;
    if (p.w <= PANEL_MIN || p.h <= PANEL_MIN || p.h > PANEL_MAX_H || p.u < 0 || p.v < 0) return 0;
    if (!artFetch(s, p.u / 4, p.v, halfwords(p.u, p.w), p.h, 0, 0)) return 0;
    if (!artFetch(s, p.clutX, p.clutY, 16, 1, 0, ART_PANEL_CLUT_ROW)) return 0;
    gPanel = p;
    // Copies start on a halfword, so the texel's offset within it (u % 4) has to be kept.
    gPanel.u = 192 + p.u % 4;
    gPanel.v = 128;
    const TextStyle* style = &FONT.styles[1];
    if (!FONT.decode || !style->icons) return 0;
    const Glyph* first = nullptr;
    for (int k = 0; k < ART_CURSOR_FRAMES; k++) {
        const uint8_t code[2] = {0x81, static_cast<uint8_t>(0x85 + k)};
        uint16_t c = FONT.decode(code, 1, style);
        int index = c & 0xFF;
        // The high byte of the decoded character must mark an icon; the low byte is its index,
        // counted from 1.
        if (c >> 8 != CHAR_ICON || index < 1 || index > style->iconCount || index > FONT_ICON_ROWS) return 0;
        const Glyph& g = style->icons[index - 1];
        if (!first) first = &g;
        // All frames must share the first one's palette, because just one cursor palette row is
        // copied.
        if (g.page == FONT_PAGE_EMPTY || halfwords(g.u, g.w) > CURSOR_MAX_HW || g.h > CURSOR_MAX_H ||
            g.clutX != first->clutX || g.clutY != first->clutY)
            return 0;
        if (!artFetch(s, FONT_PAGE_HW * g.page + g.u / 4, g.v, halfwords(g.u, g.w), g.h, 4 * k, CURSOR_ROW)) return 0;
        // Frame k sits 4 * k halfwords, or 16 * k texels, to the right: frame 2 gets u = 192 + 32
        // = 224 plus the offset, and v = 128 + 44 = 172.
        gCursor[k] = {16 * (k + 12) + g.u % 4, 128 + CURSOR_ROW, g.w, g.h, g.dx, g.dy};
    }
    return artFetch(s, first->clutX, first->clutY, 16, 1, 0, ART_CURSOR_CLUT_ROW);
}

int sheetResident() {
    for (const FileSlot& s : FILE_CACHE.slots)
        if (s.file == FONT_SHEET_FILE && s.state == FILE_SLOT_READY) return 1;
    return 0;
}

// Runs once until artReset. QZK_MENU_ART starting with '0' skips the disc read and so ends as
// failed; 'e' first asks the file cache to drop the sheet. Whether the sheet is cached affects
// only the log line, as the art is read through pcReadGameFile.
void decide() {
    const char* env = getenv("QZK_MENU_ART");
    if (env && env[0] == 'e' && FILE_CACHE.free) FILE_CACHE.free(FONT_SHEET_FILE);
    int resident = sheetResident();
    int ok = 0;
    if (!(env && env[0] == '0')) {
        Sources s = {};
        uint8_t* sheet = pcReadGameFile(FONT_SHEET_FILE, &s.sheetSize);
        uint8_t* font = pcReadGameFile(FONT_IMAGE_FILE, &s.fontSize);
        s.sheet = sheet;
        s.font = font;
        s.scratch = static_cast<uint8_t*>(malloc(SCRATCH));
        ok = sheet && font && s.scratch && artBuild(s);
        free(sheet);
        free(font);
        free(s.scratch);
    }
    gState = ok ? 1 : -1;
    if (ok) {
        fprintf(stderr, "menu: window art read from the disc (the sheet is %s the game's file cache)\n",
                resident ? "in" : "NOT in");
    } else {
        memset(gArt, 0, sizeof gArt);
        fprintf(stderr, "menu: the window art could not be read from the disc, the polygon frame stays\n");
    }
}

void upload(const Lease& l, const uint16_t* pixels) {
    RECT r = {static_cast<short>(l.x), static_cast<short>(l.y), static_cast<short>(l.w), static_cast<short>(l.h)};
    LoadImage(&r, pixels);
    // Waits for the transfer, so that a later read of video memory sees these pixels.
    DrawSync(0);
}

}  // namespace

// The first call does the disc reads; later ones just return the stored result.
int artReady() {
    if (gState == 0) decide();
    return gState == 1;
}

const MfPart* artPanel() { return &gPanel; }
// The mask wraps the frame number: frame 5 gives frame 1.
const MfCursorFrame* artCursor(int frame) { return &gCursor[frame & 3]; }

// Meant to be called on each frame the screen is open. The first call saves the rectangle; later
// ones collect what the game has written there since.
void leaseEnsure(int lease) {
    if (lease < 0 || lease >= LEASE_COUNT) return;
    Lease& l = gLeases[lease];
    int n = l.w * l.h;
    GR_ReadVRAM(l.scratch, l.x, l.y, l.w, l.h);
    if (!l.held) {
        memcpy(l.backup, l.scratch, sizeof(uint16_t) * static_cast<size_t>(n));
        int kept = 0;
        for (int i = 0; i < n; i++) kept += l.backup[i] != 0;
        fprintf(stderr, "menu: %s borrows VRAM (%d,%d) %dx%d, %d halfwords of the game's kept for the close\n", l.name,
                l.x, l.y, l.w, l.h, kept);
        l.held = 1;
    } else {
        // Must come before the upload below, which would overwrite the game's new pixels.
        mfLeaseSync(l.backup, l.ours, l.scratch, n);
    }
    if (memcmp(l.scratch, l.ours, sizeof(uint16_t) * static_cast<size_t>(n)) != 0) upload(l, l.ours);
}

// Syncs one last time, so that writes made since the last leaseEnsure also reach the backup before
// it is uploaded.
void leaseRelease(int lease) {
    if (lease < 0 || lease >= LEASE_COUNT || !gLeases[lease].held) return;
    Lease& l = gLeases[lease];
    GR_ReadVRAM(l.scratch, l.x, l.y, l.w, l.h);
    mfLeaseSync(l.backup, l.ours, l.scratch, l.w * l.h);
    upload(l, l.backup);
    l.held = 0;
}

void leasesRelease() {
    for (int i = 0; i < LEASE_COUNT; i++) leaseRelease(i);
}

int leaseHeld(int lease) { return lease >= 0 && lease < LEASE_COUNT && gLeases[lease].held; }

// Forgets the leases without giving anything back to video memory; the next leaseEnsure takes a
// fresh backup.
void artReset() {
    gState = 0;
    memset(gArt, 0, sizeof gArt);
    for (Lease& l : gLeases) l.held = 0;
}
