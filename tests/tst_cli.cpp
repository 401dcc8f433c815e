// velmora-cli's pieces that need no process: its options, the escaping of its text output, the
// JSON of a target, and how show finds its adapter in the tree.
#include "clioptions.h"
#include "model/hbatreectrl.h"
#include "model/treereport.h"

#include <QRegularExpression>
#include <QTest>

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
    void wwnForms_data();
    void wwnForms();
    void timeoutValues_data();
    void timeoutValues();
    void timeoutOnTheCommandLine();
    void textEscapes_data();
    void textEscapes();
    void adapterTextKeepsOnlyTheFc4MapOnSeveralLines();
    void targetJsonCarriesTheUnsignedBlockLength_data();
    void targetJsonCarriesTheUnsignedBlockLength();
    void showFindsAnAdapterWhosePortAttributesFailed();
    void adapterJsonSaysNullForWhatWasNotRead();
};

void TestCli::timeoutValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("milliseconds");  // -1: refused
    QTest::newRow("whole seconds") << "90" << qint64{90000};
    QTest::newRow("fraction") << "2.5" << qint64{2500};
    QTest::newRow("leading point") << ".25" << qint64{250};
    QTest::newRow("no limit") << "0" << qint64{0};
    QTest::newRow("zero with a fraction") << "0.000" << qint64{0};
    QTest::newRow("below a millisecond still limits") << "0.0001" << qint64{1};
    QTest::newRow("largest") << "604800" << qint64{604800000};
    QTest::newRow("above the largest") << "604800.5" << qint64{-1};
    QTest::newRow("huge") << "99999999999999999999999" << qint64{-1};
    QTest::newRow("negative") << "-1" << qint64{-1};
    QTest::newRow("negative zero") << "-0" << qint64{-1};
    QTest::newRow("plus sign") << "+5" << qint64{-1};
    QTest::newRow("exponent") << "1e3" << qint64{-1};
    QTest::newRow("infinity") << "inf" << qint64{-1};
    QTest::newRow("not a number") << "nan" << qint64{-1};
    QTest::newRow("unit") << "5s" << qint64{-1};
    QTest::newRow("blank") << " 5" << qint64{-1};
    QTest::newRow("empty") << "" << qint64{-1};
    QTest::newRow("comma") << "2,5" << qint64{-1};
}

void TestCli::timeoutValues()
{
    QFETCH(QString, text);
    QFETCH(qint64, milliseconds);
    const std::optional<std::int64_t> parsed = ParseTimeoutMs(text);
    if (milliseconds < 0)
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
    else
        QCOMPARE(parsed, std::optional<std::int64_t>(milliseconds));
}

void TestCli::commandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outcome");  // "run", "json", "help" or the start of the usage error

    QTest::newRow("tree") << QStringList{"tree"} << "run";
    QTest::newRow("-j") << QStringList{"tree", "-j"} << "json";
    QTest::newRow("--json") << QStringList{"show", "10:00:00:00:c9:00:00:01", "--json"} << "json";
    QTest::newRow("--help") << QStringList{"--help"} << "help";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << "help";
    QTest::newRow("show without a WWN") << QStringList{"show"} << "show needs the adapter's PORT_WWN";
    QTest::newRow("show with a bad WWN") << QStringList{"show", "10:00"} << "not a port WWN: 10:00";
    QTest::newRow("no command") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"list"} << "unknown command or arguments: list";
    QTest::newRow("unknown option") << QStringList{"tree", "-x"} << "Unknown option 'x'";
}

void TestCli::commandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outcome);
    const CliParse parse = ParseCliArguments(QStringList{"velmora-cli"} + arguments);
    if (outcome == QLatin1String("help")) {
        QVERIFY(parse.helpText.contains(QLatin1String("--json")));
    } else if (outcome == QLatin1String("run") || outcome == QLatin1String("json")) {
        QVERIFY2(parse.options, qPrintable(parse.error));
        QCOMPARE(parse.options->json, outcome == QLatin1String("json"));
    } else {
        QVERIFY(!parse.options);
        QVERIFY(parse.helpText.isEmpty());
        QVERIFY2(parse.error.startsWith(outcome), qPrintable(parse.error));
    }
}

