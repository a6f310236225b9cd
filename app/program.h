// The parts of every folder the running program is made of, registered with the core's
// seams (window openers, dialogs, hooks) before the frame window is created. The program
// calls it at start; tests that drive the whole program call it the same way.
#pragma once

// Registers everything; a second call replaces each registration by the same one.
void RegisterProgramParts();

// Folders, lists, the system's version and the regional formats read once, then every
// registration: run after the application object exists and before the frame window is
// built. The program and the start-up benchmark start this way.
void StartProgramParts();
