// text-v1: written in one fixed layout, read by a strict JSON reader of its
// own whose messages name the line and column where a document goes wrong,
// in the words of every reader of a mod's JSON.
#include "pc/text_doc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/ext_json.h"
#include "pc/text_codec.h"

// Writes the strings of a document as JSON and reads such JSON back into it. On the way out each
// entry is decoded, prettified and quoted into one buffer. On the way in tcJsonParse moves a
// single cursor through nested containers, whose callbacks pick out known keys and collect
// entries; the first fault is kept and everything above it unwinds on false. tcApplyJson then
// uglifies each collected text and sets it in an already parsed document, so the JSON must fit
// that document's parts and indexes. The caller releases a parsed result with tcJsonFree.
static void putJsonString(TcBuf* out, const char* s) {
  tcBufByte(out, '"');
  for (const uint8_t* p = (const uint8_t*)s; *p; p++) {
    switch (*p) {
      case '"': tcBufStr(out, "\\\""); break;
      case '\\': tcBufStr(out, "\\\\"); break;
      case '\t': tcBufStr(out, "\\t"); break;
      case '\n': tcBufStr(out, "\\n"); break;
      case '\r': tcBufStr(out, "\\r"); break;
      default:
        // p is unsigned, so UTF-8 bytes of 0x80 and more are not taken for control characters and
        // go out unchanged.
        if (*p < 0x20) tcBufFmt(out, "\\u%04x", *p);
        else tcBufByte(out, *p);
    }
  }
  tcBufByte(out, '"');
}

// part is -1 for a plain lang file, and the "part" line is then left out; jpEntry assumes the same
// -1 when the key is missing. first is shared by the calls for all parts of a pack, so the commas
// run on from one part to the next.
static void putLangEntries(TcBuf* out, const TcLang* lang, int part, bool* first) {
  for (int i = 0; i < lang->count; i++) {
    char* decoded = tcEntryText(lang, i);
    char* text = decoded ? tcPrettify(decoded) : nullptr;
    free(decoded);
    if (!text) {
      // Marking the buffer as failed makes tcBufTake in tcDocToJson answer null, so no shortened
      // document gets out.
      out->failed = 1;
      return;
    }
    if (!*first) tcBufByte(out, ',');
    *first = false;
    tcBufFmt(out, "\n  {\n   \"index\": %d", i);
    if (part >= 0) tcBufFmt(out, ",\n   \"part\": %d", part);
    tcBufStr(out, ",\n   \"text\": ");
    putJsonString(out, text);
    tcBufStr(out, "\n  }");
    free(text);
  }
}

char* tcDocToJson(const TcDoc* doc, const char* fileName) {
  TcBuf out{};
  bool first = true;
  tcBufStr(&out, "{\n \"file\": ");
  putJsonString(&out, fileName);
  tcBufStr(&out, ",\n \"format\": ");
  putJsonString(&out, "text-v1");
  tcBufStr(&out, ",\n \"strings\": [");
  if (!doc->isPack) {
    putLangEntries(&out, &doc->lang, -1, &first);
  } else {
    // Parts that are not lang blocks are passed over but keep their number, so the part values
    // written can have gaps.
    for (int i = 0; i < doc->partCount; i++)
      if (doc->parts[i].isLang) putLangEntries(&out, &doc->parts[i].lang, i, &first);
  }
  tcBufStr(&out, "\n ]\n}\n");
  return tcBufTake(&out, nullptr);
}

// ---- reading ----

enum { JP_MAX_DEPTH = 32, JP_FIRST_ROOM = 64 };

struct Jp {
  const char* s;
  size_t n;
  size_t i;
  TcJson* json;
  // The capacity of json->strings, in entries; json->count is how many are in use.
  int room;
  char msg[EXT_WHY_MAX];
  // Byte offset of the first fault. tcJsonParse turns it into line and column, and jpMember
  // compares it with the start of a value.
  size_t at;
  bool failed;
  bool placed;  // msg says its own place (a string not closed)
};

// Only the first fault is recorded, since later ones are its consequences. The constant false lets
// callers report and return in one statement.
static bool jpFail(Jp* p, size_t at, const char* msg) {
  if (!p->failed) {
    snprintf(p->msg, sizeof p->msg, "%s", msg);
    p->at = at;
    p->failed = true;
  }
  return false;
}

