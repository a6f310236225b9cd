// The settings store with a stored value of 32 MiB (a binary value and a text): the write
// of the key and the load of the file, beside QSettings writing and reading the same two
// values in an INI file in the same run. Each figure is the median of the rounds with the
// fastest and slowest beside it.
//
//   build/bench/bench_regstore [runs]
#include "benchsupport.h"

#include "platform/regstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int Size = 32 * 1024 * 1024;

double timeMs(const std::function<void()> &body)
{
    QElapsedTimer clock;
    clock.start();
    body();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 5, 1);
    QByteArray bytes(Size, '\0');
    for (int i = 0; i < Size; ++i)
        bytes[i] = char(i * 7);
    QString text(Size, QLatin1Char('x'));
    for (int i = 0; i < Size; i += 97)
        text[i] = i % 2 ? QChar(u'"') : QChar(u'あ');

    std::vector<double> write, load, peerWrite, peerLoad;
    for (int r = 0; r < runs; ++r) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.reg"));
        write.push_back(timeMs([&] {
            SettingsHive hive(file);
            TRegistry reg(&hive);
            reg.OpenKey(QStringLiteral("\\R"), true);
            reg.WriteBinaryData(QStringLiteral("Bytes"), bytes);
            reg.WriteString(QStringLiteral("Text"), text);
            reg.CloseKey();
        }));
        bool same = false;
        load.push_back(timeMs([&] {
            SettingsHive hive(file);
            TRegistry reg(&hive);
            reg.OpenKey(QStringLiteral("\\R"), false);
            same = reg.ReadBinaryData(QStringLiteral("Bytes")) == bytes && reg.ReadString(QStringLiteral("Text")) == text;
        }));
        if (!same) {
            std::fprintf(stderr, "the values did not come back\n");
            return 1;
        }
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        peerWrite.push_back(timeMs([&] {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("R/Bytes"), bytes);
            s.setValue(QStringLiteral("R/Text"), text);
            s.sync();
        }));
        peerLoad.push_back(timeMs([&] {
            QSettings s(ini, QSettings::IniFormat);
            same = s.value(QStringLiteral("R/Bytes")).toByteArray() == bytes
                && s.value(QStringLiteral("R/Text")).toString() == text;
        }));
    }
    std::printf("a 32 MiB binary value and a 32 Mi-character text, %d rounds, ms: median (fastest .. slowest)\n", runs);
    std::printf("write %s   QSettings INI %s   ratio %s\n", bench::Spread(write).constData(),
                bench::Spread(peerWrite).constData(), bench::RatioSpread(write, peerWrite).constData());
    std::printf("load  %s   QSettings INI %s   ratio %s\n", bench::Spread(load).constData(),
                bench::Spread(peerLoad).constData(), bench::RatioSpread(load, peerLoad).constData());
    return 0;
}
