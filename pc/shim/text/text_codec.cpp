// Game text codec: game-encoded bytes <-> UTF-8 with escapes for every byte
// the tables do not name, so that any byte string survives a round trip.
#include "pc/text_codec.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns encoded game strings into editable UTF-8 text and back, on top of a growing byte buffer
// that remembers a failure instead of reporting it at each write. Decoding takes one byte or a
// 01/02 pair at a time; encoding tries a brace escape, then the single-byte characters, then this
// table, which both directions search. tcPrettify suits decoded text, and tcUglify must run before
// encoding, since the encoder knows only hexadecimal escapes. A run of writes can wait for
// tcBufTake to learn whether it failed.
const TcExt kExt[74] = {
    {0x01, 0x0020}, {0x04, 0x002C}, {0x05, 0x002E}, {0x07, 0x003A}, {0x08, 0x003B}, {0x0B, 0x005E},
    {0x0C, 0x005F}, {0x0F, 0x002F}, {0x12, 0x22EF}, {0x13, 0x0027}, {0x14, 0x0022}, {0x15, 0x0028},
    {0x16, 0x0029}, {0x19, 0x002B}, {0x1A, 0x002D}, {0x1C, 0x003D}, {0x1D, 0x003C}, {0x1E, 0x003E},
    {0x2A, 0x0025}, {0x2B, 0x0026}, {0x3B, 0x00A1}, {0x3D, 0x00A7}, {0x3E, 0x00B5}, {0x3F, 0x00BF},
    {0x40, 0x00C3}, {0x41, 0x00C4}, {0x43, 0x00C6}, {0x44, 0x00C7}, {0x45, 0x00D1}, {0x46, 0x00D5},
    {0x47, 0x00D6}, {0x48, 0x00D8}, {0x49, 0x00DC}, {0x4A, 0x03B2}, {0x4B, 0x00E0}, {0x4C, 0x00E2},
    {0x4D, 0x00E3}, {0x4E, 0x00E4}, {0x4F, 0x00E7}, {0x50, 0x00E8}, {0x51, 0x00E9}, {0x52, 0x00EA},
    {0x53, 0x00EB}, {0x54, 0x00EC}, {0x55, 0x00EE}, {0x56, 0x00EF}, {0x57, 0x00F1}, {0x58, 0x00F2},
    {0x59, 0x00F4}, {0x5A, 0x00F5}, {0x5B, 0x00F6}, {0x5C, 0x00F9}, {0x5D, 0x00FB}, {0x5E, 0x00FC},
    {0x5F, 0x00E1}, {0x60, 0x00ED}, {0x61, 0x00F3}, {0x62, 0x00FA}, {0x63, 0x00C2}, {0x64, 0x00CA},
    {0x65, 0x00D4}, {0x66, 0x00CB}, {0x67, 0x00CF}, {0x68, 0x00C1}, {0x69, 0x00C9}, {0x6A, 0x00CD},
    {0x6B, 0x00D3}, {0x6C, 0x00DA}, {0x6D, 0x00C0}, {0x6E, 0x00C8}, {0x6F, 0x00CC}, {0x70, 0x00D2},
    {0x71, 0x00D9}, {0x72, 0x00BA},
};

static const int kExtRows = (int)(sizeof kExt / sizeof kExt[0]);

// Keeps a NUL after the bytes, not counted in len, hence the extra one in the size test. Once
// failed is set, later writes do nothing.
void tcBufPut(TcBuf* b, const void* bytes, size_t n) {
  if (b->failed) return;
  if (b->len + n + 1 > b->cap) {
    size_t need = b->len + n + 1;
    size_t cap = b->cap;
    // Starts at 256 or 512 and doubles until the request fits: 300 bytes into an empty buffer need
    // 301 and get 512.
    if (cap == 0) cap = need <= 256 ? 256 : 512;
    while (cap < need) cap *= 2;
    // When realloc fails the old block still belongs to data, so tcBufTake or a caller that gives
    // up must free it.
    char* grown = (char*)realloc(b->data, cap);
    if (!grown) {
      b->failed = 1;
      return;
    }
    b->data = grown;
    b->cap = cap;
  }
  // An absent gap in writeLang arrives as a null pointer with length 0, so memcpy is skipped while
  // the terminator is still written.
  if (n) memcpy(b->data + b->len, bytes, n);
  b->len += n;
  b->data[b->len] = 0;
}

