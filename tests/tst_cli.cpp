// velmora-cli's pieces that need no process: its options, the escaping of its text output, its
// JSON (exact numbers, escapes, null rules, names), and how show finds its adapter in the tree.
#include "clioptions.h"
#include "model/elementtreemodel.h"
#include "model/jsonreport.h"
#include "model/treejson.h"
#include "model/treereport.h"

#include <QCborArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>
#include <QTest>

#include <cstring>
#include <functional>
#include <vector>

// Runs under Qt Test, which calls each private slot as a test; a slot whose name ends in _data
// fills a table first, and its partner then runs once per row, fetching the columns by name. Most
// tests build an element or a small tree in memory, set its fields as discovery would, and compare
// the text or JSON made from it with literal expectations. The rest feed strings to the command
// line, WWN, timeout and escaping functions. The class has no data members, so tests share nothing
// and can run alone or in another order.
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
    void targetJsonSaysNullForWhatWasNotRead();
    void jsonReadsTheValuesNotTheTexts_data();
    void jsonReadsTheValuesNotTheTexts();
    void showFindsAnAdapterWhosePortAttributesFailed();
    void showFindsATargetByItsPortWwn();
    void adapterJsonSaysNullForWhatWasNotRead();
    void jsonIntegersAreExact_data();
    void jsonIntegersAreExact();
    void jsonTextsRoundTrip_data();
    void jsonTextsRoundTrip();
    void portEnumerationsHaveStableNames_data();
    void portEnumerationsHaveStableNames();
    void fc4TypesAreTypeCodes_data();
    void fc4TypesAreTypeCodes();
    void speedsAreGigabits_data();
    void speedsAreGigabits();
    void treeWrittenInPiecesIsTheWholeReport_data();
    void treeWrittenInPiecesIsTheWholeReport();
    void refusedPieceEndsTheReport();
};

// The values are seconds as typed, the results milliseconds. Only plain decimal digits with an
// optional point are taken, so forms that a general number parser would accept, such as 1e3, inf,
// +5 or a leading blank, have to be refused.
void TestCli::timeoutValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("milliseconds");  // -1: refused
    QTest::newRow("whole seconds") << "90" << qint64{90000};
    QTest::newRow("fraction") << "2.5" << qint64{2500};
    QTest::newRow("leading point") << ".25" << qint64{250};
    QTest::newRow("no limit") << "0" << qint64{0};
    QTest::newRow("zero with a fraction") << "0.000" << qint64{0};
    // 0.0001 s is 0.1 ms, which must round up to 1. Rounded down it would be 0, and 0 means no
    // limit, so a very short timeout would turn into an endless one.
    QTest::newRow("below a millisecond still limits") << "0.0001" << qint64{1};
    // 604800 s is seven days, or 604800000 ms, and the bound itself is accepted. The next row is
    // half a second over it and is refused rather than cut down to the bound.
    QTest::newRow("largest") << "604800" << qint64{604800000};
    QTest::newRow("above the largest") << "604800.5" << qint64{-1};
    // 23 digits do not fit in 64 bits, so this row checks that a huge value is refused and does
    // not wrap round to some smaller, valid-looking limit.
    QTest::newRow("huge") << "99999999999999999999999" << qint64{-1};
    QTest::newRow("negative") << "-1" << qint64{-1};
    // Minus zero equals zero as a number, so a check on the value alone would let it through as
    // "no limit"; the sign itself must be enough to refuse it.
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
    // An empty optional means the text was refused, which keeps refusal apart from a parsed 0.
    // When a row that should be refused is accepted, the failure message shows the value it was
    // given.
    const std::optional<std::int64_t> parsed = ParseTimeoutMs(text);
    if (milliseconds < 0)
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
    else
        QCOMPARE(parsed, std::optional<std::int64_t>(milliseconds));
}

// The first three outcomes are keywords that select a branch in commandLines(); any other string
// is taken as the expected start of the error. An error text that was exactly "run", "json" or
// "help" could therefore not be tested here.
void TestCli::commandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outcome");  // "run", "json", "help" or the start of the usage error

    QTest::newRow("tree") << QStringList{"tree"} << "run";
    QTest::newRow("-j") << QStringList{"tree", "-j"} << "json";
    QTest::newRow("--json") << QStringList{"show", "10:00:00:00:c9:00:00:01", "--json"} << "json";
    QTest::newRow("--help") << QStringList{"--help"} << "help";
    QTest::newRow("--help-all, no different from --help, is gone") << QStringList{"--help-all"} << "Unknown option 'help-all'";
    QTest::newRow("show without a WWN") << QStringList{"show"} << "show needs the PORT_WWN of an adapter or a target";
    QTest::newRow("show with a bad WWN") << QStringList{"show", "10:00"} << "not a port WWN: 10:00";
    QTest::newRow("no command") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"lsit"} << "unknown command: lsit";
    QTest::newRow("list") << QStringList{"list", "--verbose"} << "run";
    QTest::newRow("list --json") << QStringList{"list", "--json"} << "json";
    QTest::newRow("list with an argument") << QStringList{"list", "host0"} << "list takes no arguments: host0";
    // Both surplus arguments have to appear in the message, joined by a blank, so that the user
    // sees what was taken for a WWN.
    QTest::newRow("show with two WWNs") << QStringList{"show", "10:00:00:00:c9:00:00:01", "10:00:00:00:c9:00:00:02"}
                                        << "show takes one PORT_WWN, not: 10:00:00:00:c9:00:00:01 10:00:00:00:c9:00:00:02";
    QTest::newRow("unknown option") << QStringList{"tree", "-x"} << "Unknown option 'x'";
}

