// The validator's look at sound files a bank never asks for: a sample past
// the bank's count or a record past its package's. The game replaces only
// what a bank plays, so such a file is never heard, and nothing else says so.
#include "pc/mod_validate.h"

#include "pc/audio_export.h"
#include "pc/disc_exports.h"
#include "pc/log_channels.h"
#include "pc/mods.h"
#include "pc/plog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The game asks for samples 1 to this many at most.
enum { SAMPLES_ASKED_MAX = 255 };

// The disc's bank of a mod's folder name (matched as the layers match it,
// without regard to case), or false.
bool bankNamed(const char* folder, AudioExportBank* out) {
    for (int i = 0; pcAudioBank(nullptr, i, out); i++)
        if (out->name[0] && strcasecmp(out->name, folder) == 0) return true;
    return false;
}

void checkFile(const char* modName, const char* folder, const AudioExportBank& bank, const AudioBankShape& shape,
               const char* file) {
    const size_t len = strlen(file);
    int num = 0, rec = 0, n = -1;
    if (len == 11 && sscanf(file, "vag_%d.wav%n", &num, &n) == 1 && n == 11) {
        const int last = std::min<int>(shape.samples, SAMPLES_ASKED_MAX);
        if (num >= 1 && num <= last) return;
        if (last < 1)
            plogLine(kLogAudio, "%s: audio/%s/%s ignored: bank %s has no samples\n", modName, folder, file, bank.name);
        else
            plogLine(kLogAudio, "%s: audio/%s/%s ignored: bank %s has samples 1 to %d (vag_001.wav to vag_%03d.wav)\n",
                     modName, folder, file, bank.name, last, last);
        return;
    }
    n = -1;
    if (sscanf(file, "seq_%d_%d.wav%n", &num, &rec, &n) != 2 || n != (int)len) return;
    if (num >= 0 && num < shape.packages && rec >= 0 && rec < shape.records[num]) return;
    plogLine(kLogAudio,
             "%s: audio/%s/%s ignored: bank %s has no record %d in package %d (data/audio/%s/sequences.json lists its "
             "records)\n",
             modName, folder, file, bank.name, rec, num, bank.name);
}

}  // namespace

void mvCheckAudioIndexes(const char* modDir, const char* modName) {
    if (!modDir) return;
    static const AudioExportIo io = {pcAudioBank, pcAudioFile, nullptr, pcDiscFileName};
    // A folder that names no bank is the bank-name check's to say.
    for (const auto& [folder, isDir] : mvEntries(modDir, std::string(modDir) + "/audio")) {
        AudioExportBank bank;
        AudioBankShape shape;
        if (!isDir || !bankNamed(folder.c_str(), &bank) || audioBankShape(&io, &bank, &shape) != 0) continue;
        for (const auto& [file, sub] : mvEntries(modDir, std::string(modDir) + "/audio/" + folder, ".wav"))
            if (!sub) checkFile(modName ? modName : "?", folder.c_str(), bank, shape, file.c_str());
    }
}
