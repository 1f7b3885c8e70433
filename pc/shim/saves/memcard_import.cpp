#include "pc/memcard_import.h"

#include "pc/memcard_host.h"
#include "pc/cs_rows.h"
#include "pc/cs_screen.h"
#include "pc/log_channels.h"
#include "pc/manifest.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/save_file.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum {
    CARD_BLOCK = 8192,
    CARD_FRAME = 128,
    CARD_FRAMES = 15,
    DEXDRIVE_SIZE = 134976,
    DEXDRIVE_SKIP = 3904,
    PMV_SIZE = 131200,
    PMV_SKIP = 128,
    FIND_MAX = 64,
    EMU_DIRS_MAX = 16,
    IMPORT_SOURCES_MAX = 8,
    PENDING_MAX = MC_PATH_MAX + 1024,
    NOTED_MAX = 1 + 2 * MC_SLOTS,  // the card file, each slot and its .bak
    NOTED_NAME = 24,
    COPY_PIECE = 4096,
    BACKUP_TRIES = 9999,
};

const char* const CARD_EXTS[] = {".mcd", ".mcr", ".mc", ".gme", ".vmp", ".srm"};

struct Parsed {
    uint8_t card[CARD_IMAGE_SIZE];
    uint8_t images[MC_SLOTS][MC_IMAGE_SIZE];
    int usable[MC_SLOTS];
    int usableCount;
    int failedCount;
    int last;
    char name[21];
    const char* outcome;
    int marker;    // the outcome is final: the first start need not try this card again
    int complete;  // every file the commit meant to write was written
};

Parsed P;

const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}


// Reads `len` bytes at `at` of the file whose first block is directory frame
// `frame`, along its block chain; the number of bytes read.
size_t readCardFile(int frame, size_t at, uint8_t* out, size_t len) {
    size_t done = 0, blockStart = 0;
    for (int hops = 0; hops < CARD_FRAMES && frame >= 1 && frame <= CARD_FRAMES && done < len; hops++) {
        const uint8_t* block = P.card + size_t(frame) * CARD_BLOCK;
        size_t blockEnd = blockStart + CARD_BLOCK;
        if (at + done < blockEnd) {
            size_t from = at + done - blockStart;
            size_t n = std::min(len - done, size_t(CARD_BLOCK) - from);
            memcpy(out + done, block + from, n);
            done += n;
        }
        uint32_t next = leU16(P.card + size_t(frame) * CARD_FRAME + 8);
        if (next == 0xFFFF) break;
        frame = int(next) + 1;
        blockStart = blockEnd;
    }
    return done;
}

// A directory name fills its 20 bytes without a terminator; the bytes after
// it belong to the frame, not to the name.
int regionRank(const uint8_t* frameName) {
    char name[21] = {};
    memcpy(name, frameName, 20);
    if (strstr(name, "-EUR")) return 0;
    if (strstr(name, "-USA")) return 1;
    return 2;
}

bool imageUsable(const uint8_t* img) {
    uint8_t x = 0, any = 0;
    for (int i = 4; i < MC_GAME_SIZE; i++) {
        x ^= img[i];
        any |= img[i];
    }
    return any && (x & ~img[0]) == 0;
}

bool anyByte(const uint8_t* img) {
    for (int i = 0; i < MC_GAME_SIZE; i++)
        if (img[i]) return true;
    return false;
}

void finish(const char* outcome, int marker) {
    P.outcome = outcome;
    P.marker = marker;
}

void clearCardBuffer() { memset(P.card, 0, sizeof P.card); }

// Parses a card image; the number of usable game images.
int parseCard(const char* path) {
    memset(&P, 0, sizeof P);
    if (access(path, F_OK) != 0) {
        finish("card file not found", 0);
        return 0;
    }
    const char* why = nullptr;
    if (!cardImageRead(path, P.card, &why)) {
        plogLine(kLogSaves, "%s is not a PS1 memory card image (%s); nothing to import\n", path, why);
        finish("not a memory card", 1);
        return 0;
    }
    int frames[CARD_FRAMES], found = 0;
    for (int i = 1; i <= CARD_FRAMES; i++) {
        const uint8_t* f = P.card + i * CARD_FRAME;
        char name[21] = {};
        memcpy(name, f + 10, 20);
        if (f[0] == 0x51 && strstr(name, "QZVK")) frames[found++] = i;
    }
    if (!found) {
        plogLine(kLogSaves, "%s holds no Orvandel save; nothing imported\n", path);
        finish("no Orvandel file", 1);
        return 0;
    }
    std::stable_sort(frames, frames + found, [](int a, int b) {
        return regionRank(P.card + a * CARD_FRAME + 10) < regionRank(P.card + b * CARD_FRAME + 10);
    });
    // A save whose chain is broken would be read along the wrong blocks: the
    // next one in the order is taken instead.
    int pick = 0;
    for (int j = 0; j < found && !pick; j++) {
        char fault[160], name[21] = {};
        if (cardFileChain(P.card, frames[j], fault, sizeof fault)) {
            pick = frames[j];
        } else {
            memcpy(name, P.card + frames[j] * CARD_FRAME + 10, 20);
            plogLine(kLogSaves, "%s: the block chain of %s %s; that save is not imported\n", path, name, fault);
        }
    }
    if (!pick) {
        finish("bad block chain", 1);
        return 0;
    }
    const uint8_t* entry = P.card + pick * CARD_FRAME;
    memcpy(P.name, entry + 10, 20);
    if (found > 1) plogLine(kLogSaves, "the card holds %d more Orvandel file(s); only %s is imported\n", found - 1, P.name);
    size_t size = entry[4] | size_t(entry[5]) << 8 | size_t(entry[6]) << 16;

    HostCardParts* parts = hostMemcardParts();
    memset(parts->hdr, 0, sizeof parts->hdr);
    size_t hdrLen = std::min(size, size_t(MC_HDR_SIZE));
    size_t got = readCardFile(pick, 0, parts->hdr, hdrLen);
    if (got < 3 || memcmp(parts->hdr, "SC", 2) != 0 || (parts->hdr[2] & 3) == 0) {
        plogLine(kLogSaves, "%s on the card has no valid header; nothing imported\n", P.name);
        memset(parts->hdr, 0, sizeof parts->hdr);
        finish("bad save file header", 1);
        return 0;
    }
    size_t h = size_t((parts->hdr[2] & 3) + 1) * 128;
    uint8_t info[MC_INFO_SIZE];
    if (size < h + MC_INFO_SIZE || readCardFile(pick, h, info, MC_INFO_SIZE) != MC_INFO_SIZE) {
        plogLine(kLogSaves, "%s on the card is too short; nothing imported\n", P.name);
        memset(parts->hdr, 0, sizeof parts->hdr);
        finish("save file too short", 1);
        return 0;
    }
    memset(parts->fileName, 0, sizeof parts->fileName);
    memcpy(parts->fileName, P.name, 20);
    memcpy(parts->cardInfo, info, MC_INFO_SIZE);
    P.last = info[1];
    for (int k = 0; k < MC_SLOTS; k++) {
        size_t at = h + MC_INFO_SIZE + size_t(k) * MC_IMAGE_SIZE;
        if (size < at + MC_IMAGE_SIZE || readCardFile(pick, at, P.images[k], MC_IMAGE_SIZE) != MC_IMAGE_SIZE) {
            plogLine(kLogSaves, "slot %d of %s is cut short; skipped\n", k, P.name);
            continue;
        }
        if (imageUsable(P.images[k])) {
            P.usable[k] = 1;
            P.usableCount++;
        } else if (anyByte(P.images[k])) {
            plogLine(kLogSaves, "slot %d of %s fails the game's own checksum; skipped\n", k, P.name);
            P.failedCount++;
        }
    }
    finish("parsed", 0);
    return P.usableCount;
}

