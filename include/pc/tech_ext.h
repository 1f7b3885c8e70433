// Techniques that content mods add (ids from 444): read from each mod's
// content/techs.json, copied from a disc technique with values kept to what
// the game's tables can index, and taught to creatures of the game's table
// through their skill slots.
#pragma once

#include "pc/content.h"

#include <cstdint>

// probe(creature id, script slot): 1 when that creature's fighter has the
// slot in its effects archive, 0 when not, negative when it cannot tell.
typedef int32_t (*TechFighterProbe)(int32_t creature, int32_t slot);

int techExtLoad();
void techExtReset();
const ContentType* techExtType();
int techExtCount();
int techExtIdOf(const char* name);
const char* techExtNameOf(int id);
const char* techExtText(int index, const char* langDir, int desc);
// A "qzk:tech/<id>" reference in 1..443 or an added technique's id; -1.
int techExtResolve(const char* name);
void techExtSetFighterProbe(TechFighterProbe probe);
// The first script slot the creature's fighter lacks for animation script
// `script` (partner side: also 6 and 8 for script 5, 8 for script 6); -1.
int techExtMissingSlot(int32_t creature, int32_t script, int partner);
// The probe's answer; -1 without a probe.
int techExtHasSlot(int32_t creature, int32_t slot);
// The field technique screen's line of a member's list (channel "techs").
void pcFieldTechsListed(int32_t member, int32_t count, const int16_t* techs);
// The start-up step: the kind, the save view's names, then the creatures.
void pcInstallTechs();
