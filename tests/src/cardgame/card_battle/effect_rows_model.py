#!/usr/bin/env python3
"""Independent model of the card battle's effect scripts for the rows whose
steps act on piles, colour values and table cards (no card choices). Reads a state dump (one
"key v v ..." line each), plays the row's script and the discard of the played
card, and writes the final state in the same form.

Usage: effect_rows_model.py IN OUT
"""
import sys

# Scripts by card id, transcribed from the game's table (ids covered here).
SCRIPTS = {
    4: [30], 10: [31], 14: [33], 16: [32], 22: [34], 28: [35],
    31: [111, 42], 33: [111, 73, 45, 71, 72, 46], 34: [111, 41], 35: [68],
    41: [45, 69, 72, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10],
    50: [36], 51: [37], 52: [38], 53: [39], 54: [40],
    0: [106, 92, 89, 77, 76], 2: [92, 94], 3: [91, 95],
    6: [107, 92, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6],
    9: [91, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6],
    12: [108, 92, 96], 15: [91, 97], 18: [109, 92, 88, 101, 77, 76],
    19: [92, 89, 77, 76], 20: [92, 88, 102, 77, 76], 21: [91, 88, 103, 77, 76],
    26: [91, 89, 77, 76], 30: [111, 92, 89, 77, 76], 38: [92, 105], 40: [91, 98],
    46: [91, 88, 103, 77, 76],
    55: [91, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6],
    56: [91, 88, 104, 77, 76], 57: [91, 77, 76], 58: [91, 99], 59: [91, 100],
}
# Stat changes of steps 94-105: dx (AP), dy (HP), mode.
STATS = {94: (10, 10, 1), 95: (0, 30, 1), 96: (50, 50, 1), 97: (20, 20, 1),
         98: (30, 30, 1), 99: (0, 10, 1), 100: (10, 0, 1), 101: (0, -60, 0),
         102: (0, -15, 0), 103: (0, -30, 0), 104: (10, -10, 0), 105: (-99, 0, 2)}
# Target kinds 4-8: does a table card of colour c suit?
TARGET_COLOURS = {4: lambda c: c != 1, 5: lambda c: c != 2, 6: lambda c: c == 3,
                  7: lambda c: c != 4, 8: lambda c: c == 6}
CARD, SIDE, AP, HP, AP_BONUS, HP_BONUS, ORDER = range(7)
NEVER_DISCARDED = 13
# Steps with nothing but sprites, panels, flashes or messages to show.
SHOW_ONLY = {1, 43, 44, 45, 46, 47, 48, 49, 88, 89} | set(range(106, 112))


def read(path):
    st = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts:
                st[parts[0]] = [int(v) for v in parts[1:]]
    return st


