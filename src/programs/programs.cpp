// Registration of this folder's editors and windows with the connection window.
#include "programs/programs.h"

#include "connection/objeditors.h"

void RegisterProgramEditors()
{
}
