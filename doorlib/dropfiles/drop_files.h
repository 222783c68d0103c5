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
