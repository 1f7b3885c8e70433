#include "stand_ins/text_fit_stand_in.h"

void pcItemGuardInstall() {}
