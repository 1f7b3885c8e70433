#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: a few small inputs per reader,
valid ones and near misses, so that the fuzzer starts inside each format.

usage: make_corpus.py [OUTDIR]   (default: the corpus folder beside this script)
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")


def put(reader, name, data):
    d = os.path.join(OUT, reader)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(w, h, color_type, depth, rows, plte=None):
    raw = b"".join(b"\0" + r for r in rows)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, 0))
    if plte is not None:
        out += png_chunk(b"PLTE", plte)
    return out + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


def pngs():
    pal = bytes(c for i in range(4) for c in (i * 60, 255 - i * 60, i * 20))
    indexed = png(4, 2, 3, 8, [bytes([0, 1, 2, 3]), bytes([3, 2, 1, 0])], pal)
    put("png", "indexed_4x2.png", indexed)
    put("png", "indexed_2bit.png", png(4, 1, 3, 2, [bytes([0b00011011])], pal))
    put("png", "rgb_2x2.png", png(2, 2, 2, 8, [bytes(6), bytes(range(6))]))
    put("png", "cut_short.png", indexed[:40])


def inflates():
    text = b"the quick brown fox " * 20
    put("inflate", "fixed.zz", zlib.compress(text, 9))
    put("inflate", "stored.zz", zlib.compress(bytes(range(64)), 0))
    c = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_DEFAULT_STRATEGY)
    put("inflate", "dynamic.zz", c.compress(bytes(i * 7 % 251 for i in range(600))) + c.flush())
    put("inflate", "empty.zz", zlib.compress(b""))


def jpegs():
    with tempfile.TemporaryDirectory() as t:
        ppm = os.path.join(t, "in.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6 16 8 255\n" + bytes((x * 16 + y * 3) % 256 for y in range(8) for x in range(16) for _ in range(3)))
        for name, args in (("baseline.jpg", []), ("progressive.jpg", ["-progressive"]),
                           ("gray.jpg", ["-grayscale"]), ("restart.jpg", ["-restart", "1B"])):
            out = os.path.join(t, name)
            subprocess.run(["cjpeg", "-quality", "75"] + args + ["-outfile", out, ppm], check=True)
            put("jpeg", name, open(out, "rb").read())


def lang_block(strings):
    count = len(strings)
    head = 4 + 4 * count
    body, offs = bytearray(), []
    for s in strings:
        while (head + len(body)) % 4:
            body += b"\0"
        offs.append(head + len(body))
        body += s + b"\0"
    return struct.pack("<I", count) + b"".join(struct.pack("<I", o) for o in offs) + bytes(body)


def text_files():
    block = lang_block([bytes([0x0e, 0x0f, 0x10]), b"", bytes([0x11, 0x01, 0x12])])
    put("text_file", "lang.bin", block)
    shared = bytearray(block)
    shared[8:12] = shared[4:8]  # two entries share one string
    put("text_file", "shared.bin", bytes(shared))
    # A pack: a table of part offsets, then a lang part and an opaque part.
    part2 = b"\x01\x02\x03\x04"
    first = 4 + 4 * 2 + 4
    pack = struct.pack("<III", 2, first, first + len(block)) + struct.pack("<I", first + len(block) + len(part2))
    put("text_file", "pack.bin", pack + block + part2)
    put("text_file", "bad_offset.bin", struct.pack("<III", 2, 12, 4) + b"\x0e\0\0\0")


