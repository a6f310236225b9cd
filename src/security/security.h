// The roles, schemas and tablespaces windows of this folder, registered with the
// connection window's editor table and the frame's window openers at program start.
#pragma once

void RegisterSecurityEditors();
