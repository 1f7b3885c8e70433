// The sequence player: up to 32 plays of open packages, advanced once per tick
// of the vertical-blank callback with tempo, loops, passes and fades.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "pc/audio_mod.h"
#include "pc/snd_debug.h"
#include "pc/snd_sep.h"
#include "pc/snd_voice.h"

SndSep sndSeps[SND_SEP_SLOTS];
SndPlay sndPlays[SND_PLAYS];

namespace {

// MAX_JUMPS bounds the loop jumps of one play in one tick; SINK_VOICES is the room a sink has for
// the voices of one note.
enum { MAX_JUMPS = 7, SINK_VOICES = 16 };

// Guards the packages, the plays, the master volume, the sink and the music
// query. Taken before the voice lock and the audio mods' lock, never after.
std::mutex sndSepLock;
int16_t sndMasterL = 127, sndMasterR = 127;
// Atomic because sndTickHz, sndSetTickHz and sndEnvTickSamples use it without taking sndSepLock.
std::atomic<int> sndTickRate{50};
// Set by sndPlayDeliver just before a key-on and read in sepEngineKeyOn, since the sink's keyOn
// has no parameter for it. Both run under sndSepLock.
bool sndDeliverMusic = true;
const SndEvSink* sndSink = nullptr;
void* sndSinkCtx = nullptr;
SndMusicQuery sndMusicQuery = nullptr;

// One note can start several voices, one per tone whose range holds it. Refused tones are skipped,
// so voices[] is filled without gaps and the result counts the voices that really started.
int sepEngineKeyOn(void*, int vabId, int prog, int note, int volL, int volR, int* voices) {
    int tones[SND_TONES];
    int count = sndPickTones(vabId, prog, note, tones, SND_TONES);
    int started = 0;
    for (int i = 0; i < count; i++) {
        int v = sndKeyOnSrc(vabId, prog, tones[i], note, 0, volL, volR, sndDeliverMusic ? SND_SRC_SEP : SND_SRC_SEP_FX);
        if (v >= 0) voices[started++] = v;
    }
    return started;
}

void sepEngineKeyOff(void*, int voice) { sndKeyOff(voice); }
void sepEngineBend(void*, int voice, int msb) { sndVoiceBend(voice, msb); }

int sepIndex(const SndSep* sep) { return int(sep - sndSeps); }

// The package and record a record number names: the package's own records,
// then the flat numbering of its bank (16 records per open package of the
// same VAB, in slot order).
bool sndSepTrackFor(int sepId, int rec, SndSep** sep, int* index) {
    if (sepId < 1 || sepId > SND_SEP_SLOTS || rec < 0) return false;
    SndSep& own = sndSeps[sepId - 1];
    if (!own.evs) return false;
    if (rec < own.recCount) {
        *sep = &own;
        *index = rec;
        return true;
    }
    // With 5 records of its own, a request for record 18 gives nth 1 and remainder 2: the first
    // open package of the VAB is passed over and record 2 of the second is taken. The count drops
    // on matching packages alone, because the tests before it cut the condition short.
    int nth = rec / SND_SEP_BANK_RECS;
    for (SndSep& s : sndSeps) {
        if (!s.evs || s.vabId != own.vabId || nth-- > 0) continue;
        if (rec % SND_SEP_BANK_RECS >= s.recCount) return false;
        *sep = &s;
        *index = rec % SND_SEP_BANK_RECS;
        return true;
    }
    return false;
}

// Matches on the resolved package and record, so two record numbers that name the same score find
// the same play.
SndPlay* sndPlayFind(const SndSep* sep, int rec) {
    for (SndPlay& p : sndPlays)
        if (p.playing && p.sep == sep && p.rec == rec) return &p;
    return nullptr;
}

SndPlay* findAsked(int sepId, int rec) {
    SndSep* sep;
    int index;
    return sndSepTrackFor(sepId, rec, &sep, &index) ? sndPlayFind(sep, index) : nullptr;
}

// The package's place among the open packages of its VAB, counted from 0 in slot order; the audio
// mods get this number in place of the slot.
int sepOrdinal(const SndSep* sep) {
    int n = 0;
    for (const SndSep* s = sndSeps; s < sep; s++)
        if (s->evs && s->vabId == sep->vabId) n++;
    return n;
}

// Averages the two sides after the master volume, then squares the result onto a scale of 0 to
// 1000. Both sides at 127 give 1000; both at 64 with full master give 4096000 / 16129 = 253.
int sepModLevel(const SndPlay& p) {
    long a = ((long)(p.accL / 256) * sndMasterL / 127 + (long)(p.accR / 256) * sndMasterR / 127) / 2;
    return int(a * a * 1000 / 16129);
}

void sndPlayKeyOffHeld(SndPlay& p, int i) {
    const SndHeld& h = p.held[i];
    // The voice may have gone to another note since this one began. A changed serial shows that,
    // and a key-off now would cut the newer note. A held serial of 0 skips the check.
    unsigned long now = sndVoiceSerial(h.voice);
    if (h.serial == 0 || h.serial == now)
        sndSink->keyOff(sndSinkCtx, h.voice);
    else
        sndDebugLine("stale key-off ignored voice=%d ch=%d note=%d\n", h.voice, h.ch, h.note);
}

void stopTrack(SndPlay& p) {
    if (p.mod) audioModTrackStop(p.mod);
    p.mod = 0;
}

void sndPlayReleaseVoices(SndPlay& p) {
    for (int i = 0; i < p.heldCount; i++) sndPlayKeyOffHeld(p, i);
    p.heldCount = 0;
    stopTrack(p);
}

// Releases all voices of the note on this channel and closes the gaps in place. kept never passes
// i, so no entry is overwritten before it has been read.
void sndPlayReleaseNote(SndPlay& p, int ch, int note) {
    int kept = 0;
    for (int i = 0; i < p.heldCount; i++) {
        if (p.held[i].ch == ch && p.held[i].note == note)
            sndPlayKeyOffHeld(p, i);
        else
            p.held[kept++] = p.held[i];
    }
    p.heldCount = int16_t(kept);
}

void endPlay(SndPlay& p) {
    // The voices must go first: the memset wipes the held list and the mod handle, and nothing
    // could release them after that. It also clears playing, which frees the slot.
    sndPlayReleaseVoices(p);
    memset(&p, 0, sizeof p);
}

// Rewinds to the record's start, for a new play and for each further pass. Volume, fade and
// passesLeft are not touched, so they carry over between passes; p.sep and p.rec must already be
// set.
void sndPlayReset(SndPlay& p) {
    const SndSepRec& r = p.sep->recs[p.rec];
    p.pos256 = 0;
    p.tempo = r.tempo;
    p.nextEv = r.first;
    // -1 stands for endless looping, asked for by a count of 0 or 127; tickPlay counts down
    // positive values only.
    p.jumpsLeft = r.loopCount == 0 || r.loopCount == 127 ? -1 : int16_t(r.loopCount);
    p.playing = 1;
    p.noteLog = 0;
    p.heldCount = 0;
    for (SndChState& c : p.ch) c = {0, 127, 64, 127};
}

// Scales by one factor at a time and rounds down after each. Velocity 100 at full play volume with
// channel volume 64 gives 100 * 64 / 127 = 50, which full expression and master leave at 50.
int noteVol(const SndPlay& p, const SndChState& c, int velocity, unsigned long acc, int master) {
    return int(velocity * (long)(acc / 256) / 127 * c.vol / 127 * c.expr / 127 * master / 127);
}

void sndPlayDeliver(SndPlay& p, const SndEv& e) {
    SndChState& c = p.ch[e.ch & 15];
    switch (e.kind) {
    case SND_EV_NOTE_ON: {
        int l = noteVol(p, c, e.data, p.accL, sndMasterL), r = noteVol(p, c, e.data, p.accR, sndMasterR);
        // Only the side away from the pan is lowered: 64 leaves both as they are, 127 silences the
        // left and 0 the right.
        if (c.pan > 64)
            l = (127 - c.pan) * l / 63;
        else
            r = r * c.pan / 64;
        // A repeated note first releases its earlier voices, so one channel and note never sound
        // from two key-ons at once.
        sndPlayReleaseNote(p, e.ch, e.note);
        sndDeliverMusic = p.music != 0;
        int voices[SINK_VOICES];
        int n = sndSink->keyOn(sndSinkCtx, p.sep->vabId, c.prog, e.note, l, r, voices);
        p.noteLog++;
        for (int i = 0; i < n && i < SINK_VOICES; i++) {
            // A voice without a held entry could not be found by its note-off and might ring on,
            // so it is released at once.
            if (p.heldCount >= SND_HELD) {
                sndDebugLine("sep held voices full (%d): voice %d released\n", SND_HELD, voices[i]);
                sndSink->keyOff(sndSinkCtx, voices[i]);
                continue;
            }
            // The serial is taken right after the key-on, so that it belongs to this note when
            // sndPlayKeyOffHeld compares it.
            p.held[p.heldCount++] = {e.ch, e.note, int16_t(voices[i]), sndVoiceSerial(voices[i])};
        }
        break;
    }
    case SND_EV_NOTE_OFF:
        sndPlayReleaseNote(p, e.ch, e.note);
        break;
    case SND_EV_PROGRAM:
        c.prog = e.data;
        break;
    case SND_EV_CONTROL:
        if (e.note == 7) c.vol = e.data;
        if (e.note == 10) c.pan = e.data;
        if (e.note == 11) c.expr = e.data;
        break;
    case SND_EV_TEMPO:
        // Takes effect from the next tick, since this tick's advance was worked out before its
        // events were delivered.
        p.tempo = e.datum;
        break;
    case SND_EV_BEND:
        // A sink may leave bend null; keyOn and keyOff are called without such a check.
        if (!sndSink->bend) break;
        for (int i = 0; i < p.heldCount; i++)
            if (p.held[i].ch == e.ch) sndSink->bend(sndSinkCtx, p.held[i].voice, e.data);
        break;
    default:
        break;
    }
}

// Delivers every event up to the target tick; true when the record's events
// are all passed.
bool deliverUpTo(SndPlay& p, const SndSepRec& r, unsigned long target) {
    // nextEv counts through the whole package's event array, not from the record's start, so the
    // end is first + count.
    unsigned long end = r.first + r.count;
    while (p.nextEv < end && p.sep->evs[p.nextEv].tick <= target) {
        const SndEv& e = p.sep->evs[p.nextEv++];
        if (e.kind != SND_EV_END) sndPlayDeliver(p, e);
    }
    return p.nextEv >= end;
}

// Moves one play on by a tick: fade, then either the mod track or the score. It may end the play
// and clear p, so p must not be used as a running play afterwards. The caller holds sndSepLock.
void tickPlay(SndPlay& p, int rate) {
    if (!p.sep || !p.sep->evs || p.rec < 0 || p.rec >= p.sep->recCount) {
        endPlay(p);
        return;
    }
    if (p.fading) {
        // The levels are unsigned, so the comparison stops them at zero where a plain subtraction
        // would wrap to a huge volume.
        p.accL = p.accL > p.fadeStep ? p.accL - p.fadeStep : 0;
        p.accR = p.accR > p.fadeStep ? p.accR - p.fadeStep : 0;
        // Keeps the whole-number volumes in step, because a later decrescendo starts from them.
        p.volL = int16_t(p.accL / 256);
        p.volR = int16_t(p.accR / 256);
        if (!p.accL && !p.accR) p.fading = 0;
    }
    // A play with a mod track delivers no score events. It follows the fade and master volume
    // through the track's level and ends when the track does.
    if (p.mod) {
        audioModTrackLevel(p.mod, sepModLevel(p));
        if (!audioModTrackActive(p.mod)) {
            sndDebugLine("sep stop (wav over) id=%d rec=%d\n", sepIndex(p.sep) + 1, p.rec);
            endPlay(p);
        }
        return;
    }
    const SndSepRec& r = p.sep->recs[p.rec];
    // The position is in 1/256 of a score tick, so the fraction left by one callback counts
    // towards the next.
    p.pos256 += sndSepStep256(r.res, p.tempo, rate);
    bool passEnds = false;
    for (int jumps = 0;;) {
        unsigned long target = p.pos256 / 256;
        // A pass is over when its events are all delivered and the loop's end tick is reached, so
        // silence before the end mark is kept.
        if (!deliverUpTo(p, r, target) || target < r.loopEndTick) break;
        if (r.loopBody < 0 || p.jumpsLeft == 0) {
            passEnds = true;
            break;
        }
        if (p.jumpsLeft > 0) p.jumpsLeft--;
        // Carries the time past the loop end into the next round, which keeps the beat steady.
        // With a loop from 480 to 1920, a position of 1921.5 goes on at 481.5. A loop without
        // length gets no carry.
        unsigned long overshoot = p.pos256 - r.loopEndTick * 256;
        p.pos256 = r.loopStartTick * 256 + (r.loopStartTick < r.loopEndTick ? overshoot : 0);
        p.nextEv = (unsigned long)r.loopBody;
        sndDebugLine("sep loop id=%d rec=%d to tick %lu\n", sepIndex(p.sep) + 1, p.rec, r.loopStartTick);
        // A loop without length would jump forever, so it gets one jump per tick. Short loops may
        // jump several times, and what is left at the limit stays in pos256 for the next tick.
        if (r.loopStartTick >= r.loopEndTick || ++jumps >= MAX_JUMPS) break;
    }
    if (!passEnds) return;
    // A record without a loop ends after one pass whatever was asked. With a loop, a passesLeft of
    // 3 plays three passes: it falls to 2, then 1, and the third end stops the play.
    if (r.loopBody < 0 || p.passesLeft <= 1) {
        sndDebugLine("sep stop (over) id=%d rec=%d pos=%lu\n", sepIndex(p.sep) + 1, p.rec, p.pos256 / 256);
        endPlay(p);
        return;
    }
    p.passesLeft--;
    sndPlayReset(p);
}

}  // namespace

