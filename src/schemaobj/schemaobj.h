// The editors of views and the other schema objects, registered with the connection
// window's editor table at program start.
#pragma once

// Every editor of this folder by its type codes, and its tool windows.
void RegisterSchemaObjectEditors();
