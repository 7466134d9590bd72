#pragma once

// Leaving a login (logout, factory switch, password change) never resets the
// program in place: a new copy of the program starts and this one ends. The
// new copy runs the normal start-up, and the remembered login decides
// whether it logs in by itself.

// Starts the program's own executable detached, without arguments, handing
// it this copy's process id so it waits for this copy to end before its
// single-instance check, and the launcher's pipe when this copy holds one
// (platform/launcherpipe.h); then leaves the event loop with exit code 0.
// Runs once per process: later calls do nothing. In test mode the start is
// only recorded (UiSeam::startedProcesses) and the event loop keeps running.
void restartProgram();

// Whether restartProgram has run in this process; tests start over with
// clearRestartRequest().
bool restartRequested();
void clearRestartRequest();