enum { WHY_MAX = 2 * MC_PATH_MAX };

// Writes a small text file whole: beside it first, then renamed over it, so
// a kill leaves the old file or the new one. A failure leaves "<file>:
// <reason>" in why.
bool writeText(const char* path, const char* text, char* why, size_t cap) {
    if (tdWriteFileAtomic(path, text, strlen(text), why, cap) == 0) return true;
    if (!why[0]) snprintf(why, cap, "%s: %s", path, strerror(errno));
    return false;
}

void writeMarker(const char* source, const char* outcome, int slots) {
    char path[MC_PATH_MAX], text[MC_PATH_MAX + 80], why[WHY_MAX];
    if (!portPathsImportMarker(path, sizeof path)) return;
    portMkdirsFor(path);
    snprintf(text, sizeof text, "source=%s\nresult=%s\nslots=%d\n", source, outcome, slots);
    if (!writeText(path, text, why, sizeof why)) plogLine(kLogSaves, "cannot write %s\n", why);
}

// The note of an import under way, beside the saves it writes: made before
// the first of them and removed after the marker, so that a start after a
// kill in between finds it and does the import again from the card. It
// names the card's contents and, for each file the import writes or
// removes, what the file held then and what the import leaves there: the
// start that finishes the import touches only a file still as one or the
// other, so a save the player made in between is never written over, and
// a card replaced in between is not mixed in. It names the card's path
// last, to the end of the file, as a path may hold anything. A player's
// import names the backup folder of the saves before it, so that the start
// that finishes it can tell the player where they are. A note of an earlier
// version holds the kind of import and the path alone.
const char PENDING_NAME[] = "importing.txt";
const char* const PENDING_HEADS[] = {"player=0\n", "player=1\n"};
const char PENDING_SOURCE[] = "source=";
const int BACKUP_NAME = 32;  // a backup folder's name: its time and a number, digits and '-' alone

struct NotedFile {
    char name[NOTED_NAME];
    SaveSum found, leaves;
};

struct ImportNote {
    bool player;
    bool facts;     // what the files held is known: not a note of an earlier version
    uint64_t card;  // the hash of the card's 128 KB
    char backup[BACKUP_NAME];  // the backup folder's name in saves/backup, or empty
    int count;
    NotedFile files[NOTED_MAX];
};

bool pendingPath(char* out, size_t cap) {
    return hostMemcardSavesDir()[0] && portJoin(out, cap, hostMemcardSavesDir(), PENDING_NAME);
}

bool savePath(const char* name, char* out, size_t cap) { return portJoin(out, cap, hostMemcardSavesDir(), name); }

void slotName(int k, const char* suffix, char* out) { snprintf(out, NOTED_NAME, "slot%d.qzksave%s", k, suffix); }

// A file of the note, with what it holds now as found.
NotedFile* noteFile(ImportNote* note, const char* name) {
    char path[MC_PATH_MAX];
    NotedFile& f = note->files[note->count++];
    snprintf(f.name, sizeof f.name, "%s", name);
    f.found = {SUM_UNKNOWN, 0, 0};
    if (savePath(name, path, sizeof path)) saveSumOfPath(path, &f.found);
    f.leaves = {SUM_MISSING, 0, 0};
    return &f;
}

uint32_t slotSeq(int k) { return k == P.last ? 4 : uint32_t(k + 1); }

