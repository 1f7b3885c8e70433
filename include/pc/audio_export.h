// The sound bank export: every bank's samples as WAV files (loop and root
// note in the smpl chunk), its programs and tones in bank.json, every
// sequence of its packages as a Standard MIDI File and sequences.json, under
// data/audio/<BANK>, run whole at start, pumped, or on a worker of its own.
#pragma once

#include <cstddef>
#include <cstdint>

enum { AUDIO_BANKS_MAX = 256, AUDIO_SEPS_MAX = 8, AUDIO_BANK_NAME = 24 };

struct AudioExportBank {
    int32_t id;
    char name[AUDIO_BANK_NAME];
    int32_t headFile, bodyFile;
    int32_t vhIndex, bodyIndex;
    int32_t sepCount;
    int32_t seps[AUDIO_SEPS_MAX];
};

// bank: 1 while i names a bank. file: 1 with a malloc'd copy of the whole
// engine file (freed by the caller). name (optional): 1 and the disc path of
// engine file `file`, which names a file the disc could not give.
struct AudioExportIo {
    int (*bank)(void* ud, int i, AudioExportBank* out);
    int (*file)(void* ud, int32_t file, uint8_t** bytes, int32_t* len);
    void* ud;
    int (*name)(void* ud, int32_t file, char* path, int cap);
};

struct AudioExportStats {
    int32_t vags, programs, tones, packages, sequences, loopingSequences, loopingVags;
    int64_t bytes;
};

// ends: 0 no end flag, 1 stop, 2 loop.
struct AudioVagInfo {
    uint32_t frames;
    int ends;
    uint32_t loopStart, loopEnd;
};

// Places one file of the bank; 0 when it was placed.
typedef int (*AudioExportPut)(void* ud, const char* rel, const void* bytes, size_t len);

void audioExportSetup(const char* dataDir, const AudioExportIo* io);
int audioExportRequest(const char* spec);
int audioExportRequestEx(const char* spec, int force);
int audioExportRun(const char* spec);
int audioExportStart(const char* spec, int force);
void audioExportPump(int budgetMs);
int audioExportActive();
void audioExportCounts(int* done, int* failed, int* total);
int audioExportBuilt();
const char* audioExportStatus();
void audioExportShutdown();
// Whether a shutdown asked the worker to stop (until the next run begins).
int audioExportStopping();
void audioExportTotals(AudioExportStats* out);

// Builds one bank through any sink: 0, or -1 with the reason in err
// (EXP_UNREAD when it is a file the disc could not give).
int audioExportBuild(const AudioExportIo* io, const AudioExportBank* bank, AudioExportPut put, void* putUd,
                     AudioExportStats* stats, char* err, size_t errCap);
// What a bank offers a mod's files: its samples (vag_001 to vag_<samples>)
// and, by package as the export numbers them, the records of each (-1 for a
// package that does not parse).
struct AudioBankShape {
    int32_t samples;
    int32_t packages;
    int32_t records[AUDIO_SEPS_MAX];
};
// 0 with the shape of the bank, -1 when its header cannot be read.
int audioBankShape(const AudioExportIo* io, const AudioExportBank* bank, AudioBankShape* out);
// Decodes one ADPCM sample into out (room for len / 16 x 28 samples): the
// samples written.
uint32_t audioVagDecode(const uint8_t* adpcm, size_t len, int16_t* out, AudioVagInfo* info);
