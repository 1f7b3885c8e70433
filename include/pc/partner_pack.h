// The partner art packer: edited or mod portrait strips and memory-card icons
// of the eight disc partners written into the menu screens' texture pages as
// they load, the place of a partner's edited or mod field sprite, and the
// test whether a file of the partner export was edited.
#pragma once

#include <cstddef>
#include <cstdint>

struct PaArt;

struct PbArt {
    const PaArt* portrait;  // null when not loaded
    const PaArt* icon;
    const char* portraitFile;  // where each came from, for the log (null: unnamed)
    const char* iconFile;
};

// Loads the art and installs the image layer's hooks: the partners with a
// portrait or an icon.
int pbStart();
void pbReset();
void pbSetKeys(const char* const keys[8]);
// The folder key of disc partner 0-7, or null.
const char* pbOriginalKey(int partner);
// 1 when the partner export's manifest has no record of rel or another hash.
int pbDataFileEdited(const char* rel, const uint8_t* bytes, size_t len);
int pbDataFolderEdited(const char* key);
// Writes the art into one 16-bit page: the number of writes. A picture whose
// height is not its frames' is refused with a line naming its file.
int pbRepackPage(uint8_t* tim, size_t len, int page, const uint8_t* sheet, size_t sheetLen, const PbArt art[8]);
