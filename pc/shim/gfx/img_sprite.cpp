// Field sprite archives: one disc file per walking character, holding frame
// TIMs, timed animations and a set table. An archive becomes an editable
// folder: one indexed PNG per frame and a "sprite.json" describing the rest.
#include "pc/images.h"
#include "pc/json_out.h"

#include "pc/log_channels.h"
#include "pc/manifest.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// TABLE_MAX is in bytes: 4096 / 4 words gives the 1024 of ENTRIES_MAX, so the two must stay in
// step.
enum { TABLE_MAX = 4096, ENTRIES_MAX = 1024, PARTNERS = 8, SPRITE_NAME_MAX = 40 };

// Ids have gaps, so the table is searched; a set whose id is not listed is written without a name.
const struct {
    int id;
    const char* name;
} kSetNames[] = {
    {1, "STAND"},        {4, "WALK"},          {5, "RUN"},          {6, "STOP"},          {8, "SEARCH"},
    {17, "GAUGE_START"}, {18, "GAUGE_RESULT"}, {19, "GAUGE_PLAY"},  {20, "GAUGE_WAIT"},   {21, "GAUGE_END"},
    {22, "DROP_OFF"},    {23, "FALL"},         {24, "FALL_FAR"},    {25, "LAND"},         {26, "CLIMB_UP"},
    {27, "CLIMB_DOWN"},  {28, "GET_ON_WALL"},  {29, "CLIMB_OFF_TOP"}, {30, "GET_OVER_EDGE"},
    {31, "CLIMB_OFF_BOTTOM"}, {32, "CLIMB"},   {65, "OPEN"},        {69, "USE"},          {84, "USED"},
};

// The partners' archive names come from the player's disc, installed once.
char gPartners[PARTNERS][SPRITE_NAME_MAX + 1];
// False until a non-null list is installed, and false again after a null one.
bool gHavePartners = false;

// steps is flat, four ints per step, so its size is always a multiple of 4. ok stays 0 when the
// data ran out before an end marker, and ticks is the sum of the step times.
struct Anim {
    int entry, loop, ok;
    std::vector<int> steps;  // time, frame, x, y
    long ticks;
};
// used is 0 when no animation step refers to the entry.
struct Frame {
    int entry, w, h, used;
};
// Read from a 12-byte record: the id, then five entry numbers of animations, all 16-bit.
struct SetRec {
    int id, slot[5];
};

// With a null emit nothing is written out and just the JSON text is built.
struct Out {
    SprEmitFn emit;
    void* ctx;
    const char* format;
};

