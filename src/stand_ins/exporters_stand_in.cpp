#include "stand_ins/exporters_stand_in.h"
#include "stand_ins/stand_in_calls.h"

void menuPackStart() { standInNote("menuPackStart"); }
void stageObjPackStart() { standInNote("stageObjPackStart"); }
void menuPackValidating(int on) { standInNote("menuPackValidating %d", on); }
void stageObjPackValidate(int (*)(const char*)) { standInNote("stageObjPackValidate"); }
