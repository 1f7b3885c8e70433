// Stage 445.
#include "field/stage.h"

STAGE_MODULE(445)
