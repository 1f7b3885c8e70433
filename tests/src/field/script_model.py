"""A separate interpreter of the field event script: generates scripts and
the per-frame trace of the runner's next word (its offset in words, -1 once
the runner is gone), written to argv[1]: per script a line "S w..." and a
line "T t...". argv[2] is the seed, argv[3] the number of scripts.

The world it models: actors 1, 2 and 3 take part (7 does not); a walk to x
keeps the actor walking (x & 3) + 1 frames, a pose of set s keeps its
animation going s & 3 frames, each counted down at the start of a frame;
speech boxes find no text and are gone two frames after they were made."""
import random
import sys

out, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
ACTORS = [1, 2, 3, 7]
FRAMES = 150


def s16(v):
    return ((v + 0x8000) & 0xFFFF) - 0x8000


def command():
    r = rng.random()
    a = rng.choice(ACTORS)
    if r < 0.10:
        return [0x0100, a, rng.randrange(400), rng.randrange(400)]
    if r < 0.20:
        return [0x0101, a, rng.randrange(8), rng.randrange(8)]
    if r < 0.32:
        return [0x0102, a, rng.randrange(400), rng.randrange(400), rng.randrange(8)]
    if r < 0.42:
        return [0x0200 | rng.randrange(256), rng.randrange(-1, 4), rng.randrange(20), a, rng.randrange(-1, 6)]
    if r < 0.50:
        return [0x0301]
    if r < 0.58:
        return [0x0302, a]
    if r < 0.66:
        return [0x0303, a]
    if r < 0.68:
        return [0x0304, 0x0210, rng.randrange(300), rng.randrange(300), rng.randrange(8)]
    if r < 0.84:
        sub = rng.choice([0, 5, 9, 0x80, 0xFF])
        return [0x0300 | sub, rng.randrange(-2, 13)]
    if r < 0.88:
        return [0x0601, rng.randrange(2), rng.randrange(400), rng.randrange(400)]
    if r < 0.92:
        return [0x0600 | rng.choice([0, 2, 0x40]), rng.randrange(2), a]
    return None


def script():
    words = []
    for _ in range(rng.randrange(1, 25)):
        c = command()
        if c is None:
            break
        words += c
    words.append(rng.choice([0x0000, 0x0000, 0x0400, 0x0512, 0x0701, 0xFF00, 0x8001]))
    return [s16(w) for w in words]


def length(word):
    kind, sub = s16((word & 0xFFFF) >> 8 << 8) >> 8, word & 0xFF
    if kind == 1:
        return 5 if sub == 2 else 4
    if kind == 2:
        return 5
    if kind == 3:
        return 1 if sub == 1 else 5 if sub == 4 else 2
    if kind == 6:
        return 4 if sub == 1 else 3
    return 0


def trace(w):
    walk = {1: 0, 2: 0, 3: 0}
    anim = {1: 0, 2: 0, 3: 0}
    state, pc, wait, box_until = 0, 0, 0, -1
    t = []
    for f in range(FRAMES):
        for k in walk:
            walk[k] = max(0, walk[k] - 1)
            anim[k] = max(0, anim[k] - 1)
        if state == 3:
            t.append(-1)
            return t
        if state == 0:
            state = 1
        elif state == 1:
            while True:
                n = length(w[pc])
                if n == 0:
                    state = 3
                    break
                op, sub = w[pc], w[pc] & 0xFF
                kind = op >> 8
                hold = False
                if kind == 1:
                    a = w[pc + 1]
                    if a in walk:
                        if sub == 2:
                            walk[a] = (w[pc + 2] & 3) + 1
                        elif sub == 1:
                            anim[a] = w[pc + 2] & 3
                elif kind == 2:
                    box, a, k = w[pc + 1], w[pc + 3], w[pc + 4]
                    made = 0 <= box <= 2 and (k == 4 or (0 <= k <= 3 and a in walk))
                    if made and box == 0:
                        box_until = f + 2
                elif kind == 3:
                    if sub == 1:
                        hold = f < box_until
                    elif sub == 2:
                        hold = walk.get(w[pc + 1], 0) > 0
                    elif sub == 3:
                        hold = anim.get(w[pc + 1], 0) > 0
                    elif sub == 4:
                        state = 2
                        break
                    elif w[pc + 1] > 0:
                        if wait == 0:
                            wait = w[pc + 1]
                        wait -= 1
                        hold = wait != 0
                if hold:
                    break
                pc += n
        t.append(pc)
    return t


with open(out, "w") as f:
    for _ in range(count):
        w = script()
        f.write("S " + " ".join(map(str, w)) + "\n")
        f.write("T " + " ".join(map(str, trace(w))) + "\n")