void tcBufByte(TcBuf* b, uint8_t c) { tcBufPut(b, &c, 1); }

void tcBufStr(TcBuf* b, const char* s) { tcBufPut(b, s, strlen(s)); }

void tcBufFmt(TcBuf* b, const char* fmt, ...) {
  char small[256];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) {
    b->failed = 1;
    return;
  }
  if ((size_t)n < sizeof small) {
    tcBufPut(b, small, (size_t)n);
    return;
  }
  char* big = (char*)malloc((size_t)n + 1);
  if (!big) {
    b->failed = 1;
    return;
  }
  // The first pass used up the argument list, so it is started again.
  va_start(ap, fmt);
  vsnprintf(big, (size_t)n + 1, fmt, ap);
  va_end(ap);
  tcBufPut(b, big, (size_t)n);
  free(big);
}

char* tcBufTake(TcBuf* b, size_t* outLen) {
  // Putting nothing forces an allocation, so an untouched buffer comes out as an empty string and
  // null is left to mean failure.
  if (!b->failed) tcBufPut(b, "", 0);
  char* out = b->failed ? nullptr : b->data;
  if (!out) free(b->data);
  if (outLen) *outLen = out ? b->len : 0;
  *b = TcBuf{};
  return out;
}

void tcErr(char* err, size_t errSize, const char* fmt, ...) {
  if (!err || errSize == 0) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(err, errSize, fmt, ap);
  va_end(ap);
}

static int extCodePoint(uint8_t code) {
  for (int i = 0; i < kExtRows; i++)
    if (kExt[i].b == code) return kExt[i].cp;
  return -1;
}

// The table holds neither brace, so a '{' that opens no valid escape is refused by tcEncode as a
// character without an encoding.
static int extCode(uint32_t cp) {
  for (int i = 0; i < kExtRows; i++)
    if (kExt[i].cp == cp) return kExt[i].b;
  return -1;
}