void TestCli::wwnForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // hex digits of the WWN, or empty when refused

    const QString wwn = QStringLiteral("10000000c9acc05e");
    QTest::newRow("bare hex") << wwn << wwn;
    QTest::newRow("colons") << "10:00:00:00:c9:ac:c0:5e" << wwn;
    QTest::newRow("dots") << "10.00.00.00.C9.AC.C0.5E" << wwn;
    QTest::newRow("kernel form") << "0x10000000c9acc05e" << wwn;
    QTest::newRow("kernel form, upper case") << "0X10000000C9ACC05E" << wwn;
    QTest::newRow("kernel form, leading zeros dropped") << "0xc9acc05e" << "00000000c9acc05e";
    QTest::newRow("kernel form, 17 digits") << "0x110000000c9acc05e" << "";
    QTest::newRow("kernel form, no digits") << "0x" << "";
    QTest::newRow("mixed separators") << "10:00.00:00:c9:ac:c0:5e" << "";
    QTest::newRow("too short") << "10:00:00:00:c9:ac:c0" << "";
}

void TestCli::wwnForms()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<WWN> wwn = ParseWwn(text);
    QCOMPARE(wwn.has_value(), !expected.isEmpty());
    if (wwn)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(wwn->wwn), 8).toHex(), expected.toLatin1());
}

void TestCli::timeoutOnTheCommandLine()
{
    const CliParse byDefault = ParseCliArguments({"velmora-cli", "tree"});
    QVERIFY(byDefault.options);
    QCOMPARE(byDefault.options->timeoutMs, CliOptions::kDefaultTimeoutMs);
    QVERIFY(byDefault.options->timeoutMs > 0);

    const CliParse given = ParseCliArguments({"velmora-cli", "show", "10:00:00:00:c9:00:00:01", "--timeout", "1.5"});
    QVERIFY(given.options);
    QCOMPARE(given.options->timeoutMs, 1500);

    const CliParse bad = ParseCliArguments({"velmora-cli", "tree", "--timeout=-3"});
    QVERIFY(!bad.options);
    QVERIFY2(bad.error.contains(QLatin1String("--timeout")) && bad.error.contains(QLatin1String("-3")),
             qPrintable(bad.error));

    const CliParse help = ParseCliArguments({"velmora-cli", "--help"});
    QVERIFY2(help.helpText.contains(QLatin1String("--timeout <SECONDS>")), qPrintable(help.helpText));
}

void TestCli::textEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "srv-01 host3 port 0" << "srv-01 host3 port 0";
    QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Münchën-λ") << QString::fromUtf8("Münchën-λ");
    QTest::newRow("clear screen") << "a\x1b[2Jb" << R"(a\x1b[2Jb)";
    QTest::newRow("fake line") << "name\nDiscovered Elements" << R"(name\nDiscovered Elements)";
    QTest::newRow("carriage return and tab") << "x\r\ty" << R"(x\r\ty)";
    QTest::newRow("bell and other C0") << QStringLiteral("\u0007\u0001\u001f") << R"(\x07\x01\x1f)";
    QTest::newRow("NUL") << QString(QChar(0)) << R"(\x00)";
    QTest::newRow("DEL") << "a\x7f" << R"(a\x7f)";
    QTest::newRow("C1 CSI and NEL") << QStringLiteral("\u009b2J\u0085") << R"(\u009b2J\u0085)";
    QTest::newRow("right-to-left override") << QStringLiteral("doc\u202Egpj.exe") << R"(doc\u202egpj.exe)";
    QTest::newRow("bidi isolates and marks") << QStringLiteral("\u2066\u2069\u200F") << R"(\u2066\u2069\u200f)";
    QTest::newRow("zero-width space") << QStringLiteral("a\u200Bb") << R"(a\u200bb)";
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029") << R"(a\u2028b\u2029)";
    QTest::newRow("format character beyond the BMP") << QString::fromUcs4(U"tag\U000E0041") << R"(tag\U000e0041)";
    QTest::newRow("lone backslash stays") << R"(DOMAIN\admin)" << R"(DOMAIN\admin)";
    QTest::newRow("backslash at the end stays") << R"(back\)" << R"(back\)";
    QTest::newRow("backslash before t") << R"(C:\temp)" << R"(C:\\temp)";
    QTest::newRow("text that looks escaped") << R"(\x1b[2J)" << R"(\\x1b[2J)";
    QTest::newRow("backslash before u") << R"(a\u202e)" << R"(a\\u202e)";
    QTest::newRow("two backslashes") << R"(a\\b)" << R"(a\\\b)";
    QTest::newRow("backslash before a control") << "a\\\x1b" << R"(a\\\x1b)";
}

void TestCli::textEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(EscapedForTerminal(text), shown);
}

