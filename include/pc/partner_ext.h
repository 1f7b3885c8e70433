// Partners and starter teams added by content mods: partners/<key>/partner.json
// folders registered after the eight disc partners, content/teams.json
// entries after the three disc teams, with equipment and evolution rules,
// their names and descriptions in the text layer, and their art.
#pragma once

#include <cstdint>

struct ContentType;

// The services the partner kind calls, set once at start-up.
struct PartnerExtHooks {
    int64_t (*formRef)(const char* name);  // creature reference to creature-table row + 1; 0 or less: none
    int64_t (*itemId)(const char* name);   // item reference to id; negative: none
    int (*artLoad)(int partner, const char* path, const char* name);
    void (*artReset)();  // drops the art and training sets of added partners
    int (*iconLoad)(int partner, const char* path, const char* name);
    int (*trainLoad)(int partner, const char* key);
    int (*isOriginalKey)(const char* key);  // 1 for the folder of a disc partner
};

void partnerExtSetHooks(const PartnerExtHooks* hooks);
// Loads partners, then teams; the number of added partners.
int partnerExtLoad();
void partnerExtReset();
const ContentType* partnerExtType();
const ContentType* teamExtType();
int partnerExtCount();
// 1 when name is the "<mod>:<key>" of a partners/<key>/ folder the partner
// reader read and registered no partner of: that partner was refused.
int partnerExtRefused(const char* name);
int teamExtCount();
// The combined text hook: the added partners' names and descriptions, then
// the added teams' names and descriptions, then the teams' letters ("D"...).
int partnerExtTextCount();
const char* partnerExtText(int index, const char* lang, int desc);

// The start-up step (after the item and creature kinds).
void pcInstallPartners();
int32_t pcPartnerCountNow();
int pcPartnerKeyIsOriginal(const char* key);
void pcPartnerArtsResetAll();

// What the teams half shares with the partners half.
int teamExtLoad();
void teamExtUnload();
// Names and descriptions of added teams (index 2t, 2t + 1), then their labels.
const char* teamExtText(int index, const char* lang);
