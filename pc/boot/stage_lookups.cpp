// Stage lookups for the stage patch layer: modes of a stage's start
// function, and entries of stage text files read from the layered files or
// the disc's raw sectors, every offset checked against the file's length.
#include "pc/stage_lookups.h"

#include "engine/file.h"
#include "field/field_mode.h"
#include "pc/pfs.h"
#include "pc/stage_data.h"
#include "pc/stage_disc.h"
#include "pc/text_codec.h"
#include "shared/le_bytes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Collects the modes whose table rows start a given stage function, and decodes single lines of
// stage text files. A line request loads its file into a one-file cache, from the layered bytes
// when they exist and otherwise sector by sector from the disc, then follows the offset words to
// the entry. Asking for another file empties the cache first, so repeated lookups in one file read
// it once.
enum { RAW_SECTOR = 2352, USER = 2048, USER_AT = 24, SECTORS_MAX = 4095, EXTRA_ROWS = 512, ROWS = 1024, MODES = 4 };

// -1 means nothing is cached; any other value is the file whose bytes gBytes holds.
int32_t gFile = -1;
std::vector<uint8_t> gBytes;
int gUnread = 0;


// A repeated mode is ignored, and so is any mode found once the list is full.
void addMode(SdStage* s, int32_t mode) {
    if (s->nmodes >= MODES) return;
    for (int i = 0; i < s->nmodes; i++)
        if (s->modes[i] == mode) return;
    s->modes[s->nmodes++] = mode;
}

bool loadDisc(int32_t file) {
    // The file table reads its arrays unchecked: a number from a stage record is bounded first.
    if (file < 0 || file >= FILE_COUNT || !FILE_TABLE.exists(file)) return false;
    // The count is bounded before it sizes the buffer: at most 4095 * 2048 = 8386560 bytes.
    const int32_t first = FILE_TABLE.getSector(file), count = FILE_TABLE.getSectorCount(file);
    if (first <= 0 || count < 1 || count > SECTORS_MAX) return false;
    gBytes.resize(size_t(count) * USER);
    uint8_t raw[RAW_SECTOR];
    for (int32_t i = 0; i < count; i++) {
        if (!pcStageRead(nullptr, int64_t(first) + i, raw)) {
            gUnread++;
            return false;
        }
        memcpy(gBytes.data() + size_t(i) * USER, raw + USER_AT, USER);
    }
    return true;
}

bool load(int32_t file) {
    if (file == gFile) return true;
    // Emptying first keeps a failed load from leaving the old file number beside half-read bytes.
    pcStageTextDrop();
    int32_t len = 0;
    const uint8_t* layered = pfsResolve(file, &len, 0, nullptr);
    bool ok = layered && len > 0 ? (gBytes.assign(layered, layered + len), true) : loadDisc(file);
    if (!ok || gBytes.size() < 8) {
        pcStageTextDrop();
        return false;
    }
    gFile = file;
    return true;
}

}  // namespace

void pcStageModes(StageInitFn start, SdStage* stage) {
    if (!start || !stage) return;
    for (int i = 0; i < EXTRA_ROWS && i <= FIELD_EXTRA_STAGE_ROWS && FIELDSTG_extraStages[i].mode; i++)
        if (FIELDSTG_extraStages[i].init == start) addMode(stage, FIELDSTG_extraStages[i].mode);
    for (int i = 0; i < ROWS && i <= FIELD_STAGE_ROWS && FIELDSTG_stages[i].mode; i++)
        if (FIELDSTG_stages[i].init == start) addMode(stage, FIELDSTG_stages[i].mode);
}

char* pcStageLineIn(int32_t file, int32_t block, int32_t entry) {
    if (!load(file) || entry < 0) return nullptr;
    const uint8_t* b = gBytes.data();
    const size_t len = gBytes.size();
    size_t base = 0;
    // A negative block means the table starts the file; otherwise word number block holds the
    // table's offset.
    if (block >= 0) {
        const uint64_t at = uint64_t(block) * 4;
        if (at + 4 > len) return nullptr;
        base = leU32(b + at);
        if (uint64_t(base) + 8 > len) return nullptr;
    }
    const uint32_t count = leU32(b + base);
    // The count word comes first, so with base 256 and entry 2 the offset word is at 256 + 4 + 8 =
    // 268. The 64-bit sum cannot wrap.
    const uint64_t word = uint64_t(base) + 4 + uint64_t(entry) * 4;
    if (uint32_t(entry) >= count || word + 4 > len) return nullptr;
    const uint64_t at = uint64_t(base) + leU32(b + word);
    if (at >= len) return nullptr;
    const uint8_t* end = static_cast<const uint8_t*>(memchr(b + at, 0, len - at));
    // Text without a zero byte runs to the end of the file.
    char* decoded = tcDecode(b + at, end ? size_t(end - (b + at)) : len - at);
    if (!decoded) return nullptr;
    char* line = tcPrettify(decoded);
    free(decoded);
    return line;
}

char* pcStageLine(int32_t file, int32_t entry) { return pcStageLineIn(file, -1, entry); }

int pcStageTextUnread() { return gUnread; }

void pcStageTextDrop() {
    gFile = -1;
    gBytes.clear();
    gBytes.shrink_to_fit();
}
