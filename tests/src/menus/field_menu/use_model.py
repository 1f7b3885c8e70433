"""Replays the field item uses and technique heals a test dumped. An item
line holds the effect kind, its amount, the stat before, the HP cap (HP
items), the random draw, then what the program got: outcome (0 refused, 1
done, 2 full), the stat after and the number its message shows. A line
"heal" holds the technique's power, the wisdom total, HP, max HP, then the
program's amount and HP after. Exits non-zero at the first difference."""
import sys

# kind -> (stat, cap): max HP, max MP, the six battle stats, seven resistances
STAT_ITEMS = {2: (3, 9999), 3: (5, 9999)}
for k in range(4, 17):
    STAT_ITEMS[k] = (k + 2, 999)


def use(kind, amount, before, hp_max, draw):
    if kind == 1:
        if before >= hp_max:
            return 0, before, 0
        if before + amount > hp_max:
            return 2, hp_max, 0
        return 1, before + amount, amount
    if kind == 17:
        if before > 98:
            return 0, before, 0
        return 1, min(before + amount, 99), amount
    if kind not in STAT_ITEMS or amount < 1:
        return 0, before, 0
    cap = STAT_ITEMS[kind][1]
    if before >= cap:
        return 0, before, 0
    gain = draw % amount + 1
    return 1, min(before + gain, cap), gain


def heal(power, wisdom, hp, hp_max):
    # Division truncates toward zero, as the program's does.
    amount = 64 * power + int(wisdom * power / 8)
    return amount, min(hp + amount, hp_max)


lines = open(sys.argv[1]).read().split("\n")
count = 0
for line in lines:
    if not line.strip():
        continue
    if line.startswith("heal "):
        power, wisdom, hp, hp_max, amount, after = map(int, line.split()[1:])
        want = heal(power, wisdom, hp, hp_max)
        if want != (amount, after):
            sys.exit("heal power %d wisdom %d on %d/%d: model %s, program %s"
                     % (power, wisdom, hp, hp_max, want, (amount, after)))
        count += 1
        continue
    kind, amount, before, hp_max, draw, outcome, after, value = map(int, line.split())
    want = use(kind, amount, before, hp_max, draw)
    if want != (outcome, after, value):
        sys.exit("kind %d amount %d from %d: model %s, program %s" % (kind, amount, before, want, (outcome, after, value)))
    count += 1
if count == 0:
    sys.exit("no cases")
print(count)
