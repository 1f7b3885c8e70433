#include "stand_ins/stage_mod_install_stand_in.h"

void pcInstallModStageStatus() {}
void pcInstallStageMods() {}
void pcExportStageData(const char* dataDir) {}
