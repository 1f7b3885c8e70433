// Stand-in for the movie picture output until it exists: no picture.
#pragma once

void hostVideoDraw();
void hostVideoDisable();
