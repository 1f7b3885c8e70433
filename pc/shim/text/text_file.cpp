// Lang files and lang packs. Offsets are recomputed on writing; the gap and
// the stored tails carry every unusual byte so that files laid out the usual
// way come back identical.
#include "pc/text_file.h"

#include <cstdlib>
#include <cstring>

#include "pc/text_codec.h"
#include "shared/le_bytes.h"



// Beyond the layout's own checks, a block is taken only when writing it back
// gives the same bytes: every string lies after the offset table, on a
// multiple of 4, and each string first used by an entry lies after those of
// the entries before it. Anything else would come back with its strings
// changed or moved.
static bool isLangBlock(const uint8_t* b, size_t len) {
  if (len < 8) return false;
  uint32_t count = leU32(b);
  // Worked out in 64 bits because count comes from the file: 0x40000000 entries would wrap to a
  // table of 4 bytes in 32 bits and pass the length test.
  uint64_t table = 4 + 4 * (uint64_t)count;
  if (count == 0 || len < table) return false;
  // The strings met so far, in the order of their first use: ascending.
  uint32_t* firsts = (uint32_t*)malloc(count * sizeof(uint32_t));
  if (!firsts) return false;
  uint32_t met = 0;
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; i++) {
    uint32_t off = leU32(b + 4 + 4 * i);
    // An offset equal to len is accepted and stands for a string with no bytes at all, not even a
    // NUL.
    ok = off <= len && off >= table && off % 4 == 0;
    // An offset is either larger than all before it or one already met. 12, 20, 12 passes, as the
    // third entry shares the first string; 12, 24, 20 does not.
    if (ok && (met == 0 || off > firsts[met - 1])) {
      firsts[met++] = off;
    } else if (ok) {
      uint32_t lo = 0, hi = met;
      while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (firsts[mid] < off) lo = mid + 1;
        else hi = mid;
      }
      ok = lo < met && firsts[lo] == off;
    }
  }
  free(firsts);
  return ok;
}

static bool isPackFile(const uint8_t* b, size_t len) {
  if (len < 4) return false;
  // The first word is both the offset of part 0 and the size of the offset table, so 8 means two
  // parts, the fewest accepted.
  uint32_t t = leU32(b);
  if (t % 4 != 0 || t < 8 || t > len) return false;
  uint32_t prev = 0;
  for (uint32_t i = 0; i < t / 4; i++) {
    uint32_t off = leU32(b + 4 * i);
    // Equal neighbours are allowed and make an empty part.
    if (off > len || off < prev) return false;
    prev = off;
  }
  return isLangBlock(b + t, len - t);
}

static uint8_t* copyBytes(const uint8_t* p, size_t n, bool* ok) {
  // Asks for at least one byte, so that a null result means only a lack of memory. *ok is cleared
  // on failure and otherwise left alone.
  uint8_t* out = (uint8_t*)malloc(n ? n : 1);
  if (!out) {
    *ok = false;
    return nullptr;
  }
  if (n) memcpy(out, p, n);
  return out;
}

// Copes with a half-read block, since calloc left the entries not yet reached with null pointers.
static void freeLang(TcLang* lang) {
  for (int i = 0; lang->entries && i < lang->count; i++) {
    free(lang->entries[i].body);
    free(lang->entries[i].tail);
  }
  free(lang->entries);
  free(lang->gap);
  *lang = TcLang{};
}

static int cmpU32(const void* a, const void* b) {
  uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  // Compares instead of subtracting, because the difference of two unsigned offsets need not fit
  // the int that qsort expects.
  return x < y ? -1 : x > y;
}

// The end of the span that starts at `off`: the smallest offset above it.
static uint32_t spanEnd(const uint32_t* sorted, uint32_t count, uint32_t off, uint32_t blockLen) {
  // Searches for the first value above off, which steps over entries sharing the string. With 12,
  // 12, 20 the span of 12 ends at 20, and that of 20 at the block's end.
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (sorted[mid] <= off) lo = mid + 1;
    else hi = mid;
  }
  return lo < count ? sorted[lo] : blockLen;
}

// Tells whether writeLang would produce this ending by itself: one NUL and zeros up to a multiple
// of 4, or just the NUL for the last string. Anything else must be stored as a tail.
static bool isStandardEnding(const uint8_t* tail, uint32_t tailLen, uint32_t nulPos, bool atBlockEnd) {
  if (atBlockEnd) return tailLen == 1;
  // A NUL at 13 gives 16, so the ending is 3 bytes long; a NUL at 15 also gives 16 and needs no
  // padding.
  uint32_t aligned = (nulPos + 1 + 3) & ~3u;
  if (tailLen != aligned - nulPos) return false;
  for (uint32_t k = 0; k < tailLen; k++)
    if (tail[k]) return false;
  return true;
}

