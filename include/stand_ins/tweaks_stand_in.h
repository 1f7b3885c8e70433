// Stand-in for the per-frame hook of the fast stage banner, until it exists:
// it does nothing. Its settings and rules are pc/speedup.h.
#pragma once

void stageBannerFrame();
