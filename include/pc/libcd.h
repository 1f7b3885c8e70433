// The console CD library calls the game makes, served by the host over the
// disc image. Names, arguments and results are the console's.
#pragma once

#include <cstdint>

struct CdlLOC {
    uint8_t minute, second, sector, track;  // BCD, then the track
};

enum { CdlSetloc = 2, CdlPause = 9, CdlSetmode = 14 };
enum { CdlModeRT = 0x40, CdlModeStream = 0x100 };

int CdInit();
int CdSetDebug(int level);
int CdControl(uint8_t com, uint8_t* param, uint8_t* result);
int CdControlB(uint8_t com, uint8_t* param, uint8_t* result);
int CdRead2(long mode);
CdlLOC* CdIntToPos(int i, CdlLOC* p);
int CdPosToInt(const CdlLOC* p);
