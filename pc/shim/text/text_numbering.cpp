// Each base k owns the engine numbers 7k + 1 to 7k + 7; the five disc
// languages sit at 7k + 3 to 7k + 7.
#include "pc/text_numbering.h"

#include <cstdio>
#include <cstring>

// Maps between a text file's position k, its name, a language and the engine's number for it. A
// name's place in this array is its k, so moving one changes the number tdIndexOf gives and the
// name tdFromIndex leads to. Arguments are range-checked before the tables are read, and a bad one
// gives null, -1 or, from tdFromIndex, 0.
const char* const BASES[TD_BASE_COUNT] = {
    "AMTMAP", "ASKMAP", "CARDGM", "CARDNM", "CARDST", "CRDABM", "CRDDEK", "CRDSHP", "VKLABO", "VKNMET",
    "VSKINF", "VSKNAM", "FGTRPT", "HTLNAM", "ITMINF", "ITMNAM", "ITSHOP", "MEMCRD", "MFIGHT", "NAMEDT",
    "NAMEET", "SHPNAM", "SKLINF", "SKLNAM", "STAREA", "STATUS", "STNAME", "SYSTEM", "TALK00", "TALK01",
    "TALK02", "TALK03", "TALK04", "TALK05", "TALK06", "TALK07", "TALK08", "TALK09", "TRAINI", "QVR200",
    "QVR260", "QVR270", "QVR300", "QVR305", "QVR400", "QVR500", "QVR600", "QVR700", "QVR800", "QVR900",
};
const char* const LANG_DIRS[TD_LANG_COUNT] = {"eng", "fra", "ita", "ger", "spa", "es-419"};
const char* const DISC_DIRS[TD_LANG_COUNT] = {"ENG", "FRA", "ITA", "GER", "SPN", "SPN"};
const char LANG_LETTERS[TD_LANG_COUNT] = {'E', 'F', 'I', 'D', 'S', 'S'};
// The last two languages share slot 7, so both lead to the same engine number.
const int LANG_SLOTS[TD_LANG_COUNT] = {3, 4, 5, 6, 7, 7};

static bool langOk(int lang) { return lang >= 0 && lang < TD_LANG_COUNT; }
static bool baseOk(int k) { return k >= 0 && k < TD_BASE_COUNT; }

const char* tdFileBase(int k) { return baseOk(k) ? BASES[k] : nullptr; }

int tdFileFromBase(const char* base) {
  for (int k = 0; base && k < TD_BASE_COUNT; k++)
    if (strcmp(BASES[k], base) == 0) return k;
  return -1;
}

const char* tdLangDir(int lang) { return langOk(lang) ? LANG_DIRS[lang] : nullptr; }

const char* tdDiscDir(int lang) { return langOk(lang) ? DISC_DIRS[lang] : nullptr; }

int tdFileName(int lang, int k, char* buf, size_t cap) {
  if (!langOk(lang) || !baseOk(k) || !buf) return -1;
  int n = snprintf(buf, cap, "%cS%s.BIN", LANG_LETTERS[lang], BASES[k]);
  // snprintf returns the full length without the terminator, so n equal to cap already means a cut
  // name: DSASKMAP.BIN has 12 characters and needs a cap of 13.
  return n >= 0 && (size_t)n < cap ? 0 : -1;
}

int tdIndexOf(int lang, int k) { return langOk(lang) && baseOk(k) ? 7 * k + LANG_SLOTS[lang] : -1; }

int tdFromIndex(int index, int* outLang, int* outK) {
  if (index < 1 || index > 7 * TD_BASE_COUNT) return 0;
  int rem = (index - 1) % 7;
  // Slots 1 and 2 hold no language. For 18, rem is 3, giving lang 1 and k 2; slot 7 comes back as
  // lang 4, not 5.
  if (rem < 2) return 0;
  if (outLang) *outLang = rem - 2;
  if (outK) *outK = (index - 1 - rem) / 7;
  return 1;
}

int tdStageTextK(int number) {
  // Only the first slot of a base passes: 8 gives k 1, 9 gives -1.
  if (number < 1 || (number - 1) % 7 != 0) return -1;
  int k = (number - 1) / 7;
  return baseOk(k) ? k : -1;
}
