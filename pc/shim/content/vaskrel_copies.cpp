// Copies of an own fighter's motions and effects files: a motion slot that
// fills the empty ones, the held last pose ended on the partner side (whose
// fighters never leave it), and technique scripts of other fighters placed in
// its effects, turned for its side of the field. Each copy is a virtual file;
// the disc's files stay as they are. Mods rebuild these archives, so every
// offset is checked against the file's length.
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/script_mirror.h"
#include "pc/pfs.h"
#include "pc/vaskrel_internal.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// HOLD_FRAME is the value endHold looks for in a step, and STEPS_MAX stops its walk when a damaged
// list has no STEP_END. MOTION_TABLE is the slot table's size in bytes, 4 * 62 = 248.
enum {
    MOTION_SLOTS = 62,
    MOTION_TABLE = 4 * MOTION_SLOTS,
    STEP = 8,
    STEPS_MAX = 256,
    STEP_END = 0x7FFF,
    HOLD_FRAME = 0x8000,
    HOLD_SLOT_FIRST = 2,
    HOLD_SLOT_SKIPPED = 12,
    COPY_WHY_MAX = 200,
};

// A whole disc file through the disc reader.
struct DiscFile {
    // Heap memory handed over by the reader and freed in the destructor; null means there is
    // nothing to use, so callers test this and not len.
    uint8_t* bytes = nullptr;
    int32_t len = 0;
    // The high half of a reference is the file number and the low half an entry inside that file,
    // so a zero high half names no disc file.
    explicit DiscFile(uint32_t ref) {
        VaskrelDiscReader read = vaskrelDiscReader();
        if ((ref >> 16) != 0 && read) bytes = read((int32_t)(ref >> 16), &len);
        // A buffer without a positive length counts as a failed read; dropping it here lets the
        // callers cast len to size_t.
        if (bytes && len <= 0) {
            free(bytes);
            bytes = nullptr;
        }
    }
    ~DiscFile() { free(bytes); }
    // A copy would free the same buffer twice.
    DiscFile(const DiscFile&) = delete;
    DiscFile& operator=(const DiscFile&) = delete;
};

// Ends the first held pose of one slot's steps.
void endHold(uint8_t* file, size_t len, int64_t at) {
    // The bounds check comes before each step is read, so a walk that runs off the file simply
    // ends.
    for (int k = 0; k < STEPS_MAX && vaskrelInside(at, STEP, len); k++, at += STEP) {
        uint8_t* step = file + at;
        if (leU16(step) == STEP_END) return;
        // A hold is a step whose second word is 0 and whose third is HOLD_FRAME. Overwriting those
        // last two words keeps the step's 8 bytes in place, so no later offset moves.
        if (leU16(step + 2) == 0 && leU16(step + 4) == HOLD_FRAME) {
            leSet16(step + 4, 0xFFFF);
            leSet16(step + 6, 0);
            return;
        }
    }
}

// The fighter info row of an original creature (null when none).
const uint8_t* infoOf(int32_t id, int* kind) {
    size_t len = 0;
    const uint8_t* file = vaskrelFighters(&len);
    int index = 0;
    // Works on the held fighters file; index is needed just for the lookup, while kind goes back
    // to the caller, who reads the donor's side from it.
    return vaskrelFighterEntry(file, len, id, &index, kind) ? vaskrelFighterInfo(file, len, index, *kind) : nullptr;
}

