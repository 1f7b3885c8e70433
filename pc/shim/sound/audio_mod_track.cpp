// Songs that replace sequence records: opened at the record's start, held in
// memory up to a limit or streamed from the file, fed to an output stream.
#include "pc/audio_mod_internal.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/snd_volume.h"

#include <cstdlib>
#include <cerrno>
#include <cstring>

// Guards the tracks and their serials. The public track functions take it, and the helpers they
// call expect it held: the mutex is not recursive, so a helper that locked it again would hang.
std::mutex amLock;

namespace {

AmTrack gTracks[AM_TRACKS];
int gSerial;
// Bytes of PCM a song may take in memory before it is streamed instead; 0 means kDefaultMemLimit.
size_t gMemLimit;

const size_t kDefaultMemLimit = 8388608;

// A handle is a track's serial, not its index, so the handle of an ended song does not reach a
// later song in the same entry. Serials start at 1, which leaves 0 for "no track".
AmTrack* trackOf(int handle) {
    if (handle <= 0) return nullptr;
    for (AmTrack& t : gTracks)
        if (t.used && t.serial == handle) return &t;
    return nullptr;
}

int clampPermille(int v) { return v < 0 ? 0 : v > 1000 ? 1000 : v; }

void applyGain(AmTrack* t) {
    void* ctx;
    const AudioModSink* sink = audioModSinkInUse(&ctx);
    int user = sndUserGainPermille(t->music ? SND_VOL_MUSIC : SND_VOL_EFFECTS);
    // Both levels are in thousandths: a track at 800 with the user's volume at 500 gives 400.
    sink->setGain(ctx, t->id, t->permille * user / 1000);
}

// A reader holds either an open file or the decoded PCM. Zeroing it afterwards makes a second
// close harmless.
void readerClose(AmReader* rd) {
    if (rd->f) fclose(rd->f);
    free(rd->pcm);
    memset(rd, 0, sizeof *rd);
}

void trackFree(AmTrack* t) {
    void* ctx;
    const AudioModSink* sink = audioModSinkInUse(&ctx);
    sink->close(ctx, t->id);
    readerClose(&t->rd);
    free(t->buf);
    memset(t, 0, sizeof *t);
}

// Up to want frames into out; fewer only at the song's end.
uint32_t gather(AmReader* rd, int16_t* out, uint32_t want) {
    int ch = rd->info.channels;
    uint32_t got = 0;
    while (got < want) {
        // loopEnd is the last frame played, so the wrap comes one past it. With a loop of
        // 100..199, a position of 150 and 120 frames wanted, the first pass gives 50 frames, the
        // position goes back to 100, and the second pass gives the other 70.
        if (rd->loop && rd->pos > rd->loopEnd) rd->pos = rd->loopStart;
        uint32_t limit = rd->loop ? rd->loopEnd + 1 : rd->info.frames;
        if (rd->pos >= limit) break;
        uint32_t n = want - got < limit - rd->pos ? want - got : limit - rd->pos;
        if (rd->pcm) {
            memcpy(out + static_cast<size_t>(got) * ch, rd->pcm + static_cast<size_t>(rd->pos) * ch,
                   static_cast<size_t>(n) * ch * 2);
        } else {
            uint32_t r = wavReadFrames(rd->f, &rd->info, rd->pos, out + static_cast<size_t>(got) * ch, n);
            if (r < n) {
                // A file cut short ends the song where it breaks off.
                rd->loop = 0;
                // With the loop off and the length set to what was read, the next pass finds the
                // position at the limit and stops.
                rd->info.frames = rd->pos + r;
                n = r;
            }
        }
        got += n;
        rd->pos += n;
    }
    return got;
}

// Fills the sink as far as it has room, then frees the track once its last chunk has been played.
// A paused track is left alone entirely. The track may be gone on return, so callers must not use
// t afterwards.
void trackPump(AmTrack* t) {
    if (t->paused) return;
    void* ctx;
    const AudioModSink* sink = audioModSinkInUse(&ctx);
    while (!t->eof && sink->room(ctx, t->id) >= AM_TRACK_FRAMES) {
        uint32_t n = gather(&t->rd, t->buf, AM_TRACK_FRAMES);
        if (n) sink->queue(ctx, t->id, t->buf, static_cast<int>(n));
        // A short chunk marks the end of the song; the track lives on until the sink has played
        // what is queued.
        if (n < AM_TRACK_FRAMES) t->eof = 1;
    }
    // Done on every pump, so a change of the user's volume reaches songs already playing. It also
    // gives a new OpenAL stream its first audible gain, as that opens at 0.
    applyGain(t);
    if (t->eof && sink->queued(ctx, t->id) <= 0) {
        if (plogOn(kLogAudio, PLOG_TRACE)) plogLine(kLogAudio, "track %d played to its end\n", t->serial);
        trackFree(t);
    }
}

// The song of one file in rd, or 0 with the reason.
int openSong(const char* path, AmReader* rd, char* why, size_t cap) {
    memset(rd, 0, sizeof *rd);
    char kind[80];
    FILE* f = portOpenFileStream(path, kind, sizeof kind);
    if (!f) return snprintf(why, cap, "%s", errno == ENOENT ? "cannot open the file" : kind), 0;
    if (wavInfoRead(f, &rd->info, why, cap) != 0) {
        if (!why[0]) snprintf(why, cap, "cannot open the file");
        fclose(f);
        return 0;
    }
    size_t limit = gMemLimit ? gMemLimit : kDefaultMemLimit;
    // Counted in 64 bits, so a long song cannot wrap round and pass as small. One minute of stereo
    // at 44100 Hz is 10584000 bytes, over the default limit, and is streamed; the same minute in
    // mono is 5292000 bytes and is held in memory.
    uint64_t bytes = static_cast<uint64_t>(rd->info.channels) * rd->info.frames * 2;
    if (bytes > limit) {
        rd->f = f;
        return 1;
    }
    // malloc(0) may return null, which would look like a lack of memory, so an empty song asks for
    // one byte.
    rd->pcm = static_cast<int16_t*>(malloc(bytes ? bytes : 1));
    bool whole = rd->pcm && wavReadFrames(f, &rd->info, 0, rd->pcm, rd->info.frames) == rd->info.frames;
    fclose(f);
    if (!whole) {
        free(rd->pcm);
        rd->pcm = nullptr;
        return snprintf(why, cap, "the data chunk is cut or does not fit in memory"), 0;
    }
    return 1;
}

// The loop of the song: its description for the log.
const char* songLoop(AmReader* rd, const char* path, const char* modName, const char* rel, int loopForever) {
    if (rd->info.hasLoop && rd->info.loopStart <= rd->info.loopEnd && rd->info.loopStart < rd->info.frames) {
        rd->loop = 1;
        rd->loopStart = rd->info.loopStart;
        rd->loopEnd = rd->info.loopEnd < rd->info.frames ? rd->info.loopEnd : rd->info.frames - 1;
        return "loops from the smpl chunk";
    }
    char jpath[1024], jrel[80];
    size_t pl = strlen(path), rl = strlen(rel);
    // Replaces the four characters of ".wav", so seq_1_02.wav looks for seq_1_02.json. path and
    // rel must therefore end in that extension.
    snprintf(jpath, sizeof jpath, "%.*s.json", static_cast<int>(pl - 4), path);
    snprintf(jrel, sizeof jrel, "%.*s.json", static_cast<int>(rl - 4), rel);
    char kind[80];
    FILE* j = portOpenFileStream(jpath, kind, sizeof kind);
    // Having no .json is normal and is not logged; other failures to open it are.
    if (!j && errno != ENOENT) amReject(jpath, modName, jrel, kind);
    if (j) {
        char text[512];
        size_t n = fread(text, 1, sizeof text, j);
        fclose(j);
        char why[200] = "";
        // A full buffer may mean that more text follows, so the file can have at most 511 bytes.
        if (n >= sizeof text)
            amReject(jpath, modName, jrel, "too long");
        else if (!amJsonLoop(text, n, rd->info.frames, &rd->loopStart, &rd->loopEnd, why, sizeof why))
            amReject(jpath, modName, jrel, why);
        else {
            rd->loop = 1;
            return "loops from the json";
        }
    }
    if (loopForever && rd->info.frames > 0) {
        rd->loop = 1;
        rd->loopStart = 0;
        rd->loopEnd = rd->info.frames - 1;
        return "loops the whole file";
    }
    return "plays once";
}

// Returns the new track's handle, or 0 when the game should play its own sequence. amLock must be
// held.
int trackStartLocked(const char* bank, int ordinal, int record, int loopForever, int music, int permille) {
    if ((!amState.haveIo && !amState.onlyDir) || !amBankNameUsable(bank) || ordinal < 0 || record < 0) return 0;
    // The record number may be written with or without a leading zero: record 3 matches
    // seq_1_03.wav, then seq_1_3.wav. From record 10 on the two names are equal and the second is
    // skipped. Both are tried in one layer before the next, and a rejected file does not end the
    // search.
    char rels[2][64];
    snprintf(rels[0], sizeof rels[0], "%s/seq_%d_%02d.wav", bank, ordinal, record);
    snprintf(rels[1], sizeof rels[1], "%s/seq_%d_%d.wav", bank, ordinal, record);
    AmReader rd;
    char path[1024];
    const char* modName = nullptr;
    const char* rel = nullptr;
    for (int i = 0; !rel; i++) {
        int found = 0;
        for (int k = 0; k < 2 && !rel; k++) {
            if (k == 1 && strcmp(rels[0], rels[1]) == 0) break;
            found = amFindFile(i, rels[k], path, sizeof path, &modName);
            if (found < 0) return 0;
            if (!found) continue;
            char why[200] = "";
            if (openSong(path, &rd, why, sizeof why))
                rel = rels[k];
            else
                amReject(path, modName, rels[k], why);
        }
    }
    amSayCut(path, modName, rel, rd.info);
    const char* loopText = songLoop(&rd, path, modName, rel, loopForever);
    const char* who = modName ? modName : "?";
    AmTrack* t = nullptr;
    for (AmTrack& c : gTracks)
        if (!c.used && !t) t = &c;
    if (!t) {
        plogLine(kLogAudio, "%s: no free song track, the game's sequence plays\n", bank);
        readerClose(&rd);
        return 0;
    }
    void* ctx;
    const AudioModSink* sink = audioModSinkInUse(&ctx);
    int id = sink->open(ctx, rd.info.channels, rd.info.rate);
    // Room for two channels, so the buffer serves mono and stereo songs alike.
    int16_t* buf = id >= 0 ? static_cast<int16_t*>(malloc(AM_TRACK_FRAMES * 2 * sizeof(int16_t))) : nullptr;
    if (!buf) {
        if (id >= 0) sink->close(ctx, id);
        plogLine(kLogAudio, "%s: audio/%s has no audio output, the game's sequence plays\n", who, rel);
        readerClose(&rd);
        return 0;
    }
    memset(t, 0, sizeof *t);
    t->used = 1;
    t->serial = ++gSerial;
    t->id = id;
    t->music = music;
    t->permille = clampPermille(permille);
    // The file or PCM now belongs to the track, so rd must not be closed from here on.
    t->rd = rd;
    t->buf = buf;
    if (plogOn(kLogAudio, PLOG_MODS)) {
        plogLine(kLogAudio, "%s: audio/%s replaces the sequence (%d Hz %s, %lu frames, %s, %s)\n", who, rel,
                 rd.info.rate, rd.info.channels == 2 ? "stereo" : "mono", static_cast<unsigned long>(rd.info.frames),
                 rd.f ? "streamed" : "in memory", loopText);
        if (rd.loop)
            plogLine(kLogAudio, "%s: loop frames %lu..%lu\n", who, static_cast<unsigned long>(rd.loopStart),
                     static_cast<unsigned long>(rd.loopEnd));
    }
    // Saved before the pump, because a song without frames ends at once and trackFree zeroes the
    // entry. The returned handle then matches no track.
    int serial = t->serial;
    trackPump(t);
    return serial;
}

}  // namespace

