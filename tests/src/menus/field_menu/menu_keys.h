// The field menu's mode and the logical buttons its screens read, as the
// menu tests press them.
#pragma once

enum { FIELD = 0x0205, UP = 4, RIGHT = 5, DOWN = 6, LEFT = 7, PAGE_BACK = 10, PAGE_FORWARD = 11, OK = 13, BACK = 14 };
