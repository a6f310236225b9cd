// An exception that an event handler raised while a test sent the event. The program's
// application ends such an exception at the event (it shows it and goes on); the tests'
// application keeps it instead and the layer that sent the event raises it again there,
// so that a test still sees the abort of a click, and no exception unwinds through Qt's
// own frames (which are not written for it and lose the event they were delivering).
#pragma once

namespace testsupport {

// Raises the exception kept since the last call, if any.
void RaiseEventError();

} // namespace testsupport
