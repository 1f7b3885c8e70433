// The console CD library's seek, pause and streaming calls, turned into
// commands for the XA player, the movie stream and a movie replacement.
#include "pc/cd_host.h"
#include "pc/libcd.h"
#include "pc/movie_stream.h"
#include "pc/snd_xa.h"

namespace {

// Arms sound and movie with the sector of a seek, starts them on a read whose mode asks for it and
// stops them on a pause. Each seek also picks the movie's source: the hooks may claim the sector,
// and the disc comes back at the first seek they do not claim. The seek therefore has to come
// before the read that starts play.
const VideoModHooks* gHooks = nullptr;
bool gReplaced = false;

uint8_t toBcd(int v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }
int fromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

void selectMovieSource(int32_t sector) {
    if (gHooks && gHooks->arm && gHooks->arm(sector)) {
        hostStSetSource(gHooks->readSector, nullptr);
        sndXaSetPcm(2, gHooks->readAudio, nullptr);
        gReplaced = true;
        return;
    }
    if (gReplaced) {
        hostStSetSource(cdReadStSector, pcCdStreamHandle());
        sndXaSetPcm(0, nullptr, nullptr);
    }
    gReplaced = false;
}

}  // namespace

void pcCdSetVideoMod(const VideoModHooks* hooks) { gHooks = hooks; }

int CdInit() { return 1; }
int CdSetDebug(int level) { return 0; }

CdlLOC* CdIntToPos(int i, CdlLOC* p) {
    // Positions count from two seconds, 150 sectors, before sector 0, so sector 0 becomes 00:02:00
    // and sector 4350 becomes 01:00:00. CdPosToInt takes the same 150 off again.
    int n = i + 150;
    int minute = n / 4500;
    p->minute = toBcd(minute);
    p->second = toBcd(n / 75 - minute * 60);
    p->sector = toBcd(n % 75);
    p->track = 0;
    return p;
}

int CdPosToInt(const CdlLOC* p) {
    return (fromBcd(p->minute) * 60 + fromBcd(p->second)) * 75 + fromBcd(p->sector) - 150;
}

int CdControl(uint8_t com, uint8_t* param, uint8_t* result) {
    if (com == CdlSetloc && param) {
        CdlLOC loc{param[0], param[1], param[2], param[3]};
        int32_t sector = CdPosToInt(&loc);
        sndXaArm(sector);
        hostStArm(sector);
        selectMovieSource(sector);
    } else if (com == CdlPause) {
        sndXaStop();
        hostStStop();
        if (gHooks && gHooks->stop) gHooks->stop();
    }
    return 1;
}

int CdControlB(uint8_t com, uint8_t* param, uint8_t* result) { return CdControl(com, param, result); }

int CdRead2(long mode) {
    if (mode & CdlModeRT) sndXaStart();
    if (mode & CdlModeStream) hostStStart();
    return 1;
}
