#!/usr/bin/env python3
"""A separate model of the lab's recipe lines: which lines of a partner's
recipe table are found and which rows are complete, for random owned sets.

usage: recipe_model.py OUT SEED CASES

Writes, per case, the line "O table id id ..." (the owned ids) and then, per
row, the line "R count complete f00 f01 ... f34" with the found lines packed
from 0 (20 values; -1 first when the row has none).
"""
import random
import sys

# The eight recipe tables as the lab lists them: per row, up to four lines
# "needed;five ids", a dash for a line that is none.
TABLES = """
| 0 | 3;386,389,392,0,0 / 4;5,12,213,150,0 / 2;0,26,267,0,0 / - | 5;259,254,148,359,381 / 3;27,196,372,0,0 / 4;260,19,0,230,151 / 3;374,375,376,0,0 | 3;234,144,59,0,0 / 3;20,211,214,0,0 / 1;56,0,0,0,0 / 4;6,66,378,377,0 | 3;367,368,369,0,0 / 3;387,390,393,0,0 / 3;388,391,394,0,0 / - |
| 1 | 3;388,391,394,0,0 / 3;374,375,376,0,0 / 1;56,0,0,0,0 / 5;259,254,148,359,381 | 3;27,196,372,0,0 / 4;6,66,378,377,0 / 3;367,368,369,0,0 / 4;260,19,0,230,151 | 3;20,211,214,0,0 / 3;234,144,59,0,0 / 3;387,390,393,0,0 / - | 4;5,12,213,150,0 / 2;0,26,267,0,0 / 3;0,386,389,392,0 / - |
| 2 | 3;387,390,393,0,0 / 5;259,254,148,359,381 / 3;0,27,196,372,0 / 1;0,56,0,0,0 | 3;20,211,214,0,0 / 3;0,234,144,59,0 / 3;0,374,375,376,0 / - | 4;5,12,213,150,0 / 2;0,26,267,0,0 / 4;0,6,66,378,377 / - | 3;386,389,392,0,0 / 4;260,19,0,230,151 / 3;0,367,368,369,0 / 3;0,388,391,394,0 |
| 3 | 4;5,12,213,150,0 / 2;0,26,267,0,0 / 3;367,368,369,0,0 / - | 3;387,390,393,0,0 / 3;374,375,376,0,0 / 5;259,254,148,359,381 / - | 3;27,196,372,0,0 / 3;386,389,392,0,0 / 4;260,19,0,230,151 / 1;0,56,0,0,0 | 3;388,391,394,0,0 / 3;20,211,214,0,0 / 3;0,234,144,59,0 / 4;0,6,66,378,377 |
| 4 | 5;259,254,148,359,381 / 4;260,19,0,230,151 / 3;0,27,196,372,0 / 4;0,6,66,378,377 | 3;367,368,369,0,0 / 4;5,12,213,150,0 / 2;0,26,267,0,0 / - | 3;374,375,376,0,0 / 3;20,211,214,0,0 / 3;0,234,144,59,0 / - | 1;56,0,0,0,0 / 3;386,389,392,0,0 / 3;387,390,393,0,0 / 3;388,391,394,0,0 |
| 5 | 3;367,368,369,0,0 / 3;27,196,372,0,0 / 4;260,19,0,230,151 / - | 3;20,211,214,0,0 / 1;56,0,0,0,0 / 3;234,144,59,0,0 / 3;374,375,376,0,0 | 3;388,391,394,0,0 / 5;259,254,148,359,381 / 4;5,12,213,150,0 / 2;0,26,267,0,0 | 4;6,66,378,377,0 / 3;386,389,392,0,0 / 3;387,390,393,0,0 / - |
| 6 | 3;374,375,376,0,0 / 4;260,19,0,230,151 / 3;234,144,59,0,0 / 3;367,368,369,0,0 | 5;259,254,148,359,381 / 3;27,196,372,0,0 / 4;6,66,378,377,0 / 1;56,0,0,0,0 | 3;20,211,214,0,0 / 3;388,391,394,0,0 / 3;386,389,392,0,0 / - | 4;5,12,213,150,0 / 2;0,26,267,0,0 / 3;387,390,393,0,0 / - |
| 7 | 3;20,211,214,0,0 / 1;56,0,0,0,0 / 3;234,144,59,0,0 / - | 4;260,19,0,230,151 / 4;5,12,213,150,0 / 2;0,26,267,0,0 / - | 3;387,390,393,0,0 / 3;0,27,196,372,0 / 3;0,367,368,369,0 / 4;0,6,66,378,377 | 3;374,375,376,0,0 / 3;386,389,392,0,0 / 5;259,254,148,359,381 / 3;388,391,394,0,0 |
"""


def parse():
    tables = {}
    for line in TABLES.strip().splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        table = int(cells[0])
        rows = []
        for cell in cells[1:]:
            lines = []
            for part in cell.split("/"):
                part = part.strip()
                if part == "-":
                    lines.append((0, [0] * 5))
                    continue
                needed, ids = part.split(";")
                lines.append((int(needed), [int(x) for x in ids.split(",")]))
            while len(lines) < 4:
                lines.append((0, [0] * 5))
            rows.append(lines)
        tables[table] = rows
    return tables


def rows_of(rows, owned):
    out = []
    for lines in rows:
        found = []
        complete = 1
        for needed, ids in lines:
            lead = next((i for i in ids if i), 0)
            if lead and lead in owned:
                found.append([i if i and i in owned else 0 for i in ids])
                if sum(1 for i in ids if i and i in owned) < needed:
                    complete = 0
            elif needed:
                complete = 0
        flat = [v for f in found for v in f]
        flat += [0] * (20 - len(flat))
        if not found:
            flat[0] = -1
        out.append((len(found), complete, flat))
    return out


def main():
    out, seed, cases = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    tables = parse()
    assert sorted(tables) == list(range(8))
    rng = random.Random(seed)
    with open(out, "w") as f:
        for case in range(cases):
            table = case % 8
            ids = sorted({i for rows in tables[table] for _, line in rows for i in line if i})
            # From nothing owned to everything owned, and ids of no recipe.
            share = rng.choice([0.0, 0.3, 0.6, 0.9, 1.0])
            owned = [i for i in ids if rng.random() < share]
            owned += rng.sample(range(3, 400), 3)
            rng.shuffle(owned)
            f.write("O %d %s\n" % (table, " ".join(map(str, owned))))
            for count, complete, flat in rows_of(tables[table], set(owned)):
                f.write("R %d %d %s\n" % (count, complete, " ".join(map(str, flat))))


if __name__ == "__main__":
    main()
