// One sound bank into files: the body's ADPCM samples as WAVs, the header's
// programs and tones in bank.json, each SEP record as a format-1 MIDI file
// and the list of them in sequences.json. Numbers in the documents are
// written from integers, so no locale can change their decimal point.
#include "pc/audio_export.h"

#include "pc/export_jobs.h"
#include "pc/json_out.h"
#include "pc/midi_write.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/snd_sep.h"
#include "pc/snd_voice.h"
#include "pc/vag.h"
#include "pc/wav.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Reads a bank's head and body files, finds the VAB header, sample body and SEP packages inside
// them, and hands finished WAV, MIDI and JSON files to a caller's put function. audioExportBuild
// runs the stages in order: buildSamples decodes and writes the samples, bankJson describes them
// with the programs and tones, and buildSequences writes the MIDI files and their list. The order
// matters because bank.json reports what buildSamples found out about each sample. A Build object
// carries the output function, the counters and the fault through the stages, and a recorded fault
// keeps later stages from starting. audioBankShape reads only the head file, to report counts
// without exporting.
enum { VAB_HEADER_MIN = 2080, BLOCK = 16, BLOCK_SAMPLES = 28, RATE = 44100, MUSIC = 0x60000000 };


// These strings go into bank.json as they stand, so they have to be kept in step with toneRoot,
// appendTone, sampleRoot and audioVagDecode, whose results they explain.
const char* const kBankNotes[] = {
    "Each sample is vag_NNN.wav: mono, 16-bit, 44100 Hz. 44100 Hz is the rate the SPU plays a sample at when its "
    "pitch value is 0x1000, which is the case when the note played is the sample's root note. A sample that no tone "
    "uses has the root note 60.",
    "root_note and root_cents: the note (MIDI numbering, 60 is middle C) at which the sample sounds at its recorded "
    "pitch, and how many cents above root_note. A tone's center and shift say it: root = center - shift / 128 "
    "semitones (shift is signed, 1/128 of a semitone a unit; the game plays note N at 4096 * 2^((N - center + shift "
    "/ 128) / 12) in SPU pitch units, 4096 being 44100 Hz). The same values are in the smpl chunk of the WAV "
    "(MIDIUnityNote, MIDIPitchFraction), taken from the first tone that uses the sample.",
    "end says how a sample ends, from the flags of its ADPCM blocks: loop (end flag with repeat: the SPU jumps back "
    "to loop_start, the block with the loop-start flag or frame 0 without one; loop_end is the last frame of the "
    "loop, as in the smpl chunk of the WAV), stop (end flag without repeat: the voice is muted there) or none (no end "
    "flag: all the data is exported).",
    "A tone answers the notes min..max of its program: a key-on of a note plays every tone of the program whose "
    "range covers it, one voice each. Volume and pan are 0..127 (pan 64 is the centre); the program's volume and pan "
    "and the bank's master volume and pan scale them in the game.",
    "adsr1 and adsr2 are the SPU registers as the bank stores them; adsr is the same decoded as psx-spx describes the "
    "envelope: the shift and step of each phase set its speed (a smaller shift and a bigger step is faster), "
    "sustain_level is the level (0..32767) where the decay stops, a step has the sign of the direction, and the "
    "modes are linear or exponential.",
    "pitch_bend_down and pitch_bend_up are the range of the pitch bend in semitones.",
    ("The samples are decoded with the arithmetic of the port's SPU renderer (a float filter); the integer filter of "
     "the console can differ from it by a few units."),
};

// Written into sequences.json; the id rules told here are the ones appendSequence computes, and
// the marker texts are those of recordMidi.
const char* const kSequenceNotes[] = {
    "Each file is one SEP record as the port's player decodes it. package is the SEP package in the bank's order (the "
    "SEQ number of a sound id, bits 8-15) and record the position in the package (the track, bits 0-7).",
    "flat = package * 16 + record: the game numbers the tracks flat across a bank's packages, 16 a package, and a "
    "sound id whose SEQ is 0 and whose track is not a record of package 0 is looked up there.",
    "id is the music id MUSIC(bank, n) = 0x60000000 | bank << 18 | n, with n = record for package 0 and flat for the "
    "others; null when the number n is a record of package 0. id_direct is the same with SEQ = package and track = "
    "record: it always resolves.",
    "The MIDI files are format 1: track 0 holds the tempo, the time signature and the loop markers, then one track "
    "per channel in use. The game's loop markers (CC99 = 20, CC6 count, CC99 = 30) become the marker events "
    "\"loopStart count=N\" and \"loopEnd\" (count \"forever\" for 0 and 127) and a CC111 at the loop start on the "
    "first channel. At the end of the record the player jumps back to the loop start, count times or without end.",
    "The sequences name no sounds: the debug sound test that lists them (SOUNDTST) is not part of the port.",
};

