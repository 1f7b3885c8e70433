#include "stand_ins/mod_variables_stand_in.h"

void pcExtVarsReset() {}
