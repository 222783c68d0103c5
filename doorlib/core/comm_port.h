// Opening the caller's port from the caller record (CommPort, BaudRate,
// DataBits, LockedRate) with the command line's IRQ= and ADDR=&H texts.
// Either the port is open when it returns, or the program has ended.
#pragma once
#include <string>

void OpenCommPort(const std::string& irqOption, const std::string& addressOption);