// A string that opens at byte open and that a line break or the end of the
// text reaches first: said where it opens.
static bool jpNotClosed(Jp* p, size_t open, bool lineEnds) {
  // Without this test, placed would be set for an earlier message that does not name its own
  // place.
  if (p->failed) return false;
  char words[EXT_WHY_MAX];
  extNotClosed(words, sizeof words, p->s, open, lineEnds);
  jpFail(p, open, words);
  p->placed = true;
  return false;
}

static void jpWs(Jp* p) {
  while (p->i < p->n && (p->s[p->i] == ' ' || p->s[p->i] == '\t' || p->s[p->i] == '\r' || p->s[p->i] == '\n'))
    p->i++;
}

// The cast keeps bytes of 0x80 and more positive, so that -1 can mean only the end of the text.
static int jpPeek(Jp* p) { return p->i < p->n ? (uint8_t)p->s[p->i] : -1; }

static bool jpExpect(Jp* p, char c) {
  if (jpPeek(p) == (uint8_t)c) {
    p->i++;
    return true;
  }
  char msg[16];
  snprintf(msg, sizeof msg, "expected '%c'", c);
  return jpFail(p, p->i, msg);
}

static int jpHex4(const char* s) {
  int v = 0;
  for (int k = 0; k < 4; k++) {
    char c = s[k];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v << 4 | d;
  }
  return v;
}

// A \u escape at p->i (the backslash); answers its value or -1.
static int jpUnicode(Jp* p) {
  // Needs all six bytes, backslash, u and four digits, inside the text before any digit is read.
  if (p->i + 6 > p->n) return -1;
  return jpHex4(p->s + p->i + 2);
}

// Unlike the codec's own UTF-8 writer this one has a four-byte form, because a surrogate pair can
// name a code point above U+FFFF.
static void putCodePoint(TcBuf* b, uint32_t cp) {
  uint8_t u[4];
  if (cp < 0x80) {
    tcBufByte(b, (uint8_t)cp);
  } else if (cp < 0x800) {
    u[0] = (uint8_t)(0xC0 | cp >> 6), u[1] = (uint8_t)(0x80 | (cp & 0x3F));
    tcBufPut(b, u, 2);
  } else if (cp < 0x10000) {
    u[0] = (uint8_t)(0xE0 | cp >> 12), u[1] = (uint8_t)(0x80 | (cp >> 6 & 0x3F)), u[2] = (uint8_t)(0x80 | (cp & 0x3F));
    tcBufPut(b, u, 3);
  } else {
    u[0] = (uint8_t)(0xF0 | cp >> 18), u[1] = (uint8_t)(0x80 | (cp >> 12 & 0x3F));
    u[2] = (uint8_t)(0x80 | (cp >> 6 & 0x3F)), u[3] = (uint8_t)(0x80 | (cp & 0x3F));
    tcBufPut(b, u, 4);
  }
}

static bool jpEscape(Jp* p, TcBuf* out, size_t open) {
  size_t at = p->i;
  if (at + 1 >= p->n) return jpNotClosed(p, open, false);
  char c = p->s[at + 1];
  // The two strings run in parallel: the position of the letter in from picks the byte in to, so
  // 'n' at position 5 gives a line feed.
  static const char from[] = "\"\\/bfnrt";
  static const char to[] = "\"\\/\b\f\n\r\t";
  // strchr also finds the terminator, so a NUL after the backslash has to be kept out or it would
  // count as a known escape.
  const char* hit = c ? strchr(from, c) : nullptr;
  if (hit) {
    tcBufByte(out, (uint8_t)to[hit - from]);
    p->i += 2;
    return true;
  }
  if (c != 'u') return jpFail(p, at, "bad escape in a string");
  int cp = jpUnicode(p);
  if (cp < 0) return jpFail(p, at, "bad \\u escape");
  // The texts are passed on as NUL-terminated strings, so a NUL inside one would hide what follows
  // it.
  if (cp == 0) return jpFail(p, at, "\\u0000 is not allowed");
  p->i += 6;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return jpFail(p, at, "lone surrogate");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // The cursor is already past the first half, so jpUnicode reads the second one here. Anything
    // but a low surrogate is reported at the first half.
    int low = p->i + 1 < p->n && p->s[p->i] == '\\' && p->s[p->i + 1] == 'u' ? jpUnicode(p) : -1;
    if (low < 0xDC00 || low > 0xDFFF) return jpFail(p, at, "lone surrogate");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    p->i += 6;
  }
  putCodePoint(out, (uint32_t)cp);
  return true;
}