// The text of one archive, emitting its frames when out has a place; false
// when it is no sprite archive.
bool process(const Out& out, const char* discPath, const uint8_t* file, size_t len, SprStats* st, std::string* json) {
    SprEntry e[ENTRIES_MAX];
    const int n = len >= 8 ? sprTable(file, len, e, ENTRIES_MAX) : 0;
    int failed = 0;
    // Two entries are the least that can hold a frame and a set table. This is the one path that
    // returns false, and json is left alone on it.
    if (n < 2) {
        plogLine(kLogImages, "%s is not a sprite archive\n", discPath);
        if (st) st->failed++;
        return false;
    }
    // The set table: the last entry, when it holds valid records.
    std::vector<SetRec> sets;
    int setEntry = n - 1;
    {
        const uint8_t* p = file + e[setEntry].off;
        // Records run until an id of 0 or until fewer than 12 bytes remain.
        for (size_t at = 0; at + 12 <= e[setEntry].len; at += 12) {
            SetRec r;
            r.id = leS16(p + at);
            if (r.id == 0) break;
            bool ok = true;
            for (int k = 0; k < 5; k++) {
                r.slot[k] = leS16(p + at + 2 + 2 * k);
                // Slots must name entries before the table itself. One bad slot discards all the
                // sets, since the last entry is then taken for something other than a set table.
                if (r.slot[k] < 0 || r.slot[k] >= setEntry) ok = false;
            }
            if (!ok) {
                sets.clear();
                break;
            }
            sets.push_back(r);
        }
    }
    // With no table the last entry becomes a frame candidate like the rest. No animation can be
    // found either, so every decoded frame counts as unused.
    if (sets.empty()) {
        setEntry = -1;
        plogLine(kLogImages, "%s: no set table in its last entry; frames only\n", discPath);
    }
    const int candidates = setEntry < 0 ? n : setEntry;
    // isAnim holds 0 for a possible frame, 1 for the set table and 2 for an animation. Marking
    // entries first means an animation shared by several sets is read once.
    std::vector<int> isAnim(n, 0), used(n, 0);
    if (setEntry >= 0) isAnim[setEntry] = 1;
    for (const SetRec& r : sets)
        for (int k = 0; k < 5; k++) isAnim[r.slot[k]] = 2;
    std::vector<Anim> anims;
    for (int i = 0; i < n; i++) {
        if (isAnim[i] != 2) continue;
        Anim a = {i, 0, 0, {}, 0};
        const uint8_t* p = file + e[i].off;
        size_t at = 0;
        // A step is four 32-bit words: time, frame, x, y. A time of 0 ends the list and loops, -1
        // ends it and stops; the marker needs just its own 4 bytes, hence the second length check
        // below.
        while (at + 4 <= e[i].len) {
            const int32_t t = (int32_t)leU32(p + at);
            if (t == 0 || t == -1) {
                a.loop = t == 0;
                a.ok = 1;
                break;
            }
            if (at + 16 > e[i].len) break;
            for (int k = 0; k < 4; k++) a.steps.push_back((int32_t)leU32(p + at + 4 * k));
            a.ticks += t;
            at += 16;
        }
        // The steps read so far are kept, and the JSON entry carries an error note.
        if (!a.ok) {
            plogLine(kLogImages, "%s: animation entry %d has no end marker\n", discPath, i);
            failed++;
        }
        for (size_t s = 0; s < a.steps.size(); s += 4) {
            const int f = a.steps[s + 1];
            // Only references to possible frames are marked; a step naming another entry still
            // goes into the JSON unchanged.
            if (f >= 0 && f < candidates && !isAnim[f]) used[f] = 1;
        }
        anims.push_back(std::move(a));
    }
    std::vector<Frame> frames;
    int unused = 0;
    for (int i = 0; i < candidates; i++) {
        if (isAnim[i]) continue;
        ImgPic pic;
        // An entry that does not decode counts as a failure if an animation uses it; otherwise it
        // is passed over silently.
        if (imgDecodeTim(file + e[i].off, e[i].len, nullptr, &pic) != 0) {
            if (used[i]) {
                plogLine(kLogImages, "%s: frame entry %d is not a TIM\n", discPath, i);
                failed++;
            }
            continue;
        }
        // The frame is listed before its PNG is made, so the JSON and the frame count include it
        // even if converting or writing then fails.
        frames.push_back({i, pic.w, pic.h, used[i]});
        if (!used[i]) unused++;
        if (out.emit) {
            uint8_t* png = nullptr;
            size_t pl = 0;
            char name[16];
            snprintf(name, sizeof name, "%03d.png", i);
            if (imgPicToPng(&pic, &png, &pl) != 0) {
                plogLine(kLogImages, "cannot convert frame %d of %s\n", i, discPath);
                failed++;
            } else if (out.emit(out.ctx, name, png, pl) != 0) {
                expWriteFault(kLogImages, 0, "cannot write frame %d of %s", i, discPath);
                failed++;
            }
            // png starts as null, so this also holds when the conversion produced nothing.
            free(png);
        }
        imgPicFree(&pic);
    }
    // The text is built by hand. Separators go before an item, not after it, so no list ends in a
    // comma and an empty one closes as [].
    std::string& s = *json;
    s = "{\n \"format\": \"";
    jsonAppendEscaped(&s, out.format);
    s += "\",\n \"source\": \"";
    jsonAppendEscaped(&s, strncmp(discPath, "AAA/DAT/", 8) == 0 ? discPath + 8 : discPath);
    // set_table is -1 when the archive has none.
    jsonAppendf(&s, "\",\n \"set_table\": %d,\n \"frames\": [", setEntry);
    for (size_t i = 0; i < frames.size(); i++)
        jsonAppendf(&s, "%s\n  { \"id\": %d, \"image\": \"%03d.png\", \"w\": %d, \"h\": %d%s }", i ? "," : "", frames[i].entry,
            frames[i].entry, frames[i].w, frames[i].h, frames[i].used ? "" : ", \"used\": false");
    jsonAppendf(&s, "%s],\n \"animations\": [", frames.empty() ? "" : "\n ");
    for (size_t i = 0; i < anims.size(); i++) {
        const Anim& a = anims[i];
        jsonAppendf(&s, "%s\n  { \"id\": %d, \"loop\": %s, \"ticks\": %ld%s, \"steps\": [", i ? "," : "", a.entry,
            a.loop ? "true" : "false", a.ticks, a.ok ? "" : ", \"error\": \"no end marker\"");
        // The disc order is time, frame, x, y, while the text puts frame first, hence the k + 1
        // before k.
        for (size_t k = 0; k < a.steps.size(); k += 4)
            jsonAppendf(&s, "%s{ \"frame\": %d, \"time\": %d, \"x\": %d, \"y\": %d }", k ? ", " : "", a.steps[k + 1],
                a.steps[k], a.steps[k + 2], a.steps[k + 3]);
        s += "] }";
    }
    jsonAppendf(&s, "%s],\n \"sets\": [", anims.empty() ? "" : "\n ");
    for (size_t i = 0; i < sets.size(); i++) {
        jsonAppendf(&s, "%s\n  { \"id\": %d", i ? "," : "", sets[i].id);
        for (const auto& sn : kSetNames)
            if (sn.id == sets[i].id) jsonAppendf(&s, ", \"name\": \"%s\"", sn.name);
        jsonAppendf(&s, ", \"animations\": [%d, %d, %d, %d, %d] }", sets[i].slot[0], sets[i].slot[1], sets[i].slot[2],
            sets[i].slot[3], sets[i].slot[4]);
    }
    jsonAppendf(&s, "%s],\n", sets.empty() ? "" : "\n ");
    // Five drawn slots serve eight facings: 0 to 4 run from down round to up, then 3, 2 and 1
    // return mirrored for the right-hand side.
    static const struct {
        int slot;
        bool flip;
        const char* step;
    } kDirs[8] = {{0, false, "down"}, {1, false, "down-left"}, {2, false, "left"}, {3, false, "up-left"},
                  {4, false, "up"},   {3, true, "up-right"},   {2, true, "right"}, {1, true, "down-right"}};
    s += " \"directions\": [\n";
    for (int d = 0; d < 8; d++)
        jsonAppendf(&s, "  { \"dir\": %d, \"slot\": %d, \"flip\": %s, \"step\": \"%s\" }%s", d, kDirs[d].slot,
            kDirs[d].flip ? "true" : "false", kDirs[d].step, d < 7 ? ",\n" : "\n");
    s += " ],\n";
    // No comma after the last member: the file must stay valid JSON.
    s += " \"notes\": \"Each frame is the PNG named by its id (the entry's index in the archive): a 4-bit image of w x "
         "h pixels with its own 16-colour palette. A pixel is transparent where its palette entry has alpha 0 (the "
         "PNG's transparency entry, tRNS, as the frames written here carry it); every other colour is drawn, black "
         "included, so a frame without such an entry is drawn as a box. An animation lists steps: frame is a frame "
         "id, time is how long it shows in game ticks (the engine subtracts its frame time each update), and x and y "
         "place the frame's top-left corner relative to the actor's tile position (its feet), in pixels. loop true "
         "repeats from the first step; false stops on the last frame, and the game then reports the animation done. "
         "A set is an animation set the game asks for by its id (named from the set-name table); its five "
         "animations are the slots 0 to 4, one per facing. directions says which slot each of the 8 facings uses "
         "and which are mirrored: a mirrored frame is drawn flipped horizontally and its x becomes -(w + x). used "
         "false marks a frame no animation of this file references. Edit the PNGs keeping each one's width and "
         "height, at most 16 colours and the transparent entry; this file is information only and is regenerated from "
         "the disc.\"\n";
    s += "}\n";
    // Emitted after the frames, and a failed write is counted like a failed frame.
    if (out.emit && out.emit(out.ctx, "sprite.json", (const uint8_t*)s.data(), s.size()) != 0) failed++;
    // Totals are added to, so one SprStats can gather many files but must be zeroed before the
    // first.
    if (st) {
        st->files++;
        st->frames += (int)frames.size();
        st->unused += unused;
        st->anims += (int)anims.size();
        st->sets += (int)sets.size();
        st->failed += failed;
    }
    return true;
}

}  // namespace

