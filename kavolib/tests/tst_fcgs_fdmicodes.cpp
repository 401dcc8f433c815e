// FDMI's codes for a port's type, classes, speeds and state against the library's, both ways.
#include "fabric/fcgs/fdmicodes.h"

#include <QtTest>

using namespace kavo::fcgs::fdmi;

class TestFcgsFdmiCodes : public QObject
{
    Q_OBJECT

private slots:
    void portTypeFromFdmi_data();
    void portTypeFromFdmi();
    void portTypeToFdmi_data();
    void portTypeToFdmi();
    void classesFromFdmi_data();
    void classesFromFdmi();
    void classesToFdmi_data();
    void classesToFdmi();
    void speedsFromFdmi_data();
    void speedsFromFdmi();
    void speedsToFdmi_data();
    void speedsToFdmi();
    void currentSpeedFromFdmi_data();
    void currentSpeedFromFdmi();
    void currentSpeedToFdmi_data();
    void currentSpeedToFdmi();
    void portStateFromFdmi_data();
    void portStateFromFdmi();
    void portStateToFdmi_data();
    void portStateToFdmi();
};

namespace {

void addCodeColumns()
{
    QTest::addColumn<quint32>("from");
    QTest::addColumn<quint32>("to");
}

void codeRow(const char* name, quint32 from, quint32 to)
{
    QTest::newRow(name) << from << to;
}

}  // namespace

void TestFcgsFdmiCodes::portTypeFromFdmi_data()
{
    addCodeColumns();
    codeRow("unidentified", 0x00, 1);
    codeRow("N_Port", 0x01, 5);
    codeRow("NL_Port", 0x02, 6);
    codeRow("F/NL_Port has no counterpart", 0x03, 1);
    codeRow("Nx_Port (N or NL) has no counterpart", 0x7F, 1);
    codeRow("F_Port", 0x81, 8);
    codeRow("FL_Port", 0x82, 7);
    codeRow("E_Port", 0x84, 9);
    codeRow("B_Port has no counterpart", 0x85, 1);
    codeRow("past the table", 0x101, 1);
}

void TestFcgsFdmiCodes::portTypeFromFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(libraryPortType(from), to);
}

void TestFcgsFdmiCodes::portTypeToFdmi_data()
{
    addCodeColumns();
    codeRow("unknown", 1, 0x00);
    codeRow("other", 2, 0x00);
    codeRow("not present", 3, 0x00);
    codeRow("N_Port on a fabric", 5, 0x01);
    codeRow("NL_Port on a public loop", 6, 0x02);
    codeRow("FL_Port", 7, 0x82);
    codeRow("F_Port", 8, 0x81);
    codeRow("E_Port", 9, 0x84);
    codeRow("G_Port has no counterpart", 10, 0x00);
    codeRow("L_Port on a private loop is an NL_Port", 20, 0x02);
    codeRow("point to point is an N_Port", 21, 0x01);
    codeRow("past the table", 4, 0x00);
}

void TestFcgsFdmiCodes::portTypeToFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(fdmiPortType(from), to);
}

void TestFcgsFdmiCodes::classesFromFdmi_data()
{
    addCodeColumns();
    codeRow("class 3", 0x08, 0x4);
    codeRow("classes 2 and 3", 0x0C, 0x6);
    codeRow("classes 1, 2 and 3", 0x0E, 0x7);
    codeRow("class F has no bit", 0x01, 0x0);
    codeRow("classes 4 and 6 have no bit", 0x50, 0x0);
    codeRow("F, 1, 3 and 6", 0x4B, 0x5);
    codeRow("none", 0x00, 0x0);
}

void TestFcgsFdmiCodes::classesFromFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(libraryClassMask(from), to);
}

void TestFcgsFdmiCodes::classesToFdmi_data()
{
    addCodeColumns();
    codeRow("class 1", 0x1, 0x02);
    codeRow("class 2", 0x2, 0x04);
    codeRow("class 3", 0x4, 0x08);
    codeRow("classes 1, 2 and 3", 0x7, 0x0E);
    codeRow("a bit the library does not define", 0x8, 0x00);
}

void TestFcgsFdmiCodes::classesToFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(fdmiClasses(from), to);
}