// Reads a string into a new buffer (or discards it when out is null).
static bool jpString(Jp* p, char** out) {
  const size_t open = p->i;
  if (jpPeek(p) != '"') return jpFail(p, p->i, "expected a string");
  p->i++;
  TcBuf buf{};
  bool ok = true;
  for (;;) {
    if (p->i >= p->n || p->s[p->i] == '\n' || p->s[p->i] == '\r') {
      ok = jpNotClosed(p, open, p->i < p->n);
      break;
    }
    uint8_t c = (uint8_t)p->s[p->i];
    if (c == '"') {
      p->i++;
      break;
    }
    // This also refuses a raw NUL, so a finished text ends only at its own terminator.
    if (c < 0x20) {
      ok = jpFail(p, p->i, "control character in a string");
      break;
    }
    if (c == '\\') {
      if (!(ok = jpEscape(p, &buf, open))) break;
      continue;
    }
    tcBufByte(&buf, c);
    p->i++;
  }
  size_t at = p->i;
  char* text = tcBufTake(&buf, nullptr);
  if (ok && !text) ok = jpFail(p, at, "out of memory");
  // Replaces what *out held, which must therefore be null or a heap string. On failure *out keeps
  // its old value.
  if (ok && out) {
    free(*out);
    *out = text;
  } else {
    free(text);
  }
  return ok;
}

static bool jpInt(Jp* p, int* out) {
  size_t start = p->i;
  bool negative = jpPeek(p) == '-';
  if (negative) p->i++;
  long long v = 0;
  size_t figures = 0;
  while (p->i < p->n && p->s[p->i] >= '0' && p->s[p->i] <= '9') {
    // Digits stop being added once v passes the limit, so it cannot overflow, yet they are still
    // consumed. 12345678901 stops at 1234567890 and is then refused as too large.
    if (v <= 1000000000) v = v * 10 + (p->s[p->i] - '0');
    p->i++, figures++;
  }
  int next = jpPeek(p);
  // Reported at the first byte of the number, which is what makes jpMember put the key in front of
  // the message.
  if (!figures || next == '.' || next == 'e' || next == 'E') return jpFail(p, start, "expected an integer");
  if (v > 1000000000) return jpFail(p, start, "number too large");
  *out = (int)(negative ? -v : v);
  return true;
}

static bool jpSkip(Jp* p, int depth);

// Walks the members or elements of a container opened at p->i, handing each
// value to `member`; keys are read into *key when the container is an object.
template <typename F>
static bool jpContainer(Jp* p, char open, int depth, F member) {
  if (depth > JP_MAX_DEPTH) return jpFail(p, p->i, "nesting too deep");
  char close = open == '{' ? '}' : ']';
  if (!jpExpect(p, open)) return false;
  jpWs(p);
  if (jpPeek(p) == close) {
    p->i++;
    return true;
  }
  // Remembers the keys of this one object; a nested object gets its own set, so the same key may
  // appear at different levels.
  ExtKeys seen;
  for (;;) {
    jpWs(p);
    char* key = nullptr;
    if (open == '{') {
      size_t at = p->i;
      if (jpPeek(p) != '"') return jpFail(p, at, "expected a key in quotes");
      bool ok = jpString(p, &key);
      if (ok && extKeyAgain(&seen, key)) {
        char words[EXT_WHY_MAX];
        extKeyTwice(words, sizeof words, key);
        ok = jpFail(p, at, words);
      }
      if (ok) jpWs(p);
      if (!ok || !jpExpect(p, ':')) {
        free(key);
        return false;
      }
      jpWs(p);
    }
    // The key is freed right after the call, so member must copy what it wants to keep. For arrays
    // it gets null.
    bool ok = member(key);
    free(key);
    if (!ok) return false;
    jpWs(p);
    if (jpPeek(p) == ',') {
      p->i++;
      // The next round demands another key or value, so a comma just before the closing bracket is
      // an error.
      continue;
    }
    if (jpPeek(p) == close) {
      p->i++;
      return true;
    }
    char msg[24];
    snprintf(msg, sizeof msg, "expected ',' or '%c'", close);
    return jpFail(p, p->i, msg);
  }
}