void TestCli::commandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outcome);
    // The program name goes first, as in argv, so the row's own arguments start at index 1.
    const CliParse parse = ParseCliArguments(QStringList{"velmora-cli"} + arguments);
    if (outcome == QLatin1String("help")) {
        // A help request is recognised by its text alone. Looking for --json in it also shows that
        // the options were registered before the help was made.
        QVERIFY(parse.helpText.contains(QLatin1String("--json")));
    } else if (outcome == QLatin1String("run") || outcome == QLatin1String("json")) {
        // The options must be checked before they are read: QVERIFY2 leaves the test on failure,
        // so the next line does not dereference an empty optional. The parse error serves as the
        // failure message.
        QVERIFY2(parse.options, qPrintable(parse.error));
        QCOMPARE(parse.options->json, outcome == QLatin1String("json"));
    } else {
        // A usage error gives neither options nor help text, so a caller can tell the three
        // results apart. Only the start of the message is compared, which leaves room for more
        // text after it.
        QVERIFY(!parse.options);
        QVERIFY(parse.helpText.isEmpty());
        QVERIFY2(parse.error.startsWith(outcome), qPrintable(parse.error));
    }
}

// An accepted form must give the same eight bytes whatever its separators or letter case. The
// expected column is lower-case hex because QByteArray::toHex writes it that way.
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
    // With the 0x prefix a short number is taken as a value and filled with zeros on the left: the
    // eight digits c9acc05e become 00000000c9acc05e. Without the prefix a short WWN is refused, as
    // the last row shows.
    QTest::newRow("kernel form, leading zeros dropped") << "0xc9acc05e" << "00000000c9acc05e";
    // Seventeen digits need more than the eight bytes of a WWN. The row would catch a parser that
    // silently dropped the leading 1 and returned some other port's name.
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
    // Acceptance is compared first, so a form that is wrongly refused fails here instead of
    // passing because the byte comparison below was skipped.
    QCOMPARE(wwn.has_value(), !expected.isEmpty());
    if (wwn)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(wwn->wwn), 8).toHex(), expected.toLatin1());
}

void TestCli::timeoutOnTheCommandLine()
{
    // Without --timeout the default applies, and it must be above zero because zero would mean
    // waiting without limit.
    const CliParse byDefault = ParseCliArguments({"velmora-cli", "tree"});
    QVERIFY(byDefault.options);
    QCOMPARE(byDefault.options->timeoutMs, CliOptions::kDefaultTimeoutMs);
    QVERIFY(byDefault.options->timeoutMs > 0);

    const CliParse given = ParseCliArguments({"velmora-cli", "show", "10:00:00:00:c9:00:00:01", "--timeout", "1.5"});
    QVERIFY(given.options);
    QCOMPARE(given.options->timeoutMs, 1500);

    // The value is attached with an equals sign, and the error has to name both the option and the
    // refused value, so that the user can see which argument was wrong.
    const CliParse bad = ParseCliArguments({"velmora-cli", "tree", "--timeout=-3"});
    QVERIFY(!bad.options);
    QVERIFY2(bad.error.contains(QLatin1String("--timeout")) && bad.error.contains(QLatin1String("-3")),
             qPrintable(bad.error));

    // QCommandLineParser prints an option's value name in angle brackets, so this also pins the
    // unit shown to the user.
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
    // A backslash is doubled only where the output could otherwise be read as an escape. \a is not
    // one of the escapes written here, so a name like DOMAIN\admin stays as people know it.
    QTest::newRow("lone backslash stays") << R"(DOMAIN\admin)" << R"(DOMAIN\admin)";
    QTest::newRow("backslash at the end stays") << R"(back\)" << R"(back\)";
    // Here the backslash stands before a t, and \t is how a tab is shown. Doubling it keeps a path
    // with a folder named temp distinct from a name that holds a real tab.
    QTest::newRow("backslash before t") << R"(C:\temp)" << R"(C:\\temp)";
    QTest::newRow("text that looks escaped") << R"(\x1b[2J)" << R"(\\x1b[2J)";
    QTest::newRow("backslash before u") << R"(a\u202e)" << R"(a\\u202e)";
    // The first backslash is followed by another, so it is doubled; the second is followed by b,
    // so it stays single. Two in the input therefore give three in the output.
    QTest::newRow("two backslashes") << R"(a\\b)" << R"(a\\\b)";
    QTest::newRow("backslash before a control") << "a\\\x1b" << R"(a\\\x1b)";
}

void TestCli::textEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(EscapedForTerminal(text), shown);
}

namespace {

// The value at a path of map keys in a CBOR value, as a JSON reader would see it.
QCborValue At(const QCborValue& value, std::initializer_list<const char*> keys)
{
    // A missing key, or a step into something that is not a map, yields undefined and not null. A
    // test that expects isNull() therefore also proves that the key is present in the JSON.
    QCborValue at = value;
    for (const char* key : keys)
        at = at.toMap().value(QLatin1String(key));
    return at;
}

// The text velmora-cli writes for one value.
QByteArray Written(const QCborValue& value)
{
    // The surrounding white space is cut off so that a bare number can be compared exactly with
    // its digits.
    return JsonText(value).trimmed();
}

}  // namespace