// One entry per sample, indexed by the 1-based vag number, so entry 0 stays unused. buildSamples
// fills it and bankJson reads it; a zeroed entry stands for a sample without a file, with 0 frames
// and the end "none".
struct Sample {
    AudioVagInfo info;
    bool written;
};

struct Build {
    const AudioExportBank* bank;
    AudioExportPut put;
    void* putUd;
    AudioExportStats* st;
    ExpFault fault;
};

// Bytes are counted only once put has accepted the file. It records no fault itself, so the caller
// has to do that with a fitting message.
bool place(Build* b, const char* rel, const void* bytes, size_t len) {
    if (b->put(b->putUd, rel, bytes, len) != 0) return false;
    b->st->bytes += int64_t(len);
    return true;
}


// Entry k of an archive led by a table of byte offsets; false when absent.
bool archiveEntry(const uint8_t* data, size_t len, int32_t k, const uint8_t** at, size_t* size) {
    if (!data || len < 8 || k < 0) return false;
    const uint32_t table = leU32(data);
    // The first offset points just past the table, so it also gives the table's size: a value of
    // 12 means three entries, and k may be 0 to 2. Checking it against len first keeps the reads
    // below inside the data.
    if (table < 4 || table % 4 || table > len || uint32_t(k) >= table / 4) return false;
    const uint32_t start = leU32(data + 4 * size_t(k));
    if (start >= len) return false;
    // No sizes are stored, so an entry ends at the nearest larger offset, or at the end of the
    // data. All offsets are searched because they need not be in rising order, and two entries
    // with the same offset get the same extent.
    uint32_t end = uint32_t(len);
    for (uint32_t i = 0; i < table / 4; i++) {
        const uint32_t o = leU32(data + 4 * size_t(i));
        if (o > start && o < end) end = o;
    }
    *at = data + start;
    *size = end - start;
    return true;
}

// The tone's root as 1/128 semitones: center x 128 - shift (signed).
int toneRoot(const SndTone& t) { return int(t.center) * 128 - int(int8_t(t.shift)); }

// A decimal with `places` figures from a count of 10^-places units.
void appendFixed(std::string* out, long long units, int places) {
    long long scale = 1;
    for (int i = 0; i < places; i++) scale *= 10;
    // The sign is written separately because the whole part can be zero and would lose it: -5
    // units with 2 places must come out as -0.05.
    const char* sign = units < 0 ? "-" : "";
    const long long a = units < 0 ? -units : units;
    jsonAppendf(out, "%s%lld.%0*lld", sign, a / scale, places, a % scale);
}

// Rounded half away from zero.
long long roundDiv(long long num, long long den) { return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den); }

// Vag numbers start at 1, so a tone with 0 or with a number past vagCount has no sample to play
// and is left out of bank.json.
bool toneUsable(const SndVab& v, const SndTone& t) { return t.vag >= 1 && t.vag <= v.vagCount; }

void appendTone(std::string* j, int pos, const SndTone& t) {
    const int root = toneRoot(t);
    // Rounds down, also below zero, so that the remainder stays in 0..127 and root_cents is never
    // negative. A root of -10 gives note -1 and remainder 118; plain division would give note 0
    // and -10.
    const int note = root >= 0 ? root / 128 : -((-root + 127) / 128);
    const int rest = root - 128 * note;  // 0..127
    jsonAppendf(j,
                "        {\"tone\": %d, \"vag\": %d, \"min\": %d, \"max\": %d, \"center\": %d, \"shift\": %d, "
                "\"root_note\": %d, \"root_cents\": ",
                pos, t.vag, t.min, t.max, t.center, int(int8_t(t.shift)), note);
    // Turns 1/128 semitones into cents with four decimals. Center 60 and shift 32 make the root
    // 7648, which is note 59 and remainder 96; 96 * 1000000 / 128 = 750000 is written as 75.0000.
    appendFixed(j, roundDiv((long long)rest * 100 * 10000, 128), 4);
    const unsigned a1 = t.adsr1, a2 = t.adsr2;
    const unsigned sl = a1 & 15;
    const bool decrease = a2 & 0x4000;
    // The two step bits count down from the fastest step: 0..3 become 7..4 for an increase and
    // -8..-5 for a decrease.
    const int step = decrease ? int((a2 >> 6) & 3) - 8 : 7 - int((a2 >> 6) & 3);
    jsonAppendf(j,
                ", \"volume\": %d, \"pan\": %d, \"priority\": %d, \"pitch_bend_down\": %d, \"pitch_bend_up\": %d, "
                "\"adsr1\": \"0x%04X\", \"adsr2\": \"0x%04X\", \"adsr\": {\"attack_mode\": \"%s\", \"attack_shift\": "
                "%u, \"attack_step\": %u, \"decay_shift\": %u, \"sustain_level\": %u, \"sustain_mode\": %u, "
                "\"sustain_direction\": \"%s\", \"sustain_shift\": %u, \"sustain_step\": %d, \"release_mode\": %u, "
                "\"release_shift\": %u}}",
                t.vol, t.pan, int(t.prior), t.pbDown, t.pbUp, a1, a2, (a1 & 0x8000) ? "exponential" : "linear",
                (a1 >> 10) & 31, 7 - ((a1 >> 8) & 3), (a1 >> 4) & 15, sl == 15 ? 0x7FFFu : (sl + 1) * 0x800,
                (a2 >> 15) & 1, decrease ? "decrease" : "increase", (a2 >> 8) & 31, step, (a2 >> 5) & 1, a2 & 31);
}

