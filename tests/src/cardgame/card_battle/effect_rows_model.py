#!/usr/bin/env python3
"""Independent model of the card battle's effect scripts: every row of the
game's effect table, with the card choices made the way the test drives them
(the player takes the first card it may take, in the order the pile is
shown; the computer picks by its own rules). Reads states, each a block
opening with a "case N" line and then one "key v v ..." line a value, plays
the row's script, the discard of a cancelled play below it and the discard of
the played card, and writes the final states in the same form. With
"deck0Shuffled 1" the player's deck was shuffled: only its cards, not their
order, are known.

Usage: effect_rows_model.py IN OUT
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score_model import score  # noqa: E402  the computer weighs its row

# Scripts by card id, transcribed from the game's table.
SCRIPTS = {
    0: [106, 92, 89, 77, 76],
    1: [3, 16, 49, 61, 174, 77, 76, 79, 6],
    2: [92, 94],
    3: [91, 95],
    4: [30],
    5: [16, 49, 61, 174, 77, 76, 80],
    6: [107, 92, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6],
    7: [16, 49, 61, 174, 77, 76, 91, 87, 76],
    8: [65],
    9: [91, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6],
    10: [31],
    11: [16, 49, 61, 174, 77, 76, 81],
    12: [108, 92, 96],
    13: [45, 58, 171, 67, 46],
    14: [33],
    15: [91, 97],
    16: [32],
    17: [16, 49, 61, 174, 77, 76, 82],
    18: [109, 92, 88, 101, 77, 76],
    19: [92, 89, 77, 76],
    20: [92, 88, 102, 77, 76],
    21: [91, 88, 103, 77, 76],
    22: [34],
    23: [16, 49, 61, 174, 77, 76, 83],
    24: [110, 57, 74, 62, 15],
    25: [45, 50, 172, 66, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10],
    26: [91, 89, 77, 76],
    27: [7, 47, 7, 43, 54, 169, 7, 44, 62],
    28: [35],
    29: [16, 49, 61, 174, 77, 76, 84],
    30: [111, 92, 89, 77, 76],
    31: [111, 42],
    32: [111, 4, 8, 47, 43, 51, 173, 7, 44, 64, 14, 48, 2, 6],
    33: [111, 73, 45, 71, 72, 46],
    34: [111, 41],
    35: [68],
    36: [13, 45, 70, 72, 46, 11, 8, 47, 43, 55, 170, 7, 44, 63, 12, 17] * 2,
    37: [5, 51, 75, 64, 14, 48, 2, 6],
    38: [92, 105],
    39: [16, 49, 61, 174, 77, 76, 86],
    40: [91, 98],
    41: [45, 69, 72, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10],
    42: [45, 52, 172, 66, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10],
    43: [45, 53, 172, 66, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10],
    44: [45, 50, 172, 66, 46, 8, 47, 43, 55, 170, 7, 44, 63],
    45: [3, 51, 75, 64, 14, 48, 2, 6],
    46: [91, 88, 103, 77, 76],
    47: [65],
    48: [7, 47, 7, 43, 56, 169, 7, 44, 62],
    49: [3, 16, 49, 61, 174, 77, 76, 85, 6],
    50: [36], 51: [37], 52: [38], 53: [39], 54: [40],
    55: [91, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6],
    56: [91, 88, 104, 77, 76],
    57: [91, 77, 76],
    58: [91, 99],
    59: [91, 100],
}
# Stat changes of steps 94-105: dx (AP), dy (HP), mode.
STATS = {94: (10, 10, 1), 95: (0, 30, 1), 96: (50, 50, 1), 97: (20, 20, 1),
         98: (30, 30, 1), 99: (0, 10, 1), 100: (10, 0, 1), 101: (0, -60, 0),
         102: (0, -15, 0), 103: (0, -30, 0), 104: (10, -10, 0), 105: (-99, 0, 2)}
# Steps 50-58: (0 the acting side, 1 the other), pile kind (2 hand, 3 deck,
# 4 discards), mask.
PILE_MARKS = {50: (0, 3, 255), 51: (1, 3, 255), 52: (0, 3, 253), 53: (0, 3, 254),
              54: (1, 2, 255), 55: (0, 2, 255), 56: (1, 2, 129), 57: (1, 2, 191),
              58: (0, 4, 255)}
SLOT_MARKS = {59: 1020, 60: 764, 61: 508}
# Target kinds 4-8: does a table card of colour c suit?
TARGET_COLOURS = {4: lambda c: c != 1, 5: lambda c: c != 2, 6: lambda c: c == 3,
                  7: lambda c: c != 4, 8: lambda c: c == 6}
CARD, SIDE, AP, HP, AP_BONUS, HP_BONUS, ORDER, OWNER = range(8)
FIELDS = 8
NEVER_DISCARDED = 13
HAND_ROOM, DECK = 22, 40
PUT_OUT = 16  # the kind of a card that is put out on the table
COMMON = 80   # image slots of the common cards steps 79-85 put out
# Steps with nothing but sprites, panels, flashes or messages to show.
SHOW_ONLY = {1, 43, 44, 45, 46, 47, 48, 49, 88, 89} | set(range(106, 112))


def read_cases(path):
    cases, st = [], None
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "case":
                st = {}
                cases.append((parts[1], st))
            else:
                st[parts[0]] = [int(v) for v in parts[1:]]
    return cases


class Model:
    def __init__(self, st):
        self.st = st
        self.colour = st["colours"]
        self.rank = st["ranks"]
        self.card_id = st["ids"]
        self.kind = st["kinds"]
        self.groups = st["groups"]
        self.deck, self.top = [], []
        for s in range(2):
            top = st["top%d" % s][0]
            d = [-1] * top + st["deck%d" % s]
            assert len(d) == DECK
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
        self.stamp = st["stamp"][0]
        self.played = st["played"][0]
        self.side = st["side"][0]
        self.prev = st["prev"]  # [card, side] of the play below, or nothing
        self.rows = []
        for s in range(2):
            flat = st["row%d" % s]
            self.rows.append([flat[i:i + FIELDS] for i in range(0, len(flat), FIELDS)])
        self.target_kind = st["targetKind"][0]
        self.target = st["target"][0]
        self.marked = [0] * 41
        self.eligible = [0] * 41
        self.choice = -1
        self.count = 0
        self.flags = 0
        self.shuffled = False

    # ---- piles -----------------------------------------------------------

    def bound_plan(self):
        lo = self.top[1]
        self.draw_end = min(DECK, max(lo, self.draw_end))
        self.reserve = min(DECK, max(lo, self.reserve))

    def shift_towards_end(self, side, frm, marks=None, with_plan=False):
        """Position k takes the card of k - 1, from `frm` down to the top + 1."""
        d, g = self.deck[side], self.groups
        for k in range(frm, self.top[side], -1):
            d[k] = d[k - 1]
            if marks is not None:
                marks[k] = marks[k - 1]
            if with_plan:
                g[k] = g[k - 1]
        if marks is not None:
            marks[self.top[side]] = 0

    # Removes deck position `choice` of `side` (its card went elsewhere).
    def take_chosen(self, side, choice, marks=None):
        d, g = self.deck[side], self.groups
        if side == 0:
            self.shift_towards_end(0, choice, marks)
        elif choice < self.draw_end:
            self.shift_towards_end(1, choice, marks, True)
        elif g[choice] == 7:
            self.shift_towards_end(1, choice, marks, True)
            self.draw_end += 1
            self.reserve += 1
        else:
            d[choice], d[DECK - 1] = d[DECK - 1], d[choice]
            if marks is not None:
                marks[choice], marks[DECK - 1] = marks[DECK - 1], marks[choice]
            self.shift_towards_end(1, DECK - 1, marks, True)
            self.draw_end += 1
            self.reserve += 1
        self.top[side] += 1
        if side == 1:
            self.bound_plan()

    def to_hand(self, side, card):
        if len(self.hand[side]) >= HAND_ROOM:
            return False
        self.hand[side].append(card)
        return True

    def to_discards(self, side, card):
        if len(self.disc[side]) >= DECK:
            return False
        self.disc[side].append(card)
        return True

    def add_point(self, side, card):
        c = self.colour[card]
        if 1 <= c <= 5:
            self.pts[side][c - 1] = min(99, self.pts[side][c - 1] + 1)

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
        left = DECK - top
        if side == 0:
            n = 0
            for k in range(self.count):
                if top + k > DECK - 1:
                    self.flags = 1
                    break
                self.marked[top + k] = 1
                n += 1
            self.count = n
            return
        if left < self.count:
            self.flags = 1
            self.count = left
        lo, hi = top, DECK - 1
        for _ in range(self.count):
            if self.groups[lo] == (self.round + 1) * 2:
                self.marked[lo] = 1
                lo += 1
            else:
                self.marked[hi] = 1
                hi -= 1

    def draw_marked(self, side):
        top = self.top[side]
        new = []
        for k in range(top, DECK):
            if self.marked[k]:
                if self.to_hand(side, self.deck[side][k]):
                    new.append(self.deck[side][k])
                else:
                    self.marked[k] = 0
        for card in new:
            self.add_point(side, card)
            for k in range(DECK - 1, -1, -1):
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
            self.shuffled = True
            return
        for card in reversed(self.disc[1]):
            self.top[1] -= 1
            for k in range(self.top[1], DECK - 1):
                d[k] = d[k + 1]
                self.groups[k] = self.groups[k + 1]
            d[DECK - 1] = card
            self.groups[DECK - 1] = 7
            self.draw_end -= 1
            self.reserve -= 1
        self.bound_plan()
        self.disc[1] = []

    def pile_cards(self, side, kind):
        if kind == 2:
            return self.hand[side]
        if kind == 3:
            return self.deck[side][self.top[side]:]
        if kind == 4:
            return self.disc[side]
        return []

    def mark_pile(self, side, kind, mask):
        for i, card in enumerate(self.pile_cards(side, kind)):
            admitted = mask & (1 if self.kind[card] == PUT_OUT else 2)
            c = self.colour[card]
            self.eligible[i] = 1 if admitted and 1 <= c <= 6 and mask & (4 << (c - 1)) else 0

    # A shown or chosen card discarded from a hand or a deck (steps 62-64).
    def discard_picked(self, who, from_deck):
        at = self.choice
        if not from_deck:
            if not 0 <= at < len(self.hand[who]):
                return
            if self.to_discards(who, self.hand[who][at]):
                del self.hand[who][at]
            return
        if not self.top[who] <= at < DECK or not self.to_discards(who, self.deck[who][at]):
            return
        self.shift_towards_end(who, at, None, who == 1)
        if who == 1:
            # Neither limit passes the deck's end.
            self.draw_end = min(DECK, self.draw_end + 1)
            self.reserve = min(DECK, self.reserve + 1)
        self.top[who] += 1
        if who == 1:
            self.bound_plan()

    # A chosen deck (66) or discard (67) card taken into the hand.
    def take_to_hand(self, side, from_deck):
        at = self.choice
        if from_deck:
            if not self.top[side] <= at < DECK or not self.to_hand(side, self.deck[side][at]):
                return
            self.take_chosen(side, at)
            self.add_point(side, self.hand[side][-1])
            return
        if not 0 <= at < len(self.disc[side]) or not self.to_hand(side, self.disc[side][at]):
            return
        del self.disc[side][at]

    # ---- choices ---------------------------------------------------------

    def sort_for_display(self, who, with_plan):
        """Exchange sort of the deck by card id from its top; the marks of
        what may be chosen (and, for the computer, the draw plan) go along."""
        d, top, g = self.deck[who], self.top[who], self.groups
        for i in range(top, DECK - 1):
            for j in range(i + 1, DECK):
                if self.card_id[d[j]] < self.card_id[d[i]]:
                    d[i], d[j] = d[j], d[i]
                    if with_plan:
                        g[i], g[j] = g[j], g[i]
                        self.orders[i], self.orders[j] = self.orders[j], self.orders[i]
                    e = self.eligible
                    e[i - top], e[j - top] = e[j - top], e[i - top]

    def best_by_rank(self, cards, lowest):
        best = -1
        for i, card in enumerate(cards):
            if not self.eligible[i]:
                continue
            if best < 0:
                best = i
            elif lowest and self.rank[card] < self.rank[cards[best]]:
                best = i
            elif not lowest and self.rank[card] >= self.rank[cards[best]]:
                best = i
        return best

    def choose(self, op, side, other):
        """Steps 169-173: a card of a hand, a deck or the discards."""
        who = other if op in (169, 173) else side
        kind = {169: 2, 170: 2, 171: 4, 172: 3, 173: 3}[op]
        self.orders = list(range(DECK))
        if kind == 3 and (who == 0 or op == 173):
            self.sort_for_display(who, who == 1)
        cards = self.pile_cards(who, kind)
        if side == 0:
            shown = [i for i in range(len(cards)) if self.eligible[i]]
            if not shown:
                raise SystemExit("row %d: the player has no card to choose" % self.st["id"][0])
            self.choice = shown[0]
            if kind == 3 and who == 0:
                # The chosen card is drawn next; the rest is shuffled.
                top = self.top[0]
                d = self.deck[0]
                d[top + self.choice], d[top] = d[top], d[top + self.choice]
                self.choice = top
                self.shuffled = True
            elif kind == 3:
                self.choice = self.orders[self.top[1] + self.choice]
                self.restore_computer_deck()
            return
        if op in (169, 171):
            self.choice = self.best_by_rank(cards, True)
        elif op == 170:
            self.choice = self.best_by_rank(cards, False)
        elif op == 172:
            top = self.top[1]
            due = [i for i in range(top, min(self.draw_end, DECK)) if self.eligible[i - top]]
            later = [i for i in range(DECK - 1, top, -1) if self.eligible[i - top]]
            self.choice = due[0] if due else later[0] if later else top
        else:
            top = self.top[0]
            self.choice, low = top, 400
            for i in range(top, DECK):
                if self.rank[self.deck[0][i]] < low:
                    self.choice, low = i, self.rank[self.deck[0][i]]

    def restore_computer_deck(self):
        """The computer's deck back in draw order; the chosen card goes to
        the start of the reserve block (when there is one)."""
        top, d, g = self.top[1], self.deck[1], self.groups
        for i in range(top, DECK - 1):
            for j in range(i + 1, DECK):
                if self.orders[j] < self.orders[i]:
                    d[i], d[j] = d[j], d[i]
                    g[i], g[j] = g[j], g[i]
                    self.orders[i], self.orders[j] = self.orders[j], self.orders[i]
        c, r = self.choice, self.reserve
        if top <= c < DECK and r < DECK:
            d[c], d[r] = d[r], d[c]
            g[c], g[r] = g[r], g[c]
            self.choice = r

    # ---- the table -------------------------------------------------------

    def in_use(self, i):
        return i % 6 < len(self.rows[i // 6])

    def slot(self, i):
        return self.rows[i // 6][i % 6]

    def mark_slots(self, side, mask):
        self.flags = 0
        searched = [False, False]
        own, far = bool(mask & 0x100), bool(mask & 0x200)
        searched[0] = own if side == 0 else far
        searched[1] = far if side == 0 else own
        for row in range(2):
            if searched[row]:
                self.flags |= 1 << row
        for i in range(15):
            self.eligible[i] = 0
            if i < 12 and searched[i // 6] and self.in_use(i):
                c = self.colour[self.slot(i)[CARD]]
                if 1 <= c <= 6 and mask & (4 << (c - 1)):
                    self.eligible[i] = 1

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
                    (self.to_hand if to_hand else self.to_discards)(sl[SIDE], sl[CARD])

    def close_gaps(self):
        for row in range(2):
            self.rows[row] = [sl for k, sl in enumerate(self.rows[row]) if self.marked[row * 6 + k] != 1]

    def new_slot(self, side, card, placed_by_effect):
        order = self.stamp
        self.stamp += 1
        return [card, 2 if placed_by_effect else side, self.st["aps"][card], self.st["hps"][card], 0, 0,
                order, side]

    def pick_table_card(self, side):
        """Step 174: the side gives up one of its own table cards."""
        if side == 1:
            self.marked[:12] = [0] * 12
            row = self.rows[1]
            cards = [(self.card_id[sl[CARD]], sl[AP], sl[HP]) for sl in row]
            combo = {self.card_id[sl[CARD]]: self.st["combos"][sl[CARD]] for sl in row}
            best, best_at = 0, 6
            for i in range(6, 12):
                value = score(cards, 1 << (i - 6), combo)
                if value > best:
                    self.marked[best_at] = 0
                    self.marked[i] = 1
                    self.choice, best, best_at = i, value, i
            return
        # The player: the pick opens in the opponent's row when it may pick
        # there, and takes the first card it may pick.
        rows = [r for r in (1, 0) if self.flags & (1 << r) and self.rows[r]]
        for r in rows:
            for k in range(len(self.rows[r])):
                if self.eligible[r * 6 + k]:
                    self.marked[:15] = [0] * 15
                    self.marked[r * 6 + k] = 1
                    self.choice = r * 6 + k
                    return
        raise SystemExit("row %d: the player has no table card to give up" % self.st["id"][0])

    def put_card(self, side, card):
        if len(self.rows[side]) < 6:
            self.rows[side].append(self.new_slot(side, card, True))

    def take_hand_card(self, side):
        hand = self.hand[side]
        at = next((i for i, c in enumerate(hand) if c & 0xFF == self.target), -1)
        if at < 0 or len(self.rows[side]) >= 6:
            return
        self.rows[side].append(self.new_slot(side, hand[at], False))
        del hand[at]

    def copy_marked(self, side):
        src = next((i for i in range(12) if self.marked[i]), -1)
        if src < 0 or len(self.rows[side]) >= 6:
            return
        self.rows[side].append(list(self.slot(src)))

    # ---- the script --------------------------------------------------------

    def run(self, script):
        pos = 0
        loop_count = loop_start = 0
        while pos < len(script):
            op = script[pos]
            pos += 1
            side, other = self.side, self.side ^ 1
            hand = len(self.hand[side])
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
                pos += 9 if hand <= 10 else 0
            elif op == 10:
                pos -= 9 if hand > 10 else 0
            elif op == 11:
                pos += 9 if hand <= 3 else 0
            elif op == 12:
                pos -= 9 if hand > 3 else 0
            elif op == 13:
                pos += 4 if hand > 2 else 0
            elif op == 14:
                pos += 2 if DECK - self.top[other] > 0 else 0
            elif op == 15:
                if any(self.colour[c] != 5 for c in self.hand[other]):
                    pos -= 4
            elif op == 16:
                pos += 5 if len(self.rows[side]) <= 5 else 0
            elif op == 17:
                self.side ^= 1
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
            elif op in PILE_MARKS:
                who, kind, mask = PILE_MARKS[op]
                self.mark_pile(other if who else side, kind, mask)
            elif op in SLOT_MARKS:
                self.mark_slots(side, SLOT_MARKS[op])
            elif op in (62, 63, 64):
                self.discard_picked(side if op == 63 else other, op == 64)
            elif op == 65:
                if self.prev:
                    self.to_discards(self.prev[1], self.prev[0])
            elif op in (66, 67):
                self.take_to_hand(side, op == 66)
            elif op == 68:
                self.return_used(side)
            elif op in (69, 70, 71):
                self.marked[:40] = [0] * 40
                self.count = {69: 2, 70: max(0, 3 - hand), 71: 6}[op]
                self.flags = 0
                self.mark_draws(side)
            elif op == 72:
                self.draw_marked(side)
            elif op == 73:
                self.disc[side] += self.hand[side]
                self.hand[side] = []
            elif op == 74:
                self.choice = next((i for i in range(len(self.hand[other])) if self.eligible[i]), -1)
            elif op == 75:
                self.choice = self.top[0] if other == 0 else self.reserve
            elif op == 76:
                self.close_gaps()
            elif op in (77, 78):
                self.sweep(op == 78)
            elif 79 <= op <= 85:
                self.put_card(side, COMMON + op - 79)
            elif op == 86:
                self.take_hand_card(side)
            elif op == 87:
                self.copy_marked(side)
            elif op == 91:
                self.mark_order()
            elif op == 92:
                self.mark_targets()
            elif op in STATS:
                self.change_stats(*STATS[op])
            elif 169 <= op <= 173:
                self.choose(op, side, other)
            elif op == 174:
                self.pick_table_card(side)
            else:
                raise SystemExit("step %d is not modelled" % op)

    def finish(self):
        if self.st["id"][0] != NEVER_DISCARDED:
            self.to_discards(self.side, self.played)

    def lines(self):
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
        out.append(("stamp", [self.stamp]))
        out.append(("deck0Shuffled", [1 if self.shuffled else 0]))
        return [k + " " + " ".join(str(x) for x in v) for k, v in out]


def main():
    with open(sys.argv[2], "w") as f:
        for name, st in read_cases(sys.argv[1]):
            m = Model(st)
            m.run(SCRIPTS[st["id"][0]])
            m.finish()
            f.write("case %s\n" % name)
            f.write("\n".join(m.lines()) + "\n")


if __name__ == "__main__":
    main()