void TestCli::adapterTextKeepsOnlyTheFc4MapOnSeveralLines()
{
    CAdapterElement adapter(nullptr);
    adapter.m_bHbaValid = adapter.m_bPortValid = true;
    // The symbolic name carries a line break followed by text laid out like a real line of the
    // report. Printed raw, it would show a second, forged serial number.
    adapter.m_strNodeSymbolicName = QStringLiteral("sym\r\n  Serial Number:              FAKE");
    adapter.m_strPortSymbolicName = QStringLiteral("\x1b[2Jport");
    // One bit is set in each map, in different bytes, so the two rows of output cannot be mistaken
    // for each other: byte 2 of the supported types and byte 7 of the active ones.
    adapter.m_abFc4Types[2] = 0x01;
    adapter.m_abOtherFc4Types[7] = 0x01;
    adapter.m_bFc4TypesReported = adapter.m_bOtherFc4TypesReported = true;
    adapter.m_strPciAddress = QStringLiteral("0000:05:00.1");
    const QString text = AdapterAsText(adapter, CValueFormatter());

    const QStringList lines = text.split(QLatin1Char('\n'));
    // The pattern allows only blanks before the label, so it counts lines that begin with it. The
    // escaped name still contains the words, but in the middle of its own line, and one match is
    // left: the real field.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\s*Serial Number:"))).size(), 1);  // no fake line
    QVERIFY(text.contains(QStringLiteral(R"(Node Symbolic Name:         sym\r\n  Serial Number:              FAKE)")));
    QVERIFY(text.contains(QStringLiteral(R"(Port Symbolic Name:         \x1b[2Jport)")));
    // The 32 bytes of the map are written eight to a line, the first after the label and three
    // more indented by 30 columns, the width of the label part. The active types must then follow
    // at the fifth line.
    const qsizetype fc4 = lines.indexOf(QStringLiteral("  Supported FC4 Types:        00 00 01 00 00 00 00 00 "));
    QVERIFY(fc4 >= 0);
    QCOMPARE(lines.value(fc4 + 1), QString(30, QLatin1Char(' ')) + QStringLiteral("00 00 00 00 00 00 00 00 "));
    QCOMPARE(lines.value(fc4 + 3), QString(30, QLatin1Char(' ')) + QStringLiteral("00 00 00 00 00 00 00 00 "));
    // show adds the active types, which the window's page leaves out, in the same form.
    QCOMPARE(lines.value(fc4 + 4), QStringLiteral("  Active FC4 Types:           00 00 00 00 00 00 00 01 "));
    QCOMPARE(lines.value(fc4 + 5), QString(30, QLatin1Char(' ')) + QStringLiteral("00 00 00 00 00 00 00 00 "));
    // QStringList::indexOf matches a regular expression against the whole string, so the pattern
    // needs the trailing .* to accept whatever device name the line ends in.
    const qsizetype osDevice = lines.indexOf(QRegularExpression(QStringLiteral("  OS Device Name:.*")));
    QCOMPARE(lines.value(osDevice + 1), QStringLiteral("  PCI Address:                0000:05:00.1"));
    QCOMPARE(At(AdapterAsJson(adapter, CValueFormatter()), {"port", "pciAddress"}).toString(), QStringLiteral("0000:05:00.1"));
    // An empty address text is the mark of an unknown PCI address, and in JSON it becomes null,
    // not an empty string.
    adapter.m_strPciAddress.clear();
    QVERIFY(At(AdapterAsJson(adapter, CValueFormatter()), {"port", "pciAddress"}).isNull());
    // The category covers the C0 controls, DEL and the C1 controls. Line feeds are let through
    // because the report's own line breaks are the only ones left once the names are escaped.
    for (const QChar ch : text)
        QVERIFY2(ch == QLatin1Char('\n') || ch.category() != QChar::Other_Control, "a raw control character");
}

// READ CAPACITY's 32-bit block length: the page shows it as %d, JSON as the unsigned number, and the
// bytes are the block count times it, exactly, past 64 bits too.
void TestCli::targetJsonCarriesTheUnsignedBlockLength_data()
{
    QTest::addColumn<quint64>("blocks");
    QTest::addColumn<uint>("blockLength");
    QTest::addColumn<QByteArray>("writtenLength");
    QTest::addColumn<QByteArray>("writtenBytes");
    QTest::newRow("512") << quint64{4194304} << 512u << QByteArray("512") << QByteArray("2147483648");
    QTest::newRow("2^31") << quint64{1} << 2147483648u << QByteArray("2147483648") << QByteArray("2147483648");
    QTest::newRow("2^32-1") << quint64{2} << 4294967295u << QByteArray("4294967295") << QByteArray("8589934590");
    // (2^64-1) times (2^32-1) needs 96 bits, the widest product these two fields can give. A
    // 64-bit multiplication would wrap, and a double would lose the last digits.
    QTest::newRow("largest") << ~quint64{0} << 4294967295u << QByteArray("4294967295")
                             << QByteArray("79228162495817593515539431425");
}

