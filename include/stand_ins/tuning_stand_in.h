// Stand-in for the tuning files until they exist.
#pragma once

void pcConfigLoad(const char* dataDir);
