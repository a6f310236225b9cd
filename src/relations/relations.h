// The object editors and the execution window of this folder, registered with the
// connection window's editor table at program start.
#pragma once

// Every editor by its type codes, and the execution window for scripts run outside an
// editor's transaction.
void RegisterRelationEditors();
