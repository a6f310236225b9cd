// The object list's text search over every object of a schema of 10,000 objects (2,500
// tables, each with its primary key's index and constraint, and 2,500 functions): each
// object's DDL made by its editor and searched for a word found nowhere, so that every
// definition is written; beside pg_dump --schema-only -n of the same schema. The target:
// at most twice pg_dump's time.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_textsearch [runs]
#include "benchsupport.h"

#include "connection/fgrep.h"
#include "connection/objtree.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "programs/programs.h"
#include "relations/relations.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

constexpr int Tables = 2500;
constexpr int Functions = 2500;
const QString Schema = QStringLiteral("bench_textsearch");

QString fixture()
{
    QString sql = QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1;").arg(Schema);
    for (int i = 0; i < Tables; ++i)
        sql += QStringLiteral(" CREATE TABLE %1.t%2 (id int PRIMARY KEY, name text NOT NULL, amount numeric(12,2),"
                              " created timestamptz DEFAULT now());")
                   .arg(Schema)
                   .arg(i);
    for (int i = 0; i < Functions; ++i)
        sql += QStringLiteral(" CREATE FUNCTION %1.f%2(a int, b text) RETURNS int LANGUAGE plpgsql AS"
                              " $$BEGIN RETURN a + length(b) + %2; END$$;")
                   .arg(Schema)
                   .arg(i);
    return sql;
}

// Answers the search dialog with a word no definition holds, over every listed object.
void answerDialog()
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (auto *d = qobject_cast<TfrmGrep *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            d->txtGrepWord->setText(QStringLiteral("no_such_word_anywhere"));
            d->SetItemIndex(gsListed);
            d->btnOK->click();
        }
    });
    poll->start();
}

struct TFigures {
    double SearchMs[8] = {};
    int Objects = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::clamp(argc > 1 ? std::atoi(argv[1]) : 3, 1, 8);
    if (!bench::RawExec(fixture()))
        return 2;
    const TFigures ours = bench::InChild<TFigures>([&] {
        return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
            RegisterRelationEditors();
            RegisterProgramEditors();
            SetMessageSink([](TMessageRequest &r) { return r.defaultButton(); });
            Option.UseLowerName = false;
            Option.TreeSort = 0;
            Option.ShowLevel1 = true;
            // The schema's node lists every object of the schema.
            QTreeWidgetItem *root = conn->lstTree->topLevelItem(0);
            for (int i = 0; root && i < root->childCount(); ++i)
                if (root->child(i)->text(0) == Schema)
                    conn->lstTree->setCurrentItem(root->child(i));
            TFigures f;
            for (int run = 0; run < runs; ++run) {
                conn->ShowObject(false);
                f.Objects = conn->ObjectCount();
                conn->lstObject->clearSelection();
                answerDialog();
                QElapsedTimer clock;
                clock.start();
                conn->actGrepExecute(nullptr);
                f.SearchMs[run] = clock.nsecsElapsed() / 1e6;
            }
            return f;
        });
    });
    std::vector<double> search(ours.SearchMs, ours.SearchMs + runs), dump;
    for (int run = 0; run < runs; ++run)
        dump.push_back(bench::RunPgDump({QStringLiteral("--schema-only"), QStringLiteral("-n"), Schema}));
    std::printf("objects listed: %d\n", ours.Objects);
    std::printf("pg_dump --schema-only -n: %s ms\n", bench::Spread(dump).constData());
    std::printf("text search over every object: %s ms, ratio %s (target <= 2)\n", bench::Spread(search).constData(),
                bench::RatioSpread(search, dump).constData());
    bench::RawExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Schema));
    return 0;
}
