// Test help: the door's global records at their start values, and the door
// program and local caller that the door library's tests begin with.
#pragma once

// Caller, Door and Output at their start values, and the string service's
// three strings empty.
void ResetRecords();
// The door program as it runs: its name and version, every key allowed;
// no call-over signal and no fake keys or lines left from an earlier test.
void ResetDoorProgram();
// JOHN SMITH, a local caller of Kestrel's Nest BBS, given 500 minutes from
// the given second of the day (the fake clock's, set by the test).
void SetUpLocalCaller(long secondsOfDay);
