/*
 * Acts as a memory card in the first port, kept as files in the saves folder. A read or write
 * request does its whole transfer at once and queues the result, which MemCardSync hands over
 * later; create and delete answer directly. The game sees one file, split by offset into a header,
 * an info block and the slots' images: header pieces go to the card file, while info and image
 * pieces are gathered until a slot's last piece writes that slot's own file. Reads are served from
 * copies in EMU, which hostMemcardLazyStart loads on first use. MemCardStart has to come before
 * the requests that queue a result.
 */
#include "pc/libmcrd.h"
#include "pc/memcard_host.h"

#include "pc/ext_chunks.h"
#include "pc/memcard_import.h"
#include "pc/no_saves_notice.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/save_file.h"
#include "pc/save_view.h"
#include "pc/mod_stages.h"
#include "shared/le_bytes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Chunk copies of a slot, in the order a load applies and a slot keeps them.
enum { CH_EXTI, CH_EXTT, CH_EXTD, CH_EXTP, CH_EXTK, CH_EXTV, CH_PTNR, CH_ICON, CH_TEAM, CH_EXTS, CH_COUNT };
// Indexed by the CH_ values. A new chunk needs its place in the enum, here, in FILE_ORDER and in
// ENCODERS.
const char CHUNK_TAGS[CH_COUNT][5] = {"EXTI", "EXTT", "EXTD", "EXTP", "EXTK", "EXTV", "PTNR", "ICON", "TEAM", "EXTS"};
// The order of the chunks in a slot file.
const int FILE_ORDER[CH_COUNT] = {CH_EXTI, CH_EXTT, CH_EXTD, CH_EXTP, CH_EXTK, CH_EXTV, CH_EXTS, CH_PTNR, CH_ICON, CH_TEAM};
const char DEFAULT_FILE_NAME[] = "BESLES-08417QZVK-EUR";

struct Chunk {
    uint8_t* data;
    size_t len;
};

// One save as last loaded or written. It owns its chunk buffers, and the rest means something only
// while valid is set.
struct Slot {
    int valid;
    uint32_t seq;
    uint8_t game[MC_IMAGE_SIZE];
    uint8_t info[MC_INFO_SIZE];
    Chunk chunks[CH_COUNT];  // CH_EXTS is the stage chunk
    // The three flags mark work done in place on info and game. Each step rewrites the block it
    // reads, so it must run once for a loaded save, not at every piece the game reads.
    int infoDone;
    int stageDone;
    int techsDone;
};

// All the state of the card. Pending fields hold a single result, not a list.
struct Emu {
    int started;
    int pending;
    int32_t pendingCmd;
    int32_t pendingResult;
    int newCardPending = 1;
    int stateReady;
    char savesDir[MC_DIR_MAX];
    int fileExists;
    // Set from the file's creation until the first image piece is written; meanwhile a finished
    // info block belongs to the card file, not to a slot.
    int creating;
    HostCardParts card;
    uint8_t stagedInfo[MC_INFO_SIZE];
    // Set when a whole info block waits in stagedInfo for the next slot commit, and cleared once
    // that commit succeeds.
    int infoStaged;
    int failureSaid;
    // Image pieces gather here, apart from slots, so a save that is cut short or fails leaves the
    // last good copy readable.
    uint8_t writeBuf[MC_SLOTS][MC_IMAGE_SIZE];
    Slot slots[MC_SLOTS];
};

Emu EMU;

void freeChunk(Chunk& c) {
    free(c.data);
    c = {nullptr, 0};
}

// Clearing the slot also clears valid, so it reads as empty until loaded again.
void freeSlots() {
    for (Slot& s : EMU.slots) {
        for (Chunk& c : s.chunks) freeChunk(c);
        memset(&s, 0, sizeof s);
    }
}

// The low two bits of header byte 2, so 0 to 3. The header is one 128-byte frame more than that: 3
// icon frames put the info block at 512, none puts it at 128. After a create the header is all
// zero, so the first header write must stay within 128 bytes; its byte 2 then moves the later
// bounds.
int iconFrames() { return EMU.card.hdr[2] & 3; }
int32_t infoStart() { return (iconFrames() + 1) * 128; }
int32_t gameStart() { return infoStart() + MC_INFO_SIZE; }

// Replaces a result that MemCardSync has not fetched yet.
void queue(int32_t cmd, int32_t result) {
    EMU.pending = 1;
    EMU.pendingCmd = cmd;
    EMU.pendingResult = result;
}

// Bit 4 of the channel picks the port: 0x00 is the first, 0x10 the second, which never has a card
// here.
bool isPort2(int32_t chan) { return (chan & 0x10) != 0; }

// Looks for the tag anywhere in the first 20 characters, so region prefixes and suffixes don't
// matter. A name shorter than 4 characters never matches.
bool namesGameFile(const char* name) {
    if (!name) return false;
    size_t n = strnlen(name, 20);
    for (size_t i = 0; i + 4 <= n; i++)
        if (memcmp(name + i, "QZVK", 4) == 0) return true;
    return false;
}

