// Stand-in for the start-up calls of the exporters and re-packers until they exist.
#pragma once

int pbStart();
void menuPackStart();
int ptStartOriginals();
void stageObjPackStart();
void pcInstallModelOriginals();
void pcExportContentReference();
void pcInstallVideoMod();

// The disc movies the movie exporter knows: none until it exists, or the
// names given here.
int videoExportCount();
const char* videoExportName(int i);
void videoExportStandInSetNames(const char* const* names, int count);
