// The text layer: extracts the disc's text files into editable text-v1
// documents under the data folder (with a manifest, so that the player's
// edits are recognised), and serves text files rebuilt from mods' documents,
// the player's edited documents and the Latin-American Spanish overlay in
// place of the disc's, with the texts of content and stage mods appended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pfs.h"
#include "pc/text_reflow.h"

enum { TD_PATH_MAX = 1024, TD_MOD_DOCS_MAX = 33, TD_MOD_PATH_MAX = 1200 };

// -1 when the text files cannot be sized or an extraction step failed; else 0
// (no data folder, or the data folder is current) or the number of files written.
int tdStart(const TdDisc* disc, const char* dataDir, const char* l10nDir);
// The rebuilt file of engine number `file` (owned by the layer), or null when
// the disc's own file is to be read.
const uint8_t* tdOverride(int32_t file, int32_t* len, int refresh);

int tdBuildFile(const char* base, const char* label, const uint8_t* disc, size_t discLen, const char* doc,
                size_t docLen, int fullList, uint8_t** out, size_t* outLen, char* err, size_t errSize);
int tdBuild(const uint8_t* disc, size_t discLen, const char* doc, size_t docLen, int fullList, uint8_t** out,
            size_t* outLen, char* err, size_t errSize);

int tdSetVariant(int v);
int tdGetVariant();
int tdEs419Available();
void tdSetDataDir(const char* path);
int tdTraceEnabled();
void tdLogServed(int32_t file, const uint8_t* bytes, int32_t len, const char* label);

// The mods that supply the document of (lang, k), last in load order first:
// their count, full paths, load-order numbers and the sum of their
// modification times (each may be null).
int tdModFiles(int lang, int k, char (*paths)[TD_MOD_PATH_MAX], int* modsOf, long long* timeSum);
// Builds each text file whose document two or more mods hold, as the game
// reads it: the mod taken wins over those before it (the validation asks).
void tdBuildHeldTwice();
// Builds every mod's text document over its disc file, as the game builds it
// when it opens the file, and logs each the reader refuses with the reason
// (the validation asks).
void tdSayRefusedModDocs();
// How the layer reaches the active mods; null: the mod registry.
void tdSetModAccess(const PfsModAccess* access);

// The disc's bytes of a text file by engine number (its recorded size), in a
// new buffer: 0, or -1.
int tdReadDiscFile(int32_t file, uint8_t** out, size_t* outLen);
// Forgets the built file of an engine number so that it is built again.
void tdForgetBuilt(int32_t file);
// Clears every built file and the layer's state (the end of a run).
void tdShutdown();
// The glyph widths the layer's re-flow uses from the next start; null: the
// game's own.
void tdSetReflowMetrics(const TrOptions* metrics);