// Without a folder for the saves this run keeps none (the start has said so
// in the window): they would land where the player never looks.
void resolveSavesDir() {
    char dir[MC_DIR_MAX];
    // An empty savesDir is the mark for no folder; the path helpers and both file writers test it.
    if (!portPath(PP_SAVES, dir, sizeof dir)) dir[0] = 0;
    snprintf(EMU.savesDir, sizeof EMU.savesDir, "%s", dir);
}

bool anySaveFile() {
    char path[MC_PATH_MAX];
    if (hostMemcardCardPath(path, sizeof path) && hostMemcardFileThere(path)) return true;
    for (int k = 0; k < MC_SLOTS; k++)
        if (hostMemcardSlotPath(k, "", path, sizeof path) && hostMemcardFileThere(path)) return true;
    return false;
}

// A missing or empty section is no failure: the chunk stays null with length 0. Only a failed
// allocation returns false.
bool copyChunk(Chunk& c, const SaveSection* s) {
    if (!s || s->size == 0) return true;
    c.data = static_cast<uint8_t*>(malloc(s->size));
    if (!c.data) return false;
    memcpy(c.data, s->data, s->size);
    c.len = s->size;
    return true;
}

void loadCardFile() {
    char path[MC_PATH_MAX];
    if (!hostMemcardCardPath(path, sizeof path)) return;
    SaveFile f;
    int rc = saveFileRead(path, &f);
    if (rc == SAVE_MISSING || rc == SAVE_NOT_FILE) return;  // what is there in its place has been said
    const SaveSection* hdrs = saveFileFind(&f, "HDRS");
    const SaveSection* info = saveFileFind(&f, "INFO");
    const SaveSection* name = saveFileFind(&f, "NAME");
    // HDRS and INFO must have their exact sizes, since they are copied into fixed buffers. NAME
    // may be missing or short, and its last byte is forced to zero below.
    if (rc == SAVE_OK && hdrs && hdrs->size == MC_HDR_SIZE && info && info->size == MC_INFO_SIZE) {
        memcpy(EMU.card.hdr, hdrs->data, MC_HDR_SIZE);
        memcpy(EMU.card.cardInfo, info->data, MC_INFO_SIZE);
        memset(EMU.card.fileName, 0, sizeof EMU.card.fileName);
        if (name && name->size <= MC_NAME_SIZE) memcpy(EMU.card.fileName, name->data, name->size);
        EMU.card.fileName[MC_NAME_SIZE - 1] = 0;
        EMU.fileExists = 1;
    } else {
        plogLine(kLogSaves, "%s is not a card file of this port; ignored\n", path);
    }
    saveFileFree(&f);
}

// Fills slot k, which must be clear: chunk pointers are overwritten without being freed. On any
// early return valid stays 0 and the slot reads as empty.
void loadSlot(int k) {
    char path[MC_PATH_MAX];
    if (!hostMemcardSlotPath(k, "", path, sizeof path)) return;
    SaveFile f;
    int rc = saveFileRead(path, &f);
    if (rc == SAVE_MISSING) return;
    Slot& s = EMU.slots[k];
    const SaveSection* game = saveFileFind(&f, "GAME");
    const SaveSection* info = saveFileFind(&f, "INFO");
    const SaveSection* meta = saveFileFind(&f, "META");
    if (rc != SAVE_OK) {
        saveFileFree(&f);
        return;  // the container has said why
    }
    // META is the 12 bytes buildSlotFile writes: slot, sequence, game size. The sequence is read
    // from byte 4.
    if (!game || game->size != MC_GAME_SIZE || !info || info->size != MC_INFO_SIZE || !meta || meta->size != 12) {
        plogLine(kLogSaves, "%s lacks the game block or info; the slot reads as empty\n", path);
        saveFileFree(&f);
        return;
    }
    memset(s.game, 0, sizeof s.game);
    memcpy(s.game, game->data, MC_GAME_SIZE);
    memcpy(s.info, info->data, MC_INFO_SIZE);
    const uint8_t* m = meta->data + 4;
    s.seq = leU32(m);
    bool ok = true;
    // copyChunk stands left of && so that it runs for each chunk even after one has failed; the
    // block below then frees whatever was copied.
    for (int c = 0; c < CH_COUNT; c++) ok = copyChunk(s.chunks[c], saveFileFind(&f, CHUNK_TAGS[c])) && ok;
    saveFileFree(&f);
    if (!ok) {
        for (Chunk& c : s.chunks) freeChunk(c);
        plogLine(kLogSaves, "%s: out of memory; the slot reads as empty\n", path);
        return;
    }
    // Set last, once the blocks and all chunks are in place.
    s.valid = 1;
}

