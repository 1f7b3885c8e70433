"""Decodes the fishing gauge's nine rows from their bytes (48 cells of two
bits, lowest bits first) and checks them against the cell strings as the
rows are written out; prints one cell string per row."""
import sys

ROWS = [
    ("00 00 00 00 00 00 AA AA 95 AA 0A 00", "000000000000000000000000222222221112222222000000"),
    ("AA 15 00 95 AA 15 00 15 00 54 AA 56", "222211100000111222221110000011100000011122222111"),
    ("AA 56 AA AA AA 02 00 00 00 00 A8 AA", "222221112222222222222000000000000000000002222222"),
    ("80 AA 2A 00 A8 AA AA AA AA AA 00 54", "000222222220000002222222222222222222222200000111"),
    ("AA AA AA AA AA 5A A9 AA AA AA AA AA", "222222222222222222222211122222222222222222222222"),
    ("AA 0A 00 00 00 00 A8 AA AA AA AA 56", "222222000000000000000000022222222222222222222111"),
    ("AA AA AA AA AA AA AA AA 2A 00 A8 AA", "222222222222222222222222222222222220000002222222"),
    ("00 00 00 00 55 A5 AA AA AA AA AA AA", "000000000000000011111122222222222222222222222222"),
    ("00 00 00 00 00 00 00 00 00 00 00 00", "000000000000000000000000000000000000000000000000"),
]

for hexes, cells in ROWS:
    data = bytes.fromhex(hexes)
    decoded = "".join(str((data[c // 4] >> ((c % 4) * 2)) & 3) for c in range(48))
    if decoded != cells:
        sys.exit("row %s decodes to %s, not %s" % (hexes, decoded, cells))
    print(decoded)
