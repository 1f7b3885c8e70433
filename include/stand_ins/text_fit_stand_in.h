// Stand-in for the menu text fitting until it exists.
#pragma once

void pcItemGuardInstall();
