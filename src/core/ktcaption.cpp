// Menu and action captions as running text.
#include "core/ktcaption.h"

QString PlainCaption(QString caption)
{
    const int amp = caption.indexOf(QStringLiteral("(&"));
    if (amp >= 0)
        caption.truncate(amp);
    return caption.remove(QLatin1Char('&')).remove(QStringLiteral("..."));
}
