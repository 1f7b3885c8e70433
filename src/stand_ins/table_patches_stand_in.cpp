#include "stand_ins/table_patches_stand_in.h"

void pcRegisterTables() {}
