// The shell to DOS: the sysop's $SHELL (or /bin/sh) on the sysop's
// terminal, with the console suspended around it. Returns false when the
// shell could not be started.
#pragma once

bool RunSysopShell();