// Returns the number of entries, or 0 when the table is not valid. With offsets 16, 100, 60, 0 in
// a 200-byte file the entries are 44, 100 and 40 bytes long.
int sprTable(const uint8_t* file, size_t len, SprEntry* out, int max) {
    if (!file || len < 8 || max < 1) return 0;
    const uint32_t t = leU32(file);
    // The first word is the table's size as well as the first entry's offset, so it must be whole
    // words and fit the file. The upper limit also keeps offs from overflowing.
    if (t < 8 || t > TABLE_MAX || t % 4 || t > len) return 0;
    size_t offs[TABLE_MAX / 4];
    int n = 0;
    offs[n++] = t;
    for (uint32_t i = 1; i < t / 4; i++) {
        const uint32_t o = leU32(file + 4 * i);
        // A zero word ends the table early, while an offset inside the table or past the file
        // rejects the whole archive.
        if (o == 0) break;
        if (o < t || o >= len) return 0;
        offs[n++] = o;
    }
    // Entries cut off here no longer bound the others, so with a small max a kept entry can
    // stretch over dropped ones.
    n = std::min(n, std::min(max, (int)ENTRIES_MAX));
    for (int i = 0; i < n; i++) {
        // Offsets need not ascend: an entry ends at the nearest larger offset, and two entries
        // with equal offsets get the same range.
        size_t end = len;
        for (int k = 0; k < n; k++)
            if (offs[k] > offs[i] && offs[k] < end) end = offs[k];
        out[i] = SprEntry{offs[i], end - offs[i]};
    }
    return n;
}

