// The names and places the partner export, the art packer and the training
// loader share: partner keys and training folder names formed from the disc's
// English texts, where each partner's portrait cells and icon sit on the menu
// screens, and the cutting of those cells out of a screen's texture pages.
#include "pc/ext_chunk_io.h"
#include "pc/partner_export.h"
#include "pc/text_file.h"
#include "shared/le_bytes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns disc texts into folder names and menu sheets into cut-out pictures. peSlugsFromText parses
// a text file and passes its entries through peSlug, and the partner and training variants differ
// in the entries they ask for and in how they treat empty or equal names. For pictures,
// peScreenOfPages or a screen number selects a screen, peSheetFrame finds a frame in its sheet,
// peArtCell cuts that frame out of the pages, and peStrip joins cells into one image. Failures
// show as 0, -1, null or an empty name.
struct NameScreen {
    const char *name, *sheet, *pages;
    int entry;
};
// A row's index is the screen number that the peScreen functions take. The last column picks the
// sheet within the sheet file; stgtrain alone uses 3, the others 0.
const NameScreen kScreens[PE_SCREENS] = {
    {"stplnmet", "SCREEN/NAMEDTCS", "SCREEN/NAMEDTTM", 0},  {"stvkname", "NAMEENT/STVKNMCS", "NAMEENT/STVKNMTM", 0},
    {"stgvklab", "VKLB/STVKLBCS", "VKLB/STVKLBTM", 0},      {"ststatus", "SCREEN/STSTATCS", "SCREEN/STSTATTM", 0},
    {"stgtrain", "TRAINING/STTRNGCS", "TRAINING/STTRNGTM", 3}, {"stfgtrep", "SCREEN/STFRPTCS", "SCREEN/STFRPTTM", 0},
    {"stgmcard", "MCARD/STMCRDCS", "MCARD/STMCRDTM", 0},
};

// The portrait runs fill frames 0 to 28 without a gap: 7 with 4 cells covers 7 to 10, and the next
// run starts at 11. Icons take 40 to 47. The table is not const because peLayout fills in the
// field file name.
PeLayout gLayout[PE_PARTNERS] = {
    {7, 4, 42, ""}, {14, 3, 44, ""}, {11, 3, 43, ""}, {3, 4, 41, ""},
    {25, 4, 47, ""}, {0, 3, 40, ""}, {17, 4, 45, ""}, {21, 4, 46, ""},
};

// Parallel to kTrainFiles: index 5 pairs text 29 with TRANIN10. A change to one list needs the
// same change in the other.
const int kTrainNameText[PE_TRAININGS] = {19, 20, 21, 22, 23, 29, 30, 31, 32, 33, 34, 35};
const char* const kTrainFiles[PE_TRAININGS] = {"TRANIN00", "TRANIN01", "TRANIN02", "TRANIN03",
                                               "TRANIN04", "TRANIN10", "TRANIN11", "TRANIN12",
                                               "TRANIN13", "TRANIN14", "TRANIN15", "TRANIN16"};

// An archive name from installed data goes into paths and JSON: only a
// disc-style name of 1 to 8 upper-case letters, numerals and "_" is taken.
bool plainFileName(const char* s) {
    size_t n = 0;
    for (; s && s[n]; n++)
        if (n >= 8 || !(isupper((unsigned char)s[n]) || isdigit((unsigned char)s[n]) || s[n] == '_')) return false;
    // Null and empty names both end here with a count of 0 and are refused.
    return n > 0;
}

}  // namespace

// Lower-cases ASCII letters and digits and turns each run of anything else between them into one
// hyphen: "A. b!" becomes "a-b". Returns 0 with an empty string when nothing usable is found.
int peSlug(const char* text, char* out, int cap) {
    if (!out || cap <= 0) return 0;
    out[0] = 0;
    // One place is kept for the terminator, even when cap is smaller than the general key limit.
    const int max = cap - 1 < PE_KEY_MAX ? cap - 1 : PE_KEY_MAX;
    int n = 0;
    bool gap = false;
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; p++) {
        if (!(*p < 0x80 && isalnum(*p))) {
            // Remembers a gap only after a kept character, so leading punctuation gives no hyphen.
            // The hyphen itself waits for the next letter or digit.
            gap = n > 0;
            continue;
        }
        if (gap) {
            if (n >= max) break;
            out[n++] = '-';
            gap = false;
        }
        // The hyphen may just have taken the last place. The loop then ends here and the trim
        // below removes it.
        if (n >= max) break;
        out[n++] = (char)tolower(*p);
    }
    while (n > 0 && out[n - 1] == '-') n--;
    out[n] = 0;
    return n > 0;
}

