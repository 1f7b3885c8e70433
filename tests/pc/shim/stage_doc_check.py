#!/usr/bin/env python3
"""Reads the stage documents of one batch file (documents separated by the
byte 0x1E) with python's own json module and checks what every document must
hold: the format, the top-level keys in their written order, and element
counts that match the counts file written beside it.

usage: stage_doc_check.py BATCH COUNTS   (COUNTS: one line per document,
"images actors slots events talks areas functions notes")
"""
import json
import sys

ORDER = ["format", "about", "notes", "stage", "name", "modes", "textFile", "mapFile", "sheetEntry", "imageEntry",
         "imageFile", "soundBank", "music", "start", "spriteColor", "objects", "images", "actors", "slots", "events",
         "battles", "functions"]

docs = open(sys.argv[1], "rb").read().split(b"\x1e")[:-1]
counts = [list(map(int, line.split())) for line in open(sys.argv[2]).read().splitlines()]
if len(docs) != len(counts):
    sys.exit("batch has %d documents, counts %d" % (len(docs), len(counts)))
for i, (raw, want) in enumerate(zip(docs, counts)):
    d = json.loads(raw.decode("utf-8"))
    keys = list(d.keys())
    expect = [k for k in ORDER if k != "battles" or "battles" in d]
    if keys != expect:
        sys.exit("document %d: keys %s" % (i, keys))
    if d["format"] != "stage-v1" or not isinstance(d["about"], str):
        sys.exit("document %d: format or about" % i)
    got = [len(d["images"]), len(d["actors"]), len(d["slots"]), len(d["events"]),
           sum(len(a["talks"]) for a in d["actors"]), len(d["battles"]["areas"]) if "battles" in d else 0,
           len(d["functions"]), len(d["notes"])]
    if got != want:
        sys.exit("document %d: counts %s, expected %s" % (i, got, want))
    for a in d["battles"]["areas"] if "battles" in d else []:
        if len(a["slots"]) != 8:
            sys.exit("document %d: an area without 8 battles" % i)
print("ok %d" % len(docs))
