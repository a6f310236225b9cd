// The SQL formatter over a script of DML, DDL and procedure bodies: the time for 1 MB and
// for 2, 4 and 8 MB (the ratios per MB show whether the cost grows with the size alone), and the worst
// line the editor lets through (1,000 characters) packed with comments, and a script on one
// line of 10 MB beside the same on one line of 1 MB. Beside pg_format
// on the same 1 MB script when it is installed, and on the 10 MB one when asked (pg_format
// takes minutes per megabyte).
//
//   build/bench/bench_sqlformat [--peer10]
#include "benchsupport.h"

#include "core/ktoptions.h"
#include "sqlwork/sqlformat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

QString Script(qsizetype size)
{
    static const char *const pieces[] = {
        "select e.empno, e.ename, d.dname, sum(s.amount) as total\r\n"
        "  from emp e left outer join dept d on d.deptno = e.deptno, sales s\r\n"
        " where e.empno = s.empno and s.day between '2024-01-01' and '2024-12-31' -- the year\r\n"
        "   and (e.job = 'CLERK' or e.job = 'it''s') group by e.empno, e.ename, d.dname\r\n"
        "having sum(s.amount) > 1000 order by total desc;\r\n",
        "insert into audit (id, at, who, what) values (nextval('audit_id'), now(), current_user, E'a\\'b');\r\n",
        "update emp set sal = sal * 1.1, comm = null /* raise */ where deptno in (select deptno from dept where loc = 'TOKYO');\r\n",
        "delete from tmp where created < now() - interval '1 day';\r\n",
        "CREATE TABLE t_log (id bigint primary key, body text not null, \"Mixed\" int default 0);\r\n",
        "CREATE OR REPLACE FUNCTION f_total(p integer) RETURNS numeric AS $body$\r\n"
        "DECLARE v numeric := 0;\r\nBEGIN\r\n  FOR r IN SELECT amount FROM sales WHERE empno = p LOOP\r\n"
        "    v := v + r.amount;\r\n  END LOOP;\r\n  RETURN v;\r\nEND $body$ LANGUAGE plpgsql;\r\n",
        "CREATE OR REPLACE PROCEDURE p(a integer) IS\r\nv integer;\r\nBEGIN\r\nIF a = 1 THEN\r\nv := 1;\r\n"
        "ELSE\r\nv := 2;\r\nEND IF;\r\nWHILE v < 10 LOOP\r\nv := v + 1;\r\nEND LOOP;\r\nEXCEPTION\r\n"
        "WHEN others THEN\r\nRAISE;\r\nEND;\r\n",
    };
    QString text;
    text.reserve(size + 1024);
    for (int i = 0; text.size() < size; ++i)
        text += QString::fromUtf8(pieces[i % std::size(pieces)]);
    return text;
}

// Statements on a single line of about `size` characters.
QString OneLine(qsizetype size)
{
    const QString piece = QStringLiteral("select a, 'x''y' /* c */ , b from t where c = 1 and d = 2; ");
    QString line;
    line.reserve(size + piece.size());
    while (line.size() < size)
        line += piece;
    return line;
}

// One editor line of 1,000 characters: a select list whose items carry block comments.
QString CommentLine(int comments)
{
    QString line = QStringLiteral("select ");
    for (int i = 0; i < comments; ++i)
        line += QStringLiteral("/**/");
    line += QStringLiteral(" a from t");
    while (line.size() < 1000)
        line += QStringLiteral(" ");
    return line;
}

double FormatMs(const QString &text, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QString out = FormatSQL(text, TFormatOption());
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (out.isEmpty())
            std::abort();
    }
    return bench::Median(times);
}

double PgFormatMs(const QString &program, const QString &text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.sql"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(text.toUtf8());
    file.close();
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(program, {path});
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? timer.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString one = Script(1 << 20);
    const double ms1 = FormatMs(one, 5);
    std::printf("format 1 MB script: %.1f ms\n", ms1);
    double ms10 = 0;
    for (int mb : {2, 4, 8, 10}) {
        const double ms = FormatMs(Script(qsizetype(mb) << 20), 3);
        if (mb == 10)
            ms10 = ms;
        std::printf("format %d MB script: %.1f ms; per MB beside 1 MB = %.2f (1.00 = linear)\n", mb, ms,
                    ms / mb / ms1);
    }
    const double line1 = FormatMs(OneLine(qsizetype(1) << 20), 3);
    const double line10 = FormatMs(OneLine(qsizetype(10) << 20), 3);
    std::printf("one line of 10 MB: %.1f ms; of 1 MB: %.1f ms; per MB beside 1 MB = %.2f (1.00 = linear)\n", line10,
                line1, line10 / 10 / line1);
    const QString line250 = CommentLine(250);
    const QString line300 = CommentLine(300);
    const double worst250 = FormatMs(line250, 21);
    const double worst300 = FormatMs(line300, 21);
    std::printf("one line of %lld characters with 250 comments: %.3f ms (limit 10 ms, ratio %.3f)\n",
                qlonglong(line250.size()), worst250, worst250 / 10);
    std::printf("one line of %lld characters with 300 comments: %.3f ms (limit 10 ms, ratio %.3f)\n",
                qlonglong(line300.size()), worst300, worst300 / 10);
    const QString pgFormat = QStandardPaths::findExecutable(QStringLiteral("pg_format"));
    if (pgFormat.isEmpty()) {
        std::printf("pg_format is not installed: no peer figures in this run\n");
    } else {
        const double peer = PgFormatMs(pgFormat, one);
        std::printf("pg_format 1 MB script: %.1f ms; ours / pg_format = %.4f\n", peer, ms1 / peer);
        if (app.arguments().contains(QStringLiteral("--peer10"))) {
            const double peer10 = PgFormatMs(pgFormat, Script(qsizetype(10) << 20));
            std::printf("pg_format 10 MB script: %.1f ms; ours / pg_format = %.4f\n", peer10, ms10 / peer10);
        }
    }
    return 0;
}
