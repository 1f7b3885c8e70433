"""Synthetic fighters (460) and battle (463) files and effects archives for
the creature kind's tests, and an independent reader of the files rebuilt
with new creatures.

  vaskrel_files.py build DIR [full]
      writes DIR/460.bin, DIR/463.bin, DIR/500.bin (partner effects),
      DIR/501.bin (enemy effects), DIR/502.bin (one entry of 4 slots),
      DIR/700.bin and DIR/701.bin (partner and enemy motions); with full the
      partner side's info table has 256 rows in use
  vaskrel_files.py motions ORIG COPY ENTRY FILL PARTNER
      checks a motions copy: FILL the fill slot or -1, PARTNER 1 when the held
      last poses end
  vaskrel_files.py script DIR COPY ENTRY SLOT DONOR DONORENTRY DONORSLOT HOW
      checks slot SLOT of entry ENTRY of an effects copy: the script of slot
      DONORSLOT of entry DONORENTRY of DIR/DONOR.bin, appended after the
      original file; HOW is "same" or "conv:FROMENEMY:FROMH:FROMD:TOH:TOD"
  vaskrel_files.py check DIR REBUILT460 REBUILT463|- NEW...
      NEW is "id:model:facet[:own]" for each new creature in key order (facet p
      or e; own when it has an info row of its own); prints "ok" or what is
      wrong
"""
import struct
import sys

PARTNERS = [100 + i for i in range(8)]  # partner-side fighters, kinds 1..8
ENEMIES = [200, 201, 202, 203]          # enemy-side fighters, kind 60
BASE = 0x80100000


def script(k, s):
    """A wait, a placed model (moved when the script changes sides), the end."""
    return struct.pack("<2H", 11, s) + struct.pack("<7h", 2, 3, 0, 0, 10 + k, 20 + s, 0) + struct.pack("<H", 255)


def effects(entries, slots=18):
    """An effects archive: entry k has 18 slots, slot k + 3 empty."""
    offsets, blobs, at = [], [], 4 * entries
    for k in range(entries):
        table = []
        body = b""
        for s in range(slots):
            if s == k + 3:
                table.append(0)
                continue
            table.append(4 * slots + len(body))
            body += script(k, s)
        blob = struct.pack("<%dI" % slots, *table) + body
        offsets.append(at)
        blobs.append(blob)
        at += len(blob)
    data = struct.pack("<%dI" % entries, *offsets) + b"".join(blobs)
    return data + b"\0" * (-len(data) % 2048)


HOLD = -32768  # a step's frame that holds the last pose


def motions(entries):
    """A motions archive: entry k has 62 slots, slots k + 5 and 40 empty; each
    slot's steps hold their pose twice before the end."""
    offsets, blobs, at = [], [], 4 * entries
    for k in range(entries):
        table, body = [], b""
        for s in range(62):
            if s in (k + 5, 40):
                table.append(0)
                continue
            table.append(248 + len(body))
            body += struct.pack("<12h", 1, 2, s, 10, 2, 0, HOLD, 0x1234, 3, 0, HOLD, 5) + struct.pack("<4h", 0x7FFF, 0, 0, 0)
        blob = struct.pack("<62I", *table) + body
        offsets.append(at)
        blobs.append(blob)
        at += len(blob)
    return struct.pack("<%dI" % entries, *offsets) + b"".join(blobs)


def fighters(full=False):
    entries = b""
    for i, fid in enumerate(PARTNERS):
        entries += struct.pack("<hBB", fid, 255 if full and i == 7 else i, 1 + i)
    for i, fid in enumerate(ENEMIES):
        entries += struct.pack("<hBB", fid, i, 60)
    entries += struct.pack("<hBB", 0, 0, 0)
    partners_at = 16 + len(entries)
    rows = b""
    for i in range(256 if full else len(PARTNERS)):
        j = i % len(PARTNERS)
        row = struct.pack("<IIIIhhhhh", (600 << 16) | j, (700 << 16) | j, (500 << 16) | j, BASE, 300 + j, 0, 0, 0, 50 + j)
        rows += row + b"\0" * (196 - len(row))
    enemies_at = partners_at + len(rows)
    for i in range(len(ENEMIES)):
        row = struct.pack("<IIIIhhhhh", (601 << 16) | i, (701 << 16) | i, (501 << 16) | i, BASE, 400 + i, 0, 0, 0, 60 + i)
        rows += row + b"\0" * (72 - len(row))
    head = struct.pack("<Iiii", BASE, 16, partners_at, enemies_at)
    return head + entries + rows  # not padded: the rebuild rounds its start up to 4


