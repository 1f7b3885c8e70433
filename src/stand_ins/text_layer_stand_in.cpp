/*
 * Supplies no replacement text: starting answers 0, tracing is off, and a null override leaves the
 * length unwritten.
 */
#include "stand_ins/text_layer_stand_in.h"

int tdStart(const TdDisc* disc, const char* dataDir, const char* l10nDir) { return 0; }
const uint8_t* tdOverride(int32_t file, int32_t* len, int refresh) { return nullptr; }
void tdSetVariant(int variant) {}
int tdTraceEnabled() { return 0; }
void tdLogServed(int32_t file, const uint8_t* bytes, int32_t len, const char* label) {}
