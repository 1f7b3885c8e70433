// Standard MIDI File (format 1) writer: tracks of events at absolute ticks,
// encoded as they come; End of Track is added by midiFinish.
#pragma once

#include <cstddef>
#include <cstdint>

struct MidiTrack {
    uint8_t* p;
    size_t len;
    size_t cap;
    uint32_t last;
};

struct MidiFile {
    int division;
    MidiTrack* tr;
    int count;
    int cap;
};

MidiFile* midiCreate(int division);
void midiFree(MidiFile* m);
int midiNewTrack(MidiFile* m);
// Each returns 0, or -1 and leaves the track unchanged.
int midiChannelEvent(MidiFile* m, int track, uint32_t tick, int status, int d1, int d2);
int midiMeta(MidiFile* m, int track, uint32_t tick, int type, const uint8_t* data, uint32_t len);
int midiTempo(MidiFile* m, int track, uint32_t tick, uint32_t usPerQuarter);
int midiTimeSignature(MidiFile* m, int track, uint32_t tick, int num, int denPow2);
// Ends every track at max(endTick, its last event) and returns the file in a
// malloc buffer (freed by the caller). The MidiFile stays the caller's.
int midiFinish(MidiFile* m, uint32_t endTick, uint8_t** out, size_t* len);
