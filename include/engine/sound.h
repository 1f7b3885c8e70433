// The game's sound front: effects and music by packed sound code, three
// resident sound banks, and the bank loader that runs a state a frame.
#pragma once

#include <atomic>
#include <cstdint>

enum {
    SOUND_SLOTS = 3,
    SOUND_BANKS = 72,  // ids 1 to 71; entry 0 is empty
    SOUND_MAX_SEQS = 4,
    SOUND_SEQ_TABLE = 16896,
    SOUND_HEAD_SIZE_0 = 57344,
    SOUND_HEAD_SIZE = 40960,
};

// Packed sound code: bit 31 effect voice, bit 30 music, bits 18-24 bank id;
// an effect's program (11-17), tone (7-10) and note (0-6); a sequence's
// package index (8-15) and record (0-7).
enum : uint32_t { SOUND_EFFECT = 0x80000000u, SOUND_MUSIC = 0x40000000u };
inline int soundCodeBank(int32_t code) { return (code >> 18) & 0x7F; }
inline int soundCodeProg(int32_t code) { return (code >> 11) & 0x7F; }
inline int soundCodeTone(int32_t code) { return (code >> 7) & 0xF; }
inline int soundCodeNote(int32_t code) { return code & 0x7F; }
inline int soundCodePackage(int32_t code) { return (code >> 8) & 0xFF; }
inline int soundCodeRecord(int32_t code) { return code & 0xFF; }

struct SoundFiles {
    int32_t bodyFile;
    int32_t headFile;
    int32_t vhIndex;    // (head file << 16) + member
    int32_t bodyEntry;  // (body file << 16) + 0
    const int32_t* seps;  // archive entries of the packages in the head, ended by 0
};

struct SoundBank {
    int32_t id;
    int16_t vabId;
    int16_t numSeqs;
    int16_t seqs[SOUND_MAX_SEQS];
    uint8_t* headBuffer;
    int32_t spuAddr;
};

struct SoundLoader {
    const SoundFiles* files;
    int16_t state;  // 0 idle, 1 head, 2 body, 3 finish
    int16_t slot;
};

struct SoundState {
    uint8_t seqTable[SOUND_SEQ_TABLE];
    SoundBank banks[SOUND_SLOTS];
    // Read by the sequence engine's music query; one whole word.
    std::atomic<int32_t> music;
    int32_t lastSlot;
    SoundLoader loader;
    void (*init)();
    int16_t (*playSound)(int32_t code);
    int16_t (*keyOn)(int32_t slot, int32_t prog, int32_t note);
    void (*keyOff)(int32_t code, int32_t voice);
    void (*loadBank)(int32_t bankId);
    void (*loadBankInto)(int32_t slot, int32_t bankId);
    void (*updateLoading)();
    int32_t (*isLoading)();
    void (*stopAll)();
    void (*stopSound)(int32_t code);
    void (*fadeOut)(int32_t code);
};

extern SoundState SOUND;
extern uint8_t SOUND_HEAD_BUFFER_0[SOUND_HEAD_SIZE_0];
extern uint8_t SOUND_HEAD_BUFFER_1[SOUND_HEAD_SIZE];
extern uint8_t SOUND_HEAD_BUFFER_2[SOUND_HEAD_SIZE];
extern uint8_t* const SOUND_HEAD_BUFFERS[SOUND_SLOTS];
extern const int32_t SOUND_HEAD_SIZES[SOUND_SLOTS];
extern const int32_t SOUND_SPU_ADDRS[SOUND_SLOTS];
extern const SoundFiles* const SOUND_BANK_FILES[SOUND_BANKS];

int findSoundBank(int32_t bankId);
void initSound();
int16_t playSound(int32_t code);
int16_t soundKeyOn(int32_t slot, int32_t prog, int32_t note);
void soundKeyOff(int32_t code, int32_t voice);
void loadSoundBank(int32_t bankId);
void loadSoundBankInto(int32_t slot, int32_t bankId);
void updateSoundLoading();
int32_t isSoundLoading();
void stopAllSounds();
void stopSound(int32_t code);
void fadeOutSound(int32_t code);
// Whether a play of package id sepId, record rec is the current music.
int soundIsMusic(int sepId, int rec);
