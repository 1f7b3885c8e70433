// The console's movie streaming and decode calls, served by the host.
// Names, arguments and results are the console's.
#pragma once

#include <cstdint>

void StSetRing(uint32_t* ring, uint32_t size);
void StSetStream(uint32_t mode, uint32_t startFrame, uint32_t endFrame, void (*func1)(), void (*func2)());
uint32_t StGetNext(uint32_t** addr, uint32_t** header);
uint32_t StFreeRing(uint32_t* base);
void StClearRing();
void StUnSetRing();
void StCdInterrupt();
// Set by the console's stream interrupt; the host has none, so it stays 0.
extern uint8_t StCdIntrFlag;

void DecDCTReset(int mode);
void DecDCTvlcBuild(uint16_t* table);
int DecDCTvlc2(uint32_t* bs, uint32_t* buf, uint16_t* table);
void DecDCTin(uint32_t* buf, int mode);
void DecDCTout(uint32_t* buf, int size);
int DecDCToutCallback(void (*func)());