void TestCli::targetJsonCarriesTheUnsignedBlockLength()
{
    QFETCH(quint64, blocks);
    QFETCH(uint, blockLength);
    QFETCH(QByteArray, writtenLength);
    QFETCH(QByteArray, writtenBytes);
    CElementTreeModel tree;
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const HTREEITEM host = tree.InsertHost(QStringLiteral("local"), true, 0);
    const HTREEITEM adapter = tree.InsertAdapter(host, QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.01"), 0);
    const HTREEITEM item = tree.InsertTarget(adapter, QStringLiteral("50.0A.09.81.00.00.00.01"), true, 0);
    // ItemElement's result is cast without a run-time check. That is valid because the item was
    // just made by InsertTarget; the same cast on a host or adapter item would be undefined
    // behaviour.
    auto* target = static_cast<CTargetElement*>(tree.ItemElement(item));
    QVERIFY(target);
    // The text is made from the signed form, as the page shows it: 4294967295 becomes "-1". JSON
    // that was read back from this text instead of from the number would fail the checks below.
    target->m_strBlockLength = QString::number(static_cast<std::int32_t>(blockLength));
    target->m_bCapacityRead = true;
    target->m_nBlocks = blocks;
    target->m_nBlockLength = blockLength;
    const QCborMap json = TreeAsJson(tree, true, CValueFormatter());
    // Each pair of "children" and 0 goes down one level: host, adapter, target. A wrong step gives
    // an undefined value rather than a crash, so the kind is checked before the numbers are.
    const QCborValue targetJson = json.value(QStringLiteral("children"))[0][QStringLiteral("children")][0]
                                      [QStringLiteral("children")][0];
    QCOMPARE(targetJson[QStringLiteral("kind")].toString(), QStringLiteral("target"));
    QCOMPARE(Written(At(targetJson, {"capacity", "blockLength"})), writtenLength);
    QCOMPARE(Written(At(targetJson, {"capacity", "bytes"})), writtenBytes);
    QCOMPARE(Written(At(targetJson, {"capacity", "blocks"})), QByteArray::number(blocks));
}

// An INQUIRY or READ CAPACITY that did not answer leaves "Unavailable" on the page; JSON says null
// rather than pass the page's word off as a vendor. The WWNs are written in JSON's one form.
void TestCli::targetJsonSaysNullForWhatWasNotRead()
{
    CElementTreeModel tree;
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const HTREEITEM host = tree.InsertHost(QStringLiteral("local"), true, 0);
    const HTREEITEM adapter = tree.InsertAdapter(host, QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.01"), 0);
    auto* target = static_cast<CTargetElement*>(
        tree.ItemElement(tree.InsertTarget(adapter, QStringLiteral("50.0A.09.81.00.00.00.01"), true, 0)));
    QVERIFY(target);
    target->m_strVendorId = target->m_strCapacity = target->m_strBlockLength = QStringLiteral("Unavailable");
    target->m_strPortWwn = QStringLiteral("50.0A.09.81.00.00.00.01");
    target->m_wwnPort = WWN{{0x50, 0x0A, 0x09, 0x81, 0, 0, 0, 1}};
    target->m_strFcId = QStringLiteral("EF");
    target->m_nFcId = 0xEF;
    target->m_strScsiTarget = QString();  // a target without a SCSI target number
    target->m_bScsiTargetKnown = false;
    target->m_strScsiBus = QStringLiteral("-1");
    // The page shows this bus as -1, but JSON writes the unsigned number 4294967295. Unlike the
    // adapter's numbers, an all-ones bus is not turned into null, so the two rules must not be
    // merged.
    target->m_nScsiBus = 0xFFFFFFFFu;
    const QCborValue json = TreeAsJson(tree, true, CValueFormatter())[QStringLiteral("children")][0]
                                [QStringLiteral("children")][0][QStringLiteral("children")][0];
    // Vendor and capacity are null because nothing was read, although their page texts are filled
    // in. The capacity is null as a whole, not a map of null members.
    QVERIFY(json[QStringLiteral("vendorId")].isNull());
    QVERIFY(json[QStringLiteral("capacity")].isNull());
    QVERIFY(json[QStringLiteral("scsiTarget")].isNull());
    QCOMPARE(json[QStringLiteral("scsiBus")].toInteger(), qint64{4294967295});
    QCOMPARE(json[QStringLiteral("fcId")].toInteger(), qint64{0xEF});
    QCOMPARE(json[QStringLiteral("portWwn")].toString(), QStringLiteral("50:0a:09:81:00:00:00:01"));
    QCOMPARE(target->m_strVendorId, QStringLiteral("Unavailable"));  // the page keeps its text
}

// The JSON of fabric, target and LUN items comes from the elements' values: a value that was told
// is written whatever the page's text says ("Unavailable" here), and one that was not is null
// however much its text looks like a number.
void TestCli::jsonReadsTheValuesNotTheTexts_data()
{
    QTest::addColumn<bool>("told");
    QTest::newRow("values told, texts unavailable") << true;
    QTest::newRow("values not told, texts of numbers") << false;
}

void TestCli::jsonReadsTheValuesNotTheTexts()
{
    QFETCH(bool, told);
    // The text contradicts the facts in both rows: "Unavailable" when the values are known and "0"
    // when they are not. Code that looks at the text to choose between value and null gets one of
    // the rows wrong.
    const QString text = told ? QStringLiteral("Unavailable") : QStringLiteral("0");
    CElementTreeModel tree;
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const HTREEITEM fabricItem = tree.InsertFabric(QStringLiteral("10.00.00.05.1E.AA.00.01"), 0);
    auto* fabric = static_cast<CFabricElement*>(tree.ItemElement(fabricItem));
    const HTREEITEM adapter = tree.InsertAdapter(fabricItem, QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.01"), 0);
    const HTREEITEM targetItem = tree.InsertTarget(adapter, QStringLiteral("50.0A.09.81.00.00.00.01"), true, 0);
    auto* target = static_cast<CTargetElement*>(tree.ItemElement(targetItem));
    auto* lun = static_cast<CLunElement*>(tree.ItemElement(tree.InsertLun(targetItem, QStringLiteral("LUN   4"), 0)));
    QVERIFY(fabric && target && lun);
    fabric->m_strName = told ? text : QStringLiteral("10.00.00.05.1E.AA.00.01");
    // The fabric's WWN has no flag of its own here. When it is not told it simply keeps its
    // initial value, and that has to read as null even though the item's name looks like a WWN.
    if (told)
        fabric->m_wwnFabric = WWN{{0x10, 0, 0, 0x05, 0x1E, 0xAA, 0, 1}};
    for (QString* shown : {&target->m_strPortWwn, &target->m_strNodeWwn, &target->m_strFcId, &target->m_strScsiBus,
                           &target->m_strScsiTarget, &target->m_strScsiOsLun, &lun->m_strLun})
        *shown = text;
    target->m_strFcpLun = QStringLiteral("0400 0000 0000 0000");
    // The numbers are set in both rows and only the three Known flags differ. Port and node WWN,
    // FC ID, bus and LUN are thus expected either way, while SCSI target, OS LUN and FCP LUN must
    // follow their flags.
    target->m_wwnPort = WWN{{0x50, 0x0A, 0x09, 0x81, 0, 0, 0, 1}};
    target->m_wwnNode = WWN{{0x50, 0x0A, 0x09, 0x80, 0, 0, 0, 1}};
    target->m_nFcId = 0x010200;
    target->m_nScsiBus = 2;
    target->m_nScsiTarget = 3;
    target->m_nScsiOsLun = 4;
    target->m_nFcpLun = 0x0400;
    target->m_bScsiTargetKnown = target->m_bScsiOsLunKnown = target->m_bFcpLunKnown = told;
    lun->m_nLun = 4;

    // The tree is written by fabric this time, so the root's first child is the fabric item, with
    // the adapter, target and LUN below it.
    const QCborValue fabricJson = TreeAsJson(tree, false, CValueFormatter())[QStringLiteral("children")][0];
    const QCborValue targetJson = fabricJson[QStringLiteral("children")][0][QStringLiteral("children")][0];
    const QCborValue lunJson = targetJson[QStringLiteral("children")][0];
    QCOMPARE(targetJson[QStringLiteral("kind")].toString(), QStringLiteral("target"));
    if (told)
        QCOMPARE(fabricJson[QStringLiteral("wwn")].toString(), QStringLiteral("10:00:00:05:1e:aa:00:01"));
    else
        QVERIFY(fabricJson[QStringLiteral("wwn")].isNull());  // no fabric attachment, whatever the text
    QCOMPARE(targetJson[QStringLiteral("portWwn")].toString(), QStringLiteral("50:0a:09:81:00:00:00:01"));
    QCOMPARE(targetJson[QStringLiteral("nodeWwn")].toString(), QStringLiteral("50:0a:09:80:00:00:00:01"));
    // The default of -1 is returned for null or a missing key, so neither can pass for a number.
    // Without it toInteger gives 0, which would hide the difference wherever 0 is expected.
    QCOMPARE(targetJson[QStringLiteral("fcId")].toInteger(-1), qint64{0x010200});
    QCOMPARE(targetJson[QStringLiteral("scsiBus")].toInteger(-1), qint64{2});
    QCOMPARE(lunJson[QStringLiteral("lun")].toInteger(-1), qint64{4});
    if (told) {
        QCOMPARE(targetJson[QStringLiteral("scsiTarget")].toInteger(-1), qint64{3});
        QCOMPARE(targetJson[QStringLiteral("scsiOsLun")].toInteger(-1), qint64{4});
        QCOMPARE(targetJson[QStringLiteral("fcpLun")].toString(), QStringLiteral("0400 0000 0000 0000"));
    } else {
        for (const char* key : {"scsiTarget", "scsiOsLun", "fcpLun"})
            QVERIFY2(targetJson[QLatin1String(key)].isNull(), key);
    }
}

void TestCli::showFindsAnAdapterWhosePortAttributesFailed()
{
    CElementTreeModel tree;
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const HTREEITEM host = tree.InsertHost(QStringLiteral("local"), true, 0);
    const HTREEITEM read = tree.InsertAdapter(host, QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.01"), 0);
    const HTREEITEM failed = tree.InsertAdapter(host, QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.02"), 0);
    auto* readElement = static_cast<CAdapterElement*>(tree.ItemElement(read));
    auto* failedElement = static_cast<CAdapterElement*>(tree.ItemElement(failed));
    // As discovery inserts them: each knows the WWN it was found by.
    readElement->m_wwnFoundBy = WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 1}};
    failedElement->m_wwnFoundBy = WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 2}};
    readElement->m_bPortValid = true;
    readElement->m_wwnPort = WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 1}};
    // This pins the precondition: a new adapter counts as unread until its flag is set. Should
    // that default change, the lookup below would no longer test the failed case.
    QVERIFY(!failedElement->m_bPortValid);

    // The adapter's own port WWN was not read, so the match can come only from the WWN it was
    // found by. Without that fallback, show could not display the very adapter whose trouble the
    // user wants to see.
    QCOMPARE(FindAdapterItem(tree, WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 2}}), failed);
    QCOMPARE(FindAdapterItem(tree, WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 1}}), read);
    QCOMPARE(FindAdapterItem(tree, WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 3}}), HTREEITEM{});
    // The failed adapter's port WWN reads zero, but that names no adapter.
    QCOMPARE(FindAdapterItem(tree, WWN{}), HTREEITEM{});
}

