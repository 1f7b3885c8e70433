// Stand-in for the text layer until it is built: it serves no file.
#pragma once

#include <cstdint>

struct TdDisc;

int tdStart(const TdDisc* disc, const char* dataDir, const char* l10nDir);
const uint8_t* tdOverride(int32_t file, int32_t* len, int refresh);
void tdSetVariant(int variant);
int tdTraceEnabled();
void tdLogServed(int32_t file, const uint8_t* bytes, int32_t len, const char* label);