def texts():
    put("text_codec", "plain", bytes([0x0e, 0x0f, 0x10, 0x11, 0x01, 0x12]))
    put("text_codec", "codes", "AB{01}CD{ff}{0e}")
    put("text_codec", "nul_code", "AB{00}CD")
    put("text_codec", "speaker", "[ESSYSTEM.BIN#3] Hello\nsecond line")
    put("flat_json", "object.json", '{"a": 1, "b": "text\\n\\u00e9", "c": [1, 2, 3], "d": true, "e": null}')
    put("flat_json", "list.json", '{"names": ["one", "two"], "n": -1.5e3}')
    put("flat_json", "broken.json", '{"a": [1, 2,')
    put("ext_json", "nested.json", '{"id": "mod", "rows": [{"a": 1, "b": [true, false, null]}, {"c": "\\u0041"}]}')
    put("ext_json", "deep.json", '{"a": {"b": {"c": {"d": [[[[1]]]]}}}}')
    put("ext_json", "trailing.json", '{"a": 1} x')
    put("manifest", "manifest.json", '{\n  "format": "asset-manifest-v1",\n  "disc": "0123456789abcdef",\n'
        '  "exporters": {"images": 2},\n  "inputs": {"lang": "en"},\n'
        '  "files": {"a/b.png": "0011223344556677", "c.txt": "8899aabbccddeeff"}\n}\n')
    put("manifest", "wrong_format.json", '{"format": "asset-manifest-v2", "files": {}}')
    put("settings", "settings.ini", "[keyboard]\ncross = Q\ncircle = E\n[data]\nexport_images = off\n"
        "[disc]\npath = /discs/my game.cue\n")
    put("settings", "garbage.ini", "[keyboard\ncross\x01\x02 = \x7f\n[mods]\nenabled = a,b,,c\n")
    put("settings", "shown.ini", b"[debug]\nlog = \xff\xc2\x9b\xe0\x80\xaf\xf4\x90\x80\x80\xed\xa0\x80\xc3\n"
        b"[video]\nfullscreen = " + b"\xc3\xb3" * 40 + b"\n")
    put("text_doc", "doc.json", '{\n "file": "ESSYSTEM.BIN",\n "format": "text-v1",\n "strings": [\n'
        '  {"index": 0, "text": "Hello{01}"},\n  {"index": 1, "text": ""}\n ]\n}\n')
    put("text_doc", "escapes.json", '{"file": "a\\"b\\\\\\t\\u0001", "format": "text-v1", "strings": []}')
    put("text_doc", "apply.json", '{"file": "X.BIN", "format": "text-v1", "strings": [{"index": 2, "text": '
        '"a{0e}\\nb"}, {"index": 1, "text": "[ESSYSTEM.BIN#3] Hi"}]}')
    put("text_doc", "outside.json", '{"file": "X.BIN", "format": "text-v1", "strings": [{"index": 9, "text": "x"}]}')
    put("text_doc", "part.json", '{"file": "X.BIN", "format": "text-v1", "strings": [{"index": 0, "part": 1, '
        '"text": "x"}]}')
    put("tuning", "banner.json", '{\n  "format": "stage_banner-v1",\n  "type_delay_frames": 2,\n  "hold_frames": 45,\n'
        '  "raise_px": 14,\n  "hidden_boxes": [2, 3, 4, 7],\n  "notes": {"raise_px": "x"}\n}\n')
    put("tuning", "transitions.json", '{"format": "transitions-v1", "door_factor": 3, "battle_tiles_per_frame": 3, '
        '"battle_wait_frames": 4, "results_factor": 3, "map_tiles_per_frame": 12}')
    put("tuning", "faults.json", '{"format": "stage_banner-v1", "hold_frames": 1e99, "raise_px": 1.5, '
        '"hidden_boxes": [10, -1], "type_delay_frames": "5", "extra": 1}')
    put("warp_stages", "rows.txt", "# stage mode x y facing progress\n202 0x0203 100 200 0 -1\n921 271 10 20 0 45\n"
        "200 0x0200 1000 236 1 -1\n")
    put("warp_stages", "faults.txt", "203 0x0300 1 1 0 -1\n204 0x0203 1 1 0 -1\n203 0x0203 1\n")
    put("warp_stages", "long_line.txt", "202 0x0203 100 200 0 -1" + " " * 300 + "\n")
    put("audio_mod_json", "loop.json", '{"loopStart":100,"loopEnd":2000}')
    put("audio_mod_json", "extras.json", '{"loopEnd": 9, "loopStart": 0, "a": true, "b": false, "c": -1.5e3}')
    put("audio_mod_json", "bad.json", '{"loopStart":12abc,"loopEnd":20}')