// A target is found by its port WWN under every adapter it is seen through, in tree order.
void TestCli::showFindsATargetByItsPortWwn()
{
    CElementTreeModel tree;
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const HTREEITEM host = tree.InsertHost(QStringLiteral("local"), true, 0);
    const WWN shared{{0x50, 0x0A, 0x09, 0x81, 0, 0, 0, 1}};
    const WWN other{{0x50, 0x0A, 0x09, 0x81, 0, 0, 0, 2}};
    std::vector<HTREEITEM> sharedItems;
    for (const QString& adapterText : {QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.01"), QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.02")}) {
        const HTREEITEM adapter = tree.InsertAdapter(host, adapterText, 0);
        // Each adapter gets the other target first and the shared one second. A search that took
        // the first child, or stopped at the first match, would return the wrong list.
        for (const WWN& wwn : {other, shared}) {
            const HTREEITEM item = tree.InsertTarget(adapter, CValueFormatter().FormatWwn(wwn), true, 0);
            auto* target = static_cast<CTargetElement*>(tree.ItemElement(item));
            QVERIFY(target);
            target->m_strPortWwn = CValueFormatter().FormatWwn(wwn);
            target->m_wwnPort = wwn;
            if (std::memcmp(wwn.wwn, shared.wwn, sizeof wwn.wwn) == 0)
                sharedItems.push_back(item);
        }
    }
    // Comparing the vectors checks the order as well as the members: the item under the first
    // adapter comes before the one under the second.
    QCOMPARE(FindTargetItems(tree, shared), sharedItems);
    QCOMPARE(FindTargetItems(tree, other).size(), std::size_t{2});
    QVERIFY(FindTargetItems(tree, WWN{{0x50, 0x0A, 0x09, 0x81, 0, 0, 0, 3}}).empty());
}

