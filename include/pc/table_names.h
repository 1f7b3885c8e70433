// The names the reference files label rows with: cards and items by id,
// through callbacks the start-up sets; left unset, labels stay empty.
#pragma once

#include <cstddef>
#include <cstdint>

void gameTablesSetCardNames(const char* (*name)(int32_t id));
void gameTablesSetItemNames(const char* (*name)(int32_t id));
// The name of a card or item id, or null when none is known.
const char* tmCardName(int32_t id);
const char* tmItemName(int32_t id);