// The note of the import of the parsed card: every file it will write from
// the card, and the slots a player's import empties. 0 when the files it
// writes cannot be told (out of memory).
int planImport(ImportNote* note, bool player) {
    memset(note, 0, sizeof *note);
    note->player = player;
    note->facts = true;
    note->card = tdHash(P.card, sizeof P.card);
    int ok = hostMemcardCardFileSum(&noteFile(note, "card.qzkcard")->leaves);
    char name[NOTED_NAME];
    for (int k = 0; k < MC_SLOTS; k++) {
        slotName(k, "", name);
        if (P.usable[k]) {
            ok &= hostMemcardSlotSum(k, P.images[k], hostMemcardParts()->cardInfo, slotSeq(k),
                                     &noteFile(note, name)->leaves);
        } else if (player) {
            noteFile(note, name);
            slotName(k, ".bak", name);
            noteFile(note, name);
        }
    }
    return ok;
}

void sumText(const SaveSum& s, char* out, size_t cap) {
    char hex[17];
    tdHashHex(s.hash, hex);
    if (s.kind == SUM_BYTES) snprintf(out, cap, "%u:%s", unsigned(s.size), hex);
    else snprintf(out, cap, "%s", s.kind == SUM_MISSING ? "-" : "?");
}

bool sumRead(const char* text, SaveSum* s) {
    unsigned size;
    unsigned long long hash;
    char end;
    *s = {SUM_MISSING, 0, 0};
    if (!strcmp(text, "-")) return true;
    s->kind = SUM_UNKNOWN;
    if (!strcmp(text, "?")) return true;
    if (sscanf(text, "%u:%16llx%c", &size, &hash, &end) != 2) return false;
    *s = {SUM_BYTES, size, uint64_t(hash)};
    return true;
}

// Writes the note; a failure leaves "<file>: <reason>" in why.
bool notePending(const ImportNote* note, const char* source, char* why, size_t cap) {
    char path[MC_PATH_MAX], text[PENDING_MAX], found[32], leaves[32], card[17];
    if (!pendingPath(path, sizeof path)) {
        snprintf(why, cap, "%s/%s: %s", hostMemcardSavesDir(), PENDING_NAME, strerror(ENAMETOOLONG));
        return false;
    }
    portMkdirs(hostMemcardSavesDir());
    tdHashHex(note->card, card);
    size_t at = size_t(snprintf(text, sizeof text, "%scard=%s\n", PENDING_HEADS[note->player ? 1 : 0], card));
    for (int i = 0; i < note->count; i++) {
        sumText(note->files[i].found, found, sizeof found);
        sumText(note->files[i].leaves, leaves, sizeof leaves);
        at += size_t(snprintf(text + at, sizeof text - at, "file=%s found=%s leaves=%s\n", note->files[i].name,
                              found, leaves));
    }
    if (note->backup[0]) at += size_t(snprintf(text + at, sizeof text - at, "backup=%s\n", note->backup));
    const int n = snprintf(text + at, sizeof text - at, "%s%s\n", PENDING_SOURCE, source);
    if (n <= 0 || size_t(n) >= sizeof text - at) {
        snprintf(why, cap, "%s: the card's path is too long to note", path);
        return false;
    }
    return writeText(path, text, why, cap);
}

// Plans the import of the parsed card from `source`, the saves before it in
// the folder `backup` (or none), and writes its note: 0, with the fault
// ("<file>: <reason>") in why, when it cannot be.
bool beginImport(ImportNote* note, bool player, const char* source, const char* backup, char* why, size_t cap) {
    if (planImport(note, player)) {
        snprintf(note->backup, sizeof note->backup, "%s", backup[0] ? baseName(backup) : "");
        return notePending(note, source, why, cap);
    }
    snprintf(why, cap, "the note of the import of %s: %s", source, strerror(ENOMEM));
    return false;
}

// Removes the note of an import; what is not a file at its name is none
// this program wrote, and stays.
void dropPending() {
    char path[MC_PATH_MAX], kind[64];
    if (pendingPath(path, sizeof path) && !portNotFile(path, kind, sizeof kind)) unlink(path);
}

// One line of a note's facts, without its end of line: 1 when read.
int readNoteLine(const char* line, ImportNote* note) {
    unsigned long long card;
    char end, name[NOTED_NAME], found[32], leaves[32];
    // Only a name this program gives a backup folder: it stays in saves/backup.
    if (sscanf(line, "backup=%31[0-9-]%c", note->backup, &end) == 1) return 1;
    if (sscanf(line, "card=%16llx%c", &card, &end) == 1) {
        note->card = uint64_t(card);
        note->facts = true;
        return 1;
    }
    if (note->count >= NOTED_MAX || sscanf(line, "file=%23s found=%31s leaves=%31s%c", name, found, leaves, &end) != 3)
        return 0;
    NotedFile& f = note->files[note->count];
    snprintf(f.name, sizeof f.name, "%s", name);
    if (!sumRead(found, &f.found) || !sumRead(leaves, &f.leaves)) return 0;
    note->count++;
    return 1;
}

// The note's facts and the card it names: 1, or 0 when the bytes are no
// note of this program's.
int readPending(const uint8_t* bytes, size_t len, char* source, size_t cap, ImportNote* note) {
    memset(note, 0, sizeof *note);
    const size_t head = strlen(PENDING_HEADS[0]), key = strlen(PENDING_SOURCE);
    if (len <= head || bytes[len - 1] != '\n' || memchr(bytes, 0, len)) return 0;
    if (memcmp(bytes, PENDING_HEADS[0], head) != 0 && memcmp(bytes, PENDING_HEADS[1], head) != 0) return 0;
    note->player = memcmp(bytes, PENDING_HEADS[1], head) == 0;
    size_t at = head;
    while (at < len && (len - at <= key || memcmp(bytes + at, PENDING_SOURCE, key) != 0)) {
        const uint8_t* nl = static_cast<const uint8_t*>(memchr(bytes + at, '\n', len - at));
        char line[200];
        const size_t n = size_t(nl - bytes) - at;
        if (n >= sizeof line) return 0;
        memcpy(line, bytes + at, n);
        line[n] = 0;
        if (!readNoteLine(line, note)) return 0;
        at += n + 1;
    }
    if (len - at <= key + 1) return 0;
    const size_t n = len - at - key - 1;
    if (n >= cap) return 0;
    memcpy(source, bytes + at + key, n);
    source[n] = 0;
    return 1;
}

