/*
 * Hands the setup to the core's own filter installer, keeping no test copy of it.
 */
#include "support/appsetup.h"

#include "core/ktapp.h"

void testsupport::PrepareApplication()
{
    InstallApplicationFilter();
}
