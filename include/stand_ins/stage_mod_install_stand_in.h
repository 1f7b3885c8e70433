// Stand-in for the start-up calls of the stage mods until they exist.
#pragma once

void pcInstallModStageStatus();
void pcExportStageData(const char* dataDir);
