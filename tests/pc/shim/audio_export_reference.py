"""Builds a sound bank for the audio export's tests and checks what the
export wrote, independently of the program's own readers.

usage: audio_export_reference.py build DIR      (writes DIR/head.bin, DIR/body.bin)
       audio_export_reference.py check DIR BANKDIR
"""
import json
import random
import struct
import sys

K0 = [0.0, 60 / 64, 115 / 64, 98 / 64, 122 / 64]
K1 = [0.0, 0.0, -52 / 64, -55 / 64, -60 / 64]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


# ---- the bank ----

def adpcm_blocks(seed, count, filters, flags):
    rnd = random.Random(seed)
    out = bytearray()
    for b in range(count):
        shift = 9
        head = (filters[b % len(filters)] << 4) | shift
        nibbles = bytes(rnd.randrange(256) & 0x77 for _ in range(14))
        out += bytes([head, flags.get(b, 0)]) + nibbles
    return bytes(out)


SAMPLES = [
    # (blocks, filters, flags): a loop from block 1, a stop, no end at all
    adpcm_blocks(1, 4, [0, 1, 2, 3, 4], {1: 4, 3: 3}),
    adpcm_blocks(2, 3, [0], {2: 1}),
    adpcm_blocks(3, 2, [1, 4], {}),
]