// b must have passed isLangBlock, which guarantees at least one entry and offsets inside the
// block. On failure lang is left partly filled for the caller to free.
static bool readLang(const uint8_t* b, uint32_t len, TcLang* lang) {
  uint32_t count = leU32(b);
  uint32_t table = 4 + 4 * count;
  uint32_t* sorted = (uint32_t*)malloc(count * sizeof(uint32_t));
  lang->entries = (TcEntry*)calloc(count, sizeof(TcEntry));
  if (!sorted || !lang->entries) {
    free(sorted);
    return false;
  }
  lang->count = (int)count;
  for (uint32_t i = 0; i < count; i++) sorted[i] = leU32(b + 4 + 4 * i);
  qsort(sorted, count, sizeof(uint32_t), cmpU32);
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; i++) {
    TcEntry* e = &lang->entries[i];
    uint32_t off = leU32(b + 4 + 4 * i);
    uint32_t end = spanEnd(sorted, count, off, len);
    const uint8_t* nul = (const uint8_t*)memchr(b + off, 0, end - off);
    uint32_t bodyEnd = nul ? (uint32_t)(nul - b) : end;
    // Entries with the same offset get the same slot, which is how writeLang knows to store their
    // string once.
    e->slot = off;
    e->bodyLen = bodyEnd - off;
    e->body = copyBytes(b + off, e->bodyLen, &ok);
    uint32_t tailLen = end - bodyEnd;
    // Without a NUL the tail may be empty but is still marked, so that writeLang does not add a
    // NUL that was not there.
    if (!nul || !isStandardEnding(b + bodyEnd, tailLen, bodyEnd, end == len)) {
      e->hasTail = 1;
      e->tailLen = tailLen;
      e->tail = copyBytes(b + bodyEnd, tailLen, &ok);
    }
  }
  if (ok && sorted[0] > table) {
    lang->gapLen = sorted[0] - table;
    lang->gap = copyBytes(b + table, lang->gapLen, &ok);
  }
  free(sorted);
  return ok;
}

int tcDocParse(const uint8_t* bytes, size_t length, TcDoc* doc, char* err, size_t errSize) {
  *doc = TcDoc{};
  bool ok = true;
  // Offsets are 32-bit, so a larger block cannot be a text file.
  if (length > 0xFFFFFFF0u) length = 0;
  if (isLangBlock(bytes, length)) {
    ok = readLang(bytes, (uint32_t)length, &doc->lang);
  } else if (isPackFile(bytes, length)) {
    int n = (int)(leU32(bytes) / 4);
    doc->isPack = 1;
    doc->parts = (TcPart*)calloc((size_t)n, sizeof(TcPart));
    ok = doc->parts != nullptr;
    // Set only once the array exists, as tcDocFree goes by this count.
    if (ok) doc->partCount = n;
    for (int i = 0; ok && i < n; i++) {
      uint32_t start = leU32(bytes + 4 * i);
      uint32_t end = i + 1 < n ? leU32(bytes + 4 * (i + 1)) : (uint32_t)length;
      TcPart* p = &doc->parts[i];
      if (isLangBlock(bytes + start, end - start)) {
        p->isLang = 1;
        ok = readLang(bytes + start, end - start, &p->lang);
      } else {
        // A part of another kind is kept byte for byte and written back as it is.
        p->rawLen = end - start;
        p->raw = copyBytes(bytes + start, p->rawLen, &ok);
      }
    }
  } else {
    tcErr(err, errSize, "not a lang file or lang pack");
    return -1;
  }
  if (!ok) {
    tcDocFree(doc);
    tcErr(err, errSize, "out of memory");
    return -1;
  }
  return 0;
}

static int cmpU64(const void* a, const void* b) {
  uint64_t x = *(const uint64_t*)a, y = *(const uint64_t*)b;
  return x < y ? -1 : x > y;
}

