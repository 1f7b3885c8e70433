// Reading the data folder's text files, each whole and bounded in size: for
// the rows files, decimal numbers on lines, '#' starting a comment, any fault
// named with its file and line.
#pragma once

#include <string>

// Reads a data folder text file whole into *text, a UTF-8 byte-order mark at
// its start left out: 1 when read, 0 when there is no such file, -1 with the
// fault in *fault (a file larger than FILE_DATA_TEXT_MAX, one that a link takes
// outside the data folder, or no file but a named pipe, a device or a folder,
// none of which is read).
int dlReadText(const char* path, std::string* text, std::string* fault);

// The line of text starting at *at, with its '\n' when it has one, in *line;
// *at moves past it. False at the text's end.
bool dlNextLine(const std::string& text, size_t* at, std::string* line);

// The token at p, quoted, as a fault names it.
std::string dlToken(const char* p);
// Reads the decimal number at *p (after blanks) and moves past it: 1 with
// the value (0 to hi) in *v; 0 at the line's end or its comment; -1 with the
// fault in *why. `stops` are the characters that may follow a number besides
// blanks.
int dlNumberAt(const char** p, const char* what, long hi, const char* stops, long* v, std::string* why);
// Calls each(ctx, line, line number, fault) for every line of the file until
// one fails: 1 when all were taken, 0 when there is no such file, -1 with
// "<path>: line <n>: <fault>" in *why (or "<path>: <fault>" for a file that
// dlReadText refuses).
typedef bool (*DlLineFn)(void* ctx, const char* line, int lineNo, std::string* fault);
int dlEachLine(const char* path, DlLineFn each, void* ctx, std::string* why);
