// The "snd: " debug lines on standard error, on when SND_DEBUG is set.
#pragma once

bool sndDebugOn();
void sndDebugLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