static void writeLang(TcBuf* out, const TcLang* lang) {
  int count = lang->count;
  // (slot, entry number) keys: the first entry of each slot represents it.
  uint64_t* order = (uint64_t*)malloc((size_t)count * sizeof(uint64_t));
  int* rep = (int*)malloc((size_t)count * sizeof(int));
  uint32_t* offs = (uint32_t*)malloc((size_t)count * sizeof(uint32_t));
  if (!order || !rep || !offs) {
    out->failed = 1;
    free(order), free(rep), free(offs);
    return;
  }
  // The slot fills the upper half, so sorting groups equal slots with the lowest entry number
  // first: slot 12, entry 3 becomes 0x0000000C00000003.
  for (int i = 0; i < count; i++) order[i] = (uint64_t)lang->entries[i].slot << 32 | (uint32_t)i;
  qsort(order, (size_t)count, sizeof(uint64_t), cmpU64);
  for (int k = 0; k < count; k++) {
    int i = (int)(uint32_t)order[k];
    bool sameAsPrev = k > 0 && order[k] >> 32 == order[k - 1] >> 32;
    rep[i] = sameAsPrev ? rep[(int)(uint32_t)order[k - 1]] : i;
  }
  // Offsets count from the start of this block, which inside a pack is not the start of the
  // buffer.
  size_t start = out->len;
  uint8_t word[4];
  leSet32(word, (uint32_t)count);
  tcBufPut(out, word, 4);
  size_t table = out->len;
  // Holds the place of the offset table, which is filled in below as each string's position
  // becomes known.
  for (int i = 0; i < count; i++) tcBufPut(out, "\0\0\0\0", 4);
  tcBufPut(out, lang->gap, lang->gapLen);
  for (int i = 0; i < count; i++) {
    const TcEntry* e = &lang->entries[i];
    if (rep[i] == i) {
      while ((out->len - start) % 4) tcBufByte(out, 0);
      offs[i] = (uint32_t)(out->len - start);
      tcBufPut(out, e->body, e->bodyLen);
      if (e->hasTail) tcBufPut(out, e->tail, e->tailLen);
      else tcBufByte(out, 0);
    } else {
      // The representative has the lowest number of its group, so its offset was set earlier in
      // this loop.
      offs[i] = offs[rep[i]];
    }
    // The address is worked out anew each time, because a write may have moved the buffer. After a
    // failure the table may not exist, so it is left alone.
    if (!out->failed) leSet32((uint8_t*)out->data + table + 4 * (size_t)i, offs[i]);
  }
  free(order), free(rep), free(offs);
}

uint8_t* tcDocBuild(const TcDoc* doc, size_t* outLength) {
  TcBuf out{};
  if (!doc->isPack) {
    writeLang(&out, &doc->lang);
  } else {
    for (int i = 0; i < doc->partCount; i++) tcBufPut(&out, "\0\0\0\0", 4);
    for (int i = 0; i < doc->partCount; i++) {
      const TcPart* p = &doc->parts[i];
      // Each part begins where the buffer ends at that moment; the parts follow one another with
      // no padding between them.
      if (!out.failed) leSet32((uint8_t*)out.data + 4 * (size_t)i, (uint32_t)out.len);
      if (p->isLang) writeLang(&out, &p->lang);
      else tcBufPut(&out, p->raw, p->rawLen);
    }
  }
  return (uint8_t*)tcBufTake(&out, outLength);
}

void tcDocFree(TcDoc* doc) {
  freeLang(&doc->lang);
  for (int i = 0; doc->parts && i < doc->partCount; i++) {
    freeLang(&doc->parts[i].lang);
    free(doc->parts[i].raw);
  }
  free(doc->parts);
  *doc = TcDoc{};
}

// The part must be -1 for a plain file and the number of a lang part for a pack. The pointer leads
// into doc and lasts no longer than it.
TcLang* tcDocLang(TcDoc* doc, int part) {
  if (!doc->isPack) return part == -1 ? &doc->lang : nullptr;
  if (part < 0 || part >= doc->partCount || !doc->parts[part].isLang) return nullptr;
  return &doc->parts[part].lang;
}

// Answers a new string for the caller to free, or null for a bad index or lack of memory. The
// stored tail is not part of the text.
char* tcEntryText(const TcLang* lang, int index) {
  if (index < 0 || index >= lang->count) return nullptr;
  return tcDecode(lang->entries[index].body, lang->entries[index].bodyLen);
}

char* tcSpeakerLabel(const TcLang* lang, int index) {
  char* text = tcEntryText(lang, index);
  if (!text) return nullptr;
  char* label = nullptr;
  // 6 is the length of the marker: {0207}Guardia{0207}Hola gives Guardia. Without a second marker
  // there is no label and the answer is null.
  if (strncmp(text, "{0207}", 6) == 0) {
    const char* close = strstr(text + 6, "{0207}");
    if (close) label = strndup(text + 6, (size_t)(close - (text + 6)));
  }
  free(text);
  return label;
}

int tcSetText(TcLang* lang, int index, const char* text, char* err, size_t errSize) {
  if (index < 0 || index >= lang->count) {
    tcErr(err, errSize, "index out of range (0..%d)", lang->count - 1);
    return -1;
  }
  uint8_t* body;
  size_t len;
  // Encoding comes before any change, so a text that is refused leaves the entry as it was, with
  // the reason already in err.
  if (tcEncode(text, &body, &len, err, errSize) != 0) return -1;
  uint32_t top = 0;
  for (int i = 0; i < lang->count; i++)
    if (lang->entries[i].slot > top) top = lang->entries[i].slot;
  TcEntry* e = &lang->entries[index];
  free(e->body);
  free(e->tail);
  e->body = body;
  e->bodyLen = (uint32_t)len;
  e->hasTail = 0;
  e->tail = nullptr;
  e->tailLen = 0;
  // A slot no other entry has detaches this one from strings it shared. With slots 12, 12, 20,
  // setting entry 1 gives it 21 and entry 0 keeps its text. From here on the slot is only a tag,
  // not an offset.
  e->slot = top + 1;
  return 0;
}