// What a resumed import does with one of the files it writes or removes.
enum Verdict { V_DO, V_DONE, V_KEPT };

// Whether the file `name` is still as the import found it or left it (or,
// for a note without those facts, missing); a file the player changed since
// is kept, said once with `instead`: what the import does not do to it.
int verdictOf(const ImportNote* note, const char* source, const char* name, const char* instead) {
    char path[MC_PATH_MAX];
    SaveSum now;
    if (!note) return V_DO;
    if (!savePath(name, path, sizeof path)) return V_KEPT;
    saveSumOfPath(path, &now);
    const NotedFile* f = nullptr;
    for (int i = 0; i < note->count && !f; i++)
        if (!strcmp(note->files[i].name, name)) f = &note->files[i];
    if (f && saveSumSame(now, f->leaves)) return V_DONE;
    if (f ? saveSumSame(now, f->found) || now.kind == SUM_MISSING : note->facts ? false : now.kind == SUM_MISSING)
        return V_DO;
    if (note->facts)
        plogLine(kLogSaves, "%s changed after the import of %s began (a save made since): it is kept, and %s\n", path,
                 source, instead);
    else
        plogLine(kLogSaves,
                 "%s is kept, and %s: the note of the cut-off import of %s, from an earlier version, does not say "
                 "what the import wrote, so only what is missing is filled from the card\n",
                 path, instead, source);
    return V_KEPT;
}

// Writes the parsed card's usable slots and the card header file; the number
// of slots that hold the card's save after it. A file that could not be
// written leaves the import unfinished: its note stays, so the next start
// does it again from the card rather than take a slot gone for good as the
// card's. `resume`, the note of an import a kill cut off, keeps each file
// the player changed since and passes over one already written.
int commitParsed(const char* path, const ImportNote* resume) {
    portMkdirs(hostMemcardSavesDir());
    int written = 0, failed = 0, meant = 0;
    char name[NOTED_NAME], instead[80];
    for (int k = 0; k < MC_SLOTS; k++) {
        if (!P.usable[k]) continue;
        slotName(k, "", name);
        snprintf(instead, sizeof instead, "the card's slot %d is not written over it", k);
        const int verdict = verdictOf(resume, path, name, instead);
        if (verdict == V_KEPT) continue;
        written += verdict == V_DONE;
        if (verdict == V_DONE) continue;
        meant++;
        if (hostMemcardWriteSlot(k, P.images[k], hostMemcardParts()->cardInfo, slotSeq(k)) == SAVE_OK) written++;
        else failed++;
    }
    if (verdictOf(resume, path, "card.qzkcard", "the card's own is not written over it") == V_DO) {
        meant++;
        if (hostMemcardWriteCardFile() != SAVE_OK) failed++;
    }
    P.complete = failed == 0;
    finish("imported", failed == 0 && (written > 0 || P.failedCount == 0));
    if (failed)
        plogLine(kLogSaves,
                 "%s (%s) is not wholly imported into %s: %d of its %d file(s) could not be written; the next start "
                 "imports it again from the card\n",
                 path, P.name, hostMemcardSavesDir(), failed, meant);
    else
        plogLine(kLogSaves, "imported %d slot(s) from %s (%s) into %s; the card file was not changed\n", written, path,
                 P.name, hostMemcardSavesDir());
    return written;
}

// Why the card file `name` gives nothing to import.
void failureText(const char* name, char* msg, int cap) {
    const char* o = P.outcome ? P.outcome : "";
    if (!strcmp(o, "card file not found")) snprintf(msg, size_t(cap), "Card file not found: %s", name);
    else if (!strcmp(o, "not a memory card")) snprintf(msg, size_t(cap), "%s is not a PS1 memory card (128 KB .mcr/.mcd)", name);
    else if (!strcmp(o, "no Orvandel file")) snprintf(msg, size_t(cap), "No Orvandel save on %s", name);
    else if (!strcmp(o, "parsed") && P.failedCount) snprintf(msg, size_t(cap), "The saves on %s are damaged (checksum)", name);
    else if (!strcmp(o, "parsed")) snprintf(msg, size_t(cap), "%s holds no saved game", name);
    else snprintf(msg, size_t(cap), "The Orvandel save on %s is damaged", name);
}

const char* const SAVE_NAMES[] = {"card.qzkcard",      "slot0.qzksave",     "slot1.qzksave",     "slot2.qzksave",
                                  "card.qzkcard.bak",  "slot0.qzksave.bak", "slot1.qzksave.bak", "slot2.qzksave.bak"};

// 1 when copied or when there is nothing to copy; else 0 with the reason in
// why. What is not a file is not copied, and not waited on; a file that is
// there and cannot be opened (refused, a loop of links) is no copy made.
int copyFile(const char* from, const char* to, char* why, size_t cap) {
    if (portNotFile(from, why, cap)) return 0;
    int in = portOpenFile(from, why, cap);
    if (in < 0) return errno == ENOENT ? 1 : 0;  // a missing source is skipped
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        whyRefuse(why, cap, "%s", strerror(errno));
        close(in);
        return 0;
    }
    char buf[COPY_PIECE];
    int ok = 1;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = whyRefuse(why, cap, "%s", strerror(errno));
        if (n <= 0) break;
        if (write(out, buf, size_t(n)) != n) {
            ok = whyRefuse(why, cap, "%s", strerror(errno ? errno : EIO));
            break;
        }
    }
    close(in);
    if (close(out) != 0 && ok) ok = whyRefuse(why, cap, "%s", strerror(errno));
    return ok;
}