void TestCli::adapterTextKeepsOnlyTheFc4MapOnSeveralLines()
{
    CAdapterElement adapter(nullptr);
    adapter.m_bHbaValid = adapter.m_bPortValid = true;
    adapter.m_strNodeSymbolicName = QStringLiteral("sym\r\n  Serial Number:              FAKE");
    adapter.m_strPortSymbolicName = QStringLiteral("\x1b[2Jport");
    adapter.m_abFc4Types[2] = 0x01;
    const QString text = AdapterAsText(adapter, CValueFormatter());

    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\s*Serial Number:"))).size(), 1);  // no fake line
    QVERIFY(text.contains(QStringLiteral(R"(Node Symbolic Name:         sym\r\n  Serial Number:              FAKE)")));
    QVERIFY(text.contains(QStringLiteral(R"(Port Symbolic Name:         \x1b[2Jport)")));
    const qsizetype fc4 = lines.indexOf(QStringLiteral("  Supported FC4 Types:        00 00 01 00 00 00 00 00 "));
    QVERIFY(fc4 >= 0);
    QCOMPARE(lines.value(fc4 + 1), QString(30, QLatin1Char(' ')) + QStringLiteral("00 00 00 00 00 00 00 00 "));
    QCOMPARE(lines.value(fc4 + 3), QString(30, QLatin1Char(' ')) + QStringLiteral("00 00 00 00 00 00 00 00 "));
    for (const QChar ch : text)
        QVERIFY2(ch == QLatin1Char('\n') || ch.category() != QChar::Other_Control, "a raw control character");
}

void TestCli::targetJsonCarriesTheUnsignedBlockLength_data()
{
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<QString>("json");
    QTest::newRow("512") << "512" << "512";
    QTest::newRow("largest signed") << "2147483647" << "2147483647";
    QTest::newRow("2^31") << "-2147483648" << "2147483648";
    QTest::newRow("2^32-1") << "-1" << "4294967295";
    QTest::newRow("unavailable") << "Unavailable" << "Unavailable";
}

void TestCli::targetJsonCarriesTheUnsignedBlockLength()
{
    QFETCH(QString, pageText);
    QFETCH(QString, json);
    CTargetElement target(nullptr);
    target.m_nKind = kindTarget;
    target.m_strBlockLength = pageText;
    QCOMPARE(ElementAsJson(target, CValueFormatter()).value(QStringLiteral("blockLength")).toString(), json);
    QCOMPARE(target.m_strBlockLength, pageText);  // the page keeps its text
}

void TestCli::showFindsAnAdapterWhosePortAttributesFailed()
{
    CHBATreeCtrl tree;
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const HTREEITEM host = tree.InsertHost(QStringLiteral("local"), true, 0);
    const HTREEITEM read = tree.InsertAdapter(host, QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.01"), 0);
    const HTREEITEM failed = tree.InsertAdapter(host, QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.02"), 0);
    auto* readElement = static_cast<CAdapterElement*>(tree.ItemElement(read));
    readElement->m_bPortValid = true;
    readElement->m_wwnPort = WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 1}};
    QVERIFY(!static_cast<CAdapterElement*>(tree.ItemElement(failed))->m_bPortValid);

    QCOMPARE(FindAdapterItem(tree, WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 2}}), failed);
    QCOMPARE(FindAdapterItem(tree, WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 1}}), read);
    QCOMPARE(FindAdapterItem(tree, WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 3}}), HTREEITEM{});
    // The failed adapter's port WWN reads zero, but that names no adapter.
    QCOMPARE(FindAdapterItem(tree, WWN{}), HTREEITEM{});
}

// A number the library marks as unread (all ones) and a boot BIOS state nobody reported are null,
// not 4294967295 and false; a number that was read stays a number, zero included.
void TestCli::adapterJsonSaysNullForWhatWasNotRead()
{
    CAdapterElement adapter(nullptr);
    adapter.m_nKind = kindAdapter;
    adapter.m_nPorts = 0xFFFFFFFFu;
    adapter.m_nDeviceId = 0xFFFFFFFFu;
    adapter.m_nMaxFrameSize = 0xFFFFFFFFu;
    adapter.m_nDiscoveredPorts = 0;
    adapter.m_nPortFcId = 0xFFFFFFFFu;
    adapter.m_bBootBiosReported = false;
    const QJsonObject unread = ElementAsJson(adapter, CValueFormatter());
    for (const char* key : {"ports", "deviceId", "maxFrameSize", "portFcId", "bootBiosEnabled"})
        QVERIFY2(unread.value(QLatin1String(key)).isNull(), key);
    QCOMPARE(unread.value(QStringLiteral("discoveredPorts")), QJsonValue(0));

    adapter.m_nPorts = 2;
    adapter.m_bBootBiosReported = true;
    adapter.m_bBootBiosEnabled = 0;
    const QJsonObject read = ElementAsJson(adapter, CValueFormatter());
    QCOMPARE(read.value(QStringLiteral("ports")), QJsonValue(2));
    QCOMPARE(read.value(QStringLiteral("bootBiosEnabled")), QJsonValue(false));
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
