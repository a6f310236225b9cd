/*
 * Empty version that meets the same declaration without depending on the core's application code.
 */
#include "support/appsetup.h"

void testsupport::PrepareApplication() {}
