"""Independent models of the stages' map-object motions, printed one value a
line for the tests to compare with: `angles N` prints N points "dx dy angle"
with the angle of (dx, dy) from atan2, 256 a turn, 64 pointing down (+y) and
128 pointing right (+x)."""
import math
import sys


def angles(n):
    seed = 12345
    for _ in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        dx = seed % 2001 - 1000
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        dy = seed % 2001 - 1000
        if dx == 0 and dy == 0:
            continue
        a = round(64 + math.atan2(dx, dy) * 128 / math.pi) % 256
        print(dx, dy, a)


if __name__ == "__main__":
    if sys.argv[1] == "angles":
        angles(int(sys.argv[2]))