const SndEvSink sndEngineSink = {sepEngineKeyOn, sepEngineKeyOff, sepEngineBend};

void sndSepInit() {
    std::lock_guard<std::mutex> lock(sndSepLock);
    static bool started = false;
    if (started) return;
    started = true;
    memset(sndPlays, 0, sizeof sndPlays);
    // A sink set before the first init is kept.
    if (!sndSink) sndSink = &sndEngineSink;
    sndDebugLine("sep init: %d packages, %d ticks a second\n", SND_SEP_SLOTS, sndTickRate.load());
}

// Passing null goes back to the engine's own voices and drops the context with it.
void sndSepSetSink(const SndEvSink* sink, void* ctx) {
    std::lock_guard<std::mutex> lock(sndSepLock);
    sndSink = sink ? sink : &sndEngineSink;
    sndSinkCtx = sink ? ctx : nullptr;
}

void sndSepSetMusicQuery(SndMusicQuery query) {
    std::lock_guard<std::mutex> lock(sndSepLock);
    sndMusicQuery = query;
}

int sndSepOpenBounded(const uint8_t* data, size_t length, int vabId) {
    if (vabId < 1 || vabId > SND_VAB_SLOTS || !data) return -1;
    std::lock_guard<std::mutex> lock(sndSepLock);
    for (int i = 0; i < SND_SEP_SLOTS; i++) {
        if (sndSeps[i].evs) continue;
        if (sndParseSep(data, length < size_t(SND_SEP_MAX_LEN) ? length : size_t(SND_SEP_MAX_LEN), &sndSeps[i]) != 0) return -1;
        // Set after parsing, because sndParseSep clears the whole entry. The id handed out is the
        // slot plus 1, and a non-null evs is what marks a slot as taken.
        sndSeps[i].vabId = int16_t(vabId);
        return i + 1;
    }
    sndDebugLine("sep open refused: all %d packages busy\n", SND_SEP_SLOTS);
    return -1;
}

