// Stand-in for the memory-card image import until it exists.
#pragma once

int hostMemcardImportNow(char* msg, int cap);
const char* hostMemcardDropDir();
