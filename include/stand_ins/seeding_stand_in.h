// Stand-in for the developer seeding of a run from the environment, until it
// exists: it seeds nothing.
#pragma once

void pcSeedItems();
void pcSeedTechs();
