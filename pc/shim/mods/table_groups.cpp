// The groups of patchable game tables and the log of the rows patches changed.
#include "pc/table_groups.h"

#include <cstring>
#include <string>

#include "pc/log_channels.h"
#include "pc/plog.h"

// Builds the descriptor of each table in a group by calling its function, registers it with the
// patch engine, and later applies the patches and logs the rows they changed. Registering must
// come first: it clears the logged flags, and applying finds a table by its name. The first apply
// that changes a row writes the row lines; later applies still patch but stay quiet. The lines
// come from comparing the live rows with the engine's stored originals, so they are made after the
// apply.
int tmGroupRegister(const TmGroup* g) {
    int n = 0;
    for (int i = 0; i < g->count; i++) {
        const TmTable t = g->tables[i]();
        g->logged[i] = false;
        if (tmRegister(&t) == 0) n++;
    }
    return n;
}

void tmGroupApply(const TmGroup* g) {
    for (int i = 0; i < g->count; i++) {
        const TmTable t = g->tables[i]();
        // An unknown table gives -1 and an unpatched one 0; neither sets the flag, so a later
        // apply that does change rows still gets its lines.
        if (tmApply(t.name) > 0 && !g->logged[i]) {
            logChanged(&t, g->words[i]);
            g->logged[i] = true;
        }
    }
}

void logChanged(const TmTable* t, const char* word) {
    if (!t || !plogOn(kLogTables, PLOG_MODS) || tmPatchCount(t->name) == 0) return;
    for (int r = 0; r < t->rows; r++) {
        // Tables with rowAt keep their rows in separate places, so the live row is asked for; the
        // others are one block walked by stride.
        const uint8_t* row = t->rowAt ? (const uint8_t*)t->rowAt(r) : (const uint8_t*)t->base + (size_t)r * t->stride;
        if (!row) continue;
        const long key = tmRowKey(t, row, r);
        const uint8_t* orig = (const uint8_t*)tmOriginalRow(t->name, key);
        if (!orig || memcmp(row, orig, t->stride) == 0) continue;
        std::string line = std::string(t->name) + " " + word + " " + std::to_string(key) + ":";
        char part[400];
        for (int i = 0; i < t->nfields && line.size() < 320; i++) {
            const TmField& f = t->fields[i];
            if (f.listMax > 0) {
                auto list = [&](const uint8_t* rw, int* len) {
                    const uint8_t* items = nullptr;
                    memcpy(&items, rw + f.off, sizeof items);
                    // A copy of the field with no list, mask or offset lets tmGet read one bare
                    // item at a time.
                    TmField one = f;
                    one.listMax = 0;
                    one.mask = 0;
                    std::string s = "[";
                    *len = 0;
                    for (int k = 0; items && k <= f.listMax; k++) {
                        one.off = 0;
                        const int w = f.type == TM_S32 || f.type == TM_U32 ? 4 : f.type == TM_S16 || f.type == TM_U16 ? 2 : 1;
                        const int64_t v = tmGet(&one, items + (size_t)k * w);
                        if (v == 0) break;
                        // Twelve values are printed at most, while the count goes on to the list's
                        // end.
                        if (*len < 12) s += (*len ? ", " : "") + std::to_string(v);
                        ++*len;
                    }
                    if (*len > 12) s += ", ...";
                    return s + "]";
                };
                int now = 0, was = 0;
                const std::string a = list(row, &now), b = list(orig, &was);
                if (a == b && now == was) continue;
                snprintf(part, sizeof part, " %s %d items: %s (orig %d: %s),", f.name, now, a.c_str(), was, b.c_str());
            } else {
                const int64_t now = tmGet(&f, row), was = tmGet(&f, orig);
                if (now == was) continue;
                snprintf(part, sizeof part, " %s %lld (orig %lld),", f.name, (long long)now, (long long)was);
            }
            line += part;
        }
        if (line.size() > 400) line.resize(400);
        if (!line.empty() && line.back() == ',') line.pop_back();
        // Named by the mods that change this row, not every mod of the table.
        char who[257];
        tmWhoRow(t->name, key, who, sizeof who);
        plogLine(kLogTables, "%s by %s\n", line.c_str(), who);
    }
}