// Three bytes are enough: the largest code point in the table is U+22EF, which becomes E2 8B AF.
static void putUtf8(TcBuf* b, uint32_t cp) {
  uint8_t u[3];
  if (cp < 0x80) {
    tcBufByte(b, (uint8_t)cp);
  } else if (cp < 0x800) {
    u[0] = (uint8_t)(0xC0 | (cp >> 6));
    u[1] = (uint8_t)(0x80 | (cp & 0x3F));
    tcBufPut(b, u, 2);
  } else {
    u[0] = (uint8_t)(0xE0 | (cp >> 12));
    u[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
    u[2] = (uint8_t)(0x80 | (cp & 0x3F));
    tcBufPut(b, u, 3);
  }
}

// The character of a byte that stands alone, or 0 when it has none.
static char singleChar(uint8_t a) {
  // Digits, capitals and small letters each lie a fixed distance from ASCII: 0x04 + 0x2C is '0',
  // 0x0E + 0x33 is 'A', 0x28 + 0x39 is 'a'. tcEncode subtracts the same numbers, so both must
  // change together.
  if (a >= 0x04 && a <= 0x0D) return (char)(a + 0x2C);
  if (a >= 0x0E && a <= 0x27) return (char)(a + 0x33);
  if (a >= 0x28 && a <= 0x41) return (char)(a + 0x39);
  if (a == 0xE6) return '?';
  if (a == 0xE7) return '!';
  if (a == 0xE9) return '~';
  return 0;
}

char* tcDecode(const uint8_t* bytes, size_t length) {
  TcBuf out{};
  size_t i = 0;
  while (i < length) {
    uint8_t a = bytes[i];
    // 01 and 02 take the next byte with them: 02 07 gives {0207}. As the last byte either one
    // falls through to a one-byte escape, so a final 02 gives {02}.
    if ((a == 1 || a == 2) && i + 1 < length) {
      uint8_t b = bytes[i + 1];
      int cp = a == 1 ? extCodePoint(b) : -1;
      if (cp >= 0)
        putUtf8(&out, (uint32_t)cp);
      else if (a == 2 && b == 1)
        tcBufByte(&out, '\n');
      else
        tcBufFmt(&out, "{%02x%02x}", a, b);
      i += 2;
      continue;
    }
    char c = singleChar(a);
    if (c)
      tcBufByte(&out, (uint8_t)c);
    else
      tcBufFmt(&out, "{%02x}", a);
    i++;
  }
  return tcBufTake(&out, nullptr);
}

static int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Length of a lower-case escape "{xx}" or "{xxxx}" at s (0 when none), with
// its bytes.
static int escapeAt(const char* s, uint8_t* out) {
  if (s[0] != '{') return 0;
  int h[4];
  // The count stops at the first character that is no digit, the NUL included, so s[5] is read
  // only after four digits and s[3] only after two.
  int n = 0;
  while (n < 4 && (h[n] = hexVal(s[1 + n])) >= 0) n++;
  if (n == 4 && s[5] == '}') {
    out[0] = (uint8_t)(h[0] << 4 | h[1]);
    out[1] = (uint8_t)(h[2] << 4 | h[3]);
    return 6;
  }
  if (n >= 2 && s[3] == '}') {
    out[0] = (uint8_t)(h[0] << 4 | h[1]);
    return 4;
  }
  return 0;
}

// Decodes one UTF-8 sequence whose lead byte is 0x80 or more; answers its
// length, or 0 when it is refused.
static int utf8At(const uint8_t* s, uint32_t* cp) {
  uint8_t a = s[0];
  int more;
  uint32_t v, min;
  if (a >= 0xC2 && a <= 0xDF) {
    more = 1, v = a & 0x1F, min = 0x80;
  } else if (a >= 0xE0 && a <= 0xEF) {
    more = 2, v = a & 0x0F, min = 0x800;
  } else if (a >= 0xF0 && a <= 0xF4) {
    more = 3, v = a & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (int k = 1; k <= more; k++) {
    // A NUL lies outside this range, so a sequence cut off by the end of the text stops here
    // without reading on.
    if (s[k] < 0x80 || s[k] > 0xBF) return 0;
    v = v << 6 | (s[k] & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return more + 1;
}

int tcEncode(const char* text, uint8_t** outBytes, size_t* outLength, char* err, size_t errSize) {
  *outBytes = nullptr;
  *outLength = 0;
  // The outputs stay null and 0 on failure. On success the caller owns the bytes; empty text gives
  // length 0 with a pointer that is not null.
  TcBuf out{};
  const uint8_t* s = (const uint8_t*)text;
  size_t i = 0;
  while (s[i]) {
    uint8_t esc[2];
    int n = escapeAt(text + i, esc);
    if (n) {
      // A NUL would end the game's string there and silently cut the rest.
      if (esc[0] == 0 || (n == 6 && esc[1] == 0)) {
        free(out.data);
        tcErr(err, errSize, "%.*s would put a NUL into a game string (position %zu)", n, text + i, i);
        return -1;
      }
      tcBufPut(&out, esc, n == 6 ? 2 : 1);
      i += (size_t)n;
      continue;
    }
    uint32_t cp = s[i];
    int len = 1;
    if (cp >= 0x80) {
      len = utf8At(s + i, &cp);
      if (!len) {
        free(out.data);
        tcErr(err, errSize, "invalid UTF-8 at position %zu", i);
        return -1;
      }
    } else {
      char c = (char)cp;
      uint8_t one = 0;
      if (c >= '0' && c <= '9') one = (uint8_t)(c - 0x2C);
      else if (c >= 'A' && c <= 'Z') one = (uint8_t)(c - 0x33);
      else if (c >= 'a' && c <= 'z') one = (uint8_t)(c - 0x39);
      else if (c == '!') one = 0xE7;
      else if (c == '?') one = 0xE6;
      else if (c == '~') one = 0xE9;
      if (one) {
        tcBufByte(&out, one);
        i++;
        continue;
      }
      if (c == '\n') {
        tcBufPut(&out, "\x02\x01", 2);
        i++;
        continue;
      }
    }
    // What has no single-byte form is written as 01 and its table code: a comma becomes 01 04.
    int code = extCode(cp);
    if (code < 0) {
      free(out.data);
      tcErr(err, errSize, "character U+%04X has no encoding (position %zu)", (unsigned)cp, i);
      return -1;
    }
    tcBufByte(&out, 1);
    tcBufByte(&out, (uint8_t)code);
    i += (size_t)len;
  }
  size_t n = 0;
  char* data = tcBufTake(&out, &n);
  if (!data) {
    tcErr(err, errSize, "out of memory");
    return -1;
  }
  *outBytes = (uint8_t*)data;
  *outLength = n;
  return 0;
}

// Replaces every `from` by `to`, left to right without overlap, in a new copy.
static char* replaceAll(const char* text, const char* from, const char* to) {
  TcBuf out{};
  // from must not be empty, or strstr would match at p each time and the loop would not advance.
  size_t fromLen = strlen(from);
  const char* p = text;
  const char* hit;
  while ((hit = strstr(p, from)) != nullptr) {
    tcBufPut(&out, p, (size_t)(hit - p));
    tcBufStr(&out, to);
    p = hit + fromLen;
  }
  tcBufStr(&out, p);
  return tcBufTake(&out, nullptr);
}

static char* replaceInOrder(const char* text, const char* const (*pairs)[2], int count) {
  char* cur = strdup(text);
  for (int k = 0; cur && k < count; k++) {
    char* next = replaceAll(cur, pairs[k][0], pairs[k][1]);
    free(cur);
    cur = next;
  }
  return cur;
}

char* tcPrettify(const char* text) {
  static const char* const order[3][2] = {
      {"{0202}{0202}{03}", "{pagina}"}, {"{0202}{02}", "{fin}"}, {"{0207}", "{hablante}"}};
  return replaceInOrder(text, order, 3);
}

char* tcUglify(const char* text) {
  // {fin} ends in a lone 02, which tcDecode reads as such only in last position. With an A behind
  // it, the bytes come back as {0202}{020e}.
  static const char* const order[3][2] = {
      {"{hablante}", "{0207}"}, {"{pagina}", "{0202}{0202}{03}"}, {"{fin}", "{0202}{02}"}};
  return replaceInOrder(text, order, 3);
}

int tcTextFault(const char* text, char* why, size_t cap) {
  char* raw = tcUglify(text);
  uint8_t* bytes = nullptr;
  size_t n = 0;
  char err[200] = "";
  // A trial encoding whose bytes are thrown away. err stays empty when tcUglify gives null, hence
  // the general message below.
  const int bad = !raw || tcEncode(raw, &bytes, &n, err, sizeof err) != 0;
  free(raw);
  free(bytes);
  if (bad) tcErr(why, cap, "%s", err[0] ? err : "the text codec cannot encode it");
  return bad;
}

// Splits {speaker-of:menu:12}Hola into the name menu, entry 12 and a rest that points at Hola
// inside text. An answer of 0 covers both ordinary text and a broken reference; *outMalformed
// tells them apart.
int tcSpeakerRef(const char* text, char* fileName, size_t fileCap, int* outEntry, const char** outRest,
                 int* outMalformed) {
  static const char kPrefix[] = "{speaker-of:";
  const size_t prefixLen = sizeof kPrefix - 1;
  if (outMalformed) *outMalformed = 0;
  if (!text || strncmp(text, kPrefix, prefixLen) != 0) return 0;
  const char* name = text + prefixLen;
  const char* colon = strchr(name, ':');
  const char* brace = strchr(name, '}');
  size_t nameLen = colon ? (size_t)(colon - name) : 0;
  size_t figures = colon && brace ? (size_t)(brace - colon - 1) : 0;
  // The subtraction for figures wraps when the brace comes before the colon, which colon < brace
  // rejects. fileCap must leave room for the NUL, and six figures keep entry at 999999 or less.
  bool ok = colon && brace && colon < brace && nameLen > 0 && nameLen < fileCap && figures >= 1 && figures <= 6;
  int entry = 0;
  for (size_t k = 0; ok && k < figures; k++) {
    char c = colon[1 + k];
    if (c < '0' || c > '9') ok = false;
    entry = entry * 10 + (c - '0');
  }
  if (!ok) {
    if (outMalformed) *outMalformed = 1;
    return 0;
  }
  memcpy(fileName, name, nameLen);
  fileName[nameLen] = 0;
  *outEntry = entry;
  *outRest = brace + 1;
  return 1;
}