def battle():
    data = b""
    for i, eid in enumerate(ENEMIES):
        row = struct.pack("<7h", eid, 7 + i, 100 * i, 300 + i, 1 + i, 2, 0)  # id, item, chance, name, techs
        row += struct.pack("<5h", 10, 11, 12, 13, 14) + struct.pack("<12h", *([20] * 12))
        row += struct.pack("<BB", 5 + i % 2, 0)
        row += b"\x01" * (70 - len(row))
        data += row
    data += b"\0" * 70
    return data + b"\0" * (-len(data) % 2048)


def entry_list(f):
    at = struct.unpack_from("<i", f, 4)[0]
    out = []
    while at + 4 <= len(f):
        fid, index, kind = struct.unpack_from("<hBB", f, at)
        if fid == 0:
            break
        out.append((fid, index, kind))
        at += 4
    return out


def check(d, rebuilt460, rebuilt463, news):
    disc = open(d + "/460.bin", "rb").read()
    new = open(rebuilt460, "rb").read()
    if len(new) % 2048:
        return "the fighters file is not a multiple of 2048 bytes"
    if new[16:len(disc)] != disc[16:] or new[:4] != disc[:4]:
        return "the disc's bytes changed"
    start = (len(disc) + 3) // 4 * 4
    if struct.unpack_from("<i", new, 4)[0] != start:
        return "the entry list is not at %d" % start
    old = entry_list(disc)
    got = entry_list(new)
    by_id = {e[0]: e for e in old}
    sizes = (196, 72)
    in_use = [0, 0]
    for fid, index, kind in old:
        side = kind >= 58
        in_use[side] = max(in_use[side], index + 1)
    owned = [[], []]
    want = list(old)
    for n in news:
        parts = n.split(":")
        _, index, kind = by_id[int(parts[1])]
        if len(parts) > 3 and parts[3] == "own":
            side = kind >= 58
            index = in_use[side] + len(owned[side])
            owned[side].append((int(parts[0]), int(parts[1])))
        want.append((int(parts[0]), index, kind))
    if got != want:
        return "entries %r, want %r" % (got, want)
    end = start + 4 * len(want)
    if new[end:end + 4] != b"\0\0\0\0":
        return "no zero entry after the list"
    at = end + 4
    base = struct.unpack_from("<I", disc, 0)[0]
    face = None
    for side in (0, 1):
        old_at = struct.unpack_from("<i", disc, 8 + 4 * side)[0]
        table = struct.unpack_from("<i", new, 8 + 4 * side)[0]
        if not owned[side]:
            if table != old_at:
                return "side %d's table moved without own rows" % side
            continue
        at = (at + 3) // 4 * 4
        if table != at:
            return "side %d's table is at %d, want %d" % (side, table, at)
        size = sizes[side]
        if new[table:table + size * in_use[side]] != disc[old_at:old_at + size * in_use[side]]:
            return "side %d's rows in use were not copied" % side
        for k, (fid, model) in enumerate(owned[side]):
            row = new[table + size * (in_use[side] + k):table + size * (in_use[side] + k + 1)]
            _, index, kind = by_id[model]
            tmpl = disc[old_at + size * index:old_at + size * (index + 1)]
            if row[28:] != tmpl[28:] or row[18:24] != tmpl[18:24]:
                return "own row of %d is not its template's" % fid
            face = struct.unpack_from("<I", row, 12)[0] - base
        at = table + size * (in_use[side] + len(owned[side]))
    if face is not None:
        if face != at or new[face:face + 10] != b"\xff" + b"\0" * 9:
            return "the face record is not at %d" % at
        at += 10
    if any(new[at:]):
        return "no zero padding at the end"
    if rebuilt463 == "-":
        return "ok"
    disc = open(d + "/463.bin", "rb").read()
    table = open(rebuilt463, "rb").read()
    if len(table) % 2048:
        return "the battle table is not a multiple of 2048 bytes"
    rows = 0
    while struct.unpack_from("<h", disc, 70 * rows)[0] != 0:
        rows += 1
    if table[:70 * rows] != disc[:70 * rows]:
        return "the disc's rows changed"
    at = 70 * rows
    for n in news:
        fid, model, facet = n.split(":")
        if facet != "e":
            continue
        rid, name = struct.unpack_from("<h4xh", table, at)
        if rid != int(fid) or name != int(fid) - 220:
            return "row at %d is id %d name %d, want %s" % (at, rid, name, fid)
        at += 70
    if any(table[at:]):
        return "no zero row and padding after the new rows"
    return "ok"


