// The decoded movie picture drawn over the game picture at the end of each
// frame, as textured tiles of its video-memory rectangle.
#pragma once

enum { HOST_VIDEO_MAX_W = 320, HOST_VIDEO_MAX_H = 416, HOST_VIDEO_TILES = 24 };

void hostVideoSetSource(int x, int y, int w, int h);
void hostVideoDisable();
int hostVideoActive();
void hostVideoDraw();
// Tiles the last draw produced (tests).
int hostVideoTileCount();
