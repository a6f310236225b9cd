// The program's parts put together at start: every folder's windows registered with the
// frame and with each other, in the order they rely on each other. The program and the
// start-up benchmark both start this way.
#pragma once

// Folders, lists and regional formats read once, then every registration; run after the
// application object exists and before the frame window is built.
void StartProgramParts();
