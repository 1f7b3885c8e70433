// The lab menu's steps the lab tests wait for: the option choice, the member
// choice, and the entry list's input.
#pragma once

enum { MENU_OPTION_CHOICE = 3, MENU_MEMBER_CHOICE = 15, LIST_INPUT = 2 };