// Also closes the JSON object, so it has to be the last thing appended to a document. The last
// note gets no comma, which JSON would not accept.
void appendNotes(std::string* j, const char* const* notes, size_t n) {
    j->append("  \"notes\": [\n");
    for (size_t i = 0; i < n; i++) {
        j->append("    \"");
        jsonAppendEscaped(j, notes[i]);
        j->append(i + 1 < n ? "\",\n" : "\"\n");
    }
    j->append("  ]\n}\n");
}

// Needs the samples array as buildSamples left it, and counts the programs and tones it writes
// into st on the way. head must reach at least past byte 25, where the master pan is read;
// audioExportBuild makes sure of that with VAB_HEADER_MIN.
std::string bankJson(const AudioExportBank& bank, const uint8_t* head, const SndVab& v, const Sample* samples,
                     AudioExportStats* st) {
    std::string j = "{\n  \"format\": \"bank-v1\",\n  \"bank\": \"";
    jsonAppendEscaped(&j, bank.name);
    jsonAppendf(&j,
                "\",\n  \"bank_id\": %d,\n  \"sample_rate\": %d,\n  \"master_volume\": %d,\n  \"master_pan\": %d,\n  "
                "\"vag_count\": %d,\n  \"samples\": [\n",
                int(bank.id), RATE, head[24], head[25], v.vagCount);
    for (int s = 1; s <= v.vagCount; s++) {
        const Sample& m = samples[s];
        static const char* const kEnds[] = {"none", "stop", "loop"};
        jsonAppendf(&j, "    {\"vag\": %d, \"file\": ", s);
        // A sample that produced no WAV keeps its place in the list with a null file, so the vag
        // numbers in the tones still match the list.
        if (m.written)
            jsonAppendf(&j, "\"vag_%03d.wav\"", s);
        else
            j.append("null");
        jsonAppendf(&j, ", \"frames\": %u, \"end\": \"%s\"", m.info.frames, kEnds[m.info.ends]);
        if (m.info.ends == 2) jsonAppendf(&j, ", \"loop_start\": %u, \"loop_end\": %u", m.info.loopStart, m.info.loopEnd);
        j.append(s < v.vagCount ? "},\n" : "}\n");
    }
    j.append("  ],\n  \"programs\": [");
    bool firstProg = true;
    for (int p = 0; p < SND_PROGS; p++) {
        // rank leads from a program number to its block of tones. A value outside 0..progs-1 means
        // that the program has no block, and the number is skipped.
        const int blk = v.rank[p];
        if (blk < 0 || blk >= v.progs) continue;
        bool any = false;
        // A first pass looks for any usable tone, so that a program with none is neither written
        // nor counted.
        for (int t = 0; t < SND_TONES; t++) any |= toneUsable(v, v.tone[blk][t]);
        if (!any) continue;
        st->programs++;
        jsonAppendf(&j, "%s\n    {\"program\": %d, \"volume\": %d, \"pan\": %d, \"tones\": [", firstProg ? "" : ",", p,
                    v.progVol[p], v.progPan[p]);
        firstProg = false;
        bool firstTone = true;
        for (int t = 0; t < SND_TONES; t++) {
            if (!toneUsable(v, v.tone[blk][t])) continue;
            j.append(firstTone ? "\n" : ",\n");
            firstTone = false;
            // The tone's slot t is written, not its position among the usable ones, so the numbers
            // can have gaps.
            appendTone(&j, t, v.tone[blk][t]);
            st->tones++;
        }
        j.append("\n      ]}");
    }
    // With no program written the array closes on the same line as an empty one.
    j.append(firstProg ? "],\n" : "\n  ],\n");
    appendNotes(&j, kBankNotes, sizeof kBankNotes / sizeof kBankNotes[0]);
    return j;
}

