/*
 * Finds the WAV files that mods supply in place of a bank's samples, converts them to ADPCM, and
 * checks a mod's whole audio folder. A lookup walks the asset layers through amFindFile until a
 * file converts, so a rejected file falls through to the next layer. amState is shared with the
 * song code: it holds the callbacks, the faults already reported, and the single folder to look in
 * during a check. audioModSetup has to run before the game's lookups find anything, while
 * audioModValidate works without it by setting that folder itself.
 */
#include "pc/audio_mod.h"

#include "pc/audio_mod_internal.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/vag.h"
#include "pc/mods.h"

#include <dirent.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

AmState amState;

namespace {

// The bank name in each of the three slots; an empty string means none is known.
char gBank[3][AM_BANK_NAME];

}  // namespace

// The callbacks are copied, so the caller's struct need not outlive the call. Null turns the
// game's lookups off. Emptying the rejected list lets each fault be reported once more.
void audioModSetup(const AudioModIo* io) {
    amState.haveIo = io != nullptr;
    if (io) amState.io = *io;
    memset(gBank, 0, sizeof gBank);
    amState.rejectedCount = 0;
}

void audioModBankOpened(int slot) {
    if (slot < 0 || slot > 2) return;
    gBank[slot][0] = 0;
    if (!amState.haveIo || !amState.io.slotBank) return;
    char name[AM_BANK_NAME];
    // The name is taken only if its terminator lies inside the buffer; otherwise the slot stays
    // empty, as it was set above.
    if (amState.io.slotBank(amState.io.ud, slot, name, sizeof name) && memchr(name, 0, sizeof name))
        memcpy(gBank[slot], name, sizeof name);
}

void audioModBankClosed(int slot) {
    if (slot >= 0 && slot <= 2) gBank[slot][0] = 0;
}

const char* audioModBankOf(int slot) { return slot >= 0 && slot <= 2 ? gBank[slot] : ""; }

// The name becomes one folder of a path, so separators, "." and ".." are refused, as is a name
// that would not fit in AM_BANK_NAME with its terminator.
bool amBankNameUsable(const char* bank) {
    return bank && bank[0] && strlen(bank) < AM_BANK_NAME && !strchr(bank, '/') && !strchr(bank, '\\') &&
           strcmp(bank, ".") != 0 && strcmp(bank, "..") != 0;
}

// Looks for rel in layer i. Callers stop at a negative result, go on to the next layer at 0, and
// otherwise read the file at out. While onlyDir is set, that folder is layer 0 and there is no
// other.
int amFindFile(int i, const char* rel, char* out, size_t cap, const char** modName) {
    if (amState.onlyDir) {
        if (i != 0) return -1;
        *modName = amState.onlyName;
        AssetLayer layer{};
        layer.root = amState.onlyDir;
        layer.mod = 0;
        return assetLayerFile(&layer, "audio", rel, out, cap);
    }
    AssetLayer layer;
    if (!assetLayerAt(i, &layer) || layer.mod < 0) return -1;
    *modName = modsNameOf(layer.mod);
    return assetLayerFile(&layer, "audio", rel, out, cap);
}

namespace {

// Whether this is the first word about path of this kind (a song is opened
// each time it starts playing; its fault is said once).
bool amFirstWord(const char* path, uint32_t kind) {
    // The kind seeds the hash, so a notice that a file is cut does not silence a later rejection
    // of the same path.
    uint32_t h = 5381 + kind;
    for (const char* p = path; *p; p++) h = h * 33 + static_cast<uint8_t>(*p);
    for (int i = 0; i < amState.rejectedCount; i++)
        if (amState.rejected[i] == h) return false;
    // Once the table is full, new faults are no longer remembered and are logged each time they
    // occur.
    if (amState.rejectedCount < AM_REJECT_MAX) amState.rejected[amState.rejectedCount++] = h;
    return true;
}

}  // namespace

void amSayCut(const char* path, const char* modName, const char* rel, const WavInfo& info) {
    if (!info.dataMissing || !amFirstWord(path, 1)) return;
    plogLine(kLogAudio,
             "%s: audio/%s is cut short: its data chunk's size runs %llu bytes past the file's end, which are skipped "
             "(it plays the %lu frames it holds)\n",
             modName ? modName : "?", rel, static_cast<unsigned long long>(info.dataMissing),
             static_cast<unsigned long>(info.frames));
}

void amReject(const char* path, const char* modName, const char* rel, const char* reason) {
    if (!amFirstWord(path, 0)) return;
    plogLine(kLogAudio, "%s: audio/%s rejected: %s\n", modName ? modName : "?", rel,
             reason && reason[0] ? reason : "unusable file");
}