// A fresh backup folder: the local time, then "-2", "-3"... never one that exists.
int makeBackupDir(char* out, size_t cap) {
    char parent[MC_PATH_MAX], stamp[64];
    if (!portJoin(parent, sizeof parent, hostMemcardSavesDir(), "backup") || !portMkdirs(parent)) return 0;
    time_t now = time(nullptr);
    struct tm lt;
    if (!localtime_r(&now, &lt) || !strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &lt))
        snprintf(stamp, sizeof stamp, "%lld", (long long)now);
    for (int i = 1; i <= BACKUP_TRIES; i++) {
        int n = i == 1 ? snprintf(out, cap, "%s/%s", parent, stamp) : snprintf(out, cap, "%s/%s-%d", parent, stamp, i);
        if (n <= 0 || size_t(n) >= cap) return 0;
        if (mkdir(out, 0755) == 0) return 1;
        if (errno != EEXIST) return 0;
    }
    return 0;
}

// What the options screen shows of the player's last import: a few words
// on its row, and the detail the player needs on the line below the rows,
// within the room it has there. The log says all of it, with whole paths.
char gShownRow[32];
char gShownDetail[CS_DESC_MAX + 1];

// The detail line as `fmt` says it: true when it fits; else the line is
// left empty, for a shorter way to say it.
bool fitDetail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool fitDetail(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(gShownDetail, sizeof gShownDetail, fmt, ap);
    va_end(ap);
    if (n >= 0 && size_t(n) < sizeof gShownDetail && csDescFits(gShownDetail)) return true;
    gShownDetail[0] = 0;
    return false;
}

// The refusal on the line below the rows, in words the game's font draws
// (its log line has a colon and brackets): true when it fits.
bool failureShown(const char* name) {
    const char* o = P.outcome ? P.outcome : "";
    char line[CS_DESC_MAX + 1];
    if (!strcmp(o, "card file not found")) snprintf(line, sizeof line, "%s is not there", name);
    else if (!strcmp(o, "not a memory card")) snprintf(line, sizeof line, "%s is not a memory card", name);
    else if (!strcmp(o, "parsed") && P.failedCount) snprintf(line, sizeof line, "The saves on %s are damaged", name);
    else failureText(name, line, sizeof line);
    if (!strncmp(line, "the ", 4)) line[0] = 'T';
    return fitDetail("%s", line);
}

void showRow(const char* words) { snprintf(gShownRow, sizeof gShownRow, "%s", words); }

// The import folder, whole; "" when this run has none.
const char* dropDir() {
    static char dir[PORT_PATH_MAX];
    if (!portPath(PP_IMPORT, dir, sizeof dir)) dir[0] = 0;
    return dir;
}

// `path` as the player finds it in the user folder; null when it is elsewhere.
const char* inUserFolder(const char* path) {
    const char* user = portPathsBase();
    size_t n = user ? strlen(user) : 0;
    while (n && user[n - 1] == '/') n--;  // the user folder's path may end in one
    return n && strncmp(path, user, n) == 0 && path[n] == '/' ? path + n + 1 : nullptr;
}

// Where the saves before the player's last import were kept, as the player
// finds them: the log's words, and the screen's, which has room for less.
char gBackupSaid[MC_PATH_MAX];
char gBackupShown[MC_PATH_MAX];

// Names the backup folder `dir` in gBackupSaid and gBackupShown: by its path
// in the user folder, or, for saves kept elsewhere, the whole path in the log
// and the path in the saves folder on the screen.
void nameBackup(const char* dir) {
    const char* within = inUserFolder(dir);
    snprintf(gBackupSaid, sizeof gBackupSaid, "%s", within ? within : dir);
    snprintf(gBackupShown, sizeof gBackupShown, "%s", within ? within : dir + strlen(hostMemcardSavesDir()) + 1);
}

// The line below the rows for the saves before the import, after `lead`
// ("From card.mcd. "): the folder they are in, or, when its path has no
// room there, where that is in fewer words. Nothing without them. (The
// game's font draws no colon, semicolon, bracket or apostrophe.)
void showBackup(const char* lead) {
    if (gBackupShown[0] && !fitDetail("%sOld saves in %s", lead, gBackupShown) &&
        !fitDetail("Old saves in %s", gBackupShown) && !fitDetail("Old saves in backup folder %s", baseName(gBackupShown)))
        fitDetail("Old saves are in the backup folder of your saves");
}

// 1 when done; `dir` is empty when there was nothing to back up.
int backupSaves(char* dir, size_t cap) {
    dir[0] = 0;
    char from[MC_PATH_MAX], to[MC_PATH_MAX];
    bool any = false;
    for (const char* name : SAVE_NAMES)
        if (portJoin(from, sizeof from, hostMemcardSavesDir(), name) && hostMemcardFileThere(from)) any = true;
    if (!any) return 1;
    if (!makeBackupDir(dir, cap)) return 0;
    for (const char* name : SAVE_NAMES) {
        char why[160] = "";
        if (!portJoin(from, sizeof from, hostMemcardSavesDir(), name)) continue;
        if (!portJoin(to, sizeof to, dir, name) || !copyFile(from, to, why, sizeof why)) {
            plogLine(kLogSaves, "cannot back up %s in %s: %s\n", from, dir, why[0] ? why : strerror(ENAMETOOLONG));
            return 0;
        }
    }
    return 1;
}

