// Stand-in for the key-script harness, until it exists: it keeps no root.
#pragma once

#include "engine/task.h"

void pcBootPadRootTask(Task* task);