// A slot file names its slot first in its META section: a copy of another
// slot's save found beside this slot is not this slot's.
int slotFits(const SaveFile* file, int slot, char* why, size_t cap) {
    const SaveSection* meta = saveFileFind(file, "META");
    // A file without a readable META passes here.
    if (!meta || meta->size < 4 || leU32(meta->data) == uint32_t(slot)) return 1;
    snprintf(why, cap, "it holds the save of slot %u, not of slot %d", unsigned(leU32(meta->data)), slot);
    return 0;
}

// The temporary copies of the card file, the slots and their views that
// writes cut off by a kill or a crash left.
void takeLeftovers() {
    // tmp has 8 bytes more than path, room for the .tmp ending and the closing zero.
    char path[MC_PATH_MAX], tmp[MC_PATH_MAX + 8];
    if (hostMemcardCardPath(path, sizeof path))
        saveFileTakeLeftover(path, "a whole copy of the card file", nullptr, 0);
    for (int k = 0; k < MC_SLOTS; k++) {
        if (hostMemcardSlotPath(k, "", path, sizeof path)) saveFileTakeLeftover(path, "a whole save", slotFits, k);
        if (hostMemcardViewPath(k, path, sizeof path) && snprintf(tmp, sizeof tmp, "%s.tmp", path) < int(sizeof tmp))
            portRemoveLeftover(tmp, kLogSaves, "the view is written again at the slot's next save");
    }
}

void loadAll() {
    // No saves are in a folder that is not there (a file on its way, a name
    // too long): the start's notice says once why, where each save's read
    // would be said as a damaged save.
    if (EMU.savesDir[0] && !portIsDir(EMU.savesDir)) return;
    loadCardFile();
    for (int k = 0; k < MC_SLOTS; k++) loadSlot(k);
}

// The highest sequence wins, and on a tie the lower slot. Returns -1 when no slot is valid.
int newestSlot() {
    int best = -1;
    for (int k = 0; k < MC_SLOTS; k++)
        if (EMU.slots[k].valid && (best < 0 || EMU.slots[k].seq > EMU.slots[best].seq)) best = k;
    return best;
}

// The game sees one info block for the whole file, so it gets the newest save's, or the card
// file's while no slot is valid. The icons are remapped on first use. The pointer leads into EMU,
// so copy the bytes before changing the slots.
const uint8_t* currentInfo() {
    int k = newestSlot();
    if (k < 0) return EMU.card.cardInfo;
    Slot& s = EMU.slots[k];
    if (!s.infoDone) {
        pcExtStateRemapIcons(s.info, MC_INFO_SIZE, s.chunks[CH_ICON].data, s.chunks[CH_ICON].len);
        s.infoDone = 1;
    }
    return s.info;
}


// A slot file from its parts; chunks[c] may be empty. The sections point
// into `parts` and into what the caller passed.
struct SlotParts {
    uint8_t meta[12], mods[8];
    SaveFile file;
};

// Fills p->file with sections that point at meta and mods in p and at the caller's buffers, so all
// of them must live until the file is written or summed.
void buildSlotFile(SlotParts* p, int slot, const uint8_t* game, const uint8_t* info, uint32_t seq,
                   const Chunk* chunks) {
    leSet32(p->meta, uint32_t(slot));
    leSet32(p->meta + 4, seq);
    leSet32(p->meta + 8, MC_GAME_SIZE);
    leSet32(p->mods, 1);
    leSet32(p->mods + 4, 0);
    SaveFile& f = p->file;
    f = {};
    // The format is 2 when there is a PTNR chunk and 1 otherwise.
    f.formatVersion = chunks[CH_PTNR].len ? 2 : 1;
    saveFileAdd(&f, "META", p->meta, sizeof p->meta);
    saveFileAdd(&f, "GAME", game, MC_GAME_SIZE);
    saveFileAdd(&f, "INFO", info, MC_INFO_SIZE);
    // EXTI is added even when empty; the others only when they have bytes.
    for (int c : FILE_ORDER)
        if (c == CH_EXTI || chunks[c].len) saveFileAdd(&f, CHUNK_TAGS[c], chunks[c].data, uint32_t(chunks[c].len));
    saveFileAdd(&f, "MODS", p->mods, sizeof p->mods);
}

// The slot file an import writes: the game image alone, an empty EXTI.
void buildImportedSlot(SlotParts* p, int slot, const uint8_t* game, const uint8_t* info, uint32_t seq) {
    static uint8_t none;
    Chunk chunks[CH_COUNT] = {};
    chunks[CH_EXTI].data = &none;  // present, and empty
    buildSlotFile(p, slot, game, info, seq, chunks);
}

// Writes a slot file. A failure's line is left in `why` (SAVE_WHY_MAX bytes).
int writeSlotFile(int slot, const SaveFile* file, char* why) {
    char path[MC_PATH_MAX];
    // Tested before the path, which would fail too, so that the line gives the real reason rather
    // than a path too long.
    if (!EMU.savesDir[0]) {
        snprintf(why, SAVE_WHY_MAX, "cannot save slot %d: this run has no folder for the saves\n", slot);
        return SAVE_CANNOT_WRITE;
    }
    if (!hostMemcardSlotPath(slot, "", path, sizeof path)) {
        snprintf(why, SAVE_WHY_MAX, "cannot write slot %d's file in %s: the path is too long\n", slot, EMU.savesDir);
        return SAVE_CANNOT_WRITE;
    }
    portMkdirs(EMU.savesDir);
    return saveFileWriteQuiet(path, file, why, SAVE_WHY_MAX);
}