def saves():
    def container(sections, fmt=1):
        total = 28 + sum(8 + len(d) for _, d in sections)
        out = b"QZKSAVE\0" + struct.pack("<IIII", fmt, 1, len(sections), total)
        for tag, d in sections:
            out += tag + struct.pack("<I", len(d)) + d
        return out + struct.pack("<I", zlib.crc32(out))
    put("save", "two_sections.qzs", container([(b"GAME", bytes(range(32))), (b"PEXT", b"\1\2\3")]))
    put("save", "empty.qzs", container([], 2))
    bad = bytearray(container([(b"GAME", bytes(16))]))
    bad[28:32] = struct.pack("<I", 0xFFFFFFF0)  # a section size past the file
    put("save", "bad_size.qzs", bytes(bad))
    # Slot files as the slot target takes them: its sections alone (tag, size,
    # bytes), which the target packs into a container.
    def sections(parts):
        return b"".join(tag + struct.pack("<I", len(d)) + d for tag, d in parts)
    meta = struct.pack("<III", 0, 7, 9924)
    game, info = bytes(range(256)) * 38 + bytes(196), bytes(256)
    record = struct.pack("<H", 9) + b"mod:thing" + struct.pack("<HHI", 5, 7, 1)
    chunk = struct.pack("<II", 1, 1) + record
    put("save_slot", "plain.bin", sections([(b"META", meta), (b"GAME", game), (b"INFO", info), (b"EXTI", b""),
                                            (b"MODS", struct.pack("<II", 1, 0))]))
    put("save_slot", "chunks.bin", sections([(b"META", meta), (b"GAME", game), (b"INFO", info)] +
                                            [(tag, chunk) for tag in (b"EXTI", b"EXTT", b"EXTD", b"EXTP", b"EXTK",
                                                                      b"EXTV", b"EXTS", b"PTNR", b"ICON", b"TEAM")]))
    put("save_slot", "short_game.bin", sections([(b"META", meta), (b"GAME", game[:100]), (b"INFO", info)]))
    put("save_slot", "no_meta.bin", sections([(b"GAME", game), (b"INFO", info)]))


def cards():
    raw = bytearray(131072)
    raw[0:2] = b"MC"
    put("memcard_import", "raw.mcr", bytes(raw))
    put("memcard_import", "dexdrive_cut.gme", b"123-456-STD" + bytes(3904 - 11) + bytes(raw[:512]))
    put("memcard_import", "short.bin", b"MC" + bytes(100))

    # A save's block chain that comes back to its first block, and one that
    # leaves the card's 15 blocks.
    def chained(links):
        card = bytearray(raw)
        for i, nxt in enumerate(links):
            frame = (i + 1) * 128
            card[frame] = 0x51 if i == 0 else 0x52
            struct.pack_into("<I", card, frame + 4, len(links) * 8192 if i == 0 else 0)
            struct.pack_into("<H", card, frame + 8, nxt)
            if i == 0:
                card[frame + 10:frame + 30] = b"BESLES-08417QZVK-EUR"
        return bytes(card)
    put("memcard_import", "chain_loop.mcr", chained([1, 2, 0]))
    put("memcard_import", "chain_past.mcr", chained([1, 0x0F]))


def sound():
    score = bytes([0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00])
    rec = struct.pack(">HH", 0, 480) + bytes([0x07, 0xA1, 0x20, 4, 2]) + struct.pack(">I", len(score)) + score
    put("sep", "one.sep", b"pQES" + b"\0\1" + rec)
    put("sep", "two.sep", b"pQES" + b"\0\1" + rec + struct.pack(">H", 1) + rec[2:])
    put("sep", "past_end.sep", b"pQES" + b"\0\1" + rec[:9] + struct.pack(">I", 0x1000) + score)
    head = bytearray(32 + 16 * 128 + 512 + 512)
    head[0:4] = b"pBAV"
    struct.pack_into("<IIIHHHHBBBB", head, 4, 7, 0, len(head), 0, 1, 1, 1, 0xFF, 64, 0, 0)
    head[32 + 1] = 0xFF  # program volume
    head[32 + 0] = 1  # tones
    tone = 32 + 16 * 128
    head[tone + 2] = 0xFF  # tone volume
    head[tone + 6:tone + 8] = bytes([0, 127])
    put("vab", "one_prog.vab", bytes(head))
    put("vab", "short.vab", bytes(head[:40]))


