// Stand-in for the start-up calls of the exporters and re-packers until they exist.
#pragma once

int pbStart();
void menuPackStart();
int ptStartOriginals();
void stageObjPackStart();
void pcInstallModelOriginals();
void pcExportContentReference();
void pcInstallVideoMod();
void pcInstallAudioMod();
