/*
 * Defines the shared caller record's storage.
 */
#include "doorlib/dropfiles/caller_record.h"

// Other files' static initialisers may run before its constructor.
CallerRecord Caller;
