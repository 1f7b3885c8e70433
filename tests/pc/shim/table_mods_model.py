# An independent model of how table patches apply, for the engine's test:
# reads a list of {"keyBase", "fields", "rows", "patches"} on stdin and
# prints the patched rows of each on a line.
import json
import math
import sys

fields = {}

def round_clamp(x, f):
    x = max(-1e15, min(1e15, x))
    v = math.trunc(x + 0.5) if x >= 0 else -math.trunc(0.5 - x)
    return max(f["min"], min(f["max"], v))


def apply_single(row, name, value):
    f = fields[name]
    v = row[name]
    if isinstance(value, str):
        k = float(value[1:])
        x = k * v if value[0] == "*" else (v + k if value[0] == "+" else v - k)
    else:
        x = value
    row[name] = round_clamp(x, f)


def apply_list(row, name, value):
    f = fields[name]
    cur = list(row[name])
    if isinstance(value, list):
        steps = [("replace", value)]
    else:
        steps = []
        if value.get("remove"):
            steps.append(("remove", value["remove"]))
        if value.get("add"):
            steps.append(("add", value["add"]))
    for kind, vals in steps:
        if kind == "replace":
            out = list(vals)
        elif kind == "add":
            out = list(cur)
            for v in vals:
                if v not in out:
                    out.append(v)
        else:
            out = [v for v in cur if v not in vals]
        if len(out) > f["listMax"] or not out:
            continue
        cur = out
    row[name] = cur


def apply(row, name, value):
    if fields[name]["listMax"] > 0:
        apply_list(row, name, value)
    else:
        apply_single(row, name, value)


def run(spec):
    global fields
    fields = spec["fields"]  # name -> {"min", "max", "listMax"}
    rows = [dict(r) for r in spec["rows"]]
    key_base = spec["keyBase"]
    for patch in spec["patches"]:
        prows = patch.get("rows", {})
        named = {}
        for key, obj in prows.items():
            if key != "*":
                for name in obj:
                    named.setdefault(name, set()).add(int(key) - key_base)
        for name, value in prows.get("*", {}).items():
            for i, row in enumerate(rows):
                if i not in named.get(name, set()):
                    apply(row, name, value)
        for key, obj in prows.items():
            if key == "*":
                continue
            for name, value in obj.items():
                apply(rows[int(key) - key_base], name, value)

    return rows


for spec in json.load(sys.stdin):
    print(json.dumps(run(spec), sort_keys=True))
