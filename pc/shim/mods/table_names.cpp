// The card and item names of the reference files' labels.
#include "pc/table_names.h"

namespace {
const char* (*gCardName)(int32_t id) = nullptr;
const char* (*gItemName)(int32_t id) = nullptr;
}  // namespace

void gameTablesSetCardNames(const char* (*name)(int32_t id)) { gCardName = name; }
void gameTablesSetItemNames(const char* (*name)(int32_t id)) { gItemName = name; }
const char* tmCardName(int32_t id) { return gCardName ? gCardName(id) : nullptr; }
const char* tmItemName(int32_t id) { return gItemName ? gItemName(id) : nullptr; }