def xa():
    sec = bytearray(2352)
    sec[0:12] = b"\0" + b"\xff" * 10 + b"\0"
    sec[12:16] = bytes([0, 2, 0, 2])
    sec[16:24] = bytes([1, 0, 0x64, 0x01]) * 2
    for g in range(18):
        base = 24 + g * 128
        for i in range(16):
            sec[base + i] = (i % 4) | ((i % 3) << 4)
        for i in range(16, 128):
            sec[base + i] = (i * 37 + g) & 0xFF
    put("xa", "audio_stereo.raw", bytes(sec))
    mono = bytearray(sec)
    mono[19] = mono[23] = 0x04  # 18900 Hz mono
    put("xa", "audio_mono.raw", bytes(mono))
    data = bytearray(sec)
    data[18] = data[22] = 0x08
    put("xa", "data.raw", bytes(data))


def wavs():
    for name, ch, rate in (("mono.wav", 1, 44100), ("stereo.wav", 2, 22050)):
        b = io.BytesIO()
        w = wave.open(b, "wb")
        w.setnchannels(ch)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes((i * 13) & 0xFF for i in range(64 * ch)))
        w.close()
        put("wav", name, b.getvalue())
    # A mono file with a loop in a "smpl" chunk.
    base = open(os.path.join(OUT, "wav", "mono.wav"), "rb").read()
    smpl = struct.pack("<9I", 0, 0, 0, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, 4, 20, 0, 0)
    body = base[12:] + b"smpl" + struct.pack("<I", len(smpl)) + smpl
    put("wav", "loop.wav", b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body)


