// What the benchmarks share: the test server's whereabouts from the environment and the
// process's memory figures, measured the same way for our code and for its peer.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

inline QString env(const char *name, const char *fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

// libpq connection text for the test server's postgres database.
inline QByteArray rawConnInfo()
{
    return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=postgres")
        .arg(env("TESSALY_TEST_PGHOST", "127.0.0.1"), env("TESSALY_TEST_PGPORT", "5432"),
             env("TESSALY_TEST_PGUSER", "postgres"), env("TESSALY_TEST_PGPASSWORD", ""))
        .toUtf8();
}

inline long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace bench