// c > 0 shuts out the end of the text and also a NUL, which strchr would find as the terminator of
// the list.
static bool isRunChar(int c) { return c > 0 && strchr("+-.0123456789eEtruefalsn", c) != nullptr; }

static bool jpSkip(Jp* p, int depth) {
  int c = jpPeek(p);
  if (c < 0) return jpFail(p, p->i, "expected a value");
  if (c == '{' || c == '[')
    return jpContainer(p, (char)c, depth, [&](const char*) { return jpSkip(p, depth + 1); });
  if (c == '"') return jpString(p, nullptr);
  // Numbers, true, false and null are passed over as one run of letters and signs; the spelling is
  // not checked, as the value is dropped.
  if (!isRunChar(c)) return jpFail(p, p->i, "expected a value");
  while (isRunChar(jpPeek(p))) p->i++;
  return true;
}

// Reads the value of member key with read; a value of the wrong kind (a
// fault at its first byte) is said with the key.
template <class F>
static bool jpMember(Jp* p, const char* key, F read) {
  jpWs(p);
  const size_t start = p->i;
  if (read()) return true;
  // A fault further inside, such as a bad escape in the middle of a text, has a more exact place
  // and keeps its message as it is.
  if (p->failed && !p->placed && p->at == start) {
    char msg[EXT_WHY_MAX];
    // Built in a second buffer because snprintf must not read from the buffer it is writing to.
    snprintf(msg, sizeof msg, "\"%s\": %s", key, p->msg);
    snprintf(p->msg, sizeof p->msg, "%s", msg);
  }
  return false;
}

static bool jpEntry(Jp* p) {
  int c = jpPeek(p);
  if (c < 0) return jpFail(p, p->i, "expected a value");
  size_t start = p->i;
  if (c != '{') return jpFail(p, start, "string entry without index and text");
  p->i++;
  jpWs(p);
  if (jpPeek(p) == '}') return jpFail(p, p->i, "string entry without index and text");
  // The look inside was only to catch {} with a better message; jpContainer expects to stand on
  // the opening brace.
  p->i = start;
  TcJsonString e{0, -1, nullptr};
  bool hasIndex = false;
  static const char* const kKeys[] = {"index", "part", "text"};
  char typo[2][48] = {};  // keys that look like "index" or "text" typed wrong
  bool ok = jpContainer(p, '{', 3, [&](const char* key) {
    if (strcmp(key, "index") == 0) return hasIndex = jpMember(p, key, [&] { return jpInt(p, &e.index); });
    if (strcmp(key, "part") == 0) return jpMember(p, key, [&] { return jpInt(p, &e.part); });
    if (strcmp(key, "text") == 0) return jpMember(p, key, [&] { return jpString(p, &e.text); });
    const char* near = extNearest(key, kKeys, 3);
    // The pointer comparison serves as the slot number, 0 for "index" and 1 for "text". The first
    // lookalike of each is kept; "part" is optional, so one that resembles it is not recorded.
    if (near && near != kKeys[1] && !typo[near == kKeys[2]][0]) snprintf(typo[near == kKeys[2]], 48, "%s", key);
    return jpSkip(p, 4);
  });
  if (ok && (!hasIndex || !e.text)) {
    const int k = !hasIndex && typo[0][0] ? 0 : !e.text && typo[1][0] ? 1 : -1;
    char msg[EXT_WHY_MAX], hint[80];
    if (k >= 0)
      snprintf(msg, sizeof msg, "string entry needs index and text; unknown key \"%s\"%s", typo[k],
               extDidYouMean(hint, sizeof hint, typo[k], kKeys, 3));
    else
      snprintf(msg, sizeof msg, "string entry needs index and text");
    // jpContainer has just consumed the closing brace, so one byte back places the message on it.
    ok = jpFail(p, p->i - 1, msg);
  }
  TcJson* j = p->json;
  if (ok && j->count == p->room) {
    // Room grows 64, 128, 256 and so on. If realloc fails, the old array stays in j->strings for
    // tcJsonFree to release.
    int room = p->room ? p->room * 2 : JP_FIRST_ROOM;
    TcJsonString* grown = (TcJsonString*)realloc(j->strings, (size_t)room * sizeof *grown);
    if (grown) j->strings = grown, p->room = room;
    else ok = jpFail(p, p->i, "out of memory");
  }
  if (!ok) {
    free(e.text);
    return false;
  }
  // Ownership of e.text passes to the array here; the failure path above frees it instead.
  j->strings[j->count++] = e;
  return true;
}

