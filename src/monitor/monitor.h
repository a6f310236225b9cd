// The monitors of this folder, registered with the frame's and the connection window's
// commands at program start.
#pragma once

// The openers of every monitor window by its class name.
void RegisterMonitorWindows();