// AAA/DAT/FIELD/SPRT/ABC_1.BIN becomes abc_1.
int sprFolder(const char* discPath, char* out, size_t cap) {
    if (!sprIsSpriteFile(discPath)) return -1;
    // 19 is the length of AAA/DAT/FIELD/SPRT/ and 4 that of .BIN; the subtraction relies on
    // sprIsSpriteFile having vouched for both.
    const size_t n = strlen(discPath) - 19 - 4;
    if (n + 1 > cap) return -1;
    for (size_t i = 0; i < n; i++) out[i] = (char)tolower((unsigned char)discPath[19 + i]);
    out[n] = 0;
    return 0;
}

// The reverse of sprFolder: abc_1 becomes AAA/DAT/FIELD/SPRT/ABC_1.BIN.
int sprDiscOf(const char* folder, char* out, size_t cap) {
    const size_t n = folder ? strlen(folder) : 0;
    if (n == 0 || n > SPRITE_NAME_MAX) return -1;
    std::string s = "AAA/DAT/FIELD/SPRT/";
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = (unsigned char)folder[i];
        // Letters, digits and underscore alone are accepted, so a folder name cannot bring in a
        // separator or a dot.
        if (!isalnum(c) && c != '_') return -1;
        s.push_back((char)toupper(c));
    }
    s += ".BIN";
    if (s.size() + 1 > cap) return -1;
    memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

