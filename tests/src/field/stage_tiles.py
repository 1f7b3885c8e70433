"""Independent models of the stages' map-object motions, printed one value a
line for the tests to compare with: `angles N` prints N points "dx dy angle"
with the angle of (dx, dy) from atan2, 256 a turn, 64 pointing down (+y) and
128 pointing right (+x); `faller KIND` prints a falling crate's "x y bounced"
a frame until it passes y 580; `mover` the fall of the scripted crate as
"y sounded" for 120 frames; `lift Y` a platform's y a frame until it passes
y 400. One tick a frame."""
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


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


FALLERS = [(-32, 230, 0, 384, 88, 0), (0, 230, 450, 512, 72, 4), (32, 230, 410, 384, 88, 8),
           (64, 230, 0, 512, 72, 0), (80, 230, 0, 512, 72, 0), (16, 230, 0, 96, 88, 0),
           (48, 230, 460, 128, 72, 4), (80, 230, 420, 96, 88, 8), (112, 230, 0, 128, 72, 0),
           (140, 230, 0, 128, 72, 0)]


def faller(kind):
    x0, y0, floor, vx0, gravity, bounce = FALLERS[kind]
    bx, by, vx, vy, bounced = x0 * 256, y0 * 256, vx0, 0, False
    while True:
        bx += vx
        vy += gravity
        by += vy
        x, y = trunc_div(bx, 256), trunc_div(by, 256)
        hit = 0
        if bounce and not bounced and y >= floor:
            by, y = floor * 256, floor
            vy = -trunc_div(vy, bounce)
            vx = 3 * vx0
            bounced, hit = True, 1
        print(x, y, hit)
        if y > 580:
            break


def mover():
    by, vy = 230 * 256, 0
    for _ in range(120):
        vy += 48
        by += vy
        y = trunc_div(by, 256)
        sounded = 0
        if y > 429:
            by, y = 430 * 256, 430
            sounded = int(vy > 512)
            vy = trunc_div(vy, -6)
        print(y, sounded)


def lift(y):
    speed = 0
    while True:
        speed += 128
        y += speed >> 8
        print(y)
        if y > 400:
            break


if __name__ == "__main__":
    if sys.argv[1] == "faller":
        faller(int(sys.argv[2]))
    if sys.argv[1] == "mover":
        mover()
    if sys.argv[1] == "lift":
        lift(int(sys.argv[2]))
    if sys.argv[1] == "angles":
        angles(int(sys.argv[2]))