// No length is known here, so SND_SEP_MAX_LEN is the bound the parser works with.
int sndSepOpen(const uint8_t* data, int vabId) { return sndSepOpenBounded(data, SND_SEP_MAX_LEN, vabId); }

void sndSepClose(int sepId) {
    if (sepId < 1 || sepId > SND_SEP_SLOTS) return;
    std::lock_guard<std::mutex> lock(sndSepLock);
    SndSep* sep = &sndSeps[sepId - 1];
    // Plays read events straight from the package, so they end before sndSepFree releases the
    // array.
    for (SndPlay& p : sndPlays)
        if (p.playing && p.sep == sep) endPlay(p);
    sndSepFree(sep);
}

// Starts a record, or restarts it in the same slot if it is already playing. Returns the asked
// package's index from 0, even when the record was found in another package of the bank, or -1 on
// refusal.
int sndSepPlayStart(int sepId, int rec, int playMode, int loopCount, int volL, int volR) {
    std::lock_guard<std::mutex> lock(sndSepLock);
    if (!sndSink) sndSink = &sndEngineSink;
    SndSep* sep;
    int index;
    if (rec < 0 || sepId < 1 || sepId > SND_SEP_SLOTS || !sndSeps[sepId - 1].evs) return -1;
    if (!sndSepTrackFor(sepId, rec, &sep, &index)) {
        sndDebugLine("sep reject id=%d rec=%d: no package in its bank's flat space holds it\n", sepId, rec);
        return -1;
    }
    SndPlay* p = sndPlayFind(sep, index);
    if (p) {
        // The memset below would lose the held voices and the mod track, so a restart lets go of
        // them first.
        sndPlayReleaseVoices(*p);
    } else {
        for (SndPlay& q : sndPlays)
            if (!q.playing && !p) p = &q;
        if (!p) {
            sndDebugLine("sep reject id=%d rec=%d: all %d plays busy\n", sepId, rec, SND_PLAYS);
            return -1;
        }
    }
    memset(p, 0, sizeof *p);
    p->sep = sep;
    p->rec = index;
    p->passesLeft = int16_t(loopCount == 0 ? -1 : loopCount);
    // The query gets the numbers as asked, not the resolved package and record; without a query
    // the play counts as music.
    p->music = char(sndMusicQuery ? sndMusicQuery(sepId, rec) != 0 : 1);
    p->volL = int16_t(volL);
    p->volR = int16_t(volR);
    // Volumes are held times 256 so that fades can move in small steps; a negative one becomes 0
    // before the unsigned conversion.
    p->accL = (unsigned long)(volL < 0 ? 0 : volL) * 256;
    p->accR = (unsigned long)(volR < 0 ? 0 : volR) * 256;
    sndPlayReset(*p);
    const char* folder = audioModBankOf(sep->vabId - 1);
    if (folder[0]) {
        const SndSepRec& r = sep->recs[index];
        // The same endless rule as jumpsLeft in sndPlayReset, but a record without a loop body
        // never counts as endless.
        int forever = r.loopBody >= 0 && (r.loopCount == 0 || r.loopCount == 127);
        p->mod = audioModTrackStart(folder, sepOrdinal(sep), index, forever, p->music, sepModLevel(*p));
    }
    return sepId - 1;
}

