/*
 * Drives memory card work in small steps: a caller repeats the same call until the answer is no
 * longer 0. MEMCARD holds the shared state, namely the running operation, the progress of a
 * transfer, the failure count and the last library result. Reads and writes check the card first,
 * then move one piece per request; list, create and format accept the card first, then run in a
 * later call. initMemCard has to come first, and setSaveHeader must set an icon count before a
 * transfer is taken.
 */
#include "engine/memcard.h"

#include "engine/heap.h"
#include "engine/pad.h"

#include <cstring>

const char SAVE_FILE_NAMES[2][MEMCARD_NAME_SIZE] = {"BASLUS-04872QZVK-USA", "BESLES-08417QZVK-EUR"};
const char SAVE_FILE_NAME_JP[MEMCARD_NAME_SIZE] = "BISLPS-08853QZVK-JPN";

MemCard MEMCARD;

namespace {

// Command codes stored when a directory, create, format or unformat command starts.
const int32_t MEMCARD_SYNC_CMDS[4] = {7, 8, 9, 10};
const char STR_ALL_FILES[] = "*";
// A request the library never takes ends as a failed one instead of
// spinning the frame forever.
enum { ISSUE_TRIES = 64 };

// The piece of a transfer that would run past the caller's `size` bytes goes
// through here, so that no caller buffer is read or written past its size.
uint8_t tailPiece[MEMCARD_PIECE];
uint8_t* readBuffer;
const uint8_t* writeBuffer;
// Fixed when a transfer starts, so a different size in later polling calls has no effect. The
// buffer pointers are stored anew on each call, so keep passing the same live buffer until the
// transfer ends.
int32_t transferSize;

int32_t channelOf(int32_t port) { return port * 16; }

// Polls without blocking. Returns 1 when an operation has ended for good, with its outcome in
// MEMCARD.result, and 0 while it runs or when a failed one should be sent again, which `restart`
// tells the caller. With maxRetries 3, the first and second failures set `restart` and the third
// is passed on.
int32_t syncMemCard() {
    int32_t cmd = 0, result = 0;
    int32_t r = MemCardSync(1, &cmd, &result);
    if (r != 1) return r;
    MEMCARD.cmd = cmd;
    MEMCARD.result = uint32_t(result);
    // A success does not clear the count: a transfer that starts over after a
    // failed piece passes its earlier pieces again, and a last piece that
    // always fails would be tried for ever. The count is cleared when an
    // operation starts and when a failure is passed on.
    if (result == McErrNone || result == McErrCardNotExist || result == McErrNewCard) return 1;
    MEMCARD.retries++;
    if (MEMCARD.retries < MEMCARD.maxRetries) {
        MEMCARD.restart = 1;
        return 0;
    }
    MEMCARD.retries = 0;
    MEMCARD.restart = 0;
    return 1;
}

// Repeats a request until the library takes it; 0 when it never does.
template <typename Call> int issue(Call call) {
    for (int i = 0; i < ISSUE_TRIES; i++) {
        if (call()) return 1;
        syncMemCard();
    }
    return 0;
}

int32_t failIssue() {
    MEMCARD.state = MEMCARD_IDLE;
    MEMCARD.result = McErrCardInvalid;
    return McErrCardInvalid + 1;
}

// Shared poll for check and accept. The first call takes over the state and sends the request;
// later calls wait for the outcome. The answer is the library result plus 1, because 0 means still
// running. The port is not remembered, so pass the same one until the answer is nonzero.
int32_t pollCard(int32_t port, int32_t ownState, int32_t (*request)(int32_t)) {
    int32_t chan = channelOf(port);
    if (MEMCARD.state != ownState) {
        MEMCARD.state = ownState;
        MEMCARD.retries = 0;
        if (!issue([&] { return request(chan); })) return failIssue();
        return 0;
    }
    if (syncMemCard()) {
        MEMCARD.state = MEMCARD_IDLE;
        return int32_t(MEMCARD.result) + 1;
    }
    if (MEMCARD.restart) {
        MEMCARD.restart = 0;
        if (!issue([&] { return request(chan); })) return failIssue();
    }
    return 0;
}

int32_t checkMemCard(int32_t port) { return pollCard(port, MEMCARD_CHECKING, MemCardExist); }
int32_t acceptMemCard(int32_t port) { return pollCard(port, MEMCARD_ACCEPTING, MemCardAccept); }

// One piece plus one per icon lies ahead of the info section, so the icon count moves every
// section: with 1 icon the info starts 2 pieces in, with 3 icons 4 pieces in.
int32_t dataStart() { return (MEMCARD.iconCount + 1) * MEMCARD_PIECE; }

// Section 1 is the info block, 2 to 4 the data blocks behind it. For a write the low byte selects,
// and other values take the offset from the upper bits: 0x8000 has low byte 0 and gives offset
// 0x80. A read with another value starts at offset 0.
int32_t sectionOffset(int32_t section, bool write) {
    int32_t sel = write ? (section & 0xFF) : section;
    int32_t info = dataStart();
    if (sel == 1) return info;
    if (sel >= 2 && sel <= 4) return info + MEMCARD_INFO_SIZE + (sel - 2) * MEMCARD_DATA_SIZE;
    return write ? (section >> 8) : 0;
}

bool lastPieceIsShort() { return MEMCARD.progress + MEMCARD_PIECE > transferSize; }

int issuePiece(int32_t port, bool write) {
    int32_t chan = channelOf(port);
    int32_t at = MEMCARD.offset + MEMCARD.progress;
    if (write) {
        const uint8_t* src = writeBuffer + MEMCARD.progress;
        if (lastPieceIsShort()) {
            // Whole pieces go to the card, so the bytes past the caller's data are written as
            // zeros rather than as leftovers of an earlier tail.
            memset(tailPiece, 0, sizeof tailPiece);
            memcpy(tailPiece, src, size_t(transferSize - MEMCARD.progress));
            src = tailPiece;
        }
        return issue([&] { return MemCardWriteFile(chan, MEMCARD.fileName, src, at, MEMCARD_PIECE); });
    }
    uint8_t* dst = lastPieceIsShort() ? tailPiece : readBuffer + MEMCARD.progress;
    return issue([&] { return MemCardReadFile(chan, MEMCARD.fileName, dst, at, MEMCARD_PIECE); });
}

int32_t transfer(int32_t port, int32_t size, int32_t section, bool write) {
    int32_t ownState = write ? MEMCARD_WRITING : MEMCARD_READING;
    if (MEMCARD.state != ownState) {
        int32_t r = checkMemCard(port);
        if (!r) return 0;
        if (MEMCARD.result != McErrNone) {
            MEMCARD.state = MEMCARD_IDLE;
            return r;
        }
        transferSize = size;
        MEMCARD.retries = 0;
        MEMCARD.progress = 0;
        MEMCARD.offset = sectionOffset(section, write);
        MEMCARD.state = ownState;
        return issuePiece(port, write) ? 0 : failIssue();
    }
    if (!syncMemCard()) {
        if (MEMCARD.restart) {
            MEMCARD.restart = 0;
            // A failed piece sends the whole transfer back to its first piece, not just to the one
            // that failed.
            MEMCARD.progress = 0;
            if (!issuePiece(port, write)) return failIssue();
        }
        return 0;
    }
    if (MEMCARD.result != McErrNone) {
        MEMCARD.state = MEMCARD_IDLE;
        return int32_t(MEMCARD.result) + 1;
    }
    // The short last piece was read into tailPiece; copy out just the bytes the caller has room
    // for. This must happen before `progress` moves on, since the test and the target address both
    // depend on it.
    if (!write && lastPieceIsShort())
        memcpy(readBuffer + MEMCARD.progress, tailPiece, size_t(transferSize - MEMCARD.progress));
    MEMCARD.progress += MEMCARD_PIECE;
    if (MEMCARD.progress >= transferSize) {
        MEMCARD.state = MEMCARD_IDLE;
        return 1;
    }
    return issuePiece(port, write) ? 0 : failIssue();
}

// iconCount is -1 until setSaveHeader has succeeded, and sectionOffset needs it, so transfers are
// turned away before then.
bool transferRefused(const void* buffer, int32_t size) {
    return !buffer || size <= 0 || MEMCARD.iconCount < 1 || MEMCARD.iconCount > 3;
}

int32_t readSave(int32_t port, void* buffer, int32_t size, int32_t section) {
    if (transferRefused(buffer, size)) return 1;
    readBuffer = static_cast<uint8_t*>(buffer);
    return transfer(port, size, section, false);
}

int32_t writeSave(int32_t port, const void* buffer, int32_t size, int32_t section) {
    if (transferRefused(buffer, size)) return 1;
    writeBuffer = static_cast<const uint8_t*>(buffer);
    return transfer(port, size, section, true);
}

// Two phases over several calls: accept the card, then run the command in the call after the
// accept succeeded. MEMCARD.result carries the accept outcome between them, so call no other card
// operation in between.
int32_t memCardCommand(int32_t port, int32_t command) {
    int32_t chan = channelOf(port);
    if (MEMCARD.state != MEMCARD_COMMAND) {
        int32_t r = acceptMemCard(port);
        if (!r) return 0;
        if (MEMCARD.result == McErrNone || (MEMCARD.result == McErrNotFormat && command == MEMCARD_OP_FORMAT)) {
            MEMCARD.state = MEMCARD_COMMAND;
            return 0;
        }
        MEMCARD.state = MEMCARD_IDLE;
        return r;
    }
    bool formatted = MEMCARD.result == McErrNone;
    int32_t result = int32_t(MEMCARD.result);
    // Runs when the card is formatted and the command is not a format, or when it is unformatted
    // and the command is. A format request on a formatted card is skipped and answered as a
    // success.
    if (formatted != (command == MEMCARD_OP_FORMAT)) {
        MEMCARD.fileCount = 0;
        memset(MEMCARD.files, 0, sizeof MEMCARD.files);
        MEMCARD.cmd = MEMCARD_SYNC_CMDS[command];
        switch (command) {
        case MEMCARD_OP_LIST:
            result = MemCardGetDirentry(chan, STR_ALL_FILES, MEMCARD.files, &MEMCARD.fileCount, 0, MEMCARD_MAX_FILES);
            break;
        case MEMCARD_OP_CREATE: result = MemCardCreateFile(chan, MEMCARD.fileName, MEMCARD_BLOCKS); break;
        case MEMCARD_OP_FORMAT: result = MemCardFormat(chan); break;
        default: result = MemCardUnformat(chan); break;
        }
        // -1 plus 1 would be 0, which callers read as still running.
        if (result == -1) result = McErrExtend;
    }
    MEMCARD.result = uint32_t(result);
    MEMCARD.state = MEMCARD_IDLE;
    return result + 1;
}

int32_t listSaves(int32_t port) { return memCardCommand(port, MEMCARD_OP_LIST); }
int32_t createSave(int32_t port) { return memCardCommand(port, MEMCARD_OP_CREATE); }
int32_t formatMemCard(int32_t port) { return memCardCommand(port, MEMCARD_OP_FORMAT); }
int32_t unformatMemCard(int32_t) { return 2; }

uint8_t computeChecksum(const void* data, int32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint8_t x = 0;
    for (int32_t i = 0; i < size; i++) x ^= p[i];
    return x;
}

// Not an equality test: data passes when every bit of its XOR is set in the
// stored byte, so a stored 0xFF passes whatever the data holds. Saves written
// by the game store the exact XOR and pass either way.
int32_t verifyChecksum(const void* data, int32_t size, uint8_t expected) {
    return (computeChecksum(data, size) & ~expected) == 0 ? 1 : 0;
}

const char* setSaveFileName() {
    if (LANGUAGE == 1) MEMCARD.fileName = SAVE_FILE_NAMES[0];
    else if (LANGUAGE >= 2 && LANGUAGE <= 6) MEMCARD.fileName = SAVE_FILE_NAMES[1];
    else MEMCARD.fileName = SAVE_FILE_NAME_JP;
    return MEMCARD.fileName;
}

// Bad arguments leave the earlier header, icons and count as they were. Icon images are kept by
// pointer and must outlive their use, while the title and palette are copied.
void setSaveHeader(const uint8_t* title, const CardClut* clut, int32_t count, const uint8_t* const* icons) {
    if (count < 1 || count > 3 || !title || !clut || !icons) return;
    size_t len = strnlen(reinterpret_cast<const char*>(title), MEMCARD_TITLE_MAX + 1);
    if (len > MEMCARD_TITLE_MAX) return;
    CardHeader& h = MEMCARD.header;
    memset(&h, 0, sizeof h);
    h.magic[0] = 'S';
    h.magic[1] = 'C';
    h.type = uint8_t(0x10 + count);
    h.blocks = MEMCARD_BLOCKS;
    memcpy(h.title, title, len);
    h.clut = *clut;
    memset(MEMCARD.icons, 0, sizeof MEMCARD.icons);
    for (int32_t i = 0; i < count; i++) MEMCARD.icons[i] = icons[i];
    MEMCARD.iconCount = count;
}

void initMemCard() {
    MemCardInit(1);
    MemCardStart();
    HEAP.zero(&MEMCARD, sizeof MEMCARD);
    MEMCARD.maxRetries = 3;
    MEMCARD.iconCount = -1;
    setSaveFileName();
    MEMCARD.infoSize = MEMCARD_INFO_SIZE;
    MEMCARD.dataSize = MEMCARD_DATA_SIZE;
}

}  // namespace

// Filled by position, so the order has to match the fields of MemCardFuncs. Several entries share
// one signature, and a swap between them would compile without complaint.
MemCardFuncs MEMCARD_FUNCS = {initMemCard,   setSaveFileName, setSaveHeader,   checkMemCard,  acceptMemCard,
                              readSave,      writeSave,       listSaves,       createSave,    formatMemCard,
                              unformatMemCard, verifyChecksum, computeChecksum};
