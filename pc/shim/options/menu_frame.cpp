// The options screen's geometry and art readers. Every reader checks each
// offset against the data's size before it reads, so a damaged or modded
// file gives a refusal, never a read past its end.
#include "pc/menu_frame.h"
#include "shared/le_bytes.h"

#include <cstring>

namespace {

// The cursor cycle must stay 32 rest ticks plus four steps of 6, which is 56; a longer cycle would
// index past the step table.
enum { OPEN_STEP = 409, OPEN_FRAMES = 10, CURSOR_CYCLE = 56, CURSOR_REST = 32, CURSOR_STEP = 6 };

// Subtracting after the first test avoids computing off + len, which could wrap round and pass.
bool inside(size_t size, size_t off, size_t len) { return off <= size && len <= size - off; }


// Shares a length between two margins in proportion when they do not fit.
void margins(int length, int* a, int* b) {
    if (length >= *a + *b) return;
    // The second margin takes the remainder, so rounding never leaves a gap: length 10 with
    // margins 12 and 8 gives 6 and 4.
    int sum = *a + *b;
    *a = sum > 0 ? length * *a / sum : 0;
    *b = length - *a;
}

}  // namespace

// Frame 9 gives 3681; from frame 10 on MF_FULL itself is returned, so the end value does not
// depend on the step's rounding.
int mfOpenLevel(int frame) {
    if (frame <= 0) return 0;
    return frame < OPEN_FRAMES ? OPEN_STEP * frame : MF_FULL;
}

int mfCursorFrame(int tick) {
    if (tick < 0) return 0;
    int t = tick % CURSOR_CYCLE;
    if (t < CURSOR_REST) return 0;
    static const int steps[4] = {1, 2, 3, 2};
    // Tick 44 gives (44 - 32) / 6 = 2 and so frame 3; tick 50 gives index 3 and goes back to frame
    // 2.
    return steps[(t - CURSOR_REST) / CURSOR_STEP];
}

int mfArrowOffset(int tick) { return mfCursorFrame(tick); }

// Narrows the gap to zero before it touches the padding. Widths 30 and 50 with room 100, pad 6 and
// gap 8 need 112; gap 0 still needs 104, pad 5 needs 100, so the tabs become 40 and 60 wide at x 0
// and 40. The returned total can still exceed the room when the bare widths do.
int mfTabLayout(const int* widths, int n, int room, int pad, int gap, int* x, int* w) {
    if (n <= 0) return 0;
    int sum = 0;
    for (int i = 0; i < n; i++) sum += widths[i];
    auto total = [&] { return 2 * pad * n + gap * (n - 1) + sum; };
    while (total() > room && gap > 0) gap--;
    while (total() > room && pad > 0) pad--;
    int t = total();
    int at = t < room ? (room - t) / 2 : 0;
    for (int i = 0; i < n; i++) {
        w[i] = widths[i] + 2 * pad;
        x[i] = at;
        at += w[i] + gap;
    }
    return t;
}

// Picks the run of tabs to show around the current one and returns its length. If all fit, no
// arrow space is set aside. Otherwise four 20-wide tabs with pad 5, gap 2, room 100 and arrows of
// 10 leave a limit of 80: from current 1 the run takes tab 2 (62 used), then neither neighbour
// fits, so first is 1 and the result 2.
int mfTabWindow(const int* widths, int n, int current, int room, int pad, int gap, int arrowW, int* first) {
    if (n <= 0) {
        *first = 0;
        return 0;
    }
    int all = gap * (n - 1);
    for (int i = 0; i < n; i++) all += widths[i] + 2 * pad;
    if (all <= room) {
        *first = 0;
        return n;
    }
    if (current < 0) current = 0;
    if (current >= n) current = n - 1;
    int limit = room - 2 * arrowW;
    // The current tab is counted without a test against the limit, so the run holds at least that
    // one.
    int lo = current, hi = current, used = widths[current] + 2 * pad;
    for (bool grew = true; grew;) {
        grew = false;
        if (hi + 1 < n && used + gap + widths[hi + 1] + 2 * pad <= limit) {
            used += gap + widths[++hi] + 2 * pad;
            grew = true;
        }
        if (lo > 0 && used + gap + widths[lo - 1] + 2 * pad <= limit) {
            used += gap + widths[--lo] + 2 * pad;
            grew = true;
        }
    }
    *first = lo;
    return hi - lo + 1;
}