def vab_header():
    progs, vags = 2, 4
    h = bytearray(2592 + 512 * progs)
    h[0:4] = b'pBAV'
    struct.pack_into('<H', h, 18, progs)
    struct.pack_into('<H', h, 22, vags)
    h[24], h[25] = 100, 64
    for p, vol, pan in ((0, 90, 40), (5, 110, 80)):
        h[32 + 16 * p + 1] = vol
        h[32 + 16 * p + 4] = pan

    def tone(block, pos, prog, vag, center, shift, adsr1, adsr2):
        t = 2080 + 512 * block + 32 * pos
        h[t + 0] = 3
        h[t + 2], h[t + 3] = 100, 64
        h[t + 4], h[t + 5] = center, shift & 0xFF
        h[t + 6], h[t + 7] = 0, 127
        h[t + 12], h[t + 13] = 2, 2
        struct.pack_into('<HHHH', h, t + 16, adsr1, adsr2, prog, vag)

    tone(0, 0, 0, 1, 60, 0, 0x80FF, 0x5FC0)
    tone(0, 1, 0, 2, 0, 5, 0x000F, 0x0000)
    tone(1, 0, 5, 3, 64, -64, 0x1234, 0xC321)
    sizes = 2080 + 512 * progs
    for s, data in enumerate(SAMPLES, 1):
        struct.pack_into('<H', h, sizes + 2 * s, len(data) // 8)
    return bytes(h)


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def record(rid, res, tempo, num, den, score):
    return struct.pack('>HH', rid, res) + tempo.to_bytes(3, 'big') + bytes([num, den]) + \
        struct.pack('>I', len(score)) + score


def sep(records):
    return b'pQES' + b'\0\0' + b''.join(records)


SEP0 = sep([
    record(0, 480, 500000, 4, 2,
           vlq(0) + bytes([0xC0, 5]) + vlq(0) + bytes([0xB0, 99, 20]) + vlq(0) + bytes([6, 2]) +
           vlq(0) + bytes([0x90, 60, 100]) +
           vlq(960) + bytes([0xFF, 0x51]) + (250000).to_bytes(3, 'big') +
           vlq(0) + bytes([0x91, 64, 90]) +
           vlq(960) + bytes([0x80, 60, 0]) + vlq(0) + bytes([0xB0, 99, 30]) +
           vlq(0) + bytes([0xFF, 0x2F, 0])),
    record(1, 480, 600000, 3, 2,
           vlq(0) + bytes([0x92, 50, 80]) + vlq(480) + bytes([0x82, 50, 0]) + vlq(0) + bytes([0xFF, 0x2F, 0])),
])
SEP1 = sep([
    record(0, 960, 400000, 0, 0,
           vlq(0) + bytes([0xB9, 99, 20]) + vlq(0) + bytes([6, 127]) + vlq(0) + bytes([0x99, 36, 127]) +
           vlq(240) + bytes([0xE9, 0, 80]) + vlq(240) + bytes([0x89, 36, 0]) + vlq(0) + bytes([0xB9, 99, 30]) +
           vlq(0) + bytes([0xFF, 0x2F, 0])),
])


def archive(entries):
    table = 4 * len(entries)
    offsets, at = [], table
    for e in entries:
        offsets.append(at)
        at += len(e)
    return struct.pack('<%dI' % len(entries), *offsets) + b''.join(entries)


def build(folder):
    head = archive([vab_header(), SEP0, SEP1, b'not a package at all'])
    body = archive([b''.join(SAMPLES)])
    open(folder + '/head.bin', 'wb').write(head)
    open(folder + '/body.bin', 'wb').write(body)


# ---- the checks ----

def decode(data):
    """The float filter, step by step in single precision."""
    s1 = s2 = 0.0
    out, loop_start, ends, loop_end = [], None, 'none', None
    for b in range(len(data) // 16):
        blk = data[16 * b:16 * b + 16]
        flt, shift = min(blk[0] >> 4, 4), blk[0] & 15
        scale = f32(2.0 ** (12 - shift))
        if blk[1] & 4 and loop_start is None:
            loop_start = 28 * b
        for i in range(28):
            nib = (blk[2 + i // 2] >> (4 * (i & 1))) & 15
            v = nib - 16 if nib >= 8 else nib
            s = f32(f32(f32(v * scale) + f32(K0[flt] * s1)) + f32(K1[flt] * s2))
            r = int(s + 0.5) if s >= 0 else -int(-s + 0.5)
            out.append(max(-32768, min(32767, r)))
            s2, s1 = s1, s
        if blk[1] & 1:
            ends = 'loop' if blk[1] & 2 else 'stop'
            loop_end = 28 * b + 27
            break
    return out, ends, (loop_start or 0), loop_end, [min(data[16 * b] >> 4, 4) for b in range(len(data) // 16)]


def riff_chunks(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', path
    chunks, at = {}, 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack_from('<I', data, at + 4)[0]
        chunks[cid] = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return chunks


def check_wav(path, sample, note, fraction):
    c = riff_chunks(path)
    fmt = struct.unpack_from('<HHIIHH', c[b'fmt '])
    assert fmt[0] == 1 and fmt[1] == 1 and fmt[2] == 44100 and fmt[5] == 16, fmt
    pcm = list(struct.unpack('<%dh' % (len(c[b'data']) // 2), c[b'data']))
    want, ends, loop_start, loop_end, filters = decode(sample)
    assert len(pcm) == len(want), (len(pcm), len(want))
    for i, (a, b) in enumerate(zip(pcm, want)):
        limit = 0 if filters[i // 28] == 0 and (i // 28 == 0 or filters[i // 28 - 1] == 0) else 2
        assert abs(a - b) <= limit, (path, i, a, b)
    smpl = c[b'smpl']
    unity, frac, loops = struct.unpack_from('<II', smpl, 12) + (struct.unpack_from('<I', smpl, 28)[0],)
    assert (unity, frac) == (note, fraction), (path, unity, frac)
    if ends == 'loop':
        assert loops == 1
        start, end = struct.unpack_from('<II', smpl, 36 + 8)
        assert (start, end) == (loop_start, loop_end), (start, end)
    else:
        assert loops == 0, path
    return ends


def check(folder, bank):
    import mido
    check_wav(bank + '/vag_001.wav', SAMPLES[0], 60, 0)
    check_wav(bank + '/vag_002.wav', SAMPLES[1], 0, 0)
    check_wav(bank + '/vag_003.wav', SAMPLES[2], 64, 64 << 25)

    doc = json.load(open(bank + '/bank.json'))
    assert doc['format'] == 'bank-v1' and doc['vag_count'] == 4, doc
    ends = [s['end'] for s in doc['samples']]
    assert ends == ['loop', 'stop', 'none', 'none'], ends
    assert doc['samples'][3]['file'] is None
    assert [p['program'] for p in doc['programs']] == [0, 5]
    t = doc['programs'][0]['tones'][1]
    assert t['root_note'] == -1 and t['root_cents'] == 96.0938, t
    assert '"root_cents": 96.0938' in open(bank + '/bank.json').read()
    a = doc['programs'][0]['tones'][0]['adsr']
    assert a['attack_mode'] == 'exponential' and a['sustain_level'] == 0x7FFF, a
    notes = doc['notes']
    assert len(notes) == 7 and notes[-1].startswith('The samples are decoded') and notes[-1].endswith('few units.')

    seqs = json.load(open(bank + '/sequences.json'))
    assert len(seqs['notes']) == 5 and seqs['notes'][-1].startswith('The sequences name no sounds')
    files = [s['file'] for s in seqs['sequences']]
    assert files == ['seq_0_00.mid', 'seq_0_01.mid', 'seq_1_00.mid'], files
    s0 = seqs['sequences'][0]
    assert s0["length_seconds"] == 1.5 and '"length_seconds": 1.500' in open(bank + '/sequences.json').read()
    assert s0['bpm'] == 120.0 and s0['time_signature'] == '4/4' and s0['channels'] == [0, 1], s0
    assert s0['loop'] == {'start_tick': 0, 'end_tick': 1920, 'count': 2}, s0['loop']
    assert seqs['sequences'][2]['loop']['count'] == 'forever'
    assert seqs['sequences'][1]['bpm'] == 100.0 and seqs['sequences'][1]['loop'] is None

    m = mido.MidiFile(bank + '/seq_0_00.mid')
    assert m.type == 1 and len(m.tracks) == 3, (m.type, len(m.tracks))
    tick, tempos, markers = 0, [], []
    for msg in m.tracks[0]:
        tick += msg.time
        if msg.type == 'set_tempo':
            tempos.append((tick, msg.tempo))
        if msg.type == 'marker':
            markers.append((tick, msg.text))
    assert tempos == [(0, 500000), (960, 250000)], tempos
    assert markers == [(0, 'loopStart count=2'), (1920, 'loopEnd')], markers
    first = [x for x in m.tracks[1] if not x.is_meta]
    assert first[0].type == 'program_change' and first[1].type == 'control_change' and first[1].control == 111
    assert all(x.channel == 0 for x in first) and all(x.channel == 1 for x in m.tracks[2] if not x.is_meta)
    m1 = mido.MidiFile(bank + '/seq_1_00.mid')
    markers = [x.text for x in m1.tracks[0] if x.type == 'marker']
    assert markers == ['loopStart count=forever', 'loopEnd'], markers
    print('ok')


if __name__ == '__main__':
    if sys.argv[1] == 'build':
        build(sys.argv[2])
    else:
        check(sys.argv[2], sys.argv[3])
