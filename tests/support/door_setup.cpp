/*
 * Puts the door library's global records into a known state, so that no test sees what an earlier
 * one left. ResetRecords replaces whole records and the other two fill in single fields, so it has
 * to run first.
 */
#include "tests/support/door_setup.h"

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "platform/console.h"
#include "platform/process.h"

void ResetRecords() {
  Caller = CallerRecord();
  Door = DoorState();
  Output = OutputState();
  StringCommand.clear();
  StringArgument.clear();
  StringResult.clear();
}

void ResetDoorProgram() {
  Door.ProgramName = "Cadger Bell";
  Door.ProgramVersion = "1.o";
  Door.AllowedKeys = AllCharacters();
  Door.FullKeySet = AllCharacters();
  SetCallOverSignalled(false);
  ConsoleClearFakeInput();
}

void SetUpLocalCaller(long secondsOfDay) {
  Caller.BaudRate = 1;
  Caller.UserName = "JOHN SMITH";
  Caller.FirstName = "JOHN";
  Caller.BoardName = "Kestrel's Nest BBS";
  Caller.MinutesAtStart = 500;
  // Whole minutes since midnight plus 500: second 36059 gives 600 + 500 = 1100.
  Caller.TimeDeadline = float(secondsOfDay / 60 + 500);
}