// A set that could not be read is null as a whole; within a read set, a number the library marks
// as unread (all ones), a boot BIOS state nobody reported, an all-ones counter and a zero fabric
// are null, not 4294967295, false or a zero WWN; a number that was read stays a number, zero
// included.
void TestCli::adapterJsonSaysNullForWhatWasNotRead()
{
    CAdapterElement adapter(nullptr);
    // The element is made directly and not inserted in a tree, so its kind is set by hand.
    adapter.m_nKind = kindAdapter;
    const QCborMap unreadSets = AdapterAsJson(adapter, CValueFormatter());
    for (const char* key : {"hba", "port", "statistics"})
        QVERIFY2(unreadSets.value(QLatin1String(key)).isNull(), key);

    // From here the sets count as read, so a null below comes from the single value and not from
    // its whole set.
    adapter.m_bHbaValid = adapter.m_bPortValid = adapter.m_bStatsValid = true;
    adapter.m_nPorts = 0xFFFFFFFFu;
    adapter.m_nDeviceId = 0xFFFFFFFFu;
    adapter.m_nMaxFrameSize = 0xFFFFFFFFu;
    adapter.m_nDiscoveredPorts = 0;
    adapter.m_nPortFcId = 0xFFFFFFFFu;
    adapter.m_bBootBiosReported = false;
    // Index 5 is the counter written as txFrames. The other counters keep their initial zero, so
    // rxFrames can show that a plain zero is still written as a number.
    adapter.m_anStats[5] = ~std::uint64_t{0};
    const QCborMap unread = AdapterAsJson(adapter, CValueFormatter());
    for (const char* key : {"ports", "deviceId", "bootBiosEnabled", "ieeeAddress", "model"})
        QVERIFY2(At(unread, {"hba", key}).isNull(), key);
    for (const char* key : {"maxFrameSize", "fcId", "fabricWwn", "supportedFc4Types", "activeFc4Types", "supportedClassesOfService"})
        QVERIFY2(At(unread, {"port", key}).isNull(), key);
    QVERIFY(At(unread, {"statistics", "txFrames"}).isNull());
    QCOMPARE(At(unread, {"statistics", "rxFrames"}).toInteger(-1), 0);
    QCOMPARE(At(unread, {"port", "discoveredPorts"}).toInteger(-1), 0);

    adapter.m_nPorts = 2;
    adapter.m_bBootBiosReported = true;
    adapter.m_bOtherFc4TypesReported = true;  // told of none: an empty list
    adapter.m_bBootBiosEnabled = 0;
    adapter.m_wwnFabric = WWN{{0x10, 0, 0, 0x05, 0x1E, 0xAA, 0, 0x01}};
    // Only the first six of the eight bytes are written, as 00:00:c9:1e:03:22. The two leading
    // zero bytes belong to the address and must not be trimmed off.
    adapter.m_abIeeeAddress = {0, 0, 0xC9, 0x1E, 0x03, 0x22, 0, 0};
    const QCborMap read = AdapterAsJson(adapter, CValueFormatter());
    QCOMPARE(At(read, {"hba", "ports"}).toInteger(), 2);
    // The value itself is compared, not toBool(), because a null also converts to false and the
    // check would pass without the state having been written.
    QCOMPARE(At(read, {"hba", "bootBiosEnabled"}), QCborValue(false));
    QCOMPARE(At(read, {"hba", "ieeeAddress"}).toString(), QStringLiteral("00:00:c9:1e:03:22"));
    QCOMPARE(At(read, {"port", "fabricWwn"}).toString(), QStringLiteral("10:00:00:05:1e:aa:00:01"));
    // For the same reason this does not use toArray(), which turns null into an empty array. An
    // empty list says that no type is active, while null says that nobody reported them.
    QCOMPARE(At(read, {"port", "activeFc4Types"}), QCborValue(QCborArray()));
}

void TestCli::jsonIntegersAreExact_data()
{
    QTest::addColumn<QCborValue>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("0") << JsonUnsigned(0) << QByteArray("0");
    // 2^53+1 is the first whole number a double cannot hold. Any step through a double would write
    // 9007199254740992 instead.
    QTest::newRow("2^53+1") << JsonUnsigned((std::uint64_t{1} << 53) + 1) << QByteArray("9007199254740993");
    QTest::newRow("2^63-1") << JsonUnsigned(INT64_MAX) << QByteArray("9223372036854775807");
    // From 2^63 on the number is past the signed 64-bit integer that a QCborValue can hold, so
    // these rows need another way of carrying it and must still come out as bare digits.
    QTest::newRow("2^63") << JsonUnsigned(std::uint64_t{1} << 63) << QByteArray("9223372036854775808");
    QTest::newRow("2^63+1") << JsonUnsigned((std::uint64_t{1} << 63) + 1) << QByteArray("9223372036854775809");
    QTest::newRow("2^64-1") << JsonUnsigned(~std::uint64_t{0}) << QByteArray("18446744073709551615");
    QTest::newRow("product past 2^64") << JsonProduct(~std::uint64_t{0}, 4294967295u)
                                       << QByteArray("79228162495817593515539431425");
    QTest::newRow("product of zero") << JsonProduct(0, 512) << QByteArray("0");
}

void TestCli::jsonIntegersAreExact()
{
    QFETCH(QCborValue, value);
    QFETCH(QByteArray, written);
    QCOMPARE(Written(value), written);
    // Inside a document too, where a reader meets it.
    const QByteArray document = JsonText(QCborMap{{QStringLiteral("n"), value}});
    // The line break right after the number shows that nothing follows the digits, and the colon
    // and blank before it that they are not in quotes.
    QVERIFY2(document.contains("\"n\": " + written + "\n"), document.constData());
}

// Whatever a library or a device names things, the text parses back to the same string.
void TestCli::jsonTextsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("KV-1050");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c\\");
    QTest::newRow("controls") << QStringLiteral("tab\there\nline\r\x01\x1f\x7f end");
    // The NUL is put in through arg() because a string literal passed as a C string would end
    // there. It leaves a three-character string with the NUL in the middle.
    QTest::newRow("NUL") << QString(QStringLiteral("a%1b")).arg(QChar(0));
    QTest::newRow("line separator and bidi") << QStringLiteral("x\u2028y\u202Ez");
    QTest::newRow("beyond the BMP") << QString::fromUtf8("\xF0\x9F\x92\xBE disk");
    QTest::newRow("empty") << QString();
}

