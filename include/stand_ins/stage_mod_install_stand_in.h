// Stand-in for the start-up calls of the stage mods until they exist.
#pragma once

void pcInstallModStageStatus();
void pcInstallStageMods();
void pcExportStageData(const char* dataDir);
