// Starter teams by name, and the list and text numbering services of the
// naming screen that shows them.
#include "pc/partner_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps a growable table of three-partner teams, the disc's first and the added ones behind them,
// and works out which text entries belong to the added ones. Functions that look at the table call
// ready() first, which installs the disc's teams if pcStarterPartiesInit has not run yet.
// gDiscCount marks the border between the two kinds: a reset cuts the table back to it, and the
// text numbering counts from it. The row and page helpers touch no shared state.
struct StarterTeam {
    int32_t partners[3];
    char name[STARTER_NAME_MAX + 1];
};

enum { FIXED_TEAMS = 8, FIRST_EXTRA_TEXT = 31 };

StarterTeam gFixed[FIXED_TEAMS];
StarterTeam* gTeams = gFixed;
int32_t gTeamCapacity = FIXED_TEAMS;
int32_t gTeamCount;
int32_t gDiscCount;
bool gReady;
const int32_t NO_TEAM[3] = {-1, -1, -1};

// Doubles the capacity until the count fits, so a ninth team takes the table from 8 to 16. The old
// heap table is freed, so a name or partner pointer returned earlier must not be kept across an
// add.
bool fit(int32_t count) {
    if (count <= gTeamCapacity) return true;
    int32_t cap = gTeamCapacity;
    while (cap < count) cap *= 2;
    StarterTeam* grown = static_cast<StarterTeam*>(calloc((size_t)cap, sizeof(StarterTeam)));
    if (!grown) return false;
    memcpy(grown, gTeams, (size_t)gTeamCount * sizeof(StarterTeam));
    if (gTeams != gFixed) free(gTeams);
    gTeams = grown;
    gTeamCapacity = cap;
    return true;
}

// The disc's teams exist from start-up, before any mod installs them again.
void ready() {
    if (!gReady) pcStarterPartiesInit(&STARTER_PARTIES[0][0], STARTER_DISC_TEAMS);
}

}  // namespace

void pcStarterPartiesInit(const uint8_t* teams, int32_t count) {
    gReady = true;
    // Unusable input leaves an empty table that still counts as ready, so later calls do not
    // retry.
    if (!teams || count < 0 || !fit(count)) count = 0;
    for (int32_t t = 0; t < count; t++) {
        StarterTeam& team = gTeams[t];
        for (int k = 0; k < 3; k++) team.partners[k] = teams[3 * t + k];
        snprintf(team.name, sizeof team.name, "qzk:team/%d", t);
    }
    gTeamCount = count;
    gDiscCount = count;
}

int32_t pcStarterPartyAdd(const char* name, const int32_t* partners) {
    ready();
    // A name that is too long is refused, not cut, which keeps the strcpy below within the field.
    if (!name || !name[0] || strlen(name) > STARTER_NAME_MAX || !partners) return -1;
    if (pcStarterPartyFind(name) >= 0 || !fit(gTeamCount + 1)) return -1;
    StarterTeam& team = gTeams[gTeamCount];
    memcpy(team.partners, partners, sizeof team.partners);
    strcpy(team.name, name);
    return gTeamCount++;
}

void pcStarterPartiesReset() {
    ready();
    gTeamCount = gDiscCount;
}

int32_t pcStarterPartyCount() {
    ready();
    return gTeamCount;
}

const char* pcStarterPartyName(int32_t team) {
    ready();
    return team >= 0 && team < gTeamCount ? gTeams[team].name : nullptr;
}

int32_t pcStarterPartyFind(const char* name) {
    ready();
    for (int32_t t = 0; name && t < gTeamCount; t++)
        if (strcmp(gTeams[t].name, name) == 0) return t;
    return -1;
}

const int32_t* pcStarterParty(int32_t team) {
    ready();
    return team >= 0 && team < gTeamCount ? gTeams[team].partners : NO_TEAM;
}

int32_t pcStarterRowsShown(int32_t count, int32_t max) {
    if (count < 0 || max < 0) return 0;
    return count < max ? count : max;
}

void pcStarterPageMove(int32_t* choice, int32_t* top, int32_t delta, int32_t count, int32_t rows) {
    if (count <= 0 || rows <= 0) {
        *choice = 0;
        *top = 0;
        return;
    }
    int32_t c = *choice + delta;
    c = c < 0 ? 0 : c > count - 1 ? count - 1 : c;
    int32_t t = *top;
    if (c < t) t = c;
    // Scrolls just far enough to show the choice: with 4 rows and top 0, choice 4 gives top 1. The
    // last clamp to 0 covers lists shorter than the page.
    if (c >= t + rows) t = c - rows + 1;
    if (t > count - rows) t = count - rows;
    if (t < 0) t = 0;
    *choice = c;
    *top = t;
}

int32_t pcPartnerTextEntry(int32_t partner, int32_t desc) {
    if (partner < GAME_DISC_PARTNERS) return -1;
    return 2 * (partner - GAME_DISC_PARTNERS) + FIRST_EXTRA_TEXT + (desc ? 1 : 0);
}

// The pairs of all added partners come first, then the added teams' pairs.
int32_t pcStarterTextEntry(int32_t team, int32_t desc) {
    ready();
    if (team < gDiscCount) return -1;
    // With 2 added partners, the first added team gets 2 * (0 + 2) + 31 = 35 and its description
    // 36.
    return 2 * (team - gDiscCount + pcPartnerCount() - GAME_DISC_PARTNERS) + FIRST_EXTRA_TEXT + (desc ? 1 : 0);
}

int32_t pcStarterLabelEntry(int32_t team) {
    ready();
    if (team < gDiscCount) return -1;
    // Labels take one entry each after all pairs: 2 added partners and 3 added teams put them at
    // 41 to 43. Another add moves them.
    return 2 * (gTeamCount - gDiscCount + pcPartnerCount() - GAME_DISC_PARTNERS) + (team - gDiscCount) +
           FIRST_EXTRA_TEXT;
}
