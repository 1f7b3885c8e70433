// Stand-in for the CD host over the disc image until it exists.
#pragma once

int pcCdReaderOpen(const char* imagePath);
void pcCdReaderInit(const char* imagePath);
void pcCdTextInit(const char* dataDir, const char* l10nDir);