void buildCardFile(SaveFile* f) {
    *f = {};
    saveFileAdd(f, "NAME", EMU.card.fileName, MC_NAME_SIZE);
    saveFileAdd(f, "HDRS", EMU.card.hdr, MC_HDR_SIZE);
    saveFileAdd(f, "INFO", EMU.card.cardInfo, MC_INFO_SIZE);
}

// The card header file from the parts; a failure's line is left in `why`.
int writeCardFile(char* why) {
    char path[MC_PATH_MAX];
    if (!EMU.savesDir[0]) {
        snprintf(why, SAVE_WHY_MAX, "cannot write the card file: this run has no folder for the saves\n");
        return SAVE_CANNOT_WRITE;
    }
    if (!hostMemcardCardPath(path, sizeof path)) {
        snprintf(why, SAVE_WHY_MAX, "cannot write the card file in %s: the path is too long\n", EMU.savesDir);
        return SAVE_CANNOT_WRITE;
    }
    portMkdirs(EMU.savesDir);
    SaveFile f;
    buildCardFile(&f);
    return saveFileWriteQuiet(path, &f, why, SAVE_WHY_MAX);
}

// A failed write of the game's transfers is said once: the engine tries a
// failed transfer again from its first piece, and the repeats fail alike.
// It checks the card before each transfer it starts, not before a repeat,
// so the check lets the next transfer's failure be said.
int32_t writeFailed(const char* why) {
    if (!EMU.failureSaid) plogLine(kLogSaves, "%s", why);
    EMU.failureSaid = 1;
    return McErrCardInvalid;
}

// The writes outside the game's transfers (the import's, a new card file's)
// say every failure.
int said(int rc, const char* why) {
    if (rc != SAVE_OK) plogLine(kLogSaves, "%s", why);
    return rc;
}

int32_t cardFileWritten() {
    char why[SAVE_WHY_MAX];
    return writeCardFile(why) == SAVE_OK ? McErrNone : writeFailed(why);
}

// Runs after the slot file is written. A failure here is only logged and does not undo or fail the
// save.
void writeView(int slot, const uint8_t* game, uint32_t seq) {
    char path[MC_PATH_MAX];
    bool ok = hostMemcardViewPath(slot, path, sizeof path) && portMkdirsFor(path);
    char* text = ok ? saveViewBuild(game, MC_GAME_SIZE, slot, seq) : nullptr;
    char why[1400] = "";
    if (!text || !saveViewWriteFile(path, text, why, sizeof why))
        plogLine(kLogSaves, "slot %d: the readable view %s could not be written%s%s (the save itself is fine)\n", slot,
                 ok ? path : "view", why[0] ? ": " : "", why);
    free(text);
}

// Encoders are called twice: with a null out they return the size needed, 0 meaning no chunk, and
// with a buffer the bytes written.
typedef size_t (*GameEncoder)(const uint8_t* game, size_t length, uint8_t* out, size_t cap);
typedef size_t (*PlainEncoder)(uint8_t* out, size_t cap);

size_t encodeStage(const uint8_t* game, size_t length, uint8_t* out, size_t cap) {
    // The stage encoder rewrites the block to the stage it falls back to, so
    // it is sized on a copy: only the call that writes the chunk changes the block.
    static uint8_t scratch[MC_IMAGE_SIZE];
    // The writing call works on the caller's block despite the const, so game must point at
    // writable memory, as EMU.writeBuf is.
    uint8_t* block = const_cast<uint8_t*>(game);
    if (!out) {
        memcpy(scratch, game, length);
        block = scratch;
    }
    return msEncodeSaved(block, length, out, cap);
}

// Just one of onGame and plain is set. onInfo hands onGame the info block instead of the game
// block.
struct ChunkCodec {
    int chunk;
    GameEncoder onGame;
    PlainEncoder plain;
    bool onInfo;
};

// The order of encoding: the stage chunk last, as it rewrites the block.
const ChunkCodec ENCODERS[CH_COUNT] = {
    {CH_EXTI, nullptr, pcExtStateEncode, false},          {CH_EXTT, pcExtStateEncodeTechs, nullptr, false},
    {CH_EXTD, pcExtStateEncodeVaskrel, nullptr, false},   {CH_PTNR, pcExtStateEncodePartners, nullptr, false},
    {CH_ICON, pcExtStateEncodeIcons, nullptr, true},      {CH_TEAM, pcExtStateEncodeTeam, nullptr, false},
    {CH_EXTP, nullptr, pcExtStateEncodeEntries, false},   {CH_EXTK, pcExtStateEncodeCards, nullptr, false},
    {CH_EXTV, nullptr, pcExtStateEncodeVars, false},      {CH_EXTS, encodeStage, nullptr, false},
};

