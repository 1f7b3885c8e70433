#!/usr/bin/env python3
"""An independent transcription of the battle formulas, checked against the
program's results dumped as JSON lines (one case a line). Prints the number
of mismatches and the first few; exits non-zero on any."""
import json
import sys

OPPOSED = [0, 0, 4, 2, 5, 3, 7, 8, 6]
BOOST_STATS = [0, 1, 4, 0]


def div(a, b):
    if b == 0:
        b = 1  # a zero divisor counts as 1
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def is_element(e):
    return 2 <= e <= 8


class Draws:
    def __init__(self, values):
        self.values = list(values)

    def next(self):
        return self.values.pop(0)


def boost(c, value, element):
    be, amount = c["boost"]
    if not is_element(be):
        return 0
    if element == be:
        return div(value * amount, 128)
    if element == OPPOSED[be]:
        return -div(value * amount, 256)
    return 0


def ailments(t):
    flags, par, slp, conf = t
    c = 0
    if flags & 2:
        c += par // 8
    if flags & 8:
        c += slp // 8
    if flags & 4:
        c += conf // 2
    return c


def critical(c, A, T, tech, draws):
    chance = 4
    if tech["effect"] >= 2:
        if tech["effect"] == 11:
            chance += tech["effectPower"]
    elif A["criticalBonus"]:
        chance = (2 * A["criticalBonus"] if c["special"] else A["criticalBonus"]) + 4
    if tech["family"] >= 2:
        if tech["family"] == T["family"]:
            chance += 60
    elif any(f >= 2 and f == T["family"] for f in A["weaponFamilies"]):
        chance += 16
    chance += ailments(c["target"])
    return (draws.next() & 127) < chance


def magic_critical(c, T, tech, draws):
    term = 0
    e = tech["element"]
    if is_element(e):
        term = min(div(tech["elementPower"] * 100, T["resist"][e - 2]), 64)
    chance = term + 4
    if tech["family"] >= 2 and tech["family"] == T["family"]:
        chance = term + 64
    chance += ailments(c["target"])
    return (draws.next() & 127) < chance


def adjust(c, A, T, tech, base, draws):
    plain = tech["script"] not in (11, 12)
    d = base + boost(c, base, tech["element"])
    if tech["family"] >= 2:
        if tech["family"] == T["family"]:
            d += div(d, 2)
    elif any(f >= 2 and f == T["family"] for f in A["weaponFamilies"]):
        d += div(d, 2)
    if A["damageBonus"]:
        d += div(d * A["damageBonus"], 64)
    if tech["element"] >= 2:
        if is_element(tech["element"]):
            d += div(d * tech["elementPower"] * 2, T["resist"][tech["element"] - 2])
    elif plain and is_element(A["element"]):
        d += div(d * A["elementPower"] * 2, T["resist"][A["element"] - 2])
    if tech["effect"] <= 1 and A["tripleHit"] and plain:
        d = div(d * 4, 10)
    if critical(c, A, T, tech, draws):
        d += div(d * ((draws.next() & 63) + 32), 64)
    if T["damageCut"]:
        d = max(d - T["damageCut"], 0)
    return min(d, 5 * base, 9999)


def physical(c, draws):
    A, T, tech = c["A"], c["T"], c["tech"]
    if c["side"] == 0:
        base = div(A["stats"][0] * tech["power"], T["stats"][1])
    else:
        base = div(div(c["enemyStrength"] * tech["power"], 16) * A["stats"][0], T["stats"][1])
    return adjust(c, A, T, tech, base, draws)


def magic(c, draws):
    A, T, tech = c["A"], c["T"], c["tech"]
    p = tech["power"] if c["side"] == 0 else div(c["enemyStrength"] * tech["power"], 16)
    m = div(p * (div(A["stats"][2] * 50, T["stats"][2]) + 50), 100)
    m = min(m, 2 * p)
    m = max(m, div(p, 2))
    d = m + boost(c, m, tech["element"])
    e = tech["element"]
    if is_element(e):
        r = T["resist"][e - 2]
        if r <= 99:
            f = 400 - 3 * r
        elif r <= 299:
            f = 125 - div(r, 4)
        else:
            f = 65 - div(r, 20)
        d = max(div(f * d, 100), 0)
    if tech["family"] >= 2 and tech["family"] == T["family"]:
        d += div(d, 2)
    if magic_critical(c, T, tech, draws):
        d += div(d * ((draws.next() % 65) + 32), 64)
    if T["damageCut"]:
        d = max(d - T["damageCut"], 0)
    return min(d, 5 * m, 9999)


def counter(c, draws):
    A, T, tech = c["A"], c["T"], c["tech"]
    v = div(c["value"] * tech["effectPower"], 32 if c["special"] else 64)
    return adjust(c, A, T, tech, v, draws)


def poison(c, draws):
    T = c["T"]
    m = c["maxHp"]
    d = div((div(c["strength"], 2) - div(T["resist"][7] + T["resist"][1], 10)) * m, 100)
    return min(max(d, 1), div(m, 2))


def heal(c, draws):
    p = c["tech"]["power"]
    return min(p * 64 + div(p * c["A"]["stats"][3], 8), 9999)


def auto_heal(c, draws):
    m = c["maxHp"]
    d = draws.next()
    h = div(m * (d % 9 + 8), 128) if c["big"] else div(m * (d % 5 + 4), 128)
    return min(h, 9999)


def to_s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def change_boost(c, draws):
    cur = c["cur"]
    s = c["T"]["stats"][BOOST_STATS[c["kind"]]] - cur
    n = to_s16(cur + div(s * c["percent"], 128))
    n = max(n, -div(s, 2))
    n = min(n, s)
    return to_s16(n)


def gauge(c, draws):
    q = div(c["value"] * 100, c["maxHp"])
    return min(max(div(q * q, 20), 0), 1000)


def cost(c, draws):
    cst = c["tech"]["mp"]
    if c["side"] != 0:
        return cst  # the enemy pays the table cost
    if c["flag"]:
        cst += div(cst, 5) or 1
    return cst


FORMULAS = {
    "physical": physical,
    "magic": magic,
    "counter": counter,
    "poison": poison,
    "heal": heal,
    "autoHeal": auto_heal,
    "boost": change_boost,
    "gauge": gauge,
    "cost": cost,
}


def main():
    mismatches = []
    count = 0
    for line in open(sys.argv[1]):
        c = json.loads(line)
        count += 1
        want = FORMULAS[c["f"]](c, Draws(c["draws"]))
        if want != c["out"]:
            mismatches.append((c["f"], want, c["out"], line.strip()))
    print("%d cases, %d mismatches" % (count, len(mismatches)))
    for m in mismatches[:5]:
        print("%s: model %d, program %d: %s" % m)
    return 1 if mismatches or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
