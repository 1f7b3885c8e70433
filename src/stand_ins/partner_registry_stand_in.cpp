/*
 * Reports a fixed count of 8 partners; clearing, importing and resetting change nothing.
 */
#include "stand_ins/partner_registry_stand_in.h"

void pcPartnersStageClear() {}
void pcPartnersImport() {}
void pcPartnerEntriesReset() {}
int32_t pcPartnerCount() { return 8; }