// Opens the song and closes it again, without taking a track or an output stream. A song within
// the memory limit is read whole; of a longer one only the WAV's info is read.
int amSongTakes(const char* path, char* why, size_t cap) {
    AmReader rd;
    if (!openSong(path, &rd, why, cap)) return 0;
    readerClose(&rd);
    return 1;
}

int audioModTrackStart(const char* bank, int ordinal, int record, int loopForever, int music, int permille) {
    std::lock_guard<std::mutex> hold(amLock);
    return trackStartLocked(bank, ordinal, record, loopForever, music, permille);
}

void audioModTrackLevel(int handle, int permille) {
    std::lock_guard<std::mutex> hold(amLock);
    if (AmTrack* t = trackOf(handle)) {
        t->permille = clampPermille(permille);
        applyGain(t);
    }
}

void audioModTrackPause(int handle, int on) {
    std::lock_guard<std::mutex> hold(amLock);
    AmTrack* t = trackOf(handle);
    // A repeated request stops here and does not reach the sink.
    if (!t || t->paused == (on != 0)) return;
    t->paused = on != 0;
    void* ctx;
    audioModSinkInUse(&ctx)->pause(ctx, t->id, t->paused);
}

void audioModTrackStop(int handle) {
    std::lock_guard<std::mutex> hold(amLock);
    if (AmTrack* t = trackOf(handle)) {
        if (plogOn(kLogAudio, PLOG_TRACE)) plogLine(kLogAudio, "track %d stopped\n", t->serial);
        trackFree(t);
    }
}

// True until a pump finds the queue played out or the track is stopped; a paused track stays
// active.
int audioModTrackActive(int handle) {
    std::lock_guard<std::mutex> hold(amLock);
    return trackOf(handle) != nullptr;
}

// Has to be called often enough to refill the sink before it runs dry, and it is also what retires
// finished songs.
void audioModPump() {
    std::lock_guard<std::mutex> hold(amLock);
    for (AmTrack& t : gTracks)
        if (t.used) trackPump(&t);
}

void audioModSetMemLimit(size_t bytes) {
    std::lock_guard<std::mutex> hold(amLock);
    // Takes effect for songs opened from now on; tracks already started keep their file or PCM.
    gMemLimit = bytes;
}