// The smpl root of sample s: from the first tone that plays it.
void sampleRoot(const SndVab& v, int s, WavSmpl* out) {
    // Stays at 60 when no tone uses the sample, as the notes in bank.json say.
    out->rootNote = 60;
    out->fraction = 0;
    for (int p = 0; p < SND_PROGS; p++) {
        const int blk = v.rank[p];
        if (blk < 0 || blk >= v.progs) continue;
        for (int t = 0; t < SND_TONES; t++) {
            if (v.tone[blk][t].vag != s) continue;
            const int root = toneRoot(v.tone[blk][t]);
            // The smpl root note is a MIDI note, so a root outside 0..127 is held at the nearer
            // end, with the fraction left at 0.
            if (root < 0 || root / 128 > 127) {
                out->rootNote = root < 0 ? 0 : 127;
            } else {
                out->rootNote = uint32_t(root / 128);
                // The smpl fraction spreads one semitone over 32 bits, and the remainder has 7
                // bits, hence the shift by 25: a remainder of 64, half a semitone, becomes
                // 0x80000000.
                out->fraction = uint32_t(root % 128) << 25;
            }
            return;
        }
    }
}

// Goes through the samples in vag order and stops at the first fault, leaving the files already
// placed where they are.
void buildSamples(Build* b, const SndVab& v, const uint8_t* body, size_t bodyLen, Sample* samples) {
    for (int s = 1; s <= v.vagCount && !b->fault.failed; s++) {
        size_t size = v.vagSize[s];
        const size_t ofs = v.vagOfs[s];
        // An empty sample, or one that begins past the end of the body, is not a fault; its entry
        // stays zeroed and bank.json shows it without a file.
        if (!size || ofs >= bodyLen) continue;
        // A sample that runs past the body is cut at its end. The subtraction cannot wrap, since
        // ofs is below bodyLen here.
        if (size > bodyLen - ofs) size = bodyLen - ofs;
        // Each 16-byte block decodes to 28 samples. The extra block covers a rest shorter than a
        // block and keeps the request above zero bytes for tiny sizes.
        int16_t* pcm = static_cast<int16_t*>(malloc((size / BLOCK + 1) * BLOCK_SAMPLES * sizeof(int16_t)));
        if (!pcm) {
            expFail(&b->fault, "out of memory");
            return;
        }
        Sample& m = samples[s];
        const uint32_t frames = audioVagDecode(body + ofs, size, pcm, &m.info);
        if (frames) {
            WavSmpl smpl = {};
            sampleRoot(v, s, &smpl);
            // The loop points count only when hasLoop is set, that is, when the ADPCM data ended
            // with a repeat.
            smpl.hasLoop = m.info.ends == 2;
            smpl.loopStart = m.info.loopStart;
            smpl.loopEnd = m.info.loopEnd;
            size_t len = 0;
            uint8_t* wav = wavBuild(pcm, frames, RATE, &smpl, &len);
            char rel[32];
            snprintf(rel, sizeof rel, "vag_%03d.wav", s);
            if (!wav) {
                expFail(&b->fault, "out of memory");
            } else if (!place(b, rel, wav, len)) {
                expFail(&b->fault, "%s could not be written", rel);
            } else {
                m.written = true;
                b->st->vags++;
                if (m.info.ends == 2) b->st->loopingVags++;
            }
            // wav may be null here after a failed build, which free accepts.
            free(wav);
        }
        free(pcm);
    }
}

// Worked out once per record by summarise and then used by both recordMidi and appendSequence, so
// that the MIDI tracks and the channel list in sequences.json agree.
struct SeqSummary {
    uint32_t lengthTicks;
    long long lengthMicros;  // rounded to whole microseconds
    bool channels[16];
};

void summarise(const SndSepRec& r, const SndEv* ev, SeqSummary* s) {
    memset(s, 0, sizeof *s);
    unsigned long prev = 0, tempo = r.tempo;
    double seconds = 0;
    for (unsigned long i = 0; i < r.count; i++) {
        const SndEv& e = ev[i];
        // Tempo and end events belong to no channel, so they must not cause a channel track to be
        // made.
        if (e.kind != SND_EV_TEMPO && e.kind != SND_EV_END) s->channels[e.ch & 15] = true;
        if (e.tick > s->lengthTicks) s->lengthTicks = uint32_t(e.tick);
        // The time since the last event is added at the tempo in force until now, before this
        // event may change it below. With 480 ticks per quarter note and a tempo of 500000, 480
        // ticks add 0.5 s. Events on the same tick add nothing.
        if (e.tick > prev) {
            if (r.res) seconds += double(e.tick - prev) * double(tempo) / (double(r.res) * 1e6);
            prev = e.tick;
        }
        // Uses the same range test as recordMidi, 24 bits being all a MIDI tempo event can hold,
        // so the length fits the tempo changes that are written out.
        if (e.kind == SND_EV_TEMPO && e.datum >= 1 && e.datum <= 0xFFFFFF) tempo = e.datum;
    }
    s->lengthMicros = (long long)(seconds * 1e6 + 0.5);
}

