// Definition documents of many tables as sheets of one workbook, the way the report menu
// writes them: each table's editor built hidden and loaded, its document placed into a
// copy of the template's sheet (or a sheet of a new workbook) as it is read. Time and
// peak memory growth of 100 and 1,000 tables, each run in a process of its own; the
// growth of the larger run beside that of the smaller says whether memory stays flat.
// The documents read and dropped unwritten show what the workbook writers add.
#include "benchsupport.h"

#include "core/ktoptions.h"
#include "output/defdoc.h"
#include "output/ktxls.h"
#include "platform/xlsxwriter.h"

#include <QFile>

#include <memory>

namespace {

using namespace Qt::StringLiterals;

constexpr int TableCount = 1000;
const QString Schema = u"bench_defreport"_s;

void Setup(TDBConnection &db)
{
    db.ExecSQL(u"DROP SCHEMA IF EXISTS "_s + Schema + u" CASCADE"_s);
    db.ExecSQL(u"CREATE SCHEMA "_s + Schema);
    db.ExecSQL(u"DO $$ BEGIN FOR i IN 1.."_s + QString::number(TableCount) + u" LOOP "
               "EXECUTE format('CREATE TABLE bench_defreport.t%s (id integer PRIMARY KEY, "
               "code varchar(20) NOT NULL UNIQUE, name text, amount numeric(10,2) DEFAULT 0, "
               "at timestamp(3) DEFAULT now(), ref integer CHECK (ref > 0), note text)', lpad(i::text, 4, '0')); "
               "EXECUTE format('COMMENT ON TABLE bench_defreport.t%s IS %L', lpad(i::text, 4, '0'), 'table ' || i); "
               "EXECUTE format('COMMENT ON COLUMN bench_defreport.t%s.note IS %L', lpad(i::text, 4, '0'), '備考'); "
               "EXECUTE format('CREATE INDEX ON bench_defreport.t%s (at)', lpad(i::text, 4, '0')); "
               "END LOOP; END $$"_s);
}

TReportDefinition Definition()
{
    TReportDefinition def;
    def.Type = riTable;
    def.BodyTop = 4;
    def.BodyCount = 10;
    def.Header = {{riSchema, 1, 2}, {riTableName, 1, 4}, {riComment, 2, 2}, {riStorage, 2, 4}};
    def.Body1 = {{riSeq, 1, 1},     {riColumnName, 1, 2}, {riDType, 1, 3}, {riLength, 1, 4}, {riScale, 1, 5},
                 {riNotNull, 1, 6}, {riDefault, 1, 7},    {riPK, 1, 8},    {riComment, 1, 9}};
    def.Body2 = {{riSeq, 1, 1}, {riConstName, 1, 2}, {riConstValue, 1, 3}};
    return def;
}

// A template of one sheet: captions above the body block.
void MakeTemplate(const QString &FileName)
{
    TXlsxWorkbook book(FileName);
    TXlsxSheet &sheet = book.AddSheet(u"form"_s);
    sheet.SetText(0, 0, u"スキーマ"_s);
    sheet.SetText(0, 2, u"テーブル名"_s);
    sheet.SetText(1, 0, u"コメント"_s);
    const QStringList heads = {u"No"_s, u"カラム名"_s, u"データ型"_s, u"長さ"_s, u"精度"_s, u"必須"_s,
                               u"デフォルト値"_s, u"主キー"_s, u"コメント"_s};
    for (int c = 0; c < heads.size(); ++c) {
        sheet.SetText(2, c, heads[c]);
        sheet.SetColumnWidth(c, 14);
    }
    book.Save();
}

struct TFigures {
    double Ms = 0;
    long PeakGrowthKb = 0;
    long long Bytes = 0;
};

enum TMode { mRead, mTemplate, mNew };

TFigures Run(int argc, char **argv, int Count, TMode Mode, const QString &TemplateFile, const QString &FileName)
{
    return bench::InChild<TFigures>([=] {
        return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *Conn) {
            const TReportDefinition def = Definition();
            const auto name = [](int i) { return u"t"_s + QString::number(i + 1).rightJustified(4, u'0'); };
            // One warm-up document: the first editor's one-time costs are not the run's.
            ObjectDefinitionDocument(Conn, otTable, Schema, name(0));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            bench::ResetPeak();
            const long before = bench::PeakSinceResetKb();
            QElapsedTimer clock;
            clock.start();
            std::unique_ptr<TReportSheetWriter> writer;
            if (Mode != mRead)
                writer = std::make_unique<TReportSheetWriter>(def, Mode == mTemplate ? TemplateFile : QString(),
                                                              FileName);
            for (int i = 0; i < Count; ++i) {
                const TDefinitionDocument doc = ObjectDefinitionDocument(Conn, otTable, Schema, name(i));
                if (writer)
                    writer->Add(doc, Schema + u'.' + name(i));
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            if (writer)
                writer->Save();
            TFigures f;
            f.Ms = clock.nsecsElapsed() / 1e6;
            f.PeakGrowthKb = bench::PeakSinceResetKb() - before;
            f.Bytes = QFile(FileName).size();
            return f;
        });
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    {
        QCoreApplication app(argc, argv);
        TDBConnection db;
        bench::LayerConnect(db);
        Setup(db);
        MakeTemplate(dir.filePath(u"form.xlsx"_s));
    }
    for (const TMode mode : {mRead, mTemplate, mNew}) {
        const QString templateFile = dir.filePath(u"form.xlsx"_s);
        const TFigures small = Run(argc, argv, TableCount / 10, mode, templateFile, dir.filePath(u"small.xlsx"_s));
        const TFigures large = Run(argc, argv, TableCount, mode, templateFile, dir.filePath(u"large.xlsx"_s));
        const char *caption = mode == mRead       ? "documents read, nothing written"
                              : mode == mTemplate ? "template sheet copied"
                                                  : "new workbook";
        std::printf("%s: %d tables %.0f ms, peak growth %ld kB, file %lld bytes; %d tables %.0f ms, peak growth "
                    "%ld kB, file %lld bytes; growth ratio %.2f for 10 times the tables\n",
                    caption, TableCount / 10, small.Ms,
                    small.PeakGrowthKb, small.Bytes, TableCount, large.Ms, large.PeakGrowthKb, large.Bytes,
                    small.PeakGrowthKb > 0 ? double(large.PeakGrowthKb) / small.PeakGrowthKb : 0.0);
    }
    QCoreApplication app(argc, argv);
    TDBConnection db;
    bench::LayerConnect(db);
    db.ExecSQL(u"DROP SCHEMA "_s + Schema + u" CASCADE"_s);
    return 0;
}
