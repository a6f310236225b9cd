// Menu and action captions as running text, for messages and hints that name a command.
#pragma once

#include <QString>

// Without its access key ("(&O)" or a lone "&") and without "...".
QString PlainCaption(QString caption);
