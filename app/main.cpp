// Program entry of Tessaly for Postgres.
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaly for Postgres"));
    return 0;
}