// Puts a marker event (meta type 6) on track 0. A failure clears ok, and a later success does not
// set it again.
void marker(MidiFile* m, uint32_t tick, const char* text, bool* ok) {
    *ok &= midiMeta(m, 0, tick, 6, reinterpret_cast<const uint8_t*>(text), uint32_t(strlen(text))) == 0;
}

// One record as a format-1 file in a malloc buffer; false when it cannot be built.
bool recordMidi(const AudioExportBank& bank, int k, int r, const SndSepRec& rec, const SndEv* ev,
                const SeqSummary& sum, uint8_t** out, size_t* len) {
    MidiFile* m = midiCreate(rec.res);
    if (!m) return false;
    // The first track made is track 0, on which the name, tempo, time signature and markers are
    // then written, so it has to come before the channel tracks.
    bool ok = midiNewTrack(m) == 0;
    int track[16];
    int firstCh = -1;
    for (int c = 0; c < 16; c++) {
        // Channels without events get -1 and no track; firstCh becomes the lowest channel in use.
        track[c] = sum.channels[c] ? midiNewTrack(m) : -1;
        if (sum.channels[c] && firstCh < 0) firstCh = c;
        if (sum.channels[c] && track[c] < 0) ok = false;
    }
    char name[96];
    snprintf(name, sizeof name, "%s package %d record %d", bank.name, k, r);
    ok = ok && midiMeta(m, 0, 0, 3, reinterpret_cast<const uint8_t*>(name), uint32_t(strlen(name))) == 0;
    if (ok && rec.num && rec.den < 8) ok = midiTimeSignature(m, 0, 0, rec.num, rec.den) == 0;
    if (ok && rec.tempo >= 1 && rec.tempo <= 0xFFFFFF) ok = midiTempo(m, 0, 0, uint32_t(rec.tempo)) == 0;
    const bool loops = rec.loopBody >= 0;
    char startText[40];
    snprintf(startText, sizeof startText, "loopStart count=");
    if (rec.loopCount == 0 || rec.loopCount == 127)
        strcat(startText, "forever");
    else
        snprintf(startText + strlen(startText), sizeof startText - strlen(startText), "%u", unsigned(rec.loopCount));
    struct Mark {
        uint32_t tick;
        const char* text;
    } marks[2] = {{uint32_t(rec.loopStartTick), startText}, {uint32_t(rec.loopEndTick), "loopEnd"}};
    // The end can lie before the start in the record's ticks; the two are swapped so that the
    // merge below can take them in tick order.
    if (marks[1].tick < marks[0].tick) std::swap(marks[0], marks[1]);
    // Starting at 2 leaves both markers out for a record that does not loop.
    int nextMark = loops ? 0 : 2;
    for (unsigned long i = 0; i < rec.count && ok; i++) {
        const SndEv& e = ev[i];
        if (e.kind != SND_EV_TEMPO || e.datum < 1 || e.datum > 0xFFFFFF) continue;
        // Markers that lie before this tempo change go in first, which keeps track 0 in tick
        // order. A marker on the same tick as a tempo change comes after it.
        for (; nextMark < 2 && marks[nextMark].tick < e.tick; nextMark++) marker(m, marks[nextMark].tick, marks[nextMark].text, &ok);
        ok = ok && midiTempo(m, 0, uint32_t(e.tick), uint32_t(e.datum)) == 0;
    }
    // Writes the markers that no later tempo change has brought out, which is both of them when
    // the tempo never changes.
    for (; ok && nextMark < 2; nextMark++) marker(m, marks[nextMark].tick, marks[nextMark].text, &ok);
    for (unsigned long i = 0; i < rec.count && ok; i++) {
        const SndEv& e = ev[i];
        if (e.kind == SND_EV_TEMPO || e.kind == SND_EV_END) continue;
        // summarise marked the channel of every event that gets this far, using the same mask, so
        // track[c] is a real track here.
        const int c = e.ch & 15, t = track[c];
        const uint32_t tick = uint32_t(e.tick);
        // loopBody counts events across the whole package while i counts within the record, hence
        // the addition of rec.first. The CC111 goes out just ahead of the loop's first event;
        // since that event uses a channel, firstCh is not -1.
        if (loops && long(rec.first + i) == rec.loopBody)
            ok = midiChannelEvent(m, track[firstCh], uint32_t(rec.loopStartTick), 0xB0 + firstCh, 111, 0) == 0;
        if (!ok) break;
        const int a = e.note & 0x7F, d = e.data & 0x7F;
        switch (e.kind) {
        case SND_EV_NOTE_ON: ok = midiChannelEvent(m, t, tick, 0x90 + c, a, d) == 0; break;
        // The record's value is not used for the release; 64 is the middle of the velocity range.
        case SND_EV_NOTE_OFF: ok = midiChannelEvent(m, t, tick, 0x80 + c, a, 64) == 0; break;
        case SND_EV_PROGRAM: ok = midiChannelEvent(m, t, tick, 0xC0 + c, d, 0) == 0; break;
        case SND_EV_CONTROL: ok = midiChannelEvent(m, t, tick, 0xB0 + c, a, d) == 0; break;
        // Only the upper 7 bits of the bend are known, so the lower ones are 0: a value of 64
        // gives 64 * 128 = 8192, the MIDI centre.
        case SND_EV_BEND: ok = midiChannelEvent(m, t, tick, 0xE0 + c, 0, d) == 0; break;
        default: break;
        }
    }
    // The length covers the end event as well, so silence after the last note is part of the
    // length handed over.
    ok = ok && midiFinish(m, sum.lengthTicks, out, len) == 0;
    midiFree(m);
    return ok;
}

