// The registry's run operations, kept beside the runner.
#pragma once

#include "engine/task.h"

void taskRunChildren(Task* task);
Task* taskRun(Task* task);
void taskKill(Task* task);