// Cuts art into up to nine pieces, so `out` needs room for nine. Margins that meet or overlap in
// the art are refused, which leaves the middle at least one source pixel.
int mfSlice9(int w, int h, int artW, int artH, int left, int right, int top, int bottom, MfSlice* out) {
    if (w < 1 || h < 1 || left < 0 || right < 0 || top < 0 || bottom < 0 || left + right >= artW ||
        top + bottom >= artH)
        return 0;
    // Only the target margins shrink; the source cuts keep their full size, so a small box
    // squeezes its corners instead of cropping them.
    int l = left, r = right, t = top, b = bottom;
    margins(w, &l, &r);
    margins(h, &t, &b);
    const int sx[4] = {0, left, artW - right, artW}, sy[4] = {0, top, artH - bottom, artH};
    const int dx[4] = {0, l, w - r, w}, dy[4] = {0, t, h - b, h};
    int count = 0;
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            MfSlice s = {dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row],
                         sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
            if (s.dw > 0 && s.dh > 0 && s.sw > 0 && s.sh > 0) out[count++] = s;
        }
    }
    return count;
}

// Finds `frame` in a list of id bytes ended by 255; the first match's position selects the frame's
// offset. A negative `which` picks the part with the largest area, the earlier one on a tie.
// Callers must go by the result, since `out` is also written when the chosen part has no positive
// size.
int mfSheetPart(const uint8_t* file, size_t size, int frame, int which, MfPart* out) {
    if (!inside(size, 0, 4)) return 0;
    size_t block = leU32(file);
    if (!inside(size, block, 8)) return 0;
    size_t partsAt = leU32(file + block), idsAt = leU32(file + block + 4);
    // At least one table entry is required, which also keeps the subtraction below from wrapping.
    // The offset table fills the space from byte 8 to the parts: partsAt 48 means 10 frames.
    if (partsAt < 12) return 0;
    size_t frames = (partsAt - 8) / 4;
    for (size_t i = 0;; i++) {
        if (!inside(size, block + idsAt, i + 1) || i >= frames) return 0;
        int id = file[block + idsAt + i];
        if (id == 255) return 0;
        if (id != frame) continue;
        if (!inside(size, block + 8 + 4 * i, 4)) return 0;
        size_t fr = block + leU32(file + block + 8 + 4 * i);
        if (fr < block || !inside(size, fr, 2)) return 0;
        int count = leS16(file + fr);
        if (count <= 0) return 0;
        int pick = which;
        long best = -1;
        MfPart chosen = {};
        for (int k = 0; k < count; k++) {
            if (which >= 0 && k != which) continue;
            size_t entry = fr + 6 + 6 * static_cast<size_t>(k);
            if (!inside(size, entry, 2)) return 0;
            int index = leS16(file + entry);
            if (index < 0) return 0;
            size_t part = block + partsAt + 14 * static_cast<size_t>(index);
            if (!inside(size, part, 14)) return 0;
            MfPart p = {leS16(file + part), leS16(file + part + 2), leS16(file + part + 4),
                        leS16(file + part + 6), leS16(file + part + 8), leS16(file + part + 10)};
            long area = static_cast<long>(p.w) * p.h;
            if (which >= 0 || area > best) {
                best = area;
                chosen = p;
                pick = k;
            }
        }
        // A `which` beyond the count matched no entry in the loop and is refused here.
        if (pick < 0 || pick >= count) return 0;
        *out = chosen;
        return chosen.w > 0 && chosen.h > 0;
    }
}