// The donor's script of a source into out, converted for the row; 0 after the
// refusal line.
bool donorScript(const char* name, const VaskrelScript& s, bool enemySide, ScriptPlace to, std::vector<uint8_t>* out) {
    int kind = 0;
    const uint8_t* info = infoOf(s.donor, &kind);
    // Without an info row the reference becomes 0, which DiscFile takes as no file, so a missing
    // donor and an unreadable archive end in the same refusal below.
    const uint32_t ref = info ? leU32(info + 8) : 0;
    DiscFile file(ref);
    int64_t at = 0;
    int slots = 0;
    const bool table = file.bytes && vaskrelSlotTable(file.bytes, (size_t)file.len, (int)(ref & 0xFFFF), &at, &slots);
    // Slot entries are relative to the table's start, so a zero entry gives off == at, which the
    // next test treats as an empty slot.
    const int64_t off = table && s.donorSlot < slots ? at + leU32(file.bytes + at + 4 * s.donorSlot) : 0;
    if (!table || off == at || !vaskrelInside(off, 1, (size_t)file.len)) {
        const char* why = !info || !file.bytes ? "its effects archive is not a disc file"
                          : !table             ? "its effects archive has no slot table"
                                               : nullptr;
        plogLine(kLogVaskrel,
                 "%s: field \"model.scripts.%d\" rejected: qzk:vaskrel/%d has no script in slot %d of its effects "
                 "archive%s%s%s\n",
                 name, s.slot, s.donor, s.donorSlot, why ? " (" : "", why ? why : "", why ? ")" : "");
        return false;
    }
    // The script's own length is not known yet, so the converter gets everything up to the end of
    // the file as its limit.
    const size_t avail = (size_t)(file.len - off);
    // Height comes first and distance second, the same order in which vaskrelScriptsCopy builds
    // the target place; both are signed 16-bit values in the info row.
    const ScriptPlace from = {(int16_t)leU16(info + 24), (int16_t)leU16(info + 16)};
    out->assign(avail, 0);
    char why[COPY_WHY_MAX + 1] = "out of memory";
    // The output has as much room as the input, and a negative result means refusal. The text put
    // in why beforehand is what gets logged if the converter leaves it alone.
    const int n = scriptConvert(file.bytes + off, avail, kind >= VASKREL_ENEMY_KIND, from, enemySide, to, out->data(),
                                avail, why, sizeof why);
    if (n < 0) {
        plogLine(kLogVaskrel, "%s: field \"model.scripts.%d\" rejected: qzk:vaskrel/%d slot %d: %s\n", name, s.slot,
                 s.donor, s.donorSlot, why);
        return false;
    }
    // Cuts the buffer from the input's length down to the bytes really written, since the caller
    // appends the whole vector.
    out->resize((size_t)n);
    if (plogOn(kLogVaskrel, PLOG_MODS))
        plogLine(kLogVaskrel, "vaskrel \"%s\": slot %d is qzk:vaskrel/%d's slot %d (%d bytes, %s)\n", name, s.slot,
                 s.donor, s.donorSlot, n,
                 (kind >= VASKREL_ENEMY_KIND) == enemySide ? "as it is" : "converted for this side");
    return true;
}

}  // namespace

// Returns a reference to the changed copy, or ref itself whenever no copy is made, so the caller
// can use the result either way.
uint32_t vaskrelMotionsCopy(const char* name, const VaskrelOwn* own, bool partnerSide, uint32_t ref) {
    DiscFile disc(ref);
    if (!disc.bytes) return ref;
    const size_t len = (size_t)disc.len;
    // The low half of ref picks a 4-byte entry at the head of the file: for 0x00120003 that is
    // file 18, entry 3, read at byte 12.
    const int64_t entry = 4LL * (ref & 0xFFFF);
    const int64_t at = vaskrelInside(entry, 4, len) ? leU32(disc.bytes + entry) : -1;
    // The first motion has to start right behind the table, so slot 0 must hold 248; any other
    // value means a different layout, and the file is left alone.
    if (!vaskrelInside(at, MOTION_TABLE, len) || leU32(disc.bytes + at) != MOTION_TABLE) return ref;
    std::vector<uint8_t> file(disc.bytes, disc.bytes + len);
    uint8_t* table = file.data() + at;
    bool fill = false;
    // A negative fill means none was asked for. A fill slot that is itself empty has no motion to
    // lend, so it is refused, but the partner side's holds are still ended below.
    if (own->fill >= 0 && leU32(table + 4 * own->fill) == 0) {
        plogLine(kLogVaskrel, "vaskrel \"%s\" field \"model.fill\" rejected: slot %d of its motions is empty\n", name,
                 own->fill);
    } else if (own->fill >= 0) {
        fill = true;
        const uint32_t off = leU32(table + 4 * own->fill);
        for (int s = 0; s < MOTION_SLOTS; s++)
            if (leU32(table + 4 * s) == 0) leSet32(table + 4 * s, off);
    }
    // Runs after the filling, so filled slots are walked too: with fill 0, the slots that were
    // empty lead to slot 0's motion although the loop itself starts at slot 2.
    if (partnerSide)
        for (int s = HOLD_SLOT_FIRST; s < MOTION_SLOTS; s++) {
            const uint32_t off = leU32(table + 4 * s);
            if (s != HOLD_SLOT_SKIPPED && off != 0) endHold(file.data(), len, at + off);
        }
    // The partner side goes on to register a copy even if no hold was found.
    if (!partnerSide && !fill) return ref;
    const int32_t copy = pfsAddVirtualFile(file.data(), (int32_t)len);
    // The number has to fit the high 16 bits of the returned reference.
    if (copy < 0 || copy > 65535) {
        plogLine(kLogVaskrel, "vaskrel \"%s\": the motions copy has no file number left; the donor's file is used as is\n",
                 name);
        return ref;
    }
    if (plogOn(kLogVaskrel, PLOG_MODS))
        plogLine(kLogVaskrel, "vaskrel \"%s\": motions copy (virtual file %d), holding motions %s, empty slots %s\n", name,
                 (int)copy, partnerSide ? "end" : "kept", fill ? "play the fill slot" : "kept");
    // The copy keeps the file's layout, so the same entry number still finds the table.
    return (uint32_t)copy << 16 | (ref & 0xFFFF);
}

