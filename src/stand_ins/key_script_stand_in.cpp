#include "stand_ins/key_script_stand_in.h"

void pcBootPadRootTask(Task* task) {}