void peSlugsFromText(const uint8_t* bytes, size_t len, const int* entries, int n, char (*out)[PE_NAME_CAP]) {
    // Clearing the names first means that a missing or unreadable text file leaves them empty, not
    // undefined.
    for (int i = 0; i < n; i++) out[i][0] = 0;
    if (!bytes || !len) return;
    TcDoc doc = {};
    char err[128];
    if (tcDocParse(bytes, len, &doc, err, sizeof err) != 0) return;
    const TcLang* lang = tcDocLang(&doc, -1);
    for (int i = 0; lang && i < n; i++) {
        char* text = tcEntryText(lang, entries[i]);
        if (text) peSlug(text, out[i], PE_NAME_CAP);
        free(text);
    }
    tcDocFree(&doc);
}

void peNamesFromText(const uint8_t* bytes, size_t len, char keys[PE_PARTNERS][PE_NAME_CAP]) {
    static const int entries[PE_PARTNERS] = {1, 2, 3, 4, 5, 6, 7, 8};
    peSlugsFromText(bytes, len, entries, PE_PARTNERS, keys);
}

void peTrainFolders(const uint8_t* bytes, size_t len, char names[PE_TRAININGS][PE_NAME_CAP]) {
    peSlugsFromText(bytes, len, kTrainNameText, PE_TRAININGS, names);
    for (int i = 0; i < PE_TRAININGS; i++) {
        if (!names[i][0]) snprintf(names[i], PE_NAME_CAP, "training-%d", i + 1);
        // Compares with every earlier name and starts over after a rename, since the new name may
        // equal one already passed. Three folders called "gym" become "gym", "gym-2" and
        // "gym-2-3", because the second rename builds on the first.
        for (int k = 2, j = 0; j < i;) {
            if (strcmp(names[i], names[j]) != 0) {
                j++;
                continue;
            }
            char base[41];
            snprintf(base, sizeof base, "%s", names[i]);
            snprintf(names[i], PE_NAME_CAP, "%s-%d", base, k++);
            j = 0;
        }
    }
}

int peTrainNameEntry(int i) { return i >= 0 && i < PE_TRAININGS ? kTrainNameText[i] : -1; }
const char* peTrainFile(int i) { return i >= 0 && i < PE_TRAININGS ? kTrainFiles[i] : nullptr; }

// Refreshes the field file name on every call, so it follows what sprPartnerFile reports now. A
// name that is not plain becomes empty. The pointer leads into the shared table.
const PeLayout* peLayout(int partner) {
    if (partner < 0 || partner >= PE_PARTNERS) return nullptr;
    PeLayout& l = gLayout[partner];
    const char* f = sprPartnerFile(partner);
    snprintf(l.fieldFile, sizeof l.fieldFile, "%s", plainFileName(f) ? f : "");
    return &l;
}

// Needs an exact match, letter case included: "AAA/DAT/TRAINING/STTRNGTM.BIN" gives screen 4 and
// entry 3. Without a match entry is left untouched.
int peScreenOfPages(const char* discPath, int* entry) {
    char path[64];
    for (int s = 0; discPath && s < PE_SCREENS; s++) {
        snprintf(path, sizeof path, "AAA/DAT/%s.BIN", kScreens[s].pages);
        if (strcmp(path, discPath) != 0) continue;
        if (entry) *entry = kScreens[s].entry;
        return s;
    }
    return -1;
}

const char* peScreenName(int s) { return s >= 0 && s < PE_SCREENS ? kScreens[s].name : nullptr; }
const char* peScreenSheet(int s) { return s >= 0 && s < PE_SCREENS ? kScreens[s].sheet : nullptr; }
const char* peScreenPages(int s) { return s >= 0 && s < PE_SCREENS ? kScreens[s].pages : nullptr; }
int peScreenEntry(int s) { return s >= 0 && s < PE_SCREENS ? kScreens[s].entry : -1; }

