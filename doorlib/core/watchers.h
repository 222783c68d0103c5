// The watchers of the door (door-watch): the socket opens once the caller
// is known, and a watcher that lists the doors is told who is on.
#pragma once

// Checks the run folder; before the console takes the terminal.
void PrepareWatchers();
// Opens the door's socket for the caller's node: at once for a local caller,
// and for a caller on a port as soon as the line is served, after the
// caller's first byte.
void StartWatchers();