size_t runEncoder(const ChunkCodec& e, uint8_t* game, const uint8_t* info, uint8_t* out, size_t cap) {
    if (e.plain) return e.plain(out, cap);
    return e.onInfo ? e.onGame(info, MC_INFO_SIZE, out, cap) : e.onGame(game, MC_GAME_SIZE, out, cap);
}

// Turns the gathered image of slot k into a slot file: size the chunks, fill them, write the file,
// and only then replace the slot in memory. The order keeps the old slot intact if anything fails.
int commitSlot(int k) {
    uint8_t* game = EMU.writeBuf[k];
    uint8_t info[MC_INFO_SIZE];
    // Without a newly staged block, the save carries on the info the game would read now. It is
    // copied because currentInfo may point into the slot replaced below.
    memcpy(info, EMU.infoStaged ? EMU.stagedInfo : currentInfo(), MC_INFO_SIZE);
    Chunk chunks[CH_COUNT] = {};
    bool failed = false;
    for (const ChunkCodec& e : ENCODERS) {
        size_t need = runEncoder(e, game, info, nullptr, 0);
        // PTNR takes the place of EXTP, so only one is saved. This works because ENCODERS lists
        // PTNR before EXTP, and its length is already set.
        if (e.chunk == CH_EXTP && chunks[CH_PTNR].len) need = 0;
        if (!need) continue;
        chunks[e.chunk].len = need;
        chunks[e.chunk].data = static_cast<uint8_t*>(malloc(need));
        // The loop goes on after a failure; the buffers that were allocated are freed together
        // below.
        if (!chunks[e.chunk].data) failed = true;
    }
    uint32_t seq = 0;
    // One above the highest valid sequence: slots at 4 and 7 give 8, and a card without saves
    // starts at 1. That makes this slot the newest for currentInfo.
    for (const Slot& s : EMU.slots)
        if (s.valid && s.seq > seq) seq = s.seq;
    seq++;
    // The second pass fills the buffers. EXTS comes last here, so the other encoders see the block
    // before encodeStage rewrites it.
    for (const ChunkCodec& e : ENCODERS) {
        Chunk& c = chunks[e.chunk];
        if (failed || !c.len) continue;
        // A size that changed between the two calls means the chunk is not written.
        if (runEncoder(e, game, info, c.data, c.len) != c.len) freeChunk(c);
    }
    char why[SAVE_WHY_MAX];
    if (failed) snprintf(why, sizeof why, "cannot save slot %d: out of memory\n", k);
    SlotParts parts;
    if (!failed) buildSlotFile(&parts, k, game, info, seq, chunks);
    // Sections still point at game and chunks here, so the buffers are freed only after the write.
    // On failure infoStaged also stays set, and a repeated last piece saves the same info.
    if (failed || writeSlotFile(k, &parts.file, why) != SAVE_OK) {
        for (Chunk& c : chunks) freeChunk(c);
        return writeFailed(why);
    }
    writeView(k, game, seq);
    Slot& s = EMU.slots[k];
    for (Chunk& c : s.chunks) freeChunk(c);
    // The image is larger than the game block; the bytes past MC_GAME_SIZE read back as zero, as
    // they do after loadSlot.
    memset(s.game, 0, sizeof s.game);
    memcpy(s.game, game, MC_GAME_SIZE);
    memcpy(s.info, info, MC_INFO_SIZE);
    // The buffers now belong to the slot and must not be freed through the local array.
    memcpy(s.chunks, chunks, sizeof chunks);
    // Info and game come from the running game, so they need no remapping. The stage is different:
    // encodeStage may have rewritten it in the block, and the next read has to restore it from
    // EXTS.
    s.infoDone = 1;
    s.stageDone = 0;
    s.techsDone = 1;
    s.seq = seq;
    s.valid = 1;
    EMU.infoStaged = 0;
    if (plogOn(kLogSaves, PLOG_TRACE))
        plogLine(kLogSaves, "slot %d saved (sequence %u, extension %lu bytes)\n", k, seq,
                 (unsigned long)chunks[CH_EXTI].len);
    return McErrNone;
}

// Brings the saved block in line with the running game before its first piece is handed out; later
// pieces find the flags set and read the same bytes.
void prepareSlotRead(Slot& s) {
    if (!s.techsDone) {
        const Chunk* c = s.chunks;
        pcExtStateRemapTechs(s.game, MC_GAME_SIZE, c[CH_EXTT].data, c[CH_EXTT].len);
        pcExtStateRemapVaskrel(s.game, MC_GAME_SIZE, c[CH_EXTD].data, c[CH_EXTD].len);
        pcExtStateRemapCards(s.game, MC_GAME_SIZE, c[CH_EXTK].data, c[CH_EXTK].len);
        pcExtStateRemapParty(s.game, MC_GAME_SIZE, c[CH_PTNR].data, c[CH_PTNR].len);
        pcExtStateRemapTeam(s.game, MC_GAME_SIZE, c[CH_TEAM].data, c[CH_TEAM].len);
        s.techsDone = 1;
    }
    if (!s.stageDone) {
        msRestoreSaved(s.game, MC_GAME_SIZE, s.chunks[CH_EXTS].data, s.chunks[CH_EXTS].len);
        s.stageDone = 1;
    }
}