// Entry 7 of ABC_1 gives sprites/abc_1/007.png; a given what replaces the numbered name. A result
// that does not fit returns -1, though out may then hold a cut-off name.
int sprName(const char* discPath, int entry, const char* what, char* out, size_t cap) {
    char folder[48];
    if (entry > 1023 || sprFolder(discPath, folder, sizeof folder) != 0) return -1;
    const int n = what ? snprintf(out, cap, "sprites/%s/%s", folder, what)
                       : snprintf(out, cap, "sprites/%s/%03d.png", folder, entry);
    return n < 0 || (size_t)n >= cap ? -1 : 0;
}

// A null list empties all the names, a null item just its own. Names are copied, cut at 40
// characters.
void sprSetPartnerFiles(const char* const names[8]) {
    gHavePartners = names != nullptr;
    for (int i = 0; i < PARTNERS; i++) snprintf(gPartners[i], sizeof gPartners[i], "%s", names && names[i] ? names[i] : "");
}

// The pointer is into the static table, so a later sprSetPartnerFiles changes the text behind it.
const char* sprPartnerFile(int partner) {
    if (!gHavePartners || partner < 0 || partner >= PARTNERS || !gPartners[partner][0]) return nullptr;
    return gPartners[partner];
}

// Takes disc paths and exported ones alike, ignoring case. Just the first sprt/ or sprites/ in the
// path is considered.
int sprPartnerOf(const char* p) {
    if (!p || !gHavePartners) return -1;
    const char* at = nullptr;
    size_t skip = 0;
    for (const char* c = p; *c && !at; c++) {
        if (strncasecmp(c, "sprt/", 5) == 0) at = c, skip = 5;
        else if (strncasecmp(c, "sprites/", 8) == 0) at = c, skip = 8;
    }
    if (!at) return -1;
    const char* name = at + skip;
    for (int i = 0; i < PARTNERS; i++) {
        const size_t n = strlen(gPartners[i]);
        // The character after the name must end it, so a partner abc matches abc.bin and
        // abc/001.png but not abc2.bin. Empty names are skipped, as they would match at once.
        if (n && strncasecmp(name, gPartners[i], n) == 0 && (name[n] == '.' || name[n] == '/' || name[n] == 0)) return i;
    }
    return -1;
}

int sprExtractAs(const char* format, SprEmitFn emit, void* ctx, const char* discPath, const uint8_t* file, size_t len,
                 SprStats* st) {
    // Local totals let the return value be this file's frames alone, while st goes on adding up.
    SprStats local = {};
    std::string json;
    // The result is not needed here: a file that is no archive shows up as one failure and 0
    // frames.
    process(Out{emit, ctx, format}, discPath, file, len, &local, &json);
    if (st) {
        st->files += local.files, st->frames += local.frames, st->unused += local.unused;
        st->anims += local.anims, st->sets += local.sets, st->failed += local.failed;
    }
    return local.frames;
}

int sprExtractTo(SprEmitFn emit, void* ctx, const char* discPath, const uint8_t* file, size_t len, SprStats* st) {
    return sprExtractAs("sprite-v1", emit, ctx, discPath, file, len, st);
}

// The caller owns the returned text and releases it with free. outLen leaves out the closing zero
// byte.
char* sprJson(const char* discPath, const uint8_t* file, size_t len, size_t* outLen, SprStats* st) {
    std::string json;
    if (!process(Out{nullptr, nullptr, "sprite-v1"}, discPath, file, len, st, &json)) return nullptr;
    char* out = (char*)malloc(json.size() + 1);
    if (!out) return nullptr;
    memcpy(out, json.c_str(), json.size() + 1);
    if (outLen) *outLen = json.size();
    return out;
}
