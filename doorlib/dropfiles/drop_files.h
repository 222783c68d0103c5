// The drop-file readers (start-up) and writers (shut-down), one pair per
// format. Each reader takes the command line's IRQ= and ADDR=&H texts and
// hands them to the comm-port opening; each returns only with the caller
// record complete.
#pragma once
#include <string>

void ReadPcboardSys(const std::string& irqOption, const std::string& addressOption);
void WritePcboardSys();
void ReadDoorSys(const std::string& irqOption, const std::string& addressOption);
void WriteDoorSys();
void ReadCallinfoBbs(const std::string& irqOption, const std::string& addressOption);
void WriteCallinfoBbs();
void ReadDorinfoDef(const std::string& irqOption, const std::string& addressOption);
void WriteDorinfoDef();
// DOOR32.SYS has no writer: no board reads it back.
void ReadDoor32Sys(const std::string& irqOption, const std::string& addressOption);

// Before the console starts: whether the caller will be on standard input
// and output (the command line's STDIO, or a drop file of the kind that
// says so), in which case standard output is the caller's screen and no
// local console may be drawn on it. Reads no more than the first lines of
// the drop file and never fails.
bool CallerOnStandardIo();