void appendSequence(std::string* j, const AudioExportBank& bank, int k, int r, int recs0, const SndSepRec& rec,
                    const SeqSummary& sum, bool first) {
    const int flat = k * SND_SEP_BANK_RECS + r;
    // The bank number sits from bit 18 up: bank 2 gives 0x60000000 | 0x80000 = 0x60080000.
    const unsigned long base = MUSIC | (unsigned long)(bank.id & 0x7F) << 18;
    jsonAppendf(j, "%s    {\"file\": \"seq_%d_%02d.mid\", \"package\": %d, \"record\": %d, \"flat\": %d, \"id\": ",
                first ? "" : ",\n", k, r, k, r, flat);
    // A flat number that is also a record of package 0 would resolve to that record, so it gets no
    // id. For bank 2, package 1, record 3, flat is 19: the id is 0x60080013 if package 0 has at
    // most 19 records and null if it has more, while id_direct is 0x60080103 in both cases.
    if (k != 0 && flat < recs0)
        j->append("null");
    else
        jsonAppendf(j, "\"0x%08lX\"", base | unsigned(k == 0 ? r : flat));
    jsonAppendf(j, ", \"id_direct\": \"0x%08lX\", \"resolution\": %u, \"tempo_us\": %lu, \"bpm\": ",
                base | unsigned(k) << 8 | unsigned(r), unsigned(rec.res), rec.tempo);
    // Hundredths of a beat per minute, from 60 million microseconds a minute times 100: a tempo of
    // 500000 gives 12000, written as 120.00. A tempo of 0 is written as 0.00 to avoid the
    // division.
    appendFixed(j, rec.tempo ? roundDiv(6000000000LL, (long long)rec.tempo) : 0, 2);
    jsonAppendf(j, ", \"time_signature\": \"%u/%u\", \"events\": %lu, \"length_ticks\": %u, \"length_seconds\": ",
                unsigned(rec.num), rec.den < 16 ? 1u << rec.den : 0u, rec.count, sum.lengthTicks);
    // Microseconds are rounded to milliseconds: 1234567 becomes 1235 and is written as 1.235.
    appendFixed(j, roundDiv(sum.lengthMicros, 1000), 3);
    j->append(", \"channels\": [");
    bool firstCh = true;
    for (int c = 0; c < 16; c++)
        if (sum.channels[c]) {
            jsonAppendf(j, firstCh ? "%d" : ", %d", c);
            firstCh = false;
        }
    j->append("], \"loop\": ");
    if (rec.loopBody < 0) {
        j->append("null}");
        return;
    }
    jsonAppendf(j, "{\"start_tick\": %lu, \"end_tick\": %lu, \"count\": ", rec.loopStartTick, rec.loopEndTick);
    if (rec.loopCount == 0 || rec.loopCount == 127)
        j->append("\"forever\"}}");
    else
        jsonAppendf(j, "%u}}", unsigned(rec.loopCount));
}