uint32_t vaskrelScriptsCopy(const char* name, const VaskrelOwn* own, bool enemySide, int height, int distance,
                            uint32_t ref) {
    if (own->nScripts == 0 || !vaskrelDiscReader()) return ref;
    DiscFile disc(ref);
    int64_t at = 0;
    int slots = 0;
    if (!disc.bytes) {
        plogLine(kLogVaskrel, "%s: field \"model.scripts\" rejected: its effects archive is not a disc file\n", name);
        return ref;
    }
    if (!vaskrelSlotTable(disc.bytes, (size_t)disc.len, (int)(ref & 0xFFFF), &at, &slots)) {
        plogLine(kLogVaskrel, "%s: field \"model.scripts\" rejected: its effects archive has no slot table\n", name);
        return ref;
    }
    std::vector<uint8_t> file(disc.bytes, disc.bytes + disc.len);
    const ScriptPlace to = {height, distance};
    int placed = 0;
    for (int i = 0; i < own->nScripts; i++) {
        const VaskrelScript& s = own->scripts[i];
        std::vector<uint8_t> script;
        // The other scripts are still placed after a refusal, and the refused slot keeps what it
        // had.
        if (s.slot >= slots) {
            plogLine(kLogVaskrel, "%s: field \"model.scripts.%d\" rejected: unknown slot (its effects archive has %d slots)\n",
                     name, s.slot, slots);
            continue;
        }
        if (!donorScript(name, s, enemySide, to, &script)) continue;
        // Starts each script at an even file offset. With 1001 bytes and the table at 16, one zero
        // is added and the slot entry becomes 1002 - 16 = 986.
        if (file.size() % 2) file.push_back(0);
        // Has to come before the insert, while the file's size is still the script's start. The
        // data pointer is fetched afresh because growing the vector can move it.
        leSet32(file.data() + at + 4 * s.slot, (uint32_t)((int64_t)file.size() - at));
        file.insert(file.end(), script.begin(), script.end());
        placed++;
    }
    // With every script refused the copy would equal the original, so no virtual file is spent on
    // it.
    if (placed == 0) return ref;
    // Rounds up to whole sectors with zeros; a length that already fits is unchanged.
    file.resize((file.size() + VASKREL_SECTOR - 1) / VASKREL_SECTOR * VASKREL_SECTOR, 0);
    // A size beyond the 32-bit length takes the same way out as a failed registration.
    const int32_t copy = file.size() <= INT32_MAX ? pfsAddVirtualFile(file.data(), (int32_t)file.size()) : -1;
    if (copy < 0 || copy > 65535) {
        plogLine(kLogVaskrel, "vaskrel \"%s\": the effects copy has no file number left; the donor's file is used as is\n",
                 name);
        return ref;
    }
    if (plogOn(kLogVaskrel, PLOG_MODS))
        plogLine(kLogVaskrel, "vaskrel \"%s\": effects copy (virtual file %d), %d script%s replaced\n", name, (int)copy,
                 placed, placed == 1 ? "" : "s");
    return (uint32_t)copy << 16 | (ref & 0xFFFF);
}
