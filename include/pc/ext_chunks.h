// Save extension chunks: what the fixed game block cannot hold, or holds only
// as ids that depend on the installed mods, travels beside it in a slot file.
// Added content is written by its "<mod>:<key>" name and mapped back to the
// ids it has now when a save is loaded; content no installed mod defines is
// dropped or replaced with one line on channel "saves"; a damaged chunk is
// discarded whole. Every change to a game block recomputes its checksum byte.
//
// Encoders return the chunk's size (0: no chunk) and write only when `out`
// has room. Remaps and decoders return the number of things dropped, replaced
// or removed, or -1 for a damaged chunk; a null or empty chunk is absent.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    EXT_CHUNK_VERSION = 1,
    EXT_NAME_MAX = 255,
    EXT_PARTNER_NAME_MAX = 127,
    EXT_STORE_NAME_MAX = 127,
    EXT_VAR_NAME_MAX = 120,
    EXT_VAR_MAX = 4096,
    EXT_ENTRY_RECORD = 21,
    EXT_PTNR_MAX_PARTNERS = 1024,
    EXT_INFO_BYTES = 212,
};

size_t pcExtStateEncode(uint8_t* out, size_t cap);
size_t pcExtStateEncodeTechs(const uint8_t* game, size_t length, uint8_t* out, size_t cap);
size_t pcExtStateEncodeVaskrel(const uint8_t* game, size_t length, uint8_t* out, size_t cap);
size_t pcExtStateEncodeEntries(uint8_t* out, size_t cap);
size_t pcExtStateEncodePartners(const uint8_t* game, size_t length, uint8_t* out, size_t cap);
size_t pcExtStateEncodeIcons(const uint8_t* info, size_t length, uint8_t* out, size_t cap);
size_t pcExtStateEncodeTeam(const uint8_t* game, size_t length, uint8_t* out, size_t cap);
size_t pcExtStateEncodeCards(const uint8_t* game, size_t length, uint8_t* out, size_t cap);
size_t pcExtStateEncodeVars(uint8_t* out, size_t cap);

int pcExtStateRemapTechs(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen);
int pcExtStateRemapVaskrel(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen);
int pcExtStateRemapCards(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen);
int pcExtStateRemapParty(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen);
int pcExtStateRemapTeam(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen);
int pcExtStateRemapIcons(uint8_t* info, size_t length, const uint8_t* chunk, size_t chunkLen);

int pcExtStateDecode(const uint8_t* chunk, size_t length);
int pcExtStateDecodeEntries(const uint8_t* chunk, size_t length);
int pcExtStateDecodePartners(const uint8_t* chunk, size_t length);
int pcExtStateDecodeCards(const uint8_t* chunk, size_t length);
int pcExtStateDecodeVars(const uint8_t* chunk, size_t length);
