// English names of the game's things read from the disc's own text files,
// for the save view, the table labels and the content reference files, and
// the exit dump of owned items and mod content.
#pragma once

#include <cstdint>

enum DiscNameList { DN_ITEMS, DN_TECHS, DN_CREATURES, DN_CARDS, DN_TRAININGS, DN_INNS, DN_LIST_COUNT };
enum { DN_NAME_MAX = 95 };

// Entry `entry` of a list in UTF-8, or null. The text lives in one buffer
// shared by every name function until the next call of any of them.
const char* pcDiscName(int list, int32_t entry);
const char* pcRefItemName(int32_t id);
const char* pcRefCardName(int32_t id);
const char* pcRefTechName(int32_t id);
const char* pcRefTrainingName(int32_t id);
const char* pcRefInnName(int32_t id);
const char* pcRefVaskrelName(int32_t id);
// Disc ids below 403 by their disc name, higher ids by "<mod>:<key>".
const char* pcViewItemName(int32_t id);
// Hands the names to the save view and the table labels.
void pcInstallNames();
// content/{items,techs,cards,vaskrel}.json in the data folder.
void pcExportContentReference();
// The four "[state]" lines on standard output when QZK_ITEM_DUMP asks.
void pcItemDump();
// Forgets the loaded lists (the next name loads them again).
void pcDiscNamesReset();
