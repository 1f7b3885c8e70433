"""Prints the prize of a prize fighter for every field stage mode, both
parities, progress 44 and 45 and three draws, as the encounter test prints
them: "mode fighter progress draw prize"."""

# (modes, normal, rare, normal at progress 45, rare at progress 45)
ODD = [
    ([554], 377, 390, None, None),
    ([563, 565, 567, 570, 571, 572, 586, 588], 378, 391, None, None),
    ([609, 610, 613, 614], 385, 393, None, None),
    ([652], 380, 391, 383, 392),
    ([653], 380, 391, 377, 390),
    ([654], 380, 391, 376, 390),
    ([655], 380, 391, 382, 392),
    ([656], 380, 391, 384, 393),
    ([657], 380, 391, 385, 393),
    ([662], 380, 391, 386, 393),
    ([664], 380, 391, 387, 394),
    ([665], 383, 392, 389, 394),
    ([673, 675, 676, 679, 680, 681], 384, 393, None, None),
    ([692, 694, 713, 714, 717, 718], 388, 394, None, None),
]
EVEN = [
    ([564, 565, 567, 570, 571, 572, 573], 376, 390, None, None),
    ([583, 585, 587], 379, 391, None, None),
    ([614], 386, 393, None, None),
    ([625], 381, 392, 375, 390),
    ([652], 381, 392, 378, 391),
    ([653], 381, 392, 377, 390),
    ([654], 381, 392, 376, 390),
    ([655], 381, 392, 379, 391),
    ([656], 381, 392, 388, 394),
    ([662], 381, 392, 380, 391),
    ([665], 381, 392, None, None),
    ([674, 675, 676, 679, 680, 681, 682], 382, 392, None, None),
    ([689, 691, 693], 387, 394, None, None),
    ([718], 389, 394, None, None),
]


def prize(fighter, mode, progress, draw):
    odd = fighter % 2 == 1
    rare = (draw & (31 if odd else 15)) == 0
    normal, rare_prize, p45, p45_rare = 375, 390, None, None
    for modes, n, r, pn, pr in (ODD if odd else EVEN):
        if mode in modes:
            normal, rare_prize, p45, p45_rare = n, r, pn, pr
    if progress == 45 and p45 is not None:
        return p45_rare if rare else p45
    return rare_prize if rare else normal


for mode in range(0x200, 0x2EF):
    for fighter in (457, 464):
        for progress in (44, 45):
            for draw in (1, 32, 16):
                print(mode, fighter, progress, draw, prize(fighter, mode, progress, draw))
