// The output windows of this folder, registered with the frame window's opener table at
// program start: printing with preview and the script output options.
#pragma once

void RegisterOutputWindows();
