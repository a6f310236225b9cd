// A trigger's timing and events, read from the definition the server gives for it.
#pragma once

#include <QString>

// "BEFORE", "AFTER", "INSTEAD" or empty.
QString TriggerTiming(const QString &Definition);
// "INSERT", "UPDATE", "DELETE", "TRUNCATE" (those it fires on, in this order) joined by ", ".
QString TriggerEvents(const QString &Definition);
