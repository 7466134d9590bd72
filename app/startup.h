#pragma once

// The client's start-up and event loop; main() only calls this.
// Returns -1 when another copy already runs, else the event loop's result.
int runTessaloom(int argc, char *argv[]);
