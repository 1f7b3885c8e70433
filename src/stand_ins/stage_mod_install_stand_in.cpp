/*
 * Records the stage status and stage export calls by name; the folder is not noted.
 */
#include "stand_ins/stage_mod_install_stand_in.h"
#include "stand_ins/stand_in_calls.h"

void pcInstallModStageStatus() { standInNote("pcInstallModStageStatus"); }
void pcExportStageData(const char* dataDir) { standInNote("pcExportStageData"); }