namespace {

// The sample of one file, or 0 with the reason. The file is converted as it
// is read, a window at a time: only the sample it makes is held whole.
int vagFromFile(const char* path, AudioModVag* out, WavInfo* info, char* why, size_t cap) {
    WavMonoStream mono;
    if (wavMonoOpen(path, 44100, &mono, why, cap) != 0) return 0;
    *info = mono.info;
    uint32_t frames = mono.frames;
    long loopStart = -1;
    // Moves the loop to 44100 Hz, rounding to the nearest frame. loopEnd is inclusive in the WAV,
    // but end is exclusive: at 22050 Hz, k is 2 and a loop of 100..199 becomes start 200 and end
    // 400. The sample is then cut to 400 frames, as nothing after the loop's end would be heard. A
    // loop that comes out empty is ignored, and the sample plays once at full length.
    if (info->hasLoop) {
        double k = 44100.0 / info->rate;
        unsigned long start = static_cast<unsigned long>(info->loopStart * k + 0.5);
        unsigned long end = static_cast<unsigned long>((info->loopEnd + 1.0) * k + 0.5);
        if (end > frames) end = frames;
        if (start < end) {
            frames = static_cast<uint32_t>(end);
            loopStart = static_cast<long>(start);
        }
    }
    size_t size = 0;
    uint8_t* adpcm = vagEncodeFrom([](void* ud) { return wavMonoNext(static_cast<WavMonoStream*>(ud)); }, &mono,
                                   frames, loopStart, &size);
    // Read before the stream is closed. The encoder can return a buffer even when the data ran
    // out, so this flag is checked first and the buffer is freed.
    const int cut = mono.cut;
    wavMonoClose(&mono);
    if (cut) {
        free(adpcm);
        snprintf(why, cap, "the data chunk is cut");
        return 0;
    }
    if (!adpcm) {
        snprintf(why, cap, "could not be encoded");
        return 0;
    }
    out->adpcm = adpcm;
    out->size = size;
    out->loops = loopStart >= 0;
    out->frames = frames;
    return 1;
}

}  // namespace

// On 1 the caller owns out->adpcm and must release it with free; on 0 there is nothing to release.
int audioModVagReplacement(const char* bank, int sample, AudioModVag* out) {
    if ((!amState.haveIo && !amState.onlyDir) || !amBankNameUsable(bank) || sample < 1 || sample > 255) return 0;
    char rel[64];
    snprintf(rel, sizeof rel, "%s/vag_%03d.wav", bank, sample);
    char path[1024];
    const char* modName = nullptr;
    for (int i = 0;; i++) {
        int found = amFindFile(i, rel, path, sizeof path, &modName);
        if (found < 0) return 0;
        if (!found) continue;
        WavInfo info;
        char why[160] = "";
        AmSource src;
        // The source is identified before the conversion, so that amKeptPut can tell whether the
        // file changed meanwhile. If that fails, the file is still converted but not kept.
        const bool keep = amSourceOf(path, &src);
        if (!keep || !amKeptTake(path, src, out, &info)) {
            if (!vagFromFile(path, out, &info, why, sizeof why)) {
                amReject(path, modName, rel, why);
                continue;
            }
            if (keep) amKeptPut(path, src, *out, info);
        }
        amSayCut(path, modName, rel, info);
        if (plogOn(kLogAudio, PLOG_MODS))
            plogLine(kLogAudio,
                     "%s: audio/%s replaces the sample (%d Hz %s, %lu frames at 44100 Hz, %lu ADPCM bytes, %s)\n",
                     modName ? modName : "?", rel, info.rate, info.channels == 2 ? "stereo" : "mono", out->frames,
                     static_cast<unsigned long>(out->size), out->loops ? "loops" : "plays once");
        return 1;
    }
}

namespace {

enum { AM_NOT_READ, AM_SAMPLE, AM_SONG };

// What a file of a bank's folder is to the game, by its name: a sample
// (vag_NNN.wav: *num), a song (seq_<package>_<record>.wav: *num, *rec), or
// a file it never reads.
int fileKind(const char* name, int* num, int* rec) {
    // sscanf reports the number as read even when the text after it differs, so n is what proves
    // that the whole name matched. "vag_007.ogg" leaves n at -1. "vag_7.wav" is 9 characters long,
    // not 11, and is no sample either.
    int n = -1;
    const size_t len = strlen(name);
    if (len == 11 && sscanf(name, "vag_%d.wav%n", num, &n) == 1 && n == 11) return AM_SAMPLE;
    n = -1;
    if (sscanf(name, "seq_%d_%d.wav%n", num, rec, &n) == 2 && n == static_cast<int>(len)) return AM_SONG;
    return AM_NOT_READ;
}

bool sampleNumbered(int num) { return num >= 1 && num <= 255; }

// Runs the lookups the game itself uses, so a check logs the same faults. It returns 1 for a name
// of either form, even if the file was then rejected.
int validateFile(const char* folder, const char* name, const char* modName) {
    int num = 0, rec = 0;
    const size_t len = strlen(name);
    const int kind = fileKind(name, &num, &rec);
    if (kind == AM_SAMPLE) {
        AudioModVag vag;
        if (sampleNumbered(num) && audioModVagReplacement(folder, num, &vag)) free(vag.adpcm);
        return 1;
    }
    if (kind == AM_SONG) {
        // Starting the song opens it and reads its loop, which is all the check needs. A failed
        // start gives handle 0, which audioModTrackStop ignores.
        audioModTrackStop(audioModTrackStart(folder, num, rec, 0, 1, 1000));
        return 1;
    }
    // A .json beside a song may hold its loop, so it is passed over without a message. The length
    // test keeps the pointer inside the name.
    if (len > 5 && strcmp(name + len - 5, ".json") == 0) return 0;
    plogLine(kLogAudio, "%s: audio/%s/%s ignored: only vag_NNN.wav and seq_<package>_<record>.wav are read\n", modName,
             folder, name);
    return 0;
}

}  // namespace

