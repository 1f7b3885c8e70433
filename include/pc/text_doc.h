// The "text-v1" JSON document: the editable form of a text file, written from
// a TcDoc and read back strictly, then applied entry by entry.
#pragma once

#include <cstddef>

#include "pc/text_file.h"

struct TcJsonString {
  int index;
  int part;  // -1 for a plain lang file
  char* text;
};

struct TcJson {
  char* file;
  char* format;
  int count;
  TcJsonString* strings;
};

char* tcDocToJson(const TcDoc* doc, const char* fileName);
int tcJsonParse(const char* text, size_t length, TcJson* json, char* err, size_t errSize);
void tcJsonFree(TcJson* json);
int tcApplyJson(TcDoc* doc, const TcJson* json, char* err, size_t errSize);
