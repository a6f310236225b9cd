// The stored-program windows of this folder, registered with the connection window's
// editor table at program start.
#pragma once

// Every editor of this folder by its type codes.
void RegisterProgramEditors();