// Tells whether one file would be accepted, without looking through the layers. rel must be
// exactly a folder and a file name, with one slash. A name that is refused leaves why untouched;
// only a file that was actually tried can fill it.
int audioModFileTakes(const char* path, const char* rel, char* why, size_t cap) {
    const char* slash = strchr(rel, '/');
    if (!slash || strchr(slash + 1, '/') || !amBankNameUsable(std::string(rel, slash).c_str())) return 0;
    // The lookups find a file in any case.
    std::string name(slash + 1);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    int num = 0, rec = 0;
    const int kind = fileKind(name.c_str(), &num, &rec);
    if (kind == AM_SONG) return amSongTakes(path, why, cap);
    AudioModVag vag;
    WavInfo info;
    if (kind != AM_SAMPLE || !sampleNumbered(num) || !vagFromFile(path, &vag, &info, why, cap)) return 0;
    free(vag.adpcm);
    return 1;
}

int audioModValidate(const char* modDir, const char* modName, int (*bankNamed)(const char* folder)) {
    char audio[1024];
    if (!portJoin(audio, sizeof audio, modDir, "audio")) {
        plogLine(kLogAudio, "%s: the mod's folder path is too long; its audio is not read\n", modName ? modName : modDir);
        return 0;
    }
    // A folder that a link takes out of the mod is refused, as the game's
    // lookups refuse it, and nothing in it is listed.
    DIR* top = assetFileRefused(audio) ? nullptr : opendir(audio);
    if (!top) return 0;
    void* sinkCtx = nullptr;
    const AudioModSink* sink = audioModSinkInUse(&sinkCtx);
    audioModSetSink(audioModSilentSink(), nullptr);
    // From here to the end of the loop the lookups see this mod alone and play into the silent
    // sink. Nothing in between may return early, or the game would be left in that state.
    amState.onlyDir = modDir;
    amState.onlyName = modName;
    int count = 0;
    const char* mod = modName ? modName : "?";
    while (struct dirent* d = readdir(top)) {
        if (d->d_name[0] == '.') continue;
        char sub[1400];
        if (!portJoin(sub, sizeof sub, audio, d->d_name) || assetFileRefused(sub)) continue;
        // What the lookups never name: the game reads nothing of it.
        if (!portIsDir(sub)) {
            plogLine(kLogAudio,
                     "%s: audio/%s ignored: the sounds are read in their bank's folder, audio/<BANK>/vag_NNN.wav and "
                     "audio/<BANK>/seq_<package>_<record>.wav\n",
                     mod, d->d_name);
            continue;
        }
        if (strlen(d->d_name) > AM_BANK_NAME - 1) {
            plogLine(kLogAudio, "%s: audio/%s/ ignored: a sound bank's folder name has at most %d characters\n", mod,
                     d->d_name, AM_BANK_NAME - 1);
            continue;
        }
        // Without a bankNamed callback, any folder name is accepted.
        if (bankNamed && !bankNamed(d->d_name)) {
            plogLine(kLogAudio,
                     "%s: audio/%s/ ignored: the disc has no sound bank called %s (the folders of data/audio/ are "
                     "the banks' names)\n",
                     mod, d->d_name, d->d_name);
            continue;
        }
        DIR* bank = opendir(sub);
        if (!bank) continue;
        while (struct dirent* e = readdir(bank))
            if (!modsNameHidden(e->d_name, ".wav"))
                count += validateFile(d->d_name, e->d_name, mod);
        closedir(bank);
    }
    closedir(top);
    // These point to the caller's strings and must not outlive the call; clearing them also gives
    // the lookups their layers back.
    amState.onlyDir = nullptr;
    amState.onlyName = nullptr;
    audioModSetSink(sink, sinkCtx);
    return count;
}
