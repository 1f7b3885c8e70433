// The starter-team kind of content mods: the "new" entries of each mod's
// content/teams.json become starter teams after the three of the disc, each
// three registered partners, disc or added, labelled "D", "E", ... in menus.
#include "pc/content.h"
#include "pc/partner_ext.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstring>

namespace {

// Partner numbers, or -1 where none is set; teamAccept lets a team through only when all three are
// 0 or more.
struct TeamRec {
    int partner[3];
};

// Declared ahead of its definition because sTeams needs its address, while the table itself names
// functions that use sTeams.
extern const ContentType kTeams;
ContentSet sTeams = {&kTeams, nullptr, 0};

// Starts a team from the party of its base. Without a base, or when the base has no party, each
// place gets -1, so the entry depends on its own "partners" field.
int teamCopyBase(int base, void* rec, char*, size_t) {
    TeamRec* r = static_cast<TeamRec*>(rec);
    const int32_t* from = base >= 0 ? pcStarterParty(base) : nullptr;
    for (int k = 0; k < 3; k++) r->partner[k] = from ? from[k] : -1;
    return 1;
}

// 0 means the name is not a field of teams; 1 means it was dealt with, which includes a rejection.
// A rejected list leaves the record untouched, so a team with a base keeps the partners of that
// base.
int teamTakeField(ContentEntry* e, const char* name, const ExtJson* v) {
    if (strcmp(name, "partners") != 0) return 0;
    if (v->t != EXT_ARRAY || v->n != 3) {
        plogLine(kLogTeams,
                 "%s team \"%s\" field \"partners\" rejected: exactly three partners (\"qzk:partner/<n>\" or "
                 "\"<mod>:<key>\")\n",
                 e->path, e->name);
        return 1;
    }
    // Collected apart from the record, so that a bad third entry cannot leave the first two
    // changed.
    int got[3];
    for (int k = 0; k < 3; k++) {
        got[k] = v->v[k].t == EXT_STRING ? pcPartnerFind(v->v[k].str) : -1;
        // A number gets a message of its own that spells out the text form to write instead.
        if (got[k] < 0 && v->v[k].t == EXT_NUMBER) {
            plogLine(kLogTeams,
                     "%s team \"%s\" field \"partners\" rejected: entry %d is a number, which is not read here; name "
                     "the partner \"qzk:partner/%.15g\" (or \"<mod>:<key>\" of a partners/<key>/ folder)\n",
                     e->path, e->name, k + 1, v->v[k].num);
            return 1;
        }
        // Kept apart from the general rejection below, because this partner's own log line already
        // gives the cause.
        if (got[k] < 0 && v->v[k].t == EXT_STRING && partnerExtRefused(v->v[k].str)) {
            plogLine(kLogTeams,
                     "%s team \"%s\" field \"partners\" rejected: entry %d, partner \"%s\", was refused (its own line "
                     "says why)\n",
                     e->path, e->name, k + 1, v->v[k].str);
            return 1;
        }
        if (got[k] < 0) {
            plogLine(kLogTeams,
                     "%s team \"%s\" field \"partners\" rejected: entry %d is not a partner (an original "
                     "\"qzk:partner/<n>\" or a \"<mod>:<key>\" of a partners/<key>/ folder)\n",
                     e->path, e->name, k + 1);
            return 1;
        }
    }
    // Compares the numbers found, not the texts, so two names that lead to the same partner count
    // as a repeat.
    if (got[0] == got[1] || got[0] == got[2] || got[1] == got[2]) {
        plogLine(kLogTeams, "%s team \"%s\" field \"partners\" rejected: a partner twice\n", e->path, e->name);
        return 1;
    }
    memcpy(static_cast<TeamRec*>(e->rec)->partner, got, sizeof got);
    return 1;
}

int teamAccept(ContentEntry* e) {
    const TeamRec* r = static_cast<const TeamRec*>(e->rec);
    if (r->partner[0] >= 0 && r->partner[1] >= 0 && r->partner[2] >= 0) return 1;
    plogLine(kLogTeams, "%s team \"%s\" rejected: it needs three \"partners\" (or an original team as \"base\")\n", e->path,
             e->name);
    return 0;
}

// Adds the teams in order and insists that each gets the number after the previous one, since
// teamExtText works out labels from the position in the set. One mismatch resets the starter
// parties and returns 0, so no partial list stays.
int teamPublish(ContentSet* s) {
    for (int i = 0; i < s->n; i++) {
        const int want = STARTER_DISC_TEAMS + i;
        const TeamRec* r = static_cast<const TeamRec*>(s->e[i].rec);
        const int32_t partners[3] = {r->partner[0], r->partner[1], r->partner[2]};
        const int got = pcStarterPartyAdd(s->e[i].name, partners);
        if (got != want) {
            plogLine(kLogTeams, "team \"%s\" could not be added at number %d (got %d); the new teams are dropped\n",
                     s->e[i].name, want, got);
            pcStarterPartiesReset();
            return 0;
        }
        if (plogOn(kLogTeams, PLOG_MODS))
            plogLine(kLogTeams, "team %s = number %d: partners %d, %d, %d\n", s->e[i].name, got, partners[0], partners[1],
                     partners[2]);
    }
    return 1;
}

int teamFieldNames(const ContentEntry*, const char** out, int cap) {
    static const char* const kNames[] = {"partners"};
    return contentNames(kNames, 1, out, cap);
}

// Teams offer no lookup between names and ids, so both callbacks answer "not found".
const char* teamNoName(int) { return nullptr; }
int teamNoId(const char*) { return -1; }

// The values are matched to the members of ContentType by position, so a new value must go in at
// the right place and the nulls must stay.
const ContentType kTeams = {
    "team", "starter team", "teams", "teams", 0, STARTER_DISC_TEAMS - 1, STARTER_DISC_TEAMS, 250,
    "%d teams declared, only %d fit; the rest (alphabetical) are dropped\n", sizeof(TeamRec), teamCopyBase,
    teamTakeField, nullptr, teamPublish, teamNoName, teamNoId, teamExtCount, nullptr, nullptr, nullptr, nullptr, nullptr,
    teamAccept, 1, nullptr, nullptr, nullptr, nullptr, teamFieldNames};

// A team number in letters as spreadsheet columns: 0 "A", 25 "Z", 26 "AA".
void letters(int n, char* out, size_t cap) {
    char rev[16];
    int k = 0;
    // The digits run from 1 to 26 with no zero, hence the n - 1 in each step. For 27, n starts at
    // 28: 27 % 26 gives "B", then n = 1 gives "A". They come out last first, and the next loop
    // turns them round to "AB".
    for (n = n + 1; n > 0 && k < (int)sizeof rev; n = (n - 1) / 26) rev[k++] = (char)('A' + (n - 1) % 26);
    size_t at = 0;
    while (k > 0 && at + 1 < cap) out[at++] = rev[--k];
    // The loop above stops one short of cap to leave room for this; cap must be at least 1.
    out[at] = 0;
}

}  // namespace

int teamExtLoad() { return contentLoad(&sTeams); }
void teamExtUnload() { contentUnload(&sTeams); }
const ContentType* teamExtType() { return &kTeams; }
int teamExtCount() { return contentCount(&sTeams); }

const char* teamExtText(int index, const char* lang) {
    // Two texts per team come first, then one label per team. With 2 teams, 0 and 1 are the texts
    // of the first, 2 and 3 those of the second, and 4 and 5 are the labels "D" and "E".
    const int texts = 2 * sTeams.n;
    if (index < 0 || index >= texts + sTeams.n) return "";
    if (index < texts) return contentText(&sTeams, index / 2, lang, index % 2);
    // One buffer serves all calls, so a returned label lasts only until the next label is asked
    // for.
    static char label[16];
    letters(STARTER_DISC_TEAMS + index - texts, label, sizeof label);
    return label;
}
