// The game's text files: a lang file (a numbered list of game-encoded strings)
// and a lang pack (parts that are lang files or opaque bytes), read into a
// document that writes the file back byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

struct TcEntry {
  uint8_t* body;
  uint32_t bodyLen;
  int hasTail;  // tail holds the bytes after the body when they are not the standard ending
  uint8_t* tail;
  uint32_t tailLen;
  uint32_t slot;  // entries with one slot share one string
};

struct TcLang {
  int count;
  TcEntry* entries;
  uint8_t* gap;
  uint32_t gapLen;
};

struct TcPart {
  int isLang;
  TcLang lang;
  uint8_t* raw;
  uint32_t rawLen;
};

struct TcDoc {
  int isPack;
  TcLang lang;
  int partCount;
  TcPart* parts;
};

int tcDocParse(const uint8_t* bytes, size_t length, TcDoc* doc, char* err, size_t errSize);
uint8_t* tcDocBuild(const TcDoc* doc, size_t* outLength);
void tcDocFree(TcDoc* doc);
TcLang* tcDocLang(TcDoc* doc, int part);
char* tcEntryText(const TcLang* lang, int index);
char* tcSpeakerLabel(const TcLang* lang, int index);
int tcSetText(TcLang* lang, int index, const char* text, char* err, size_t errSize);