// Sets the state kept outside the game block. transferGame calls it with the last piece, so a read
// that stops early leaves the live state alone.
void loadLiveState(const Slot& s) {
    const Chunk* c = s.chunks;
    pcExtStateDecode(c[CH_EXTI].data, c[CH_EXTI].len);
    pcExtStateDecodeEntries(c[CH_EXTP].data, c[CH_EXTP].len);
    pcExtStateDecodePartners(c[CH_PTNR].data, c[CH_PTNR].len);
    pcExtStateDecodeCards(c[CH_EXTK].data, c[CH_EXTK].len);
    pcExtStateDecodeVars(c[CH_EXTV].data, c[CH_EXTV].len);
}

// The piece must end inside the header the icon count gives and inside the hdr buffer. Each write
// saves the card file again.
int32_t transferHeader(bool write, uint8_t* buf, int32_t ofs, int32_t size) {
    int32_t end = ofs + size;
    if (end > infoStart() || end > MC_HDR_SIZE) return McErrFileNotExist;
    if (!write) {
        memcpy(buf, EMU.card.hdr + ofs, size_t(size));
        return McErrNone;
    }
    memcpy(EMU.card.hdr + ofs, buf, size_t(size));
    return cardFileWritten();
}

int32_t transferInfo(bool write, uint8_t* buf, int32_t ofs, int32_t size) {
    int32_t at = ofs - infoStart();
    if (at + size > MC_INFO_SIZE) return McErrFileNotExist;
    if (!write) {
        memcpy(buf, currentInfo() + at, size_t(size));
        return McErrNone;
    }
    memcpy(EMU.stagedInfo + at, buf, size_t(size));
    // Only the piece that reaches the end completes the block, so the pieces have to come in
    // rising order.
    if (at + size < MC_INFO_SIZE) return McErrNone;
    if (EMU.creating) {
        memcpy(EMU.card.cardInfo, EMU.stagedInfo, MC_INFO_SIZE);
        return cardFileWritten();
    }
    EMU.infoStaged = 1;
    return McErrNone;
}

// Finds the slot and the place in its image: an offset of gameStart() + MC_IMAGE_SIZE + 128 is
// slot 1, position 128. A piece may not run over into the next slot.
int32_t transferGame(bool write, uint8_t* buf, int32_t ofs, int32_t size) {
    int32_t k = (ofs - gameStart()) / MC_IMAGE_SIZE;
    int32_t pos = (ofs - gameStart()) % MC_IMAGE_SIZE;
    if (pos + size > MC_IMAGE_SIZE) return McErrFileNotExist;
    // A piece is the last once it reaches the end of the game block, even if the image goes on
    // after it.
    bool last = pos + size >= MC_GAME_SIZE;
    if (write) {
        // The first image piece ends the creation; info written from now on is staged for a slot.
        EMU.creating = 0;
        memcpy(EMU.writeBuf[k] + pos, buf, size_t(size));
        return last ? commitSlot(k) : McErrNone;
    }
    Slot& s = EMU.slots[k];
    // An empty slot is not an error: the game gets zeros.
    if (!s.valid) {
        memset(buf, 0, size_t(size));
        return McErrNone;
    }
    prepareSlotRead(s);
    memcpy(buf, s.game + pos, size_t(size));
    if (last) loadLiveState(s);
    return McErrNone;
}

int32_t transferFile(bool write, int32_t chan, const char* file, uint8_t* buf, int32_t ofs, int32_t size) {
    if (isPort2(chan)) return McErrCardNotExist;
    hostMemcardLazyStart();
    if (plogOn(kLogMemcard, PLOG_TRACE))
        plogLine(kLogMemcard, "%s %s ofs 0x%X bytes %d\n", write ? "write" : "read", file ? file : "", unsigned(ofs), size);
    // Sizes must be whole 128-byte frames. This is also where a null buffer and a negative offset
    // are stopped, so the three handlers don't test for them.
    if (!EMU.fileExists || !namesGameFile(file) || !buf || ofs < 0 || size <= 0 || size % 128 != 0)
        return McErrFileNotExist;
    // Added in 64 bits, since a large offset plus size could overflow 32.
    int64_t end = int64_t(ofs) + size;
    if (end > gameStart() + MC_SLOTS * MC_IMAGE_SIZE || end > MC_FILE_MAX) return McErrFileNotExist;
    // The start offset alone picks the part. A piece that runs past the end of its part is refused
    // by the handler, not split.
    if (ofs < infoStart()) return transferHeader(write, buf, ofs, size);
    if (ofs < gameStart()) return transferInfo(write, buf, ofs, size);
    return transferGame(write, buf, ofs, size);
}

