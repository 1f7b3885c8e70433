#!/usr/bin/env python3
"""An independent transcription of the battle item rules and the follow-up
table, checked against the program's results dumped as JSON lines. Prints
the number of mismatches and the first few; exits non-zero on any."""
import json
import sys

GAUGE_ITEM_MAX = 999


def div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def heal_to(v, add, top):
    return v if v >= top else min(v + add, top)


def item_case(c):
    base, amount = c["base"], c["amount"]
    hp, max_hp, mp, max_mp, pb0, pb1, pb2 = c["p"]
    ehp, emax, eb0, eb1, eb2 = c["e"]
    ps_str, ps_def, ps_spd = c["ps"]
    es_str, es_def, es_spd = c["es"]
    blocks = dict(zip(range(5, 11), c["blocks"]))
    gauge = c["gauge"]
    lines = ["14 0 %d 0" % base]
    if base == 43:
        missing = max(max_hp - hp, 0)
        if missing == 0:
            lines.append("1 47 0 0")
        else:
            healed = min(amount, missing)
            hp += healed
            lines.append("8 0 %d 0" % healed)
    elif base == 71:
        if hp >= max_hp and mp >= max_mp:
            lines.append("1 47 0 0")
        else:
            hp = heal_to(hp, div(max_hp, 2), max_hp)
            mp = heal_to(mp, div(max_mp, 2), max_mp)
            lines.append("2 59 0 0")
    elif base == 72:
        pb2 = min(pb2 + div(ps_spd * amount, 128), ps_spd)
        lines.append("7 50 0 0")
    elif base == 73:
        pb0 = min(pb0 + div(ps_str * amount, 128), ps_str)
        pb1 = max(pb1 - div(ps_def * amount, 512), -div(ps_def, 2))
        lines.append("2 60 0 0")
    elif base == 74:
        pb1 = min(pb1 + div(ps_def * amount, 128), ps_def)
        pb0 = max(pb0 - div(ps_str * amount, 512), -div(ps_str, 2))
        lines.append("2 61 0 0")
    elif base == 76:
        # Never to 1000 by the item; a gauge already at 999 or more stays.
        if gauge < GAUGE_ITEM_MAX:
            gauge = min(gauge + amount, GAUGE_ITEM_MAX)
        lines.append("2 63 0 0")
    elif base == 85:
        if blocks[5]:
            lines.append("1 47 0 0")
        else:
            damage = div(emax, 5)
            if ehp - damage > 0:
                lines.append("20 16 %d 0" % damage)
                ehp -= damage
                hp = heal_to(hp, damage, max_hp)
            else:
                lines.append("4 16 %d 0" % damage)
                ehp = 0
    elif base == 87:
        if blocks[9]:
            lines.append("1 47 0 0")
        else:
            a, d = es_str + eb0, es_def + eb1
            eb0 = min(eb0 + div(a * 3, 10), es_str)
            eb1 = max(eb1 - div(d, 2), -div(es_def, 2))
            lines.append("2 64 16 0")
    elif base == 88:
        a, d = es_str + eb0, es_def + eb1
        if a > d and not blocks[8]:
            eb0 = max(eb0 + d - a, -div(es_str, 2))
            lines.append("2 51 16 0")
        elif a < d and not blocks[9]:
            eb1 = max(eb1 + a - d, -div(es_def, 2))
            lines.append("2 52 16 0")
        else:
            lines.append("1 47 0 0")
    elif base == 89:
        if blocks[10]:
            lines.append("1 47 0 0")
        else:
            eb2 = max(eb2 - div(es_spd * amount, 128), -div(es_spd, 2))
            lines.append("2 53 16 0")
    want = {
        "outP": [hp, mp, pb0, pb1, pb2],
        "outE": [ehp, eb0, eb1, eb2],
        "outGauge": gauge,
        "lines": lines,
    }
    return want


def follow_case(c):
    side = c["side"]
    target = 16 - side
    hp, max_hp = c["user"]
    pmp, pmax = c["pmp"]
    emp, emax = c["emp"]
    stock = c["stock"]
    drain = c["drain"]
    lines = []
    for code, value in sorted(c["marks"]):
        if code == 8:
            gained = min(drain, max(max_hp - hp, 0))
            hp += gained
            lines.append("18 %d %d 0" % (side, gained))
        elif code == 12:
            stock = min(stock + 1, 99)
            lines.append("17 %d 0 0" % c["item"])
        elif code == 29:
            m = max(min(drain, pmp), 0)
            pmp -= m
            emp = min(emp + m, emax)
            lines.append("18 16 %d 1" % m)
        elif code == 32:
            index = 0 if value & 1 else 1 if value & 2 else 2
            lines.append("19 %d %d 0" % (target, index))
        elif code == 33:
            for bit in range(3):
                if value & (1 << bit):
                    lines.append("19 %d %d 0" % (target, bit))
        elif code == 34:
            lines.append("2 76 %d 0" % target)
        else:
            lines.append("2 30 %d 0" % target)
    return {"outUserHp": hp, "outPmp": pmp, "outEmp": emp, "outStock": stock, "lines": lines}


def pages(lines, names):
    """The pages the message box shows for messages written "type d0 d1 d2":
    the served texts name themselves ("127:22"); `names` are the active
    fighters' names by side (slot 0 fights on both)."""
    def text(n):
        return "127:%d" % n

    def speaker(side):
        return "%s[%s]" % (text(22), names[1 if side else 0])

    out = []
    for line in lines:
        t, d0, d1, d2 = (int(v) for v in line.split())
        if t == 1:
            out.append(text(d0))
        elif t == 2:
            out.append("%s / %s" % (speaker(d1), text(d0)))
        elif t in (4, 20):
            out.append("%s / %s[%d]" % (speaker(d0), text(11), d1))
            if t == 20:
                out.append("%s / %s[%d]" % (speaker(16 if d0 == 0 else 0), text(34), d1))
        elif t == 7:
            out.append("%s / %s" % (speaker(d1), text(d0)))
        elif t == 8:
            out.append("%s / %s[%d]" % (speaker(d0), text(34), d1))
        elif t == 14:
            out.append("%s / %s[106:%d]" % (speaker(d0), text(9), d1))
        elif t == 17:
            out.append("%s / %s[106:%d]" % (text(38), text(9), d0))
        elif t == 18:
            out.append("%s / %s[%d]" % (speaker(d0), text(143 if d2 else 34), d1))
        elif t == 19:
            out.append("%s / %s" % (speaker(d0), text(73 + d1)))
        else:
            out.append("type " + line)
    return out


def main():
    mismatches = []
    count = 0
    with open(sys.argv[1]) as f:
        for line in f:
            c = json.loads(line)
            count += 1
            want = item_case(c) if c["t"] == "item" else follow_case(c)
            want["lines"] = pages(want["lines"], c["names"])
            for key, value in want.items():
                if c[key] != value:
                    mismatches.append("%s: %s is %s, model %s" % (line.strip()[:160], key, c[key], value))
    print("%d cases, %d mismatches" % (count, len(mismatches)))
    for m in mismatches[:5]:
        print(m)
    return 1 if mismatches or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
