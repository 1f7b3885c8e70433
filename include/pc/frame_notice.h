// A notice the player must read, drawn over the finished frame for a while:
// a dark box at the bottom of the picture with white text in the program's
// own 5x8 font (the disc's font may be missing, and has no letters for a
// path's slashes and underscores).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
    NOTICE_GLYPH_W = 5,
    NOTICE_GLYPH_H = 8,  // the last row for the descenders
    NOTICE_ADVANCE = 6,  // from one character's left edge to the next one's
    NOTICE_LINE = 10,    // from one line's top to the next one's
    NOTICE_X = 6,        // the box's left edge in the 320x240 picture, and its room to the bottom
    NOTICE_PAD = 6,      // from the box's outer edge to the text
    NOTICE_COLUMNS = (320 - 2 * NOTICE_X - 2 * NOTICE_PAD + NOTICE_ADVANCE - NOTICE_GLYPH_W) / NOTICE_ADVANCE,
    NOTICE_LINES_MAX = 20,
};

// The lines text is shown in: broken at '\n', and at spaces (a word longer
// than a line after its last '/' that fits, else where the line ends), at
// most NOTICE_LINES_MAX lines of NOTICE_COLUMNS characters. A character the
// font lacks (one past ASCII, whatever its bytes) shows as '?'.
std::vector<std::string> frameNoticeLines(const char* text);
// Shows text, in those lines, for the next `frames` drawn frames, in place
// of any notice shown before.
void frameNoticeShow(const char* text, int frames);
// Draws the notice over the picture while it lasts, and counts the frame;
// called once for each drawn frame after the game's layers. Nothing is drawn
// while a movie shows.
void frameNoticeDraw();
// The drawn frames the notice has still to show, 0 when there is none.
int frameNoticeFramesLeft();
// Takes the notice down (tests, and a new start).
void frameNoticeClear();
// The glyph of a printable character (' ' to '~'), eight rows from the top,
// bit 4 the leftmost column; '?'s glyph for any other.
const uint8_t* frameNoticeGlyph(char c);
