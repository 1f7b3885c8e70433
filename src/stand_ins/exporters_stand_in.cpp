/*
 * Answers the exporter and mod calls with 0, null or no action, noting some of them. Only
 * pcTrainSetFor computes something, the disc set behind a partner.
 */
#include "stand_ins/exporters_stand_in.h"
#include "stand_ins/stand_in_calls.h"

#include "pc/partner_registry.h"

int pbStart() {
    standInNote("pbStart");
    return 0;
}
void menuPackStart() { standInNote("menuPackStart"); }
int ptStartOriginals() {
    standInNote("ptStartOriginals");
    return 0;
}
void stageObjPackStart() { standInNote("stageObjPackStart"); }
const char* pbOriginalKey(int) { return nullptr; }
int pbDataFolderEdited(const char*) { return 0; }
void ptSetBase(int32_t (*)(int32_t)) {}
int ptLoadMod(int, const char*) { return 0; }
void ptReset(int) {}
int ptTrainingNamed(const char*) { return 0; }
void menuPackValidating(int on) { standInNote("menuPackValidating %d", on); }
void stageObjPackValidate(int (*)(const char*)) { standInNote("stageObjPackValidate"); }

int32_t pcTrainSetFor(int32_t, int32_t partner, PcTrainView*, int32_t* discSet) {
    int32_t disc = partner;
    // Ids 0 to 7 are disc sets; a higher id follows its art link. If partner 9 uses the art of 3,
    // one step gives 3. The limit of eight steps ends a loop of links.
    for (int32_t step = 0; step < 8 && disc >= 8; step++) disc = pcPartnerArt(disc);
    // A negative id, or a chain still at 8 or above, falls back to set 0.
    if (discSet) *discSet = disc >= 0 && disc < 8 ? disc : 0;
    return 0;
}