class Model:
    def __init__(self, st):
        self.st = st
        self.colour = st["colours"]
        self.groups = st["groups"]
        self.deck = []
        self.top = []
        for s in range(2):
            top = st["top%d" % s][0]
            d = [-1] * top + st["deck%d" % s]
            assert len(d) == 40
            self.deck.append(d)
            self.top.append(top)
        self.hand = [list(st["hand0"]), list(st["hand1"])]
        self.disc = [list(st["discards0"]), list(st["discards1"])]
        self.pts = [list(st["points0"]), list(st["points1"])]
        self.draw_end = st["drawEnd"][0]
        self.reserve = st["reserveStart"][0]
        self.round = st["round"][0]
        self.kept_count = st["keptCount"][0]
        self.kept_card = st["keptCard"][0]
        self.played = st["played"][0]
        self.side = st["side"][0]
        self.marked = [0] * 40
        self.rows = []
        for s in range(2):
            flat = st["row%d" % s]
            self.rows.append([flat[i:i + 7] for i in range(0, len(flat), 7)])
        self.target_kind = st["targetKind"][0]
        self.target = st["target"][0]
        self.count = 0
        self.flags = 0

    def bound_plan(self):
        lo = self.top[1]
        self.draw_end = min(40, max(lo, self.draw_end))
        self.reserve = min(40, max(lo, self.reserve))

    # Removes deck position `choice` of `side`; marks travel with the cards.
    def take_chosen(self, side, choice, marks=None):
        d, top = self.deck[side], self.top[side]
        m = marks if marks is not None else [0] * 40
        g = self.groups

        def shift_down_to(k_from, with_plan):
            for k in range(k_from, top, -1):
                d[k] = d[k - 1]
                m[k] = m[k - 1]
                if with_plan:
                    g[k] = g[k - 1]

        if side == 0:
            shift_down_to(choice, False)
        elif choice < self.draw_end:
            shift_down_to(choice, True)
        elif g[choice] == 7:
            shift_down_to(choice, True)
            self.draw_end += 1
            self.reserve += 1
        else:
            d[choice], d[39] = d[39], d[choice]
            m[choice], m[39] = m[39], m[choice]
            shift_down_to(39, True)
            self.draw_end += 1
            self.reserve += 1
        self.top[side] += 1
        if side == 1:
            self.bound_plan()

    def colour_change(self, side, c, amount):
        p = self.pts[side]
        while True:
            if amount < 1:
                if p[c] > 0:
                    p[c] -= 1
                amount += 1
            else:
                if p[c] < 99:
                    p[c] += 1
                amount -= 1
            if amount == 0 or p[c] == 0:
                return

    def mark_draws(self, side):
        if self.count == 0:
            return
        top = self.top[side]
        left = 40 - top
        if side == 0:
            n = 0
            for k in range(self.count):
                if top + k > 39:
                    self.flags = 1
                    break
                self.marked[top + k] = 1
                n += 1
            self.count = n
            return
        if left < self.count:
            self.flags = 1
            self.count = left
        lo, hi = top, 39
        for _ in range(self.count):
            if self.groups[lo] == (self.round + 1) * 2:
                self.marked[lo] = 1
                lo += 1
            else:
                self.marked[hi] = 1
                hi -= 1

    def draw_marked(self, side):
        top = self.top[side]
        new = [self.deck[side][k] for k in range(top, 40) if self.marked[k]]
        self.hand[side] += new
        for card in new:
            col = self.colour[card]
            if col < 6:
                self.pts[side][col - 1] = min(99, self.pts[side][col - 1] + 1)
            for k in range(39, -1, -1):
                if self.marked[k]:
                    self.marked[k] = 0
                    self.take_chosen(side, k, self.marked)
                    break

    def return_used(self, side):
        d = self.deck[side]
        if side == 0:
            for card in reversed(self.disc[0]):
                self.top[0] -= 1
                d[self.top[0]] = card
            self.disc[0] = []
            return  # then shuffled: only the set of cards is fixed
        for card in reversed(self.disc[1]):
            self.top[1] -= 1
            for k in range(self.top[1], 39):
                d[k] = d[k + 1]
                self.groups[k] = self.groups[k + 1]
            d[39] = card
            self.groups[39] = 7
            self.draw_end -= 1
            self.reserve -= 1
        self.bound_plan()
        self.disc[1] = []

    def in_use(self, i):
        return i % 6 < len(self.rows[i // 6])

    def slot(self, i):
        return self.rows[i // 6][i % 6]

    def mark_targets(self):
        kind = self.target_kind
        for i in range(12):
            self.marked[i] = 0
            if not self.in_use(i):
                continue
            row = i // 6
            col = self.colour[self.slot(i)[CARD]]
            hit = (kind == 1 and row == self.side) or (kind == 2 and row != self.side) or kind == 3 or \
                  (kind in TARGET_COLOURS and TARGET_COLOURS[kind](col))
            self.marked[i] = 1 if hit else 0

    def mark_order(self):
        for i in range(12):
            self.marked[i] = 1 if self.in_use(i) and self.slot(i)[ORDER] == self.target else 0

    def change_stats(self, dx, dy, mode):
        for i in range(12):
            if not (self.marked[i] and self.in_use(i)):
                continue
            sl = self.slot(i)
            sl[AP_BONUS] += dx
            sl[HP_BONUS] += dy
            if mode == 2:
                sl[AP_BONUS] = -sl[AP]
            sl[AP] = max(0, sl[AP] - abs(dx)) if dx < 1 else min(99, sl[AP] + dx)
            sl[HP] = max(0, sl[HP] - abs(dy)) if dy < 1 else min(99, sl[HP] + dy)
        for i in range(12):
            self.marked[i] = 1 if self.in_use(i) and self.slot(i)[HP] <= 0 else 0

    def sweep(self, to_hand):
        for i in range(12):
            if self.marked[i] and self.in_use(i):
                sl = self.slot(i)
                if sl[SIDE] in (0, 1):
                    (self.hand if to_hand else self.disc)[sl[SIDE]].append(sl[CARD])

    def close_gaps(self):
        for row in range(2):
            self.rows[row] = [sl for k, sl in enumerate(self.rows[row]) if not self.marked[row * 6 + k]]

    def run(self, script):
        pos = 0
        loop_count = loop_start = 0
        while pos < len(script):
            op = script[pos]
            pos += 1
            side, other = self.side, self.side ^ 1
            if op in SHOW_ONLY:
                continue
            if op == 2:
                pos += 2
            elif op in (3, 4, 5):
                loop_count, loop_start = {3: 2, 4: 3, 5: 5}[op], pos
            elif op == 6:
                loop_count -= 1
                if loop_count > 0:
                    pos = loop_start
            elif op == 7:
                pos += 1 if side == 1 else 0
            elif op == 8:
                pos += 2 if side == 1 else 0
            elif op == 9:
                pos += 9 if len(self.hand[side]) <= 10 else 0
            elif op == 10:
                pos -= 9 if len(self.hand[side]) > 10 else 0
            elif op == 17:
                self.side ^= 1
            elif op == 91:
                self.mark_order()
            elif op == 92:
                self.mark_targets()
            elif op in STATS:
                self.change_stats(*STATS[op])
            elif op in (77, 78):
                self.sweep(op == 78)
            elif op == 76:
                self.close_gaps()
            elif 30 <= op <= 40:
                amount = 2 if op == 33 else (1 if op <= 35 else -2)
                who = side if op <= 35 else other
                c = {30: 0, 36: 0, 31: 1, 37: 1, 32: 2, 33: 2, 38: 2, 34: 3, 39: 3, 35: 4, 40: 4}[op]
                self.colour_change(who, c, amount)
            elif op == 41:
                self.pts = [[0] * 5, [0] * 5]
            elif op == 42:
                self.kept_count += 1
                self.kept_card = (self.played + 1) & 0xFF
            elif op == 68:
                self.return_used(side)
            elif op in (69, 70, 71):
                self.marked = [0] * 40
                self.count = {69: 2, 70: max(0, 3 - len(self.hand[side])), 71: 6}[op]
                self.flags = 0
                self.mark_draws(side)
            elif op == 72:
                self.draw_marked(side)
            elif op == 73:
                self.disc[side] += self.hand[side]
                self.hand[side] = []
            else:
                raise SystemExit("step %d is not modelled" % op)

    def finish(self):
        if self.st["id"][0] != NEVER_DISCARDED:
            self.disc[self.side] = self.disc[self.side] + [self.played]

    def write(self, path):
        out = []
        for s in range(2):
            out.append(("hand%d" % s, self.hand[s]))
            out.append(("deck%d" % s, self.deck[s][self.top[s]:]))
            out.append(("top%d" % s, [self.top[s]]))
            out.append(("discards%d" % s, self.disc[s]))
            out.append(("points%d" % s, self.pts[s]))
            out.append(("row%d" % s, [v for sl in self.rows[s] for v in sl]))
        out.append(("groups", self.groups))
        out.append(("drawEnd", [self.draw_end]))
        out.append(("reserveStart", [self.reserve]))
        out.append(("keptCount", [self.kept_count]))
        out.append(("keptCard", [self.kept_card]))
        with open(path, "w") as f:
            for k, v in out:
                f.write(k + " " + " ".join(str(x) for x in v) + "\n")


def main():
    st = read(sys.argv[1])
    m = Model(st)
    m.run(SCRIPTS[st["id"][0]])
    m.finish()
    m.write(sys.argv[2])


if __name__ == "__main__":
    main()
