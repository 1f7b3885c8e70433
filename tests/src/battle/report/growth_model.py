#!/usr/bin/env python3
"""An independent transcription of the partner growth rules, checked against
the program's results dumped as JSON lines (one case a line). Prints the
number of mismatches and the first few; exits non-zero on any."""
import json
import sys

LEVEL_EXP = [0, 50, 800, 3000]
VITAL_CUTS = [0, 5, 10, 15]
VITAL_RANDOM = [-4, -3, -2, -1, 0, 1, 2, 3, 4]
STAT_GAINS = [
    [2, 3, 4, 6, 8, 10, 12, 13, 14],
    [1, 2, 3, 4, 6, 8, 9, 10, 11],
    [0, 1, 3, 4, 4, 4, 5, 7, 8],
    [0, 1, 1, 2, 3, 4, 5, 5, 6],
    [0, 0, 1, 2, 2, 2, 3, 4, 4],
    [0, 0, 1, 1, 1, 1, 1, 2, 2],
]
RESIST_GAINS = [0, 0, 0, 1, 1, 1, 2, 2]


def div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def tier4(level):
    return 0 if level <= 4 else 1 if level <= 19 else 2 if level <= 39 else 3


def stat_tier(level):
    for limit, t in ((4, 0), (19, 1), (39, 2), (59, 3), (79, 4)):
        if level <= limit:
            return t
    return 5


def raise_stats(stats, row, level, draws):
    cut = VITAL_CUTS[tier4(level)]
    stats[3] = min(stats[3] + row["hp"] - cut + VITAL_RANDOM[draws.pop(0) % 9], 9999)
    stats[5] = min(stats[5] + row["mp"] - cut + VITAL_RANDOM[draws.pop(0) % 9], 9999)
    t = stat_tier(level)
    for i in range(6):
        stats[6 + i] = min(stats[6 + i] + STAT_GAINS[t][min(row["stat"][i], 4) + draws.pop(0) % 5], 999)
    if level <= 40:
        for i in range(7):
            stats[12 + i] = min(stats[12 + i] + RESIST_GAINS[min(row["resist"][i], 4) + draws.pop(0) % 4], 999)


def add_exp(c, draws):
    stats = list(c["stats"])
    exp = min(c["exp"] + c["arg"], 999999)
    gained = 0
    level = stats[0] + 1
    while level <= 99:
        threshold = div((level * (level * level + 5) - 6) * c["row"]["rate"], 10) + LEVEL_EXP[tier4(level)]
        if threshold >= exp:
            break
        stats[0] += 1
        raise_stats(stats, c["row"], stats[0], draws)
        stats[1] = min(stats[1] + 5, 99)
        gained = 1
        level += 1
    return {"exp": exp, "stats": stats, "out": gained}


def add_form_exp(c):
    level, exp = c["level"], min(c["formExp"] + c["arg"], 9999999)
    if level > 98:
        return {"level": c["level"], "formExp": c["formExp"], "out": 0}
    e = c["expLevel"]
    out = 0
    while True:
        need = 10 * level if level < e else 10 * (e - 1) + 50 * (level - e + 1)
        if exp < need:
            break
        level += 1
        out = 1
        if level > 98:
            break
    return {"level": level, "formExp": exp, "out": out}


def form_share(c):
    level = max(c["partnerLevel"], 1)
    exp = c["arg"]
    n = div(exp * 10, level) if level <= 50 else div(exp, 5)
    used = c["used"]
    share = n if used <= 1 else div(n * 6, 10) if used == 2 else div(n, used)
    if share <= 0:
        return {"out": 1}
    cap = 10 if c["level"] < c["expLevel"] else 50
    return {"out": min(share, cap)}


def add_skill(c):
    skills = list(c["skills"])
    for i in range(6):
        s = c["rowSkills"][i + 1]
        if skills[i] == 0 and s != 0 and c["level"] >= c["skillLevels"][i]:
            v = s | 0x8000 if i == 5 else s
            skills[i] = v - 0x10000 if v >= 0x8000 else v
            return {"skills": skills, "out": s}
    return {"skills": skills, "out": 0}


def learn_skill(c):
    skills = list(c["skills"])
    for i in range(5):
        if skills[i] > 0 and not (skills[i] & 0x2000) and c["level"] >= c["knownLevels"][i]:
            skills[i] |= 0x2000
            return {"skills": skills, "out": skills[i] & 0x1FFF}
    return {"skills": skills, "out": 0}


def learn_form(c):
    owned = {int(k): v for k, v in c["owned"].items()}  # creature id -> level
    stats = c["stats"]
    for rule in c["rules"]:
        vid = 100 + rule["vaskrel"] - 1 if 1 <= rule["vaskrel"] <= 55 else 0
        if vid <= 0 or vid in owned:
            continue
        met = True
        for need_row, need_level in rule["needs"]:
            if need_row == 0:
                continue
            nid = 100 + need_row - 1 if 1 <= need_row <= 55 else 0
            if nid not in owned or owned[nid] < need_level:
                met = False
        if met and rule["stat"]:
            k = rule["stat"]
            idx = 5 + k if 1 <= k <= 6 else 0 if k == 7 else 4 + k
            met = stats[idx] >= rule["value"]
        if not met:
            continue
        slots = [s for s in c["slots"] if s >= 3] + [-1] * 3
        slots = slots[:3]
        for i in range(3):
            if slots[i] <= 2:
                slots[i] = vid
                break
        return {"out": vid, "slots": slots}
    return {"out": 0, "slots": [s for s in c["slots"] if s >= 3] + [-1] * (3 - len([s for s in c["slots"] if s >= 3]))}


def model(c):
    draws = list(c.get("draws", []))
    op = c["op"]
    if op == "raise":
        stats = list(c["stats"])
        raise_stats(stats, c["row"], c["arg"], draws)
        want = {"stats": stats}
    elif op == "exp":
        want = add_exp(c, draws)
    elif op == "formExp":
        want = add_form_exp(c)
    elif op == "share":
        want = form_share(c)
    elif op == "skill":
        want = add_skill(c)
    elif op == "learn":
        want = learn_skill(c)
    else:
        want = learn_form(c)
    if draws:
        want["unusedDraws"] = len(draws)
    return want


def main():
    bad = []
    count = 0
    with open(sys.argv[1]) as f:
        for line in f:
            c = json.loads(line)
            count += 1
            want = model(c)
            got = c["got"]
            for k, v in want.items():
                if got.get(k) != v:
                    bad.append((c, k, v, got.get(k)))
                    break
    print(f"{count} cases, {len(bad)} mismatches")
    for c, k, v, g in bad[:5]:
        print(f"  {c['op']} {k}: model {v}, program {g}: {json.dumps(c)[:400]}")
    sys.exit(1 if bad else 0)


main()