void sndSepPlayStop(int sepId, int rec) {
    std::lock_guard<std::mutex> lock(sndSepLock);
    if (SndPlay* p = findAsked(sepId, rec)) endPlay(*p);
}

void sndSepPlaySetVol(int sepId, int rec, int volL, int volR) {
    std::lock_guard<std::mutex> lock(sndSepLock);
    SndPlay* p = findAsked(sepId, rec);
    if (!p) return;
    p->volL = int16_t(volL);
    p->volR = int16_t(volR);
    p->accL = (unsigned long)(volL < 0 ? 0 : volL) * 256;
    p->accR = (unsigned long)(volR < 0 ? 0 : volR) * 256;
    // An explicit volume cancels a running fade, which would otherwise keep lowering it.
    p->fading = 0;
}

// vol over ticks sets the slope, and tickPlay lets the fall run on to zero. From 127, a fall of
// 127 in 60 ticks gives a step of 32512 / 60 = 541 and is silent on the 61st tick. The play itself
// goes on.
void sndSepPlayDecrescendo(int sepId, int rec, int vol, long ticks) {
    std::lock_guard<std::mutex> lock(sndSepLock);
    SndPlay* p = findAsked(sepId, rec);
    if (!p) return;
    if (vol <= 0 || ticks <= 0) {
        p->volL = p->volR = 0;
        p->accL = p->accR = 0;
        p->fadeStep = 0;
        p->fading = 0;
        return;
    }
    p->accL = (unsigned long)(p->volL < 0 ? 0 : p->volL) * 256;
    p->accR = (unsigned long)(p->volR < 0 ? 0 : p->volR) * 256;
    p->fadeStep = (unsigned long)vol * 256 / (unsigned long)ticks;
    // A slope under 1/256 per tick, such as 1 over 300 ticks, rounds to a step of 0 and could
    // never finish, so it silences the play at once.
    if (!p->fadeStep) p->accL = p->accR = 0;
    p->fading = p->fadeStep != 0;
}

