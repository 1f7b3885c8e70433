/*
 * Empties the fighter cache when its enemy pointer lies outside the loaded fighter file, or when
 * that file has moved since the last check.
 */
#include "engine/task.h"
#include "battle/battle_mode/battle.h"

void pcDropStaleFighterCache(FighterCacheWatch* watch, FighterCache* cache, const uint8_t* fileData,
                             int32_t sectorCount) {
    if (cache->id == 0) {
        watch->base = 0;
        return;
    }
    uintptr_t begin = (uintptr_t)fileData;
    uintptr_t end = begin + (uintptr_t)(sectorCount > 0 ? sectorCount : 0) * 2048u;
    uintptr_t info = (uintptr_t)cache->enemyInfo;
    // With begin 0x1000 and 2 sectors, info must lie from 0x1000 to 0x1FFF. A zero base means no
    // address is recorded yet.
    bool stale = !fileData || info < begin || info >= end || (watch->base != 0 && watch->base != begin);
    if (stale) {
        cache->id = 0;
        cache->partnerInfo = nullptr;
        cache->enemyInfo = nullptr;
        watch->base = 0;
        return;
    }
    watch->base = begin;
}