// Works from the head file alone, as the SEP packages lie in the same archive as the VAB header.
// The list is collected in memory and placed last, so sequences.json is written only if each
// record before it succeeded.
void buildSequences(Build* b, const uint8_t* head, size_t headLen) {
    const AudioExportBank& bank = *b->bank;
    std::string j = "{\n  \"format\": \"sequences-v1\",\n  \"bank\": \"";
    jsonAppendEscaped(&j, bank.name);
    jsonAppendf(&j, "\",\n  \"bank_id\": %d,\n  \"sequences\": [\n", int(bank.id));
    bool first = true, recordFailed = false;
    int recs0 = 0;
    for (int k = 0; k < bank.sepCount && k < AUDIO_SEPS_MAX && !recordFailed && !b->fault.failed; k++) {
        const uint8_t* at = nullptr;
        size_t size = 0;
        SndSep sep = {};
        // A package that is absent or does not parse is logged and passed over without failing the
        // bank. k still moves on, so the file names and ids of the later packages keep their
        // numbers.
        if (!archiveEntry(head, headLen, bank.seps[k], &at, &size) || sndParseSep(at, size, &sep) != 0) {
            plogLine(kLogAudio, "%s: SEP package %d does not parse, skipped\n", bank.name, k);
            continue;
        }
        b->st->packages++;
        // Kept for the id test in appendSequence. It stays 0 when package 0 was skipped, and then
        // no flat number counts as taken.
        if (k == 0) recs0 = sep.recCount;
        for (int r = 0; r < sep.recCount && !recordFailed; r++) {
            const SndSepRec& rec = sep.recs[r];
            SeqSummary sum;
            summarise(rec, sep.evs + rec.first, &sum);
            uint8_t* mid = nullptr;
            size_t len = 0;
            char rel[32];
            snprintf(rel, sizeof rel, "seq_%d_%02d.mid", k, r);
            if (!recordMidi(bank, k, r, rec, sep.evs + rec.first, sum, &mid, &len)) {
                expFail(&b->fault, "%s could not be built", bank.name);
                recordFailed = true;
            } else if (!place(b, rel, mid, len)) {
                recordFailed = true;
            } else {
                b->st->sequences++;
                if (rec.loopBody >= 0) b->st->loopingSequences++;
                // Appended only after the MIDI file has been placed, so the list names no file
                // that failed.
                appendSequence(&j, bank, k, r, recs0, rec, sum, first);
                first = false;
            }
            free(mid);
        }
        // Runs after a failed record too, since recordFailed only ends the loops. rec points into
        // sep and must not be used after this.
        sndSepFree(&sep);
    }
    if (recordFailed) {
        expFail(&b->fault, "the sequences could not be written");
        return;
    }
    if (b->fault.failed) return;
    // The entries end without a line break so that a comma can follow them; the break is added
    // here, unless the list is empty.
    j.append(first ? "  ],\n" : "\n  ],\n");
    appendNotes(&j, kSequenceNotes, sizeof kSequenceNotes / sizeof kSequenceNotes[0]);
    if (!place(b, "sequences.json", j.data(), j.size())) expFail(&b->fault, "sequences.json could not be written");
}

}  // namespace

// Decodes the samples with vagDecodeBlocks, then goes over the block flags itself to find out how
// the sample ends. info may be null; the result is the number of frames written to out.
uint32_t audioVagDecode(const uint8_t* adpcm, size_t len, int16_t* out, AudioVagInfo* info) {
    AudioVagInfo i = {};
    const size_t frames = vagDecodeBlocks(adpcm, len, out);
    bool haveLoop = false;
    for (size_t at = 0; adpcm && at + BLOCK <= len; at += BLOCK) {
        const uint8_t flags = adpcm[at + 1];
        const uint32_t firstSample = uint32_t(at / BLOCK * BLOCK_SAMPLES);
        // The first loop-start flag counts and later ones are ignored.
        if ((flags & VAG_LOOP_START) && !haveLoop) {
            i.loopStart = firstSample;
            haveLoop = true;
        }
        if (flags & VAG_END) {
            i.ends = (flags & VAG_REPEAT) ? 2 : 1;
            // loopEnd is the last frame inside the loop, not the one after it. A start flag in
            // block 2 and a repeating end in block 9 give loopStart 56 and loopEnd 9 * 28 + 27 =
            // 279.
            if (i.ends == 2) i.loopEnd = firstSample + BLOCK_SAMPLES - 1;
            break;
        }
    }
    // A start flag without a repeating end makes no loop, so its position is dropped.
    if (i.ends != 2) i.loopStart = 0;
    i.frames = uint32_t(frames);
    if (info) *info = i;
    return i.frames;
}