void TestCli::jsonTextsRoundTrip()
{
    QFETCH(QString, text);
    // The same text goes in as a map value and as an array element, since both places have to
    // escape it. Qt's own JSON parser then reads it, so the writer is not checked against itself.
    const QByteArray json = JsonText(QCborMap{{QStringLiteral("text"), text}, {QStringLiteral("list"), QCborArray{text}}});
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + QString::fromUtf8(json)));
    QCOMPARE(parsed.object().value(QStringLiteral("text")).toString(), text);
    QCOMPARE(parsed.object().value(QStringLiteral("list"))[0].toString(), text);
}

void TestCli::portEnumerationsHaveStableNames_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<uint>("state");
    QTest::addColumn<QString>("stateName");
    QTest::newRow("fabric, online") << 5u << "nport" << 2u << "online";
    QTest::newRow("public loop, link down") << 6u << "nlport" << 6u << "link-down";
    QTest::newRow("fabric loop port, offline") << 7u << "flport" << 3u << "offline";
    QTest::newRow("point-to-point, error") << 21u << "ptp" << 7u << "error";
    QTest::newRow("private loop, loopback") << 20u << "lport" << 8u << "loopback";
    // An unknown code must still produce a name, so that a script can rely on the field being
    // there. The numeric type is written beside it, and 99 is not lost.
    QTest::newRow("codes nobody knows") << 99u << "unknown" << 0u << "unknown";
}

void TestCli::portEnumerationsHaveStableNames()
{
    QFETCH(uint, type);
    QFETCH(QString, typeName);
    QFETCH(uint, state);
    QFETCH(QString, stateName);
    CAdapterElement adapter(nullptr);
    adapter.m_bPortValid = true;
    adapter.m_nPortType = type;
    adapter.m_nPortState = state;
    const CValueFormatter formatter;
    const QCborMap json = AdapterAsJson(adapter, formatter);
    QCOMPARE(At(json, {"port", "type", "name"}).toString(), typeName);
    QCOMPARE(At(json, {"port", "type", "code"}).toInteger(), qint64{type});
    // The text is whatever the formatter gives for the code and may be reworded. The name is
    // compared with a literal above because scripts depend on it.
    QCOMPARE(At(json, {"port", "type", "text"}).toString(), formatter.FormatPortType(type));
    QCOMPARE(At(json, {"port", "state", "name"}).toString(), stateName);
    QCOMPARE(At(json, {"port", "state", "text"}).toString(), formatter.FormatPortState(state));
}

// The FC-GS bitmap: type T at bit T mod 32 of big-endian word T / 32.
void TestCli::fc4TypesAreTypeCodes_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("type");
    // Byte 2 lies in word 0 and, with the high byte first, holds bits 8 to 15. Its lowest bit is
    // therefore type 8, not 16 as counting straight through the bytes would give.
    QTest::newRow("FCP") << 2 << 0x01 << 8;
    QTest::newRow("FC-CT") << 7 << 0x01 << 0x20;
    QTest::newRow("type 0") << 3 << 0x01 << 0;
    QTest::newRow("type 31") << 0 << 0x80 << 31;
    // Byte 28 is the high byte of word 7 and its top bit is bit 31, so the type is 7 * 32 + 31 =
    // 255, the last one the map can hold.
    QTest::newRow("type 255") << 28 << 0x80 << 255;
}

void TestCli::fc4TypesAreTypeCodes()
{
    QFETCH(int, byte);
    QFETCH(int, mask);
    QFETCH(int, type);
    CAdapterElement adapter(nullptr);
    adapter.m_bPortValid = adapter.m_bFc4TypesReported = true;
    adapter.m_abFc4Types[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(mask);
    const QCborArray types = At(AdapterAsJson(adapter, CValueFormatter()), {"port", "supportedFc4Types"}).toArray();
    // The whole array is compared, so one bit must give exactly one type code and no stray
    // neighbours.
    QCOMPARE(types, QCborArray{type});
}

// The codes below 8 name one speed each, or none; from 8 up every bit is a speed of its own.
void TestCli::speedsAreGigabits_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QList<int>>("gigabits");
    QTest::newRow("not reported") << 0u << QList<int>{};
    QTest::newRow("1 Gbit/s") << 1u << QList<int>{1};
    QTest::newRow("2 Gbit/s") << 2u << QList<int>{2};
    QTest::newRow("3, unknown") << 3u << QList<int>{};
    QTest::newRow("10 Gbit/s") << 4u << QList<int>{10};
    // 5 is not read as 1 plus 4, which would give 1 and 10 Gbit/s; below 8 the code is looked up
    // as a whole.
    QTest::newRow("not established") << 5u << QList<int>{};
    QTest::newRow("4, 8 and 16 Gbit/s") << 0x38u << QList<int>{4, 8, 16};
    // 0x1B is 1 + 2 + 8 + 16. As it is not below 8, its low bits count as speeds too and give 1
    // and 2 Gbit/s beside the 4 and 8 of the higher bits.
    QTest::newRow("1, 2, 4 and 8 Gbit/s") << 0x1Bu << QList<int>{1, 2, 4, 8};
    QTest::newRow("128 Gbit/s") << 0x2000u << QList<int>{128};
    // 0x10 alone is the bit for 8 Gbit/s, but 0x8000 has no known speed. The list stays empty
    // rather than give part of the answer as if it were all of it.
    QTest::newRow("a bit past the table") << 0x8010u << QList<int>{};
}

void TestCli::speedsAreGigabits()
{
    QFETCH(uint, code);
    QFETCH(QList<int>, gigabits);
    CAdapterElement adapter(nullptr);
    adapter.m_bPortValid = true;
    adapter.m_nSpeed = code;
    const QCborValue speed = At(AdapterAsJson(adapter, CValueFormatter()), {"port", "speed"});
    QList<int> written;
    for (const QCborValue& value : speed[QStringLiteral("gbit")].toArray())
        written << static_cast<int>(value.toInteger());
    QCOMPARE(written, gigabits);
    QCOMPARE(speed[QStringLiteral("text")].toString(), CValueFormatter().FormatPortSpeed(code));
}

