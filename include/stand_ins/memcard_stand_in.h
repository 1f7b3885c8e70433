// Stand-in for the memory-card engine, until it exists.
#pragma once

void standInMemCardInit();
