// console.h: the text console behind standard output, on the sub engine's BG0.
// 32 columns by 24 rows of map entries; every character drawn in palette 255.
#pragma once
#include "platform/types.h"

constexpr int CONSOLE_COLUMNS = 32;
constexpr int CONSOLE_ROWS = 24;

// Writes one character at the cursor: printable ones fill the cell and move
// right (past column 31 the cursor first moves to the next row); '\n' and '\r'
// go to the start of the next row; '\t' moves three columns. Leaving row 23
// scrolls the grid up one row and blanks the bottom row.
void console_putc(char c);
int console_cursor_x();
int console_cursor_y();

// Where the host sees what the program prints (the PC echoes it on its own
// standard output); defined once per build.
void console_host_echo(const char* text, int length);