def isos():
    with tempfile.TemporaryDirectory() as t:
        tree = os.path.join(t, "tree")
        os.makedirs(os.path.join(tree, "DATA", "SUB"))
        for rel, body in (("SYSTEM.CNF", b"BOOT = cdrom:\\MAIN.EXE;1\n"), ("DATA/A.BIN", bytes(100)),
                          ("DATA/SUB/B.BIN", b"b" * 3000)):
            with open(os.path.join(tree, rel), "wb") as f:
                f.write(body)
        iso = os.path.join(t, "disc.iso")
        subprocess.run(["xorriso", "-no_rc", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-no-pad",
                        "-o", iso, tree], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        image = open(iso, "rb").read()[16 * 2048:]
    put("iso_index", "small.iso16", image)
    # The same image with its path table's first name running past the table.
    cut = bytearray(image)
    pt = struct.unpack_from("<I", cut, 140)[0]
    cut[(pt - 16) * 2048] = 0xFF
    put("iso_index", "long_name.iso16", bytes(cut))


def cues_and_tims():
    put("cue", "one_track.cue", 'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')
    put("cue", "crlf_quotes.cue", 'REM x\r\nFILE "sub dir/Game (1).bin" BINARY\r\n  TRACK 01 MODE2/2352\r\n')
    put("cue", "escape.cue", "FILE ../../etc/passwd BINARY\n")
    put("cue", "bom_crlf.cue", '\ufefffile "game.bin" binary\r\n  track 01 mode2/2352\r\n')
    put("cue", "open_quote.cue", 'REM x\r\nFILE "game.bin BINARY\r\n')
    put("cue", "utf16.cue", 'FILE "game.bin" BINARY\r\n'.encode("utf-16"))
    rec = bytearray(34 + 12)
    rec[0] = len(rec)
    struct.pack_into("<I", rec, 2, 23)
    struct.pack_into("<I", rec, 10, 68)
    rec[32] = 12
    rec[33:45] = b"SYSTEM.CNF;1"
    put("cue", "dir_record.bin", bytes(rec) + bytes(2048 - len(rec)))
    # TIMs: 4-bit with a CLUT, 16-bit without, and one whose block overruns.
    def block(x, y, w, h, body):
        return struct.pack("<IHHHH", 12 + len(body), x, y, w, h) + body
    clut = block(0, 480, 16, 1, bytes(32))
    put("tim", "4bit_clut.tim", struct.pack("<II", 0x10, 0x08) + clut + block(320, 0, 2, 4, bytes(16)))
    put("tim", "16bit.tim", struct.pack("<II", 0x10, 0x02) + block(320, 0, 2, 2, bytes(8)))
    put("tim", "overrun.tim", struct.pack("<II", 0x10, 0x02) + struct.pack("<IHHHH", 0x7FFFFFFF, 0, 0, 64, 64))


def avis():
    with tempfile.TemporaryDirectory() as t:
        out = os.path.join(t, "clip.avi")
        subprocess.run(["ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "testsrc=size=32x16:rate=5", "-f", "lavfi",
                        "-i", "sine=frequency=440:sample_rate=8000", "-t", "0.4", "-c:v", "mjpeg", "-q:v", "20",
                        "-c:a", "pcm_s16le", "-ac", "1", out], check=True)
        clip = open(out, "rb").read()
        subprocess.run(["ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "testsrc=size=16x16:rate=2", "-t", "1",
                        "-c:v", "mjpeg", "-q:v", "25", out], check=True)
        silent = open(out, "rb").read()
    put("avi", "mjpeg_pcm.avi", clip)
    put("avi", "mjpeg_only.avi", silent)
    put("avi", "cut_in_movi.avi", clip[: len(clip) * 2 // 3])
    # The index's first entry pointing far past the file.
    bad = bytearray(clip)
    at = bad.rfind(b"idx1")
    if at >= 0:
        struct.pack_into("<I", bad, at + 16, 0x7FFFFFF0)
    put("avi", "bad_index.avi", bytes(bad))


def ext_chunks():
    # One seed per chunk reader (the first byte picks it): version 1, then a
    # record count and a record opening with a name, as the chunks lay them.
    def name(text):
        return struct.pack("<H", len(text)) + text
    record = name(b"mod:thing") + struct.pack("<HHI", 5, 7, 1)
    for kind in range(11):
        put("ext_chunks", "kind%02d.bin" % kind, bytes([kind]) + struct.pack("<II", 1, 1) + record)
    put("ext_chunks", "count_too_big.bin", bytes([8]) + struct.pack("<II", 1, 0xFFFFFFFF) + record)
    put("ext_chunks", "name_past_end.bin", bytes([3]) + struct.pack("<IIH", 1, 1, 200) + b"x")
    put("ext_chunks", "version2.bin", bytes([10]) + struct.pack("<II", 2, 0))


def movie_frames():
    # Frames of 32 x 16 pixels (two macroblocks): every block a DC value and
    # the end-of-block code, then the end code; version 2 and version 3.
    def frame(version, blocks, extra_bits=""):
        bits = "".join(format(256 + 3 * b, "010b") + extra_bits + "10" for b in range(blocks))
        bits += format(1023 if version == 3 else 511, "010b")
        bits += "0" * (-len(bits) % 16)
        words = [int(bits[i:i + 16], 2) for i in range(0, len(bits), 16)]
        halves = 2 * blocks
        head = struct.pack("<HHHH", (halves + 1) // 2, 0x3800, 8, version)
        return head + b"".join(struct.pack("<H", w) for w in words)
    put("movie_frame", "two_blocks_v2.bin", bytes([0x01]) + frame(2, 12))
    put("movie_frame", "two_blocks_v3.bin", bytes([0x81]) + frame(3, 12))
    # An escape code (run 6 bits, level 10 bits) in every block.
    put("movie_frame", "escapes.bin", bytes([0x00]) + frame(2, 6, "000001" + "000010" + "0000010000"))
    put("movie_frame", "cut_short.bin", bytes([0x11]) + frame(2, 12)[:14])
    put("movie_frame", "bad_code.bin", bytes([0x00]) + struct.pack("<HHHH", 40, 0x3800, 1, 2) + bytes(8) + b"\xff" * 8)


def rlens():
    def rlen(size, ops):
        return b"RLEN" + struct.pack("<I", size) + ops
    chunk = struct.pack("<H", 15)
    put("rlen", "runs_and_copies.bin", chunk + rlen(12, bytes([0x85, 0x41, 0x03]) + b"xyz" + bytes([0x84, 0]) + b"\0"))
    put("rlen", "cut_in_copy.bin", chunk + rlen(40, bytes([0x20]) + b"abc"))
    put("rlen", "past_declared.bin", struct.pack("<H", 0) + rlen(3, bytes([0xFF, 0x55, 0])))
    put("rlen", "huge_declared.bin", chunk + rlen(0x7FFFFFFF, bytes([0x81, 1, 0])))
    put("rlen", "plain.bin", chunk + b"not packed at all")


def game_tables():
    rows = {0: (1731, 1), 460: (692, 17), 463: (678, 7), 1956: (2242, 18), 2380: (240725, 18088), 2381: (21655, 22)}
    head = [3219, 3168, 1151, 3080, 584, 254, 2906, 1309, 3517, 4095, 1005, 860]
    files, count = 2382, 4096
    sectors = [rows.get(f, (0, 0))[0] for f in range(files)]
    counts = [rows.get(f, (0, 0))[1] for f in range(files)]
    rest = [v for v in range(count) if v not in head]
    random = head + rest
    body = b"QZKTABLE" + struct.pack("<IIIII", 1, files, count, 0, 0)
    body += struct.pack("<%dI" % files, *sectors) + struct.pack("<%dH" % files, *counts)
    body += struct.pack("<%dH" % count, *random)
    h = 0xcbf29ce484222325
    for b in body:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    put("game_tables", "cache.bin", body + struct.pack("<Q", h))
    put("game_tables", "cache_cut.bin", body[:100])
    # A program file holding the random table and the first rows of the file table.
    put("game_tables", "program.bin", bytes(64) + struct.pack("<%dH" % count, *random) +
        struct.pack("<%dI" % 8, *sectors[:8]) + bytes(64))


def disc_images():
    sync = b"\x00" + b"\xff" * 10 + b"\x00"
    def raw(lba, user):
        m, s = divmod(lba + 150, 75 * 60)
        s, f = divmod(s, 75)
        bcd = lambda v: (v // 10) << 4 | v % 10
        head = sync + bytes([bcd(m), bcd(s), bcd(f), 2])
        return head + bytes([0, 0, 8, 0, 0, 0, 8, 0]) + user.ljust(2048, b"\0") + bytes(280)
    def record(name, lba, size):
        rec = bytearray(33 + len(name) + (len(name) + 1) % 2)
        rec[0] = len(rec)
        struct.pack_into("<I", rec, 2, lba)
        struct.pack_into("<I", rec, 10, size)
        rec[32] = len(name)
        rec[33:33 + len(name)] = name
        return bytes(rec)
    def image(cnf, root_size=2048):
        pvd = bytearray(2048)
        pvd[0:6] = b"\x01CD001"
        pvd[156:156 + 34] = record(b"\x00", 17, root_size)[:34]
        root = record(b"\x00", 17, 2048) + record(b"\x01", 17, 2048) + record(b"SYSTEM.CNF;1", 18, len(cnf))
        return raw(16, bytes(pvd)) + raw(17, root) + raw(18, cnf)
    put("disc_image", "raw_game.bin", b"\x01" + image(b"BOOT = cdrom:\\SLES_084.17;1\r\nTCB = 4\r\n"))
    put("disc_image", "raw_other.bin", b"\x01" + image(b"BOOT=cdrom:\\SLUS_000.01;1\n"))
    put("disc_image", "raw_huge_root.bin", b"\x01" + image(b"BOOT = cdrom:\\X;1\n", 0xFFFFFFF0))
    put("disc_image", "cooked.bin", b"\x00" + b"\x01CD001\x01" + bytes(2041))


def gltfs():
    with tempfile.TemporaryDirectory() as d:
        script = os.path.join(HERE, "..", "fixtures", "model", "make_gltf.py")
        subprocess.run([sys.executable, script, d], check=True)
        for name in ("cube.glb", "strip_data.gltf", "textured_data.gltf", "textured.glb"):
            with open(os.path.join(d, name), "rb") as f:
                put("gltf", name, f.read())
    buf = '"buffers": [{"uri": "data:,AAAAAAAAAAAAAAAA"}], "bufferViews": [{"buffer": 0, "byteStride": 4}]'
    put("gltf", "stride_past_end.gltf", '{%s, "accessors": [{"bufferView": 0, "componentType": 5126, '
        '"count": 5, "type": "SCALAR"}]}' % buf)
    put("gltf", "huge_offset.gltf", '{%s, "accessors": [{"bufferView": 0, "byteOffset": 1e300, '
        '"componentType": 5126, "count": 1, "type": "SCALAR"}]}' % buf)
    put("gltf", "json_overrun.glb", b"glTF" + struct.pack("<IIII", 2, 40, 1000, 0x4E4F534A) + b'{"asset": {}}   ')


def stage_formats():
    put("stage_doc", "stage.json", """{"format": "stage-v1", "notes": ["n"], "stage": 506, "name": "WSTAG506",
 "modes": [3, 7], "textFile": 12, "start": {"x": 256, "y": 512, "dir": 2}, "spriteColor": [1, 2, 3, 0],
 "images": [{"x": 1, "clutY": 480}],
 "actors": [{"character": 2, "conditions": [["flag", "1A:1F", 1], ["item", "qzk:item/18", 1, 3]],
   "talks": [{"entry": 4, "actions": [["lab", 1], ["warp", 2, 8, 8, 1], ["mod-var", "m:v", ">=", 5, 0]],
   "preview": "Hi"}, {"entry": 5}]}],
 "slots": [{"type": "exit", "area": {"x": 1, "y": 2, "w": 3, "h": 4, "facing": 1},
   "conditions": [["special", "0x05", 1], ["card-battle", "10:1", 1], ["raw", "0x2400", 9]]}],
 "events": [{"id": 1, "text": {"file": 1, "entry": 2}, "start": true,
   "script": [["command", 820, 0, 0], ["raw", "0x0105", 1, 2, 3], ["talk", 0, 1, 0, 0], ["end", "0x7777"]],
   "previews": {"1": "a"}}],
 "battles": {"place": 1, "serial": 2, "areas": [{"rate": 3, "slots": [{}, {}, {}, {}, {}, {}, {}, {}]}]},
 "functions": ["f"]}""")
    put("stage_doc", "bad_script.json", '{"format": "stage-v1", "events": [{"script": [["wait", 5]]}]}')
    put("stage_doc", "minimal.json", '{"format": "stage-v1"}')
    zero = struct.pack("<6I", 24, 28, 32, 40, 48, 56) + bytes([1, 1, 0, 0]) + bytes(4 + 8 + 8 + 8 + 64)
    put("map_layers", "zero_cell.bin", zero)
    put("map_layers", "bad_cell_id.bin", zero[:26] + b"\x01" + zero[27:])
    put("map_layers", "archive.bin", struct.pack("<4I", 16, 16, 16 + 120, 0) + zero)
    w, h = 8, 2
    pix = bytes(range(w * h))
    tim = struct.pack("<3I4H", 0x10, 9, 524, 0, 480, 256, 1) + bytes(512) + struct.pack("<I4H", w * h + 12, 0, 0, w // 2, h) + pix
    block = struct.pack("<I", 28) + struct.pack("<I6h", 1, 0, 0, 0, 0, w, h) + struct.pack("<2I", 0, 0) + tim
    packed = b"RLEN" + struct.pack("<I", len(block)) + b"".join(
        bytes([len(block[i:i + 127])]) + block[i:i + 127] for i in range(0, len(block), 127)) + b"\0"
    def pack_file(blocks):
        room = 2048
        head = struct.pack("<4I", sum(1 for b in blocks if b), len(blocks), 1, room)
        head += b"".join(struct.pack("<H", room if b else 0) for b in blocks)
        return head.ljust(2048, b"\0") + b"".join(b.ljust(room, b"\0") for b in blocks)
    put("map_pack", "pack.bin", pack_file([block, b"", packed]))
    put("map_pack", "tile.bin", block.ljust(2048, b"\0"))
    put("map_pack", "tile_rlen.bin", packed)
    put("map_pack", "rlen_short.bin", b"RLEN" + struct.pack("<I", 5) + bytes([0x82, 0x41, 0]))



for make in (isos, cues_and_tims, pngs, inflates, jpegs, text_files, texts, saves, cards, sound, xa, wavs, avis,
             ext_chunks, movie_frames, rlens, game_tables, disc_images, gltfs, stage_formats):
    make()
