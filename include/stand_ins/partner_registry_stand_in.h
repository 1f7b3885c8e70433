// Stand-in for the partner registry, until it exists: the table holds the
// eight partners of the disc and nothing is ever staged or stored.
#pragma once

#include <cstdint>

void pcPartnersStageClear();
void pcPartnersImport();
void pcPartnerEntriesReset();
int32_t pcPartnerCount();
