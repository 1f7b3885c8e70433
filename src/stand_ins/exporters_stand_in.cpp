#include "stand_ins/exporters_stand_in.h"

int pbStart() { return 0; }
void menuPackStart() {}
int ptStartOriginals() { return 0; }
void stageObjPackStart() {}
void pcInstallModelOriginals() {}
void pcExportContentReference() {}
void pcInstallVideoMod() {}
void pcInstallAudioMod() {}
