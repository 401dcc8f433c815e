// The process metrics read from /proc: the stat line's fields (a command name may hold spaces and
// parentheses), and nothing where a file is short, garbled or missing.
#include "exporter/processmetrics.h"

#include "expositiontext.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// proc(5): pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime
// stime cutime cstime priority nice threads itrealvalue starttime vsize rss ...
QByteArray Stat(const QByteArray& comm, const QByteArray& utime = "250", const QByteArray& rss = "1000")
{
    return "4242 (" + comm + ") S 1 4242 4242 0 -1 4194560 900 0 0 0 " + utime +
           " 150 0 0 20 0 3 0 12345 104857600 " + rss + " 18446744073709551615 1 1 0 0 0 0 0 0 0\n";
}

const QByteArray kSystemStat = "cpu  1 2 3 4\nintr 5 6 7\nctxt 99\nbtime 1700000000\nprocesses 77\n";

}  // namespace

class TestProcessMetrics : public QObject
{
    Q_OBJECT

private slots:
    void statFields_data();
    void statFields();
    void thisProcessIsRead();
};

void TestProcessMetrics::statFields_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<QByteArray>("systemStat");
    QTest::addColumn<QByteArray>("expected");  // the samples, in order, as the text gives them
    const QByteArray all = "process_cpu_seconds_total 4\nprocess_resident_memory_bytes 4096000\n"
                           "process_virtual_memory_bytes 104857600\nprocess_start_time_seconds 1700000123.45\n";
    QTest::newRow("plain name") << Stat("velmora-cli") << kSystemStat << all;
    QTest::newRow("a name with spaces and parentheses") << Stat("a) (b c") << kSystemStat << all;
    QTest::newRow("no boot time") << Stat("velmora-cli") << QByteArray("cpu 1 2\n")
                                  << QByteArray("process_cpu_seconds_total 4\nprocess_resident_memory_bytes 4096000\n"
                                                "process_virtual_memory_bytes 104857600\n");
    QTest::newRow("a field not a number") << Stat("velmora-cli", "x25") << kSystemStat
                                          << QByteArray("process_resident_memory_bytes 4096000\n"
                                                        "process_virtual_memory_bytes 104857600\n"
                                                        "process_start_time_seconds 1700000123.45\n");
    QTest::newRow("a negative rss") << Stat("velmora-cli", "250", "-3") << kSystemStat
                                    << QByteArray("process_cpu_seconds_total 4\nprocess_virtual_memory_bytes 104857600\n"
                                                  "process_start_time_seconds 1700000123.45\n");
    QTest::newRow("cut short") << Stat("velmora-cli").left(60) << kSystemStat << QByteArray();
    QTest::newRow("no closing parenthesis") << QByteArray("4242 (velmora-cli S 1 2 3") << kSystemStat << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
}

void TestProcessMetrics::statFields()
{
    QFETCH(QByteArray, stat);
    QFETCH(QByteArray, systemStat);
    QFETCH(QByteArray, expected);
    ProcessFigures figures = ParseProcessStat(stat, systemStat, ProcessClock{100, 4096});
    QByteArray text;
    WriteProcessMetrics(text, figures);
    QByteArray samples;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            samples += line + '\n';
    }
    QCOMPARE(samples, expected);
}

// From this process's /proc: every family, with values in reason.
void TestProcessMetrics::thisProcessIsRead()
{
    QByteArray text;
    WriteProcessMetrics(text, ReadProcessFigures());
    const auto samples = ExpositionSamples(text);
    for (const char* name : {"process_cpu_seconds_total", "process_resident_memory_bytes", "process_virtual_memory_bytes",
                             "process_start_time_seconds", "process_open_fds", "process_max_fds"})
        QVERIFY2(samples.contains(name), name);
    QVERIFY(samples.value("process_resident_memory_bytes").toDouble() > 1e6);
    QVERIFY(samples.value("process_open_fds").toDouble() >= 3);
    QVERIFY(samples.value("process_max_fds").toDouble() >= samples.value("process_open_fds").toDouble());
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    const double started = samples.value("process_start_time_seconds").toDouble();
    QVERIFY2(started <= now + 1 && started > now - 3600, samples.value("process_start_time_seconds").constData());
    // A /proc without the files: no sample rather than a made-up one.
    QTemporaryDir empty;
    QByteArray none;
    WriteProcessMetrics(none, ReadProcessFigures(empty.path()));
    QVERIFY(!none.contains("process_cpu_seconds_total"));
    QVERIFY(!none.contains("process_open_fds"));
}

QTEST_GUILESS_MAIN(TestProcessMetrics)
#include "tst_processmetrics.moc"
