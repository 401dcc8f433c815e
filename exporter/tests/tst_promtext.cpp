// The text exposition format as written: escaping of outside texts, numbers, family lines.
#include "exporter/promtext.h"

#include <QTest>

#include <cmath>

// Checks the Prometheus text output byte for byte: each test appends to a QByteArray through
// CPromTextWriter and compares the result with a literal. Rows for the two table-driven tests come
// from the slot of the same name ending in _data, which Qt Test calls first. Finite doubles are
// also parsed back, so a short text must still give the same value, and the last test writes two
// families through one writer to check their order.
class TestPromText : public QObject
{
    Q_OBJECT

private slots:
    void labelValuesAreEscaped_data();
    void labelValuesAreEscaped();
    void doublesReadBackExactly_data();
    void doublesReadBackExactly();
    void samplesAndFamilies();
};

void TestPromText::labelValuesAreEscaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QStringLiteral("KV-2160") << QByteArray("KV-2160");
    QTest::newRow("quote") << QStringLiteral("a\"b") << QByteArray("a\\\"b");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QByteArray("a\\\\b");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray("a\\nb");
    // Three characters become six. An escape put in for one character must not be escaped again
    // for another, as replacing the backslash last would do.
    QTest::newRow("all, in a row") << QStringLiteral("\\\"\n") << QByteArray("\\\\\\\"\\n");
    QTest::newRow("closing brace and comma stay") << QStringLiteral("x\",y=\"z}") << QByteArray("x\\\",y=\\\"z}");
    QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("h\u00f6st") << QByteArray("h\xc3\xb6st");
}

void TestPromText::labelValuesAreEscaped()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    QCOMPARE(EscapePromLabelValue(value), written);
    QByteArray out;
    // The std::uint64_t argument picks the integer form of Sample, so the value is written as 1.
    CPromTextWriter(out).Sample("m", {{"l", value}}, std::uint64_t{1});
    QCOMPARE(out, "m{l=\"" + written + "\"} 1\n");
}

void TestPromText::doublesReadBackExactly_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("a tenth") << 0.1 << QByteArray("0.1");
    QTest::newRow("a start time in hundredths") << 1799109219.11 << QByteArray("1799109219.11");
    QTest::newRow("a whole number") << 3072.0 << QByteArray("3072");
    // Doubles of this size lie 16 apart, so the literal ending in 678 is stored as
    // 123456789012345680, and that is what gets written.
    QTest::newRow("beyond 2^53") << 123456789012345678.0 << QByteArray("123456789012345680");
    QTest::newRow("tiny") << 1e-7 << QByteArray("1e-07");
    QTest::newRow("not a number") << std::nan("") << QByteArray("NaN");
    QTest::newRow("minus infinity") << -HUGE_VAL << QByteArray("-Inf");
}

void TestPromText::doublesReadBackExactly()
{
    QFETCH(double, value);
    QFETCH(QByteArray, written);
    QByteArray out;
    CPromTextWriter(out).Sample("m", {}, value);
    QCOMPARE(out, "m " + written + "\n");
    if (std::isfinite(value))
        QCOMPARE(written.toDouble(), value);
}

void TestPromText::samplesAndFamilies()
{
    QByteArray out;
    CPromTextWriter w(out);
    w.Family("velmora_x_total", CPromTextWriter::Type::Counter, "Help with \\ and\nline.");
    // This is 2^64 - 2. Passing through a double would round it to 18446744073709551616, so the
    // integer must be written as an integer.
    w.Sample("velmora_x_total", {}, std::uint64_t{18446744073709551614u});
    // A null QString still gives its label, with an empty value.
    w.Sample("velmora_x_total", {{"a", QStringLiteral("1")}, {"b", QString()}}, 0.25);
    w.Family("velmora_y", CPromTextWriter::Type::Gauge, "Y.");
    w.Sample("velmora_y", {}, 1e30);
    QCOMPARE(out, QByteArray("# HELP velmora_x_total Help with \\\\ and\\nline.\n"
                             "# TYPE velmora_x_total counter\n"
                             "velmora_x_total 18446744073709551614\n"
                             "velmora_x_total{a=\"1\",b=\"\"} 0.25\n"
                             "# HELP velmora_y Y.\n"
                             "# TYPE velmora_y gauge\n"
                             "velmora_y 1e+30\n"));
}

// A QCoreApplication is enough here, and the moc include below is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPromText)
#include "tst_promtext.moc"
