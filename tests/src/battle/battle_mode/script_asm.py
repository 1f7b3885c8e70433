#!/usr/bin/env python3
"""A battle script assembler: reads a text of commands, one a line (an
opcode name or number, then its operand words; '#' starts a comment), and
writes the scripts archive the program loads: an archive whose entries are
the scripts, separated in the text by lines '---'. Arguments: text file,
output file."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'fixtures', 'battle'))
from make_models import archive  # noqa: E402

OPS = {'end': 0, 'hits': 1, 'model': 2, 'effect': 3, 'stage': 4, 'camera': 5, 'effmodel': 6, 'flash': 7,
       'sound': 10, 'wait': 11, 'stop': 255}


def assemble(text):
    scripts, words = [], []
    for line in text.splitlines():
        line = line.split('#')[0].strip()
        if not line:
            continue
        if line == '---':
            scripts.append(words)
            words = []
            continue
        parts = line.split()
        op = OPS.get(parts[0])
        words.append(op if op is not None else int(parts[0]))
        words += [int(p) for p in parts[1:]]
    scripts.append(words)
    return [struct.pack('<%dh' % len(w), *w) for w in scripts]


def main():
    scripts = assemble(open(sys.argv[1]).read())
    # The file's entry 0 is the fighter's scripts archive.
    with open(sys.argv[2], 'wb') as f:
        f.write(archive([archive(scripts)]))


if __name__ == '__main__':
    main()