// Returns 0 when the VAB header was found and parsed, -1 otherwise, with out then left cleared.
// out must not be null.
int audioBankShape(const AudioExportIo* io, const AudioExportBank* bank, AudioBankShape* out) {
    *out = AudioBankShape{};
    uint8_t* head = nullptr;
    int32_t headLen = 0;
    const uint8_t* vh = nullptr;
    size_t vhLen = 0;
    SndVab* vab = static_cast<SndVab*>(calloc(1, sizeof(SndVab)));
    int rc = -1;
    if (vab && io && io->file && bank && io->file(io->ud, bank->headFile, &head, &headLen) && head && headLen > 0 &&
        archiveEntry(head, size_t(headLen), bank->vhIndex, &vh, &vhLen) && vhLen >= VAB_HEADER_MIN &&
        sndParseVab(vh, vhLen, vab) == 0) {
        rc = 0;
        out->samples = vab->vagCount;
        for (int k = 0; k < bank->sepCount && k < AUDIO_SEPS_MAX; k++) {
            const uint8_t* at = nullptr;
            size_t size = 0;
            SndSep sep = {};
            // Stays at -1 for a package that does not parse, which tells it apart from one with no
            // records.
            out->records[k] = -1;
            if (archiveEntry(head, size_t(headLen), bank->seps[k], &at, &size) && sndParseSep(at, size, &sep) == 0) {
                out->records[k] = sep.recCount;
                sndSepFree(&sep);
            }
            // Counts the package slots gone through, including those that do not parse, so it is
            // also the number of valid entries in records.
            out->packages = k + 1;
        }
    }
    free(vab);
    free(head);
    return rc;
}

// stats and err are optional. The files placed before a failure are not taken back here; that is
// left to the caller.
int audioExportBuild(const AudioExportIo* io, const AudioExportBank* bank, AudioExportPut put, void* putUd,
                     AudioExportStats* stats, char* err, size_t errCap) {
    AudioExportStats local = {};
    AudioExportStats* st = stats ? stats : &local;
    *st = AudioExportStats{};
    if (err && errCap) err[0] = 0;
    Build b = {bank, put, putUd, st, {err, errCap, false, false}};
    if (!io || !io->file || !put || !bank) {
        expFail(&b.fault, "no disc reader");
        return -1;
    }
    uint8_t *head = nullptr, *body = nullptr;
    int32_t headLen = 0, bodyLen = 0;
    const uint8_t *vh = nullptr, *vb = nullptr;
    size_t vhLen = 0, vbLen = 0;
    char name[160];
    SndVab* vab = static_cast<SndVab*>(calloc(1, sizeof(SndVab)));
    // The zeroes matter: bankJson reads entries that buildSamples skipped.
    Sample* samples = static_cast<Sample*>(calloc(SND_VAGS, sizeof(Sample)));
    // One chain, so that each step runs only if the ones before it worked, and the message names
    // the first thing that went wrong. vh and vb point into head and body, which must therefore
    // live until the last stage is done.
    if (!vab || !samples)
        expFail(&b.fault, "out of memory");
    else if (!io->file(io->ud, bank->headFile, &head, &headLen) || !head || headLen <= 0)
        expFailUnread(&b.fault, expDiscFileName(io->name, io->ud, bank->headFile, name, sizeof name));
    else if (!io->file(io->ud, bank->bodyFile, &body, &bodyLen) || !body || bodyLen <= 0)
        expFailUnread(&b.fault, expDiscFileName(io->name, io->ud, bank->bodyFile, name, sizeof name));
    else if (!archiveEntry(head, size_t(headLen), bank->vhIndex, &vh, &vhLen) || vhLen < VAB_HEADER_MIN)
        expFail(&b.fault, "%s: no VAB header in the head file", bank->name);
    else if (sndParseVab(vh, vhLen, vab) != 0)
        expFail(&b.fault, "%s: the VAB header does not parse", bank->name);
    else if (!archiveEntry(body, size_t(bodyLen), bank->bodyIndex, &vb, &vbLen))
        expFail(&b.fault, "%s: no VAB body in the body file", bank->name);
    if (!b.fault.failed) buildSamples(&b, *vab, vb, vbLen, samples);
    if (!b.fault.failed) {
        // Built only after buildSamples, because the file names, frame counts and loop points in
        // the document come from the samples array.
        const std::string doc = bankJson(*bank, vh, *vab, samples, st);
        if (!place(&b, "bank.json", doc.data(), doc.size())) expFail(&b.fault, "bank.json could not be written");
    }
    if (!b.fault.failed) buildSequences(&b, head, size_t(headLen));
    // All paths after the allocations end here, and those that failed early pass null pointers,
    // which free accepts.
    free(samples);
    free(vab);
    free(head);
    free(body);
    return expFaultResult(b.fault);
}