// Starts from an all-zero header and info, then writes the card file at once. If that fails the
// file counts as not created and the game is told the card is full.
int createFile(const char* file) {
    memset(EMU.card.hdr, 0, sizeof EMU.card.hdr);
    memset(EMU.card.cardInfo, 0, sizeof EMU.card.cardInfo);
    memset(EMU.stagedInfo, 0, sizeof EMU.stagedInfo);
    memset(EMU.card.fileName, 0, sizeof EMU.card.fileName);
    // One character short of the buffer, so the cleared last byte still ends the name.
    if (file) strncpy(EMU.card.fileName, file, MC_NAME_SIZE - 1);
    EMU.fileExists = 1;
    EMU.creating = 1;
    EMU.infoStaged = 0;
    if (hostMemcardWriteCardFile() == SAVE_OK) return McErrNone;
    EMU.fileExists = 0;
    EMU.creating = 0;
    return McErrBlockFull;
}

}  // namespace

// The live parts, not a copy: what the caller changes is what the next card file holds.
HostCardParts* hostMemcardParts() { return &EMU.card; }

const char* hostMemcardSavesDir() { return EMU.savesDir; }

// Returns 1 only with a saves folder and a path that fits. The suffix follows the extension and
// must not be null; slot 2 with an empty one gives slot2.qzksave.
int hostMemcardSlotPath(int slot, const char* suffix, char* out, size_t cap) {
    int n = snprintf(out, cap, "%s/slot%d.qzksave%s", EMU.savesDir, slot, suffix);
    return EMU.savesDir[0] && n > 0 && size_t(n) < cap;
}

int hostMemcardCardPath(char* out, size_t cap) {
    return EMU.savesDir[0] && portJoin(out, cap, EMU.savesDir, "card.qzkcard");
}

int hostMemcardViewPath(int slot, char* out, size_t cap) {
    int n = snprintf(out, cap, "%s/view/slot%d.json", EMU.savesDir, slot);
    return EMU.savesDir[0] && n > 0 && size_t(n) < cap;
}

// Any error but a missing file counts as there, so a save that can't be reached is not taken for
// no save, which could start an import.
int hostMemcardFileThere(const char* path) { return access(path, F_OK) == 0 || errno != ENOENT ? 1 : 0; }

// Writes the file only; the slot in memory stays as it was until hostMemcardReload.
int hostMemcardWriteSlot(int slot, const uint8_t* game, const uint8_t* info, uint32_t seq) {
    SlotParts parts;
    buildImportedSlot(&parts, slot, game, info, seq);
    char why[SAVE_WHY_MAX];
    return said(writeSlotFile(slot, &parts.file, why), why);
}

// Built by the same function as hostMemcardWriteSlot's file, so with equal arguments the sum is of
// the same sections.
int hostMemcardSlotSum(int slot, const uint8_t* game, const uint8_t* info, uint32_t seq, SaveSum* sum) {
    SlotParts parts;
    buildImportedSlot(&parts, slot, game, info, seq);
    return saveFileSumOf(&parts.file, sum);
}

int hostMemcardCardFileSum(SaveSum* sum) {
    SaveFile f;
    buildCardFile(&f);
    return saveFileSumOf(&f, sum);
}

int hostMemcardWriteCardFile() {
    char why[SAVE_WHY_MAX];
    return said(writeCardFile(why), why);
}

// The slots are freed first because loadSlot writes over the chunk pointers.
void hostMemcardReload() {
    freeSlots();
    loadAll();
}

void hostMemcardLazyStart() {
    if (EMU.stateReady) return;
    // Set before the work, so a call that comes back here during the import returns at once.
    EMU.stateReady = 1;
    resolveSavesDir();
    // What a kill or a crash cut off in the last run is ended before the
    // saves are looked at: a whole save kept from its place, an import
    // begun and not finished.
    if (EMU.savesDir[0] && portIsDir(EMU.savesDir)) {
        takeLeftovers();
        hostMemcardImportResume();
    }
    char marker[MC_PATH_MAX];
    // An import starts by itself only when there is a folder, no card or slot file in it, and a
    // marker path at which no marker stands. It runs before loadAll, so what it writes is loaded.
    if (EMU.savesDir[0] && !anySaveFile() && portPathsImportMarker(marker, sizeof marker) && access(marker, F_OK) != 0)
        hostMemcardAutoImport();
    loadAll();
    if (plogOn(kLogMemcard, PLOG_TRACE))
        plogLine(kLogMemcard, "saves in %s, file %s\n", EMU.savesDir, EMU.fileExists ? "there" : "not created");
}

// Frees first, as the assignment would lose the chunk pointers. The fresh Emu makes the next use
// resolve the folder and load again.
void hostMemcardReset() {
    freeSlots();
    EMU = Emu{};
}