def check_motions(orig, copy, entry, fill, partner):
    f = bytearray(open(orig, "rb").read())
    got = open(copy, "rb").read()
    at = struct.unpack_from("<I", f, 4 * entry)[0]
    table = list(struct.unpack_from("<62I", f, at))
    if fill >= 0:
        table = [t if t else table[fill] for t in table]
        struct.pack_into("<62I", f, at, *table)
    for s in range(2, 62):
        if not partner or s == 12 or not table[s]:
            continue
        p = at + table[s]
        for _ in range(256):
            if p + 8 > len(f):
                break
            index, count, frame, _end = struct.unpack_from("<4h", f, p)
            if index == 0x7FFF:
                break
            if count == 0 and frame == HOLD:
                struct.pack_into("<hh", f, p + 4, -1, 0)
                break
            p += 8
    if bytes(f) != got:
        diff = next(i for i in range(min(len(f), len(got))) if f[i] != got[i]) if len(f) == len(got) else -1
        return "the copy differs (first at byte %d)" % diff
    return "ok"


def check_script(d, copy, entry, slot, donor, donor_entry, donor_slot, how):
    new = open(copy, "rb").read()
    src = open("%s/%s.bin" % (d, donor), "rb").read()
    at = struct.unpack_from("<I", src, 4 * donor_entry)[0]
    want = bytearray(src[at + struct.unpack_from("<I", src, at + 4 * donor_slot)[0]:][:20])
    if how != "same":
        from_enemy, fh, fd, th, td = (int(x) for x in how.split(":")[1:])
        moved = (1 if from_enemy else -1) * (fd - td)
        w4, w5 = struct.unpack_from("<2h", want, 2 * 6)
        struct.pack_into("<2h", want, 2 * 6, w4 + (th - fh), -(w5 + moved))
    if len(new) % 2048:
        return "the effects copy is not a multiple of 2048 bytes"
    at = struct.unpack_from("<I", new, 4 * entry)[0]
    place = at + struct.unpack_from("<I", new, at + 4 * slot)[0]
    if new[place:place + len(want)] != bytes(want):
        return "slot %d holds %r, want %r" % (slot, new[place:place + len(want)], bytes(want))
    return "ok"


def main():
    if sys.argv[1] == "build":
        d = sys.argv[2]
        open(d + "/460.bin", "wb").write(fighters(len(sys.argv) > 3 and sys.argv[3] == "full"))
        open(d + "/463.bin", "wb").write(battle())
        open(d + "/500.bin", "wb").write(effects(len(PARTNERS)))
        open(d + "/501.bin", "wb").write(effects(len(ENEMIES)))
        open(d + "/502.bin", "wb").write(effects(1, 4))
        open(d + "/700.bin", "wb").write(motions(len(PARTNERS)))
        open(d + "/701.bin", "wb").write(motions(len(ENEMIES)))
        print("ok")
    elif sys.argv[1] == "motions":
        print(check_motions(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6] == "1"))
    elif sys.argv[1] == "script":
        a = sys.argv
        print(check_script(a[2], a[3], int(a[4]), int(a[5]), a[6], int(a[7]), int(a[8]), a[9]))
    else:
        print(check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]))


main()