// What is not a file in a removed file's place is left, and said.
void removeFile(const char* path) {
    char kind[64];
    if (!portNotFile(path, kind, sizeof kind)) unlink(path);
    else plogLine(kLogSaves, "%s: %s; it is left as it is\n", path, kind);
}

// Whether the note says the file `name` held something when the import began.
bool notedThere(const ImportNote* note, const char* name) {
    for (int i = 0; i < note->count; i++)
        if (!strcmp(note->files[i].name, name)) return note->files[i].found.kind != SUM_MISSING;
    return false;
}

// Empties the slots the card does not fill, as a player's import replaces
// every save (the backup holds them); `resume` as for commitParsed. The
// slots' files emptied, by this run or by the cut-off import it finishes,
// go in `emptied` (", " between them) when it is given.
void removeUnfilled(const char* source, const ImportNote* resume, char* emptied, size_t cap) {
    char path[MC_PATH_MAX], name[NOTED_NAME];
    for (int k = 0; k < MC_SLOTS; k++) {
        if (P.usable[k]) continue;
        slotName(k, "", name);
        if (verdictOf(resume, source, name, "the card has no save for it to be emptied for") == V_KEPT) continue;
        if (hostMemcardSlotPath(k, "", path, sizeof path)) {
            const bool there = hostMemcardFileThere(path);
            removeFile(path);
            if (emptied && (there || (resume && notedThere(resume, name))) && !hostMemcardFileThere(path)) {
                const size_t at = strlen(emptied);
                snprintf(emptied + at, cap - at, "%s%s", at ? ", " : "", path);
            }
        }
        slotName(k, ".bak", name);
        if (verdictOf(resume, source, name, "the card has no save for its slot to be emptied for") != V_KEPT &&
            hostMemcardSlotPath(k, ".bak", path, sizeof path))
            removeFile(path);
        if (hostMemcardViewPath(k, path, sizeof path)) removeFile(path);
    }
}

struct Candidate {
    char path[CARD_IMAGE_PATH];
    time_t mtime;
    long nsec;
};

void scanFolder(const char* dir, Candidate* list, int* n) {
    DIR* d = opendir(dir);
    if (!d) return;
    while (*n < FIND_MAX) {
        struct dirent* e = readdir(d);
        if (!e) break;
        Candidate& c = list[*n];
        struct stat st;
        if (!cardImageHasExt(e->d_name) || !portJoin(c.path, sizeof c.path, dir, e->d_name)) continue;
        if (stat(c.path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_size < CARD_IMAGE_SIZE || st.st_size > CARD_IMAGE_READ_MAX) continue;
        c.mtime = st.st_mtim.tv_sec;
        c.nsec = st.st_mtim.tv_nsec;
        (*n)++;
    }
    closedir(d);
}

}  // namespace

int cardImageNormalize(const uint8_t* bytes, size_t length, uint8_t* out, const char** why) {
    size_t skip;
    if (length == CARD_IMAGE_SIZE) skip = 0;
    else if (length == DEXDRIVE_SIZE && memcmp(bytes, "123-456-STD", 11) == 0) skip = DEXDRIVE_SKIP;
    else if (length == PMV_SIZE && memcmp(bytes, "\0PMV", 4) == 0) skip = PMV_SKIP;
    else if (length == DEXDRIVE_SIZE || length == PMV_SIZE) {
        *why = "not a PS1 memory card (no MC header)";
        return 0;
    } else {
        *why = "wrong size (a PS1 card is 128 KB)";
        return 0;
    }
    if (bytes[skip] != 'M' || bytes[skip + 1] != 'C') {
        *why = "not a PS1 memory card (no MC header)";
        return 0;
    }
    memcpy(out, bytes + skip, CARD_IMAGE_SIZE);
    return 1;
}

int cardImageRead(const char* path, uint8_t* out, const char** why) {
    static char refused[200];
    char reason[160];
    int fd = portOpenFile(path, reason, sizeof reason);
    if (fd < 0) {
        snprintf(refused, sizeof refused, "the file cannot be opened: %s", reason);
        *why = refused;
        return 0;
    }
    close(fd);
    size_t len = 0;
    uint8_t* bytes = saveReadWhole(path, CARD_IMAGE_READ_MAX, &len);
    if (!bytes && errno != EFBIG) {
        snprintf(refused, sizeof refused, "the file cannot be read: %s", strerror(errno));
        *why = refused;
        return 0;
    }
    if (!bytes) {
        *why = "wrong size (a PS1 card is 128 KB)";
        return 0;
    }
    int ok = cardImageNormalize(bytes, len, out, why);
    free(bytes);
    return ok;
}

int cardFileChain(const uint8_t* card, int frame, char* why, size_t cap) {
    if (frame < 1 || frame > CARD_FRAMES) return whyRefuse(why, cap, "begins outside the card's blocks");
    bool passed[CARD_FRAMES + 1] = {};
    for (int blocks = 1;; blocks++) {
        passed[frame] = true;
        const uint32_t next = leU16(card + size_t(frame) * CARD_FRAME + 8);
        if (next == 0xFFFF) return blocks;
        if (next >= CARD_FRAMES)
            return whyRefuse(why, cap, "leaves the card's blocks: block %d names block %u next, and a card has %d",
                             frame, next + 1, int(CARD_FRAMES));
        if (passed[next + 1])
            return whyRefuse(why, cap, "loops: block %d leads back to block %u", frame, next + 1);
        frame = int(next) + 1;
    }
}

int cardImageHasExt(const char* name) {
    size_t n = name ? strlen(name) : 0;
    for (const char* ext : CARD_EXTS) {
        size_t e = strlen(ext);
        if (n > e && strcasecmp(name + n - e, ext) == 0) return 1;
    }
    return 0;
}