// Keeps the array itself, so the capacity noted in Jp still matches it.
static void dropStrings(TcJson* j) {
  for (int k = 0; k < j->count; k++) free(j->strings[k].text);
  j->count = 0;
}

int tcJsonParse(const char* text, size_t length, TcJson* json, char* err, size_t errSize) {
  *json = TcJson{};
  Jp p{};
  p.s = text;
  p.n = length;
  p.json = json;
  p.i = extBomLength(text, length);
  bool sawStrings = false;
  bool ok;
  jpWs(&p);
  if (jpPeek(&p) == '{') {
    size_t open = p.i;
    p.i++;
    jpWs(&p);
    if (jpPeek(&p) == '}') jpFail(&p, p.i, "missing \"strings\"");
    p.i = open;
  }
  static const char* const kTop[] = {"file", "format", "strings"};
  char typo[48] = "";  // a key that looks like "strings" typed wrong
  ok = !p.failed && jpContainer(&p, '{', 1, [&](const char* key) {
    if (strcmp(key, "file") == 0) return jpMember(&p, key, [&] { return jpString(&p, &json->file); });
    if (strcmp(key, "format") == 0) return jpMember(&p, key, [&] { return jpString(&p, &json->format); });
    if (strcmp(key, "strings") != 0) {
      if (!typo[0] && extNearest(key, kTop, 3) == kTop[2]) snprintf(typo, sizeof typo, "%s", key);
      return jpSkip(&p, 2);
    }
    sawStrings = true;
    dropStrings(json);
    return jpMember(&p, key, [&] { return jpContainer(&p, '[', 2, [&](const char*) { return jpEntry(&p); }); });
  });
  if (ok) {
    jpWs(&p);
    if (p.i < p.n) ok = jpFail(&p, p.i, "text after the object");
  }
  if (ok && !sawStrings) {
    // Frees what was read. The hint below still works, because typo holds its own copy of the key.
    tcJsonFree(json);
    char hint[80];
    if (typo[0])
      tcErr(err, errSize, "JSON: missing \"strings\"; unknown key \"%s\"%s", typo,
            extDidYouMean(hint, sizeof hint, typo, kTop, 3));
    else
      tcErr(err, errSize, "JSON: missing \"strings\"");
    return -1;
  }
  if (!ok) {
    tcJsonFree(json);
    int line = 0, column = 0;
    extTextPlace(text, p.at, &line, &column);
    if (p.placed)
      tcErr(err, errSize, "JSON: %s", p.msg);
    else
      tcErr(err, errSize, "JSON: %s at line %d, column %d", p.msg, line, column);
    return -1;
  }
  return 0;
}

void tcJsonFree(TcJson* json) {
  dropStrings(json);
  free(json->strings);
  free(json->file);
  free(json->format);
  *json = TcJson{};
}

// Stops at the first entry that cannot be set; those before it stay changed, so after -1 the
// document may be partly updated. When an index occurs twice, the later text wins.
int tcApplyJson(TcDoc* doc, const TcJson* json, char* err, size_t errSize) {
  for (int k = 0; k < json->count; k++) {
    const TcJsonString* s = &json->strings[k];
    TcLang* lang = tcDocLang(doc, s->part);
    if (!lang) {
      tcErr(err, errSize, "part=%d index=%d: part does not fit this file", s->part, s->index);
      return -1;
    }
    char* bytes = tcUglify(s->text);
    if (!bytes) {
      tcErr(err, errSize, "out of memory");
      return -1;
    }
    char why[200];
    int rc = tcSetText(lang, s->index, bytes, why, sizeof why);
    free(bytes);
    if (rc != 0) {
      tcErr(err, errSize, "part=%d index=%d: %s", s->part, s->index, why);
      return -1;
    }
  }
  return 0;
}
