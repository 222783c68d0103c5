#pragma once

void ClearScreen();
void GotoXY(float& row, float& column);
float DetectAnsi();