int cardImageFind(char (*out)[CARD_IMAGE_PATH], int max) {
    static Candidate list[FIND_MAX];
    int n = 0;
    char dir[PORT_PATH_MAX];
    if (portPath(PP_IMPORT, dir, sizeof dir)) scanFolder(dir, list, &n);
    static char emu[EMU_DIRS_MAX][PORT_PATH_MAX];
    int dirs = portPathsEmulatorDirs(emu, EMU_DIRS_MAX);
    for (int i = 0; i < dirs; i++) scanFolder(emu[i], list, &n);
    std::sort(list, list + n, [](const Candidate& a, const Candidate& b) {
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        if (a.nsec != b.nsec) return a.nsec > b.nsec;
        return strcmp(a.path, b.path) < 0;
    });
    int k = 0;
    for (; k < n && k < max; k++) memcpy(out[k], list[k].path, CARD_IMAGE_PATH);
    return k;
}

void hostMemcardAutoImport() {
    static char sources[IMPORT_SOURCES_MAX][PORT_PATH_MAX];
    int n = portPathsImportCards(sources, IMPORT_SOURCES_MAX);
    const char* lastTried = nullptr;
    int imported = 0;
    bool unfinished = false;
    for (int i = 0; i < n && imported == 0 && !unfinished; i++) {
        lastTried = sources[i];
        if (parseCard(sources[i]) == 0 && strcmp(P.outcome, "parsed")) continue;
        // Without its note no save of the import is written: the next start
        // that finds no saves tries it again.
        ImportNote note;
        char why[WHY_MAX];
        if (!beginImport(&note, false, sources[i], "", why, sizeof why)) {
            plogLine(kLogSaves, "cannot write %s\n", why);
            plogLine(kLogSaves, "%s is not imported this run: the note of its import cannot be written\n", sources[i]);
            break;
        }
        imported = commitParsed(sources[i], nullptr);
        unfinished = !P.complete;
    }
    if (lastTried && P.marker) writeMarker(lastTried, P.outcome, imported);
    if (!unfinished) dropPending();
    clearCardBuffer();
}

// Finishes a cut-off player's import by emptying the slots the card does
// not fill, and says once which it emptied and where the saves before the
// import are, as the player did not see that import end.
void sayEmptied(const char* source, const ImportNote* note) {
    char emptied[MC_SLOTS * (MC_PATH_MAX + 2)] = "", dir[MC_PATH_MAX] = "", parent[MC_PATH_MAX];
    removeUnfilled(source, note, emptied, sizeof emptied);
    if (!note->backup[0] || !portJoin(parent, sizeof parent, hostMemcardSavesDir(), "backup") ||
        !portJoin(dir, sizeof dir, parent, note->backup))
        dir[0] = 0;
    else if (const char* within = inUserFolder(dir))
        memmove(dir, within, strlen(within) + 1);
    if (emptied[0])
        plogLine(kLogSaves, "the import of %s, done again, empties %s, as the card has no save for %s%s%s\n", source,
                 emptied, strchr(emptied, ',') ? "them" : "it",
                 dir[0] ? "; the saves from before the import are in " : "", dir);
    else if (dir[0])
        plogLine(kLogSaves, "the saves from before the import of %s are in %s\n", source, dir);
}

void hostMemcardImportResume() {
    char path[MC_PATH_MAX], leftover[MC_PATH_MAX + 8], source[MC_PATH_MAX];
    if (!pendingPath(path, sizeof path)) return;
    // A note cut off while written was made before any save of its import.
    snprintf(leftover, sizeof leftover, "%s.tmp", path);
    portRemoveLeftover(leftover, kLogSaves, "no import was begun");
    size_t len = 0;
    uint8_t* bytes = saveReadWhole(path, PENDING_MAX, &len);
    if (!bytes) {
        const int err = errno;
        char kind[64];
        // A pipe or a folder at the note's name is none this program made: no
        // import waits on it. It is left to whoever put it there.
        if (portNotFile(path, kind, sizeof kind))
            plogLine(kLogSaves, "%s: %s; it is not the note of an import this program began, and is left as it is\n",
                     path, kind);
        else if (err != ENOENT)
            plogLine(kLogSaves, "%s cannot be read (%s): an import cut off in an earlier run is not finished\n", path,
                     strerror(err));
        return;
    }
    // A marker cut off while written: the import writes it again when done.
    char marker[MC_PATH_MAX];
    if (portPathsImportMarker(marker, sizeof marker) && snprintf(leftover, sizeof leftover, "%s.tmp", marker) > 0)
        portRemoveLeftover(leftover, kLogSaves, nullptr);
    ImportNote note;
    const int named = readPending(bytes, len, source, sizeof source, &note);
    free(bytes);
    if (!named) {
        plogLine(kLogSaves, "%s is not the note of an import this program began; it is removed\n", path);
        unlink(path);
        return;
    }
    int written = 0;
    bool finished = true;
    const bool parsed = parseCard(source) > 0 || !strcmp(P.outcome, "parsed");
    if (parsed && note.facts && tdHash(P.card, sizeof P.card) != note.card) {
        // Another card's saves beside the first one's would be a game of neither.
        plogLine(kLogSaves,
                 "the import of %s was cut off before its end, and the card there now is not the one it began with "
                 "(it was replaced since): nothing of it is imported, and the saves the cut-off import wrote are "
                 "kept\n",
                 source);
    } else if (parsed) {
        plogLine(kLogSaves, "the import of %s was cut off before its end; it is done again from the card\n", source);
        written = commitParsed(source, &note);
        finished = P.complete;
        if (note.player && written) sayEmptied(source, &note);
        if (finished && (note.player || P.marker)) writeMarker(source, "imported", written);
    } else {
        plogLine(kLogSaves,
                 "%s cannot be imported again (%s): the saves the cut-off import wrote are kept, and the card's "
                 "others are not imported\n",
                 source, P.outcome);
    }
    clearCardBuffer();
    // A commit that could not write every file has said why, and is tried again at the next start.
    if (finished) dropPending();
}