namespace {

// A tree with names as a hostile or careless library may give them: controls, a bidi override,
// a character beyond the BMP, a quote and a backslash; with every kind of item.
void FillHostileTree(CElementTreeModel& tree)
{
    // A failed check in this helper returns from the helper only. The calling test goes on, with a
    // tree that may be incomplete, and is still reported as failed.
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const QString names[] = {QStringLiteral("local"), QStringLiteral("tab\there\x01\u202Eevil\\n\""),
                             QString::fromUtf8("disk \xF0\x9F\x92\xBE \xC3\xA9t\xC3\xA9")};
    for (const QString& name : names) {
        const HTREEITEM host = tree.InsertHost(name, name == names[0], 4);
        // Three hosts with three adapters each, one target per adapter and three LUNs per target
        // make 9 adapters, 9 targets and 27 LUNs, so the writers meet first, middle and last
        // siblings at these levels.
        for (int a = 0; a < 3; ++a) {
            const HTREEITEM adapter = tree.InsertAdapter(host, name + QStringLiteral(" - 10.00.%1").arg(a), 4);
            auto* element = static_cast<CAdapterElement*>(tree.ItemElement(adapter));
            QVERIFY(element);
            element->m_bHbaValid = true;
            element->m_strModel = name;
            const HTREEITEM target = tree.InsertTarget(adapter, QStringLiteral("50.0A.09.81.00.00.00.0%1").arg(a), true, 4);
            for (int lun = 0; lun < 3; ++lun)
                tree.InsertLun(target, QStringLiteral("LUN %1").arg(lun, 3), 4);
        }
    }
}

// Collects what the stream hands over, in order, into one array. Finish() is called before the
// array is returned, so anything it still delivers is included; if it reports failure, the word
// "refused" makes the caller's comparison fail.
QByteArray WrittenInPieces(qsizetype pieceSize, const std::function<void(CReportStream&)>& write)
{
    QByteArray all;
    CReportStream out([&all](const QByteArray& piece) { all += piece; return true; }, pieceSize);
    write(out);
    return out.Finish() ? all : QByteArray("refused");
}

}  // namespace

// velmora-cli writes the tree as it formats it; the bytes must be those of the whole report
// formatted at once, however the pieces fall (inside an escape, a UTF-8 sequence or an indent).
void TestCli::treeWrittenInPiecesIsTheWholeReport_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("byHost");
    QTest::addColumn<qsizetype>("pieceSize");
    // With neither flag set the tree has not even a root. Both ways of writing must agree on this
    // empty case too.
    QTest::newRow("no root") << false << false << true << qsizetype{1};
    QTest::newRow("root only") << true << false << true << qsizetype{1};
    // Pieces of one byte put a cut between any two bytes of the report, and so inside each escape
    // and UTF-8 sequence. The size of 7 in the next row makes the cuts fall at shifting places.
    QTest::newRow("byte pieces") << true << true << true << qsizetype{1};
    QTest::newRow("odd pieces, by fabric") << true << true << false << qsizetype{7};
    QTest::newRow("default pieces") << true << true << true << CReportStream::kPieceSize;
}

void TestCli::treeWrittenInPiecesIsTheWholeReport()
{
    QFETCH(bool, reset);
    QFETCH(bool, filled);
    QFETCH(bool, byHost);
    QFETCH(qsizetype, pieceSize);
    CElementTreeModel tree;
    // Filling the tree also resets it, so the reset flag matters only for a tree that is left
    // unfilled.
    if (filled)
        FillHostileTree(tree);
    else if (reset)
        QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const CValueFormatter formatter;
    const QCborValue source = QCborMap{{QStringLiteral("kind"), QStringLiteral("demo")}};

    // The report formatted in one go is the reference. The pieces go through other functions,
    // WriteJsonReport and WriteTreeJson, so a change to the layout on one side has to be made on
    // the other as well.
    const QByteArray wholeJson = JsonText(
        JsonReport(QStringLiteral("tree"), source, QStringLiteral("tree"), TreeAsJson(tree, byHost, formatter)));
    const QByteArray pieceJson = WrittenInPieces(pieceSize, [&](CReportStream& out) {
        WriteJsonReport(out, QStringLiteral("tree"), source, QStringLiteral("tree"),
                        [&](CReportStream& body, int depth) { WriteTreeJson(body, depth, tree, byHost, formatter); });
    });
    QCOMPARE(pieceJson, wholeJson);
    // Equal bytes could be equally broken, so the result must also parse as a JSON object.
    QVERIFY(QJsonDocument::fromJson(pieceJson).isObject());

    const QByteArray wholeText = TreeAsText(tree).toUtf8();
    QCOMPARE(WrittenInPieces(pieceSize, [&](CReportStream& out) { WriteTreeText(out, tree); }), wholeText);
    if (filled)
        QVERIFY(wholeText.contains("\\u202e"));  // the hostile names are in it, escaped
}

// Once output fails (a closed pipe, a full disk) nothing more is offered, and the end says so.
void TestCli::refusedPieceEndsTheReport()
{
    CElementTreeModel tree;
    FillHostileTree(tree);
    int offered = 0;
    // The sink counts the calls and refuses each one. With pieces of 16 bytes the first refusal
    // comes early in the text, while most of the tree is still to be written.
    CReportStream out([&offered](const QByteArray&) { ++offered; return false; }, 16);
    WriteTreeText(out, tree);
    // The writing function returns normally after the refusal, so Finish() is where the caller
    // learns that the report is incomplete.
    QVERIFY(!out.Finish());
    QCOMPARE(offered, 1);
}

// The guiless main sets up a QCoreApplication only, so the tests run without a display. The moc
// output is included below it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
