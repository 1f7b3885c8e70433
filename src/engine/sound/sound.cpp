// The sound front: packed sound codes to sound-library calls, and the bank
// loader (head archive, then sample body, then the sequence packages).
#include "engine/sound.h"

#include <cstdio>
#include <cstring>

#include "engine/file.h"
#include "engine/heap.h"
#include "libspu.h"
#include "pc/snd_lib.h"
#include "pc/snd_sep.h"
#include "pc/snd_voice.h"
#include "pc/gfx_host.h"

uint8_t SOUND_HEAD_BUFFER_0[SOUND_HEAD_SIZE_0];
uint8_t SOUND_HEAD_BUFFER_1[SOUND_HEAD_SIZE];
uint8_t SOUND_HEAD_BUFFER_2[SOUND_HEAD_SIZE];
uint8_t* const SOUND_HEAD_BUFFERS[SOUND_SLOTS] = {SOUND_HEAD_BUFFER_0, SOUND_HEAD_BUFFER_1, SOUND_HEAD_BUFFER_2};
const int32_t SOUND_HEAD_SIZES[SOUND_SLOTS] = {SOUND_HEAD_SIZE_0, SOUND_HEAD_SIZE, SOUND_HEAD_SIZE};
const int32_t SOUND_SPU_ADDRS[SOUND_SLOTS] = {0x1010, 0x49C10, 0x62410};

SoundState SOUND = {{},
                    {},
                    {0},
                    0,
                    {},
                    initSound,
                    playSound,
                    soundKeyOn,
                    soundKeyOff,
                    loadSoundBank,
                    loadSoundBankInto,
                    updateSoundLoading,
                    isSoundLoading,
                    stopAllSounds,
                    stopSound,
                    fadeOutSound};

