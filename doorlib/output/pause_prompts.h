#pragma once

// Run through StringService as "MORE" and "PRES". Each waits for one key,
// then erases itself so that output goes on at the start of its line.
void MorePrompt();     // "More [Y]es, [N]o, [C]ontinous?": "Y", "N" or "C" in StringResult
void PressAnyKey();    // "Press [ANY KEY] to continue:"