// Drops a waiting result and has the next accept report a new card; loaded saves stay.
void MemCardInit(int32_t) {
    noSavesNoticeStart();
    EMU.pending = 0;
    EMU.newCardPending = 1;
}
void MemCardEnd() {}
void MemCardStart() { EMU.started = 1; }
void MemCardStop() { EMU.started = 0; }

int32_t MemCardExist(int32_t chan) {
    if (!EMU.started) return 0;
    // A new check by the engine, so the next failed write is logged again.
    EMU.failureSaid = 0;
    queue(McFuncExist, isPort2(chan) ? McErrCardNotExist : McErrNone);
    return 1;
}

int32_t MemCardAccept(int32_t chan) {
    if (!EMU.started) return 0;
    if (isPort2(chan)) {
        queue(McFuncAccept, McErrCardNotExist);
        return 1;
    }
    hostMemcardLazyStart();
    // The first accept after MemCardInit reports a new card, the following ones no error.
    queue(McFuncAccept, EMU.newCardPending ? McErrNewCard : McErrNone);
    EMU.newCardPending = 0;
    return 1;
}

// The calls on an opened file are not served and return 0; reads and writes go through the
// whole-file calls below.
int32_t MemCardOpen(int32_t, const char*, int32_t) { return 0; }
void MemCardClose() {}
int32_t MemCardReadData(void*, int32_t, int32_t) { return 0; }
int32_t MemCardWriteData(const void*, int32_t, int32_t) { return 0; }

int32_t MemCardReadFile(int32_t chan, const char* file, void* adrs, int32_t ofs, int32_t bytes) {
    if (!EMU.started) return 0;
    // The transfer is finished before the result is queued. Returning 1 means the request was
    // taken; whether it worked comes from MemCardSync.
    queue(McFuncReadFile, transferFile(false, chan, file, static_cast<uint8_t*>(adrs), ofs, bytes));
    return 1;
}

int32_t MemCardWriteFile(int32_t chan, const char* file, const void* adrs, int32_t ofs, int32_t bytes) {
    if (!EMU.started) return 0;
    // The const is cast away to share transferFile with reads; on a write the buffer is only read
    // from.
    uint8_t* buf = const_cast<uint8_t*>(static_cast<const uint8_t*>(adrs));
    queue(McFuncWriteFile, transferFile(true, chan, file, buf, ofs, bytes));
    return 1;
}

// Answers directly, so MemCardStart is not needed. A size outside 1 to 15 blocks is refused, and
// within that range it is not used further.
int32_t MemCardCreateFile(int32_t chan, const char* file, int32_t blocks) {
    if (isPort2(chan)) return McErrCardNotExist;
    hostMemcardLazyStart();
    if (EMU.fileExists) return McErrAlreadyExist;
    if (blocks < 1 || blocks > 15) return McErrBlockFull;
    return createFile(file);
}

int32_t MemCardDeleteFile(int32_t, const char* file) {
    hostMemcardLazyStart();
    if (!EMU.fileExists || !namesGameFile(file)) return McErrFileNotExist;
    char path[MC_PATH_MAX];
    // Only the card file goes. The slot files and loaded slots stay, so a file created again shows
    // their saves.
    if (hostMemcardCardPath(path, sizeof path)) unlink(path);
    EMU.fileExists = 0;
    return McErrNone;
}

int32_t MemCardFormat(int32_t chan) { return isPort2(chan) ? 1 : 0; }
int32_t MemCardUnformat(int32_t) { return 1; }

// Hands out each result once: 1 with the command and its result, then -1 until another request is
// queued.
int32_t MemCardSync(int32_t, int32_t* cmds, int32_t* result) {
    if (!EMU.pending) return -1;
    EMU.pending = 0;
    if (cmds) *cmds = EMU.pendingCmd;
    if (result) *result = EMU.pendingResult;
    return 1;
}

MemCB MemCardCallback(MemCB) { return nullptr; }

int32_t MemCardGetDirentry(int32_t chan, const char* name, CardDirEntry* dir, int32_t* files, int32_t ofs,
                           int32_t max) {
    if (isPort2(chan)) return 1;
    hostMemcardLazyStart();
    int32_t count = 0;
    // Matches the wildcard or the stored name, compared over its first 20 characters.
    bool matches = name && (strcmp(name, "*") == 0 || strncmp(name, EMU.card.fileName, 20) == 0);
    // There is only one file, so an offset above 0 finds nothing. That still returns 0, with a
    // count of 0.
    if (EMU.fileExists && dir && max > 0 && ofs <= 0 && matches) {
        memset(dir, 0, sizeof *dir);
        const char* shown = EMU.card.fileName[0] ? EMU.card.fileName : DEFAULT_FILE_NAME;
        // A name that fills the field gets no closing zero; a shorter one is followed by the zeros
        // set above.
        memcpy(dir->name, shown, strnlen(shown, sizeof dir->name));
        dir->size = MC_FILE_MAX;
        dir->head = 8192;
        count = 1;
    }
    if (files) *files = count;
    return 0;
}