namespace {

enum { RECORDS_PER_PACKAGE = 16, INIT_LOAD_ROUNDS = 100000 };

// Bytes of each slot's head buffer that the last load filled.
int32_t gHeadBytes[SOUND_SLOTS];

int fadeTicks() { return NTSC_MODE ? 60 : 50; }

// A member of the archive in a slot's head buffer, bounded by what the load
// copied: its bytes up to the end of the copy in *avail; null when the member
// or its offset lies outside.
uint8_t* headMember(int slot, int32_t key, size_t* avail) {
    size_t have = size_t(gHeadBytes[slot]);
    size_t member = size_t(key & 0xFFFF);
    if (member * 4 + 4 > have) return nullptr;
    uint32_t offset;
    memcpy(&offset, SOUND_HEAD_BUFFERS[slot] + member * 4, 4);
    if (offset >= have) return nullptr;
    *avail = have - offset;
    return SOUND_HEAD_BUFFERS[slot] + offset;
}

// A file's sector span in bytes, as the file table has it, but never more than
// the block the cache made for it.
int64_t fileBytes(int32_t file) {
    int32_t sectors = FILE_TABLE.getSectorCount(file), held = 0;
    if (fileCacheHeld(file, &held) && held < sectors) sectors = held;
    return sectors > 0 ? int64_t(sectors) * 2048 : 0;
}

// Sound RAM from a slot's address up to the next slot's (the end of sound RAM
// for the last): a body longer than that would overwrite another bank's samples.
unsigned long slotRamBytes(int slot) {
    unsigned long end = slot + 1 < SOUND_SLOTS ? (unsigned long)SOUND_SPU_ADDRS[slot + 1] : SPU_RAM_SIZE;
    return end - (unsigned long)SOUND_SPU_ADDRS[slot];
}

// The bank a code names, as its slot; -1 for an id outside 1-71 or not held.
int slotOfCode(int32_t code) {
    int bank = soundCodeBank(code);
    return bank >= 1 && bank < SOUND_BANKS ? findSoundBank(bank) : -1;
}

// The library's package id for a sequence code, or 0 when the code's package
// index is not one the slot opened.
int packageOf(const SoundBank& b, int32_t code) {
    int index = soundCodePackage(code);
    return index < b.numSeqs && index < SOUND_MAX_SEQS ? b.seqs[index] : 0;
}

void closeSlot(SoundBank& b) {
    if (b.vabId == -1) return;
    for (int i = 0; i < b.numSeqs && i < SOUND_MAX_SEQS; i++) {
        for (int r = 0; r < RECORDS_PER_PACKAGE; r++) SsSepStop(b.seqs[i], short(r));
        SsSepClose(b.seqs[i]);
    }
    SsVabClose(b.vabId);
    b.vabId = -1;
    b.numSeqs = 0;
}

void failLoad(SoundBank& b, const char* why) {
    fprintf(stderr, "snd: bank %d: %s; the bank plays nothing\n", b.id, why);
    if (b.vabId != -1) SsVabClose(b.vabId);
    b.vabId = -1;
    b.numSeqs = 0;
    SOUND.loader.state = 0;
}

// State 1: copy the head archive and open its VAB header.
bool loadHead(SoundBank& b, int slot, const SoundFiles& f) {
    if (FILE_CACHE.isLoading(f.headFile)) return false;
    uint8_t* data = FILE_CACHE.load(f.headFile);
    int64_t bytes = fileBytes(f.headFile);
    if (!data || bytes > SOUND_HEAD_SIZES[slot]) {
        if (data) FILE_CACHE.free(f.headFile);
        char why[128];
        snprintf(why, sizeof why, "head file %d (%lld bytes) does not fit the slot's %d bytes", f.headFile,
                 (long long)bytes, SOUND_HEAD_SIZES[slot]);
        failLoad(b, data ? why : "head file could not be read");
        return false;
    }
    memcpy(b.headBuffer, data, size_t(bytes));
    gHeadBytes[slot] = int32_t(bytes);
    FILE_CACHE.free(f.headFile);
    size_t avail = 0;
    uint8_t* vh = headMember(slot, f.vhIndex, &avail);
    b.vabId = vh ? short(sndVabOpenBounded(vh, avail, slot, (unsigned long)b.spuAddr)) : -1;
    if (b.vabId == -1) {
        failLoad(b, "no VAB header in its head file");
        return false;
    }
    FILE_CACHE.request(f.bodyFile);
    SOUND.loader.state = 2;
    return true;
}

// State 2: send the sample body to sound RAM.
bool loadBody(SoundBank& b, int slot, const SoundFiles& f) {
    if (FILE_CACHE.isLoading(f.bodyFile)) return false;
    HEAP.lock();  // the host's heap moves nothing; the call keeps the console's order
    uint8_t* body = FILE_CACHE.getEntry(uint32_t(f.bodyEntry));
    uint8_t* file = FILE_CACHE.load(f.bodyFile);
    int64_t offset = int64_t(uintptr_t(body) - uintptr_t(file)), bytes = fileBytes(f.bodyFile);
    size_t avail = body && file && offset >= 0 && offset < bytes ? size_t(bytes - offset) : 0;
    unsigned long need = sndVabBodyBytes(b.vabId);
    char why[160] = "";
    if (!body || need > avail)
        snprintf(why, sizeof why, "the sample body of file %d is shorter than its header says", f.bodyFile);
    else if (need > slotRamBytes(slot))
        snprintf(why, sizeof why, "the sample body of file %d (%lu bytes) does not fit the slot's %lu bytes of sound memory",
                 f.bodyFile, need, slotRamBytes(slot));
    if (why[0]) {
        FILE_CACHE.free(f.bodyFile);
        failLoad(b, why);
        return false;
    }
    b.vabId = SsVabTransBody(body, b.vabId);
    SOUND.loader.state = 3;
    return true;
}

// State 3: open the bank's sequence packages from the head buffer.
void loadFinish(SoundBank& b, int slot, const SoundFiles& f) {
    HEAP.lock();
    FILE_CACHE.free(f.bodyFile);
    int n = 0;
    for (const int32_t* e = f.seps; *e && n < SOUND_MAX_SEQS; e++) {
        size_t avail = 0;
        uint8_t* sep = headMember(slot, *e, &avail);
        b.seqs[n++] = sep ? short(sndSepOpenBounded(sep, avail, b.vabId)) : -1;
    }
    b.numSeqs = int16_t(n);
    SOUND.loader.state = 0;
}

}  // namespace

int findSoundBank(int32_t bankId) {
    for (int i = 0; i < SOUND_SLOTS; i++)
        if (SOUND.banks[i].id == bankId) return i;
    return -1;
}

void initSound() {
    SsSetTableSize(reinterpret_cast<char*>(SOUND.seqTable), 6, 16);
    SsSetTickMode(NTSC_MODE ? 4096 : 4146);
    SsStart2();
    SsSetMVol(127, 127);
    SsSetSerialAttr(0, 0, 1);
    SsSetSerialVol(0, 127, 127);
    SsUtSetReverbType(3);
    SsUtSetReverbDepth(0, 0);
    SsUtReverbOn();
    for (int i = 0; i < SOUND_SLOTS; i++) {
        SOUND.banks[i].vabId = -1;
        SOUND.banks[i].numSeqs = 0;
        SOUND.banks[i].headBuffer = SOUND_HEAD_BUFFERS[i];
        SOUND.banks[i].spuAddr = SOUND_SPU_ADDRS[i];
    }
    SOUND.loader = {nullptr, 0, 0};
    sndSepSetMusicQuery(soundIsMusic);
    loadSoundBankInto(0, 1);
    // The cache serves a file within a round; the bound keeps a broken disc
    // from hanging the start.
    for (int round = 0; SOUND.isLoading(); round++) {
        if (round == INIT_LOAD_ROUNDS) {
            fprintf(stderr, "snd: bank 1 did not load; the game starts without its sounds\n");
            failLoad(SOUND.banks[0], "loading stalled");
            break;
        }
        FILE_CACHE.update();
        SOUND.updateLoading();
    }
}

