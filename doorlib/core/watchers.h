// The watchers of the door (door-watch): the socket opens once the caller
// is known, and a watcher that lists the doors is told who is on.
#pragma once

// Checks the run folder, once: before the console takes the terminal,
// where a folder not to be used is reported; without a console, when the
// socket opens.
void PrepareWatchers();
// Opens the door's socket for the caller's node: at once for a local caller,
// and for a caller on a port as soon as the line is served, after the
// caller's first byte.
void StartWatchers();
