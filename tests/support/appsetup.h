// What the program's own application does to every event before a window sees it, done for
// the tests' application too: a key, a shortcut or a dialog shown in a test takes the road it
// takes in the program from the first event on, not only once a window of the program exists.
#pragma once

namespace testsupport {

// Called once, right after the tests' application is made. Each test program links the
// version for its folder: the data-access layer's own tests have no window to filter for.
void PrepareApplication();

} // namespace testsupport