int peSheetFrame(const uint8_t* b, size_t len, int id, PeFrame* out) {
    *out = PeFrame{};
    if (!b || len < 16) return 0;
    // A is where the table of parts starts and B where the id list starts; the frame offsets fill
    // the space from byte 8 to A. An A below 12 would leave no room for even one offset.
    const uint32_t A = leU32(b), B = leU32(b + 4);
    if (A < 12 || A % 4 || A >= B || B >= len) return 0;
    // The id list ends at 255, and never names more frames than the offset
    // list between byte 8 and the parts table holds.
    int slot = -1;
    // The position of the id in its list is also its position in the offset list. With A = 48 at
    // most ten ids are looked at.
    for (uint32_t i = 0; i < (A - 8) / 4 && B + i < len && b[B + i] != 255; i++)
        if (b[B + i] == id) {
            slot = (int)i;
            break;
        }
    if (slot < 0) return 0;
    const uint32_t off = leU32(b + 8 + 4 * slot);
    if (off >= len || len - off < 6) return 0;
    const int count = (int16_t)leU16(b + off);
    // A frame record is 6 bytes of header and 6 bytes for each placed part.
    if (count < 1 || len - off < 6 + 6ull * count) return 0;
    const int part = (int16_t)leU16(b + off + 6);
    if (part < 0 || (uint32_t)part >= (B - A) / 14) return 0;
    // Only the first part is described, with the full count in parts, so callers wanting a simple
    // cell check that parts is 1.
    const uint8_t* p = b + A + 14 * part;
    *out = PeFrame{id,
                   count,
                   (int16_t)leU16(p),
                   (int16_t)leU16(p + 2),
                   (int16_t)leU16(p + 4),
                   (int16_t)leU16(p + 6),
                   (int16_t)leU16(p + 8),
                   (int16_t)leU16(p + 10),
                   (int16_t)leU16(p + 12),
                   (int16_t)leU16(b + off + 2),
                   (int16_t)leU16(b + off + 8),
                   (int16_t)leU16(b + off + 10)};
    return 1;
}

// Writes one byte per texel, so idx must hold w * h bytes. Page 0 is required for every frame
// because the palette is read from it, wherever the texels lie.
int peArtCell(const PePages* pg, const PeFrame* f, uint8_t* idx, uint16_t pal[16]) {
    if (!pg || !f || f->mode != 0 || f->w <= 0 || f->h <= 0 || f->u < 0 || f->v < 0 || pg->n < 1 || !pg->tim[0] ||
        pg->tim[0]->mode != 2)
        return 0;
    const int page = f->u / 256, col = f->u % 256;
    const ImgTim* t = page < pg->n ? pg->tim[page] : nullptr;
    const ImgTim* p0 = pg->tim[0];
    const int row = f->row + f->clutY;
    if (!t || t->mode != 2 || col + f->w > 4 * t->iw || f->v + f->h > t->ih || row < 0 || row >= p0->ih ||
        f->clutX < 0 || f->clutX + 16 > p0->iw)
        return 0;
    for (int y = 0; y < f->h; y++)
        for (int x = 0; x < f->w; x++) {
            const uint8_t* w = t->img + 2 * ((size_t)(f->v + y) * t->iw + (col + x) / 4);
            idx[y * f->w + x] = (uint8_t)((leU16(w) >> (4 * ((f->u + x) % 4))) & 15);
        }
    for (int c = 0; c < 16; c++) pal[c] = (uint16_t)leU16(p0->img + 2 * ((size_t)row * p0->iw + f->clutX + c));
    return 1;
}

int peStrip(const uint8_t* cells, int n, int cw, int ch, const uint16_t pal[16], ImgPic* out) {
    *out = ImgPic{};
    // These limits also keep the sizes within an int: 64 cells of 1024 by 1024 make 67,108,864
    // bytes.
    if (!cells || n < 1 || cw < 1 || ch < 1 || n > 64 || cw > 1024 || ch > 1024) return -1;
    out->w = n * cw;
    out->h = ch;
    out->depth = 4;
    out->nColors = 16;
    out->px = (uint8_t*)malloc((size_t)out->w * ch);
    if (!out->px) return -1;
    // The input has the cells one below the other, the output side by side. With 32 by 32 cells,
    // the first row of cell 1 is read at byte 1024 and written at column 32.
    for (int c = 0; c < n; c++)
        for (int y = 0; y < ch; y++) memcpy(out->px + (size_t)y * out->w + c * cw, cells + ((size_t)c * ch + y) * cw, cw);
    for (int k = 0; k < 16; k++) imgColor(pal[k], &out->rgb[3 * k], &out->alpha[k]);
    return 0;
}
