// The exporter's log lines: one line per message, and under systemd the journal's priority first.
#include "exporter/exporterlog.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestExporterLog : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void journalIsStandardErrorOnly_data();
    void journalIsStandardErrorOnly();
    void refreshLinesAreInfoAndUp();
};

void TestExporterLog::lines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("warning, terminal") << int(QtWarningMsg) << QStringLiteral("2 ports gone") << false
                                       << QByteArray("velmora-cli: 2 ports gone\n");
    QTest::newRow("warning, journal") << int(QtWarningMsg) << QStringLiteral("2 ports gone") << true
                                      << QByteArray("<4>velmora-cli: 2 ports gone\n");
    QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("x") << true << QByteArray("<3>velmora-cli: x\n");
    QTest::newRow("info") << int(QtInfoMsg) << QStringLiteral("x") << true << QByteArray("<6>velmora-cli: x\n");
    QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("x") << true << QByteArray("<7>velmora-cli: x\n");
    // A text from outside (a WWN list, a file name) with a line break would start a line of
    // another priority, or one that looks like it.
    QTest::newRow("line breaks") << int(QtWarningMsg) << QStringLiteral("a\n<2>b\r\nc") << true
                                 << QByteArray("<4>velmora-cli: a <2>b  c\n");
}

void TestExporterLog::lines()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(bool, journal);
    QFETCH(QByteArray, line);
    QCOMPARE(ExporterLogLine(static_cast<QtMsgType>(type), message, journal), line);
}

void TestExporterLog::journalIsStandardErrorOnly_data()
{
    struct stat status {};
    QVERIFY(fstat(STDERR_FILENO, &status) == 0);
    const QByteArray device = QByteArray::number(static_cast<qulonglong>(status.st_dev));
    const QByteArray inode = QByteArray::number(static_cast<qulonglong>(status.st_ino));
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("journal");
    QTest::newRow("standard error's") << device + ':' + inode << true;
    QTest::newRow("another inode") << device + ':' + QByteArray::number(static_cast<qulonglong>(status.st_ino) + 1) << false;
    QTest::newRow("not numbers") << QByteArray("a:b") << false;
    QTest::newRow("no colon") << device + inode << false;
    QTest::newRow("unset") << QByteArray() << false;
}

void TestExporterLog::journalIsStandardErrorOnly()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, journal);
    if (stream.isEmpty())
        qunsetenv("JOURNAL_STREAM");
    else
        qputenv("JOURNAL_STREAM", stream);
    QCOMPARE(StandardErrorIsJournal(), journal);
    qunsetenv("JOURNAL_STREAM");
}

// Warnings and above are written by default, the per-refresh lines only when asked for.
void TestExporterLog::refreshLinesAreInfoAndUp()
{
    QVERIFY(lcExporter().isWarningEnabled());
    QVERIFY(lcExporter().isInfoEnabled());
    QVERIFY(!lcExporter().isDebugEnabled());
    QCOMPARE(QByteArray(lcExporter().categoryName()), QByteArray("velmora.exporter"));
}

QTEST_GUILESS_MAIN(TestExporterLog)
#include "tst_exporterlog.moc"
