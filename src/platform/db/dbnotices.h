// The notices a session receives while a piece of work runs, for the window that runs it
// to show them: a program's RAISE NOTICE, the server's warnings.
#pragma once

#include "platform/db/dbconnection.h"

#include <QStringList>

// A notice as psql prints it: "NOTICE:  text".
inline QString NoticeLine(const TDBNotice &Notice)
{
    return Notice.severity + QStringLiteral(":  ") + Notice.message;
}

// Collects the notices of Connection while it lives; the session's receiver before it
// hears them too and is back in place afterwards.
class TDBNoticeCollector {
public:
    explicit TDBNoticeCollector(TDBConnection &Connection)
        : FConnection(Connection),
          FPrevious(Connection.NoticeReceiver())
    {
        FConnection.SetNoticeReceiver([this](const TDBNotice &Notice) {
            FLines << NoticeLine(Notice);
            if (FPrevious)
                FPrevious(Notice);
        });
    }
    ~TDBNoticeCollector() { FConnection.SetNoticeReceiver(FPrevious); }
    TDBNoticeCollector(const TDBNoticeCollector &) = delete;
    TDBNoticeCollector &operator=(const TDBNoticeCollector &) = delete;
    const QStringList &Lines() const { return FLines; }

private:
    TDBConnection &FConnection;
    TDBNoticeReceiver FPrevious;
    QStringList FLines;
};
