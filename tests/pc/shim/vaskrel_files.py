"""Synthetic fighters (460) and battle (463) files and effects archives for
the creature kind's tests, and an independent reader of the files rebuilt
with new creatures.

  vaskrel_files.py build DIR
      writes DIR/460.bin, DIR/463.bin, DIR/500.bin (partner effects) and
      DIR/501.bin (enemy effects)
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


def effects(entries):
    """An effects archive: entry k has 18 slots, slot k + 3 empty."""
    offsets, blobs, at = [], [], 4 * entries
    for k in range(entries):
        table = []
        body = b""
        for s in range(18):
            if s == k + 3:
                table.append(0)
                continue
            table.append(72 + len(body))
            body += struct.pack("<4H", 1, s, k, 0xFF)
        blob = struct.pack("<18I", *table) + body
        offsets.append(at)
        blobs.append(blob)
        at += len(blob)
    data = struct.pack("<%dI" % entries, *offsets) + b"".join(blobs)
    return data + b"\0" * (-len(data) % 2048)


def fighters():
    entries = b""
    for i, fid in enumerate(PARTNERS):
        entries += struct.pack("<hBB", fid, i, 1 + i)
    for i, fid in enumerate(ENEMIES):
        entries += struct.pack("<hBB", fid, i, 60)
    entries += struct.pack("<hBB", 0, 0, 0)
    partners_at = 16 + len(entries)
    rows = b""
    for i in range(len(PARTNERS)):
        row = struct.pack("<IIIIhhhhh", (600 << 16) | i, (700 << 16) | i, (500 << 16) | i, BASE, 300 + i, 0, 0, 0, 50 + i)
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


def main():
    if sys.argv[1] == "build":
        d = sys.argv[2]
        open(d + "/460.bin", "wb").write(fighters())
        open(d + "/463.bin", "wb").write(battle())
        open(d + "/500.bin", "wb").write(effects(len(PARTNERS)))
        open(d + "/501.bin", "wb").write(effects(len(ENEMIES)))
        print("ok")
    else:
        print(check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]))


main()