void sndSetMasterVol(int left, int right) {
    std::lock_guard<std::mutex> lock(sndSepLock);
    sndMasterL = int16_t(left < 0 ? 0 : left > 127 ? 127 : left);
    sndMasterR = int16_t(right < 0 ? 0 : right > 127 ? 127 : right);
}

void sndSetTickHz(int hz) {
    // A rate of zero would make sndEnvTickSamples divide by zero, so values below 1 leave the old
    // rate.
    if (hz > 0) sndTickRate = hz;
}

int sndTickHz() { return sndTickRate.load(); }

int sndTickHzFromMode(long mode) {
    // Only the low 12 bits count. Values without a case of their own are the rate itself, so 100
    // gives 100 ticks a second.
    int m = int(mode & 0xFFF);
    switch (m) {
    case 0:
    case 4:
    case 5:
        return 60;
    case 1:
        return 50;
    case 2:
        return 120;
    case 3:
        return 240;
    default:
        return m;
    }
}

// 64-bit: resolution x 256000000 passes 32 bits from a resolution of 17 on.
unsigned long sndSepStep256(unsigned res, unsigned long tempo, int hz) {
    // Tempo is in microseconds per quarter note. Resolution 480 at 500000 and 60 Hz gives 4096,
    // which is 16 score ticks per call. A tempo or rate of zero gives 0 and holds the position
    // still.
    if (!tempo || hz <= 0) return 0;
    return (unsigned long)((uint64_t)res * 256000000u / ((uint64_t)tempo * (uint64_t)hz));
}

int sndEnvTickSamples() { return SND_OUT_RATE / sndTickRate.load(); }

void sndSepTbyT() {
    std::lock_guard<std::mutex> lock(sndSepLock);
    // Covers a tick that comes before sndSepInit, since note delivery calls through the sink
    // unchecked.
    if (!sndSink) sndSink = &sndEngineSink;
    int rate = sndTickRate.load();
    for (SndPlay& p : sndPlays)
        if (p.playing) tickPlay(p, rate);
}
