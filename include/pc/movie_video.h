// The decoded movie picture shown over the game picture at the end of each
// frame, at its rectangle of video memory, the rest of the 320x480 area black.
#pragma once

enum { HOST_VIDEO_MAX_W = 320, HOST_VIDEO_MAX_H = 416 };

// Shows the rectangle as it is now in video memory; a width outside 1-320 or
// a height outside 1-416 turns the output off.
void hostVideoSetSource(int x, int y, int w, int h);
void hostVideoDisable();
int hostVideoActive();
void hostVideoDraw();
