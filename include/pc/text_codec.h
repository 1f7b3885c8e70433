// The game's own character encoding: conversion between game-encoded bytes and
// readable UTF-8 text, the tag words of documents meant for people, and the
// speaker reference that mod texts may begin with. Pure functions: every
// result is a new buffer the caller frees with free().
#pragma once

#include <cstddef>
#include <cstdint>

// One row of the extension table: the code after a 0x01 byte and its character.
struct TcExt {
  uint8_t b;
  uint16_t cp;
};
extern const TcExt kExt[74];

// Growing output buffer shared by the text modules. After a failed allocation
// every later write is skipped and `failed` stays set.
struct TcBuf {
  char* data;
  size_t len;
  size_t cap;
  int failed;
};
void tcBufPut(TcBuf* b, const void* bytes, size_t n);
void tcBufByte(TcBuf* b, uint8_t c);
void tcBufStr(TcBuf* b, const char* s);
void tcBufFmt(TcBuf* b, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// NUL-terminates and hands the data over (null when out of memory); the
// buffer is left empty either way.
char* tcBufTake(TcBuf* b, size_t* outLen);

// Writes a message into a caller's error buffer (null or size 0: nothing).
void tcErr(char* err, size_t errSize, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

char* tcDecode(const uint8_t* bytes, size_t length);
int tcEncode(const char* text, uint8_t** outBytes, size_t* outLength, char* err, size_t errSize);
char* tcPrettify(const char* text);
char* tcUglify(const char* text);
// Whether a text as a mod writes it ({fin}, {pagina}, {hablante} and the
// escapes) cannot be written into a game string: 1 with why (invalid UTF-8
// at a position, a letter the game has not), 0 when it can.
int tcTextFault(const char* text, char* why, size_t cap);
int tcSpeakerRef(const char* text, char* fileName, size_t fileCap, int* outEntry, const char** outRest,
                 int* outMalformed);