// Control bytes 1 to 127 copy that many bytes, higher ones repeat the next byte n - 128 times, and
// 0 ends the data. After the 8 skipped bytes, 3 A B C 133 D 0 unpacks to A B C and five D,
// returning 8. Data that runs out before the 0 gives -1, with `dst` possibly partly filled.
int mfRlenUnpack(const uint8_t* src, size_t size, uint8_t* dst, size_t cap) {
    if (size <= 8) return -1;
    size_t at = 8, out = 0;
    while (at < size) {
        int n = src[at++];
        if (n == 0) return static_cast<int>(out);
        if (n < 128) {
            if (!inside(size, at, static_cast<size_t>(n)) || !inside(cap, out, static_cast<size_t>(n))) return -1;
            memcpy(dst + out, src + at, static_cast<size_t>(n));
            at += static_cast<size_t>(n);
            out += static_cast<size_t>(n);
        } else {
            size_t run = static_cast<size_t>(n - 128);
            if (at >= size || !inside(cap, out, run)) return -1;
            memset(dst + out, src[at++], run);
            out += run;
        }
    }
    return -1;
}

// The resulting pixels point into `file`, or into `scratch` for packed entries, so that buffer
// must stay unchanged as long as the image is used.
int mfArchiveImage(const uint8_t* file, size_t size, int index, uint8_t* scratch, size_t cap, MfImage* out) {
    if (index < 0 || !inside(size, 0, 4)) return 0;
    size_t table = leU32(file);
    size_t slot = table + 4 * static_cast<size_t>(index);
    if (slot < table || !inside(size, slot, 4)) return 0;
    size_t rel = leU32(file + slot);
    if (rel == 0) return 0;
    // Entry offsets count from the table, not from the start of the file.
    size_t at = table + rel;
    if (at < table || !inside(size, at, 4)) return 0;
    const uint8_t* tim = file + at;
    size_t len = size - at;
    if (memcmp(tim, "RLEN", 4) == 0) {
        int got = mfRlenUnpack(tim, len, scratch, cap);
        if (got < 0) return 0;
        tim = scratch;
        len = static_cast<size_t>(got);
    }
    if (len < 20 || leU32(tim) != 16 || (leU32(tim + 4) & 7) != 2) return 0;
    size_t image = 8;
    if (leU32(tim + 4) & 8) {
        size_t clutLen = leU32(tim + 8);
        image = 8 + clutLen;
        // The first test catches a length so large that adding 8 wrapped round.
        if (image < clutLen || !inside(len, image, 12)) return 0;
    }
    if (!inside(len, image, 12)) return 0;
    int w = leS16(tim + image + 8), h = leS16(tim + image + 10);
    if (w <= 0 || h <= 0 || !inside(len, image + 12, static_cast<size_t>(w) * static_cast<size_t>(h) * 2)) return 0;
    *out = MfImage{w, h, tim + image + 12};
    return 1;
}

// A rectangle that leaves the image is refused whole, not clipped. `stride` counts pixels, not
// bytes.
int mfImageCopy(const MfImage* image, int x, int y, int w, int h, uint16_t* dst, int stride) {
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > image->w || y + h > image->h || stride < w) return 0;
    for (int r = 0; r < h; r++) {
        const uint8_t* src = image->px + (static_cast<size_t>(y + r) * image->w + x) * 2;
        for (int c = 0; c < w; c++) dst[r * stride + c] = static_cast<uint16_t>(src[2 * c] | src[2 * c + 1] << 8);
    }
    return 1;
}

// Values equal to `ours` are taken as our own writes and skipped; other new values go into
// `backup`. With ours 5 5 5, backup 1 2 3 and cur 5 2 9, only the last cell changes, to 9, and the
// result is 1.
int mfLeaseSync(uint16_t* backup, const uint16_t* ours, const uint16_t* cur, int n) {
    int changed = 0;
    for (int i = 0; i < n; i++) {
        if (cur[i] != ours[i] && cur[i] != backup[i]) {
            backup[i] = cur[i];
            changed++;
        }
    }
    return changed;
}
