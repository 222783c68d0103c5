#pragma once

// Clears the caller's screen (form feed) and the local main window.
void ClearScreen();
// Puts the cursor at row and column (1-based) on both screens; an ANSI
// caller only.
void GotoXY(float& row, float& column);
// Asks the caller's terminal whether it understands ANSI (waiting a second
// for the answer): 1 when it answered, 0 when not and in local mode.
float DetectAnsi();
