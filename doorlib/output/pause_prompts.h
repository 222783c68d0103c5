#pragma once

// Run through StringService as "MORE" and "PRES".
void MorePrompt();     // answer "Y", "N" or "C" in StringResult
void PressAnyKey();