void TestFcgsFdmiCodes::speedsFromFdmi_data()
{
    addCodeColumns();
    // FDMI's bits (FC-GS-7) on the left, the FC transport's on the right.
    codeRow("1 Gb", 0x1, 0x1);
    codeRow("2 Gb", 0x2, 0x2);
    codeRow("10 Gb", 0x4, 0x4);
    codeRow("4 Gb", 0x8, 0x8);
    codeRow("8 Gb", 0x10, 0x10);
    codeRow("16 Gb", 0x20, 0x20);
    codeRow("32 Gb", 0x40, 0x40);
    codeRow("20 Gb", 0x80, 0x80);
    codeRow("40 Gb", 0x100, 0x100);
    codeRow("128 Gb", 0x200, 0x2000);
    codeRow("64 Gb", 0x400, 0x1000);
    codeRow("256 Gb", 0x800, 0x4000);
    codeRow("10 Gb Ethernet", 0x10000, 0x4);
    codeRow("40 Gb Ethernet", 0x20000, 0x100);
    codeRow("100 Gb Ethernet", 0x40000, 0x400);
    codeRow("25 Gb Ethernet", 0x80000, 0x800);
    codeRow("50 Gb Ethernet", 0x100000, 0x200);
    codeRow("400 Gb Ethernet has no bit", 0x200000, 0x0);
    codeRow("not established is no speed of a mask", 0x8000, 0x0);
    codeRow("8, 16, 32 and 64 Gb", 0x470, 0x1070);
    codeRow("none", 0x0, 0x0);
}

void TestFcgsFdmiCodes::speedsFromFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(librarySpeedMask(from), to);
}

void TestFcgsFdmiCodes::speedsToFdmi_data()
{
    addCodeColumns();
    codeRow("1, 2 and 10 Gb", 0x7, 0x7);
    codeRow("4, 8 and 16 Gb", 0x38, 0x38);
    codeRow("32 and 64 Gb", 0x1040, 0x440);
    codeRow("128 Gb", 0x2000, 0x200);
    codeRow("256 Gb", 0x4000, 0x800);
    codeRow("25 Gb", 0x800, 0x80000);
    codeRow("50 Gb", 0x200, 0x100000);
    codeRow("100 Gb", 0x400, 0x40000);
    codeRow("a bit the library does not define", 0x8000, 0x0);
}

void TestFcgsFdmiCodes::speedsToFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(fdmiSpeedMask(from), to);
}

void TestFcgsFdmiCodes::currentSpeedFromFdmi_data()
{
    addCodeColumns();
    codeRow("not established", 0x8000, 5);
    codeRow("32 Gb", 0x40, 0x40);
    codeRow("1 Gb", 0x1, 0x1);
    codeRow("10 Gb", 0x4, 0x4);
    codeRow("64 Gb", 0x400, 0x1000);
    codeRow("10 Gb Ethernet", 0x10000, 0x4);
    codeRow("none", 0x0, 0x0);
    codeRow("two speeds at once is none", 0x48, 0x0);
    codeRow("not established with a speed is none", 0x8040, 0x0);
    codeRow("400 Gb Ethernet has no counterpart", 0x200000, 0x0);
}

void TestFcgsFdmiCodes::currentSpeedFromFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(libraryCurrentSpeed(from), to);
}

void TestFcgsFdmiCodes::currentSpeedToFdmi_data()
{
    addCodeColumns();
    codeRow("not established", 5, 0x8000);
    codeRow("unknown", 0, 0x0);
    codeRow("16 Gb", 0x20, 0x20);
    codeRow("128 Gb", 0x2000, 0x200);
    codeRow("10 Gb", 0x4, 0x4);
    codeRow("two speeds at once is none", 0x6, 0x0);
}

void TestFcgsFdmiCodes::currentSpeedToFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(fdmiCurrentSpeed(from), to);
}

void TestFcgsFdmiCodes::portStateFromFdmi_data()
{
    addCodeColumns();
    codeRow("unknown", 1, 1);
    codeRow("online", 2, 2);
    codeRow("offline", 3, 3);
    codeRow("bypassed", 4, 4);
    codeRow("diagnostics", 5, 5);
    codeRow("link down", 6, 6);
    codeRow("error", 7, 7);
    codeRow("loopback", 8, 8);
    codeRow("degraded has no counterpart", 9, 1);
    codeRow("zero", 0, 1);
    codeRow("past the table", 0x100, 1);
}

void TestFcgsFdmiCodes::portStateFromFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(libraryPortState(from), to);
}

void TestFcgsFdmiCodes::portStateToFdmi_data()
{
    addCodeColumns();
    codeRow("online", 2, 2);
    codeRow("link down", 6, 6);
    codeRow("loopback", 8, 8);
    codeRow("past the table", 9, 1);
    codeRow("zero", 0, 1);
}

void TestFcgsFdmiCodes::portStateToFdmi()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QCOMPARE(fdmiPortState(from), to);
}

QTEST_APPLESS_MAIN(TestFcgsFdmiCodes)
#include "tst_fcgs_fdmicodes.moc"