int16_t playSound(int32_t code) {
    int slot = slotOfCode(code);
    if (slot < 0) return 0;
    if (slot == 1 || slot == 2) SOUND.lastSlot = slot;
    if (uint32_t(code) & SOUND_MUSIC) {
        int32_t current = SOUND.music.load();
        if (current == code) return 0;
        if (current != 0) SOUND.stopSound(current);
        SOUND.music = code;
    }
    SoundBank& b = SOUND.banks[slot];
    if (uint32_t(code) & SOUND_EFFECT)
        return SsUtKeyOn(b.vabId, short(soundCodeProg(code)), short(soundCodeTone(code)), short(soundCodeNote(code)),
                         0, 127, 127);
    int p = packageOf(b, code);
    if (!p) return -1;
    short r = short(soundCodeRecord(code));
    SsSepStop(short(p), r);
    SsSepSetVol(short(p), r, 127, 127);
    SsSepPlay(short(p), r, 1, 1);
    return -1;
}

void stopSound(int32_t code) {
    int slot = slotOfCode(code);
    if ((uint32_t(code) & SOUND_EFFECT) || slot < 0) return;
    int p = packageOf(SOUND.banks[slot], code);
    if (!p) return;
    SsSepStop(short(p), short(soundCodeRecord(code)));
    int32_t expected = code;
    SOUND.music.compare_exchange_strong(expected, 0);
}

void fadeOutSound(int32_t code) {
    int slot = slotOfCode(code);
    if ((uint32_t(code) & SOUND_EFFECT) || slot < 0) return;
    int p = packageOf(SOUND.banks[slot], code);
    if (!p) return;
    SsSepSetDecrescendo(short(p), short(soundCodeRecord(code)), 128, fadeTicks());
    int32_t expected = code;
    SOUND.music.compare_exchange_strong(expected, 0);
}

void stopAllSounds() {
    for (SoundBank& b : SOUND.banks) {
        if (b.vabId == -1) continue;
        for (int i = 0; i < b.numSeqs && i < SOUND_MAX_SEQS; i++)
            for (int r = 0; r < RECORDS_PER_PACKAGE; r++) SsSepStop(b.seqs[i], short(r));
    }
    SsUtAllKeyOff(0);
    SOUND.music = 0;
}

int16_t soundKeyOn(int32_t slot, int32_t prog, int32_t note) {
    if (slot < 0 || slot >= SOUND_SLOTS) return -1;
    return SsUtKeyOn(SOUND.banks[slot].vabId, short(prog), 0, short(note), 0, 127, 127);
}

void soundKeyOff(int32_t code, int32_t voice) {
    int slot = slotOfCode(code);
    if (voice == -1 || slot < 0) return;
    SsUtKeyOff(short(voice), SOUND.banks[slot].vabId, short(soundCodeProg(code)), short(soundCodeTone(code)),
               short(soundCodeNote(code)));
}

void loadSoundBank(int32_t bankId) {
    if (SOUND.banks[1].id == bankId || SOUND.banks[2].id == bankId) return;
    int target = SOUND.lastSlot == 1 ? 2 : 1;
    SOUND.loadBankInto(target, bankId);
    SOUND.lastSlot = target;
}

void loadSoundBankInto(int32_t slot, int32_t bankId) {
    if (slot < 0 || slot >= SOUND_SLOTS || bankId < 1 || bankId >= SOUND_BANKS) {
        fprintf(stderr, "snd: no sound bank %d for slot %d (banks 1-%d, slots 0-%d)\n", bankId, slot,
                SOUND_BANKS - 1, SOUND_SLOTS - 1);
        return;
    }
    // A load still running is abandoned cleanly: its slot holds no bank.
    SoundLoader& l = SOUND.loader;
    if (l.state != 0 && l.slot != slot) {
        SoundBank& old = SOUND.banks[l.slot];
        closeSlot(old);
        old.id = 0;
    }
    SoundBank& b = SOUND.banks[slot];
    b.id = bankId;
    closeSlot(b);
    l.state = 1;
    l.files = SOUND_BANK_FILES[bankId];
    l.slot = int16_t(slot);
    FILE_CACHE.request(l.files->headFile);
}

void updateSoundLoading() {
    SoundLoader& l = SOUND.loader;
    if (l.state == 0 || !l.files) return;
    SoundBank& b = SOUND.banks[l.slot];
    if (l.state == 1 && !loadHead(b, l.slot, *l.files)) return;
    if (l.state == 2 && !loadBody(b, l.slot, *l.files)) return;
    if (l.state == 3) {
        if (!SsVabTransCompleted(0)) return;
        loadFinish(b, l.slot, *l.files);
    }
}

int32_t isSoundLoading() { return SOUND.loader.state != 0 ? 1 : 0; }

int soundIsMusic(int sepId, int rec) {
    int32_t m = SOUND.music.load();
    if (m <= 0) return 0;
    int slot = slotOfCode(m);
    if (slot < 0) return 0;
    int p = packageOf(SOUND.banks[slot], m);
    return p != 0 && p == sepId && rec == soundCodeRecord(m) ? 1 : 0;
}
