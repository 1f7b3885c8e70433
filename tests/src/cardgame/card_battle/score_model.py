#!/usr/bin/env python3
"""Predicts the worth of random rows of table cards, independently of the
C++ side: every card's AP plus HP, and card sets (two or more further copies
of a card with a combo card, found in the order of an exchange sort by card
id) counted again, with 20 more to AP and HP for four or more.

usage: score_model.py SEED COUNT
prints one line per case: "n mask id ap hp id ap hp ... expected"."""
import random
import sys

# Card ids the rows are made of; the first three have a combo card.
COMBO = {400: 1, 401: 1, 402: 1, 403: 0, 404: 0}


def score(cards, mask, combo=COMBO):
    """cards: (id, ap, hp) in row order; combo: id -> nonzero when the card has a combo card."""
    n = len(cards)
    if n == 0:
        return 0
    lst = [(pos, c[0]) for pos, c in enumerate(cards)]
    for i in range(n):
        for j in range(i + 1, n):
            if lst[j][1] < lst[i][1]:
                lst[i], lst[j] = lst[j], lst[i]

    def excl(k):
        return (mask >> lst[k][0]) & 1

    def vals(k):
        if k >= n:
            return 0, 0
        _, ap, hp = cards[lst[k][0]]
        return ap, hp

    tot = [0, 0]
    run = 0
    skip = 0
    i = 1 if excl(0) else 0
    s = list(vals(0))
    stopped = False
    while i < n - 1:
        if excl(i + 1):
            if i == n - 2:
                break
            skip = 1
        if combo[lst[i][1]] and i + skip + 1 < n and lst[i][1] == lst[i + skip + 1][1]:
            run += 1
            a, h = vals(i + skip)
            s[0] += a
            s[1] += h
        else:
            if run >= 2:
                tot[0] += s[0]
                tot[1] += s[1]
                if run > 2:
                    tot[0] += 20
                    tot[1] += 20
                    stopped = True
            run = 0
            s = list(vals(i + skip + 1))
            if stopped:
                break
        i += 1 + skip
        skip = 0
    if run >= 2:
        tot[0] += s[0]
        tot[1] += s[1]
        if run > 2:
            tot[0] += 20
            tot[1] += 20
    plain = sum(ap + hp for pos, (_, ap, hp) in enumerate(cards) if not (mask >> pos) & 1)
    return plain + tot[0] + tot[1]


def main():
    rng = random.Random(int(sys.argv[1]))
    for _ in range(int(sys.argv[2])):
        n = rng.randint(0, 6)
        ids = sorted(COMBO)
        # Few ids, so copies and sets are common.
        pool = rng.sample(ids, rng.randint(1, 3))
        cards = [(rng.choice(pool), rng.randint(0, 99), rng.randint(0, 99)) for _ in range(n)]
        mask = rng.randint(0, 63) if rng.random() < 0.6 else 0
        fields = [str(n), str(mask)] + [str(v) for c in cards for v in c] + [str(score(cards, mask))]
        print(" ".join(fields))


if __name__ == "__main__":
    main()