int hostMemcardImportFile(const char* path, char* msg, int cap) {
    char scratch[256];
    if (!msg || cap <= 0) {
        msg = scratch;
        cap = sizeof scratch;
    }
    hostMemcardLazyStart();
    HostCardParts keep = *hostMemcardParts();
    char backup[MC_PATH_MAX] = "", why[WHY_MAX];
    const char* name = baseName(path);
    gBackupSaid[0] = gBackupShown[0] = gShownDetail[0] = 0;
    // A refusal changes nothing: the row says so, the line below it why.
    showRow("Not imported");
    bool refused = true;
    ImportNote note;
    if (!hostMemcardSavesDir()[0]) {
        snprintf(msg, size_t(cap), "This run keeps no saves: there is no folder for them");
        fitDetail("This run has no saves folder. Nothing changed");
    } else if (parseCard(path) == 0) {
        failureText(name, msg, cap);
        if (!fitDetail("%s", msg) && !failureShown(name)) failureShown("the card file");
    } else if (!backupSaves(backup, sizeof backup)) {
        snprintf(msg, size_t(cap), "Could not back up the current saves; nothing changed");
        fitDetail("Could not back up your saves. Nothing changed");
    } else if (!beginImport(&note, true, path, backup, why, sizeof why)) {
        snprintf(msg, size_t(cap), "Could not write %s; nothing changed", why);
        fitDetail("Could not write the import note. Nothing changed");
    } else {
        refused = false;
    }
    if (refused) {
        *hostMemcardParts() = keep;
        clearCardBuffer();
        plogLine(kLogSaves, "import of %s refused: %s\n", path, msg);
        return 0;
    }
    if (backup[0]) nameBackup(backup);
    const int written = commitParsed(path, nullptr);
    const bool complete = P.complete;
    removeUnfilled(path, nullptr, nullptr, 0);
    clearCardBuffer();
    hostMemcardReload();
    if (complete) {
        writeMarker(path, "imported", written);
        dropPending();
    }
    // The saves before it are out of their places now: the player is told
    // where they are, on the screen in the few words its row has room for.
    if (!complete) {
        snprintf(msg, size_t(cap), "Import not finished");
        showRow(msg);
        if (!backup[0] && !fitDetail("The next start imports %s again", name))
            fitDetail("The next start imports the card again");
        showBackup("");
        plogLine(kLogSaves, "player import: Could not write %s save of %s; %s%s\n", written ? "every" : "any", name,
                 backup[0] ? "the saves before it are in " : "there were no saves before it", gBackupSaid);
        return -1;
    }
    const char* saves = written == 1 ? "" : "s";
    snprintf(msg, size_t(cap), "Imported %d save%s from %s", written, saves, name);
    // The file it came from on the row when it has room there, else below.
    char from[MC_PATH_MAX + 8] = "";
    const int n = snprintf(gShownRow, sizeof gShownRow, "%d save%s from %s", written, saves, name);
    if (n < 0 || size_t(n) >= sizeof gShownRow || !csValueFits(gShownRow)) {
        snprintf(gShownRow, sizeof gShownRow, "Imported %d save%s", written, saves);
        snprintf(from, sizeof from, "From %s. ", name);
    }
    if (from[0] && !backup[0] && !fitDetail("From %s", name)) fitDetail("From the card file the log names");
    showBackup(from);
    plogLine(kLogSaves, "player import: %s%s%s\n", msg, backup[0] ? "; the previous saves are in " : "", gBackupSaid);
    return 1;
}

int hostMemcardImportNow(char* msg, int cap) {
    char scratch[256];
    if (!msg || cap <= 0) {
        msg = scratch;
        cap = sizeof scratch;
    }
    static char found[16][CARD_IMAGE_PATH];
    gBackupSaid[0] = gBackupShown[0] = 0;
    int n = cardImageFind(found, 16);
    if (!n) {
        const char* drop = dropDir();
        if (drop[0]) snprintf(msg, size_t(cap), "No card found. Put it in %s", drop);
        else snprintf(msg, size_t(cap), "No card found");
        showRow("No card found");
        if (!drop[0]) fitDetail("This run has no folder to look for a card in");
        else if (!fitDetail("Put a card file in %s", hostMemcardDropShown()))
            fitDetail("Put a card file in the import folder. The log names it");
        plogLine(kLogSaves, "player import: %s\n", msg);
        return 0;
    }
    // The first card's refusal is said, on the screen too.
    char first[256] = "", firstRow[sizeof gShownRow] = "", firstDetail[sizeof gShownDetail] = "";
    for (int i = 0; i < n; i++) {
        const int result = hostMemcardImportFile(found[i], msg, cap);
        // An import begun and not finished is done again from its card at
        // the next start: another card now would mix the two.
        if (result != 0) return result > 0;
        if (i) continue;
        snprintf(first, sizeof first, "%s", msg);
        memcpy(firstRow, gShownRow, sizeof gShownRow);
        memcpy(firstDetail, gShownDetail, sizeof gShownDetail);
    }
    snprintf(msg, size_t(cap), "%s", first);
    memcpy(gShownRow, firstRow, sizeof gShownRow);
    memcpy(gShownDetail, firstDetail, sizeof gShownDetail);
    return 0;
}

const char* hostMemcardImportRow() { return gShownRow; }
const char* hostMemcardImportDetail() { return gShownDetail; }

const char* hostMemcardDropShown() {
    const char* drop = dropDir();
    const char* within = inUserFolder(drop);
    return within ? within : drop;
}
