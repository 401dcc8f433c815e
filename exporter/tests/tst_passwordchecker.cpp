// The password checker: what each kind of credential costs in bcrypt runs, what it remembers,
// and what a reload does to checks under way.
#include "exporter/passwordchecker.h"

#include <QTest>

#include <optional>

namespace {

// "s3cret" at cost 4, so that the tests stay quick.
const QByteArray kHash = "$2b$04$LPdAj8X4wOtvPOvD6f9NXOMTByseYHsumc7eheOvJGPB8mEFWe5Tu";

QByteArray Basic(const QByteArray& credentials)
{
    return "Basic " + credentials.toBase64();
}

// The answer to one check, waited for in the event loop.
std::optional<bool> CheckOnce(CPasswordChecker& checker, const QByteArray& authorization)
{
    std::optional<bool> answer;
    QObject context;
    checker.Check(authorization, &context, [&](bool accepted) { answer = accepted; });
    // Not answered within the wait: none, which the caller compares.
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&] { return answer.has_value(); }, 10000);
    return answer;
}

}  // namespace

class TestPasswordChecker : public QObject
{
    Q_OBJECT

private slots:
    void checksRun_data();
    void checksRun();
    void failuresDoNotPushOutPasses();
    void aReloadChecksAgainstTheNewList();
    void anAnswerForAClosedConnectionIsDropped();
};

// bcrypt runs for a sequence of credentials, beside the dummy hash's making: an unknown user costs
// one, as a wrong password does, and what was checked once is answered from memory.
void TestPasswordChecker::checksRun_data()
{
    QTest::addColumn<QList<QByteArray>>("credentials");
    QTest::addColumn<QList<bool>>("accepted");
    QTest::addColumn<int>("runs");
    QTest::newRow("right") << QList<QByteArray>{"alice:s3cret"} << QList<bool>{true} << 1;
    QTest::newRow("wrong") << QList<QByteArray>{"alice:secret"} << QList<bool>{false} << 1;
    QTest::newRow("unknown user: a check all the same") << QList<QByteArray>{"mallory:s3cret"} << QList<bool>{false} << 1;
    QTest::newRow("right twice") << QList<QByteArray>{"alice:s3cret", "alice:s3cret"} << QList<bool>{true, true} << 1;
    QTest::newRow("wrong twice: remembered") << QList<QByteArray>{"alice:x", "alice:x"} << QList<bool>{false, false} << 1;
    QTest::newRow("unknown twice: remembered") << QList<QByteArray>{"eve:x", "eve:x"} << QList<bool>{false, false} << 1;
    QTest::newRow("two wrong ones") << QList<QByteArray>{"alice:x", "alice:y"} << QList<bool>{false, false} << 2;
    // The pair is the key, not the text joined: these two must not meet.
    QTest::newRow("user and password shifted") << QList<QByteArray>{"alice:s3cret", "alic:es3cret"} << QList<bool>{true, false} << 2;
    QTest::newRow("not decodable: no check") << QList<QByteArray>{"alice"} << QList<bool>{false} << 0;
}

void TestPasswordChecker::checksRun()
{
    QFETCH(QList<QByteArray>, credentials);
    QFETCH(QList<bool>, accepted);
    QFETCH(int, runs);
    CPasswordChecker checker({{QStringLiteral("alice"), kHash}});
    QTRY_COMPARE_WITH_TIMEOUT(checker.ChecksRun(), 1, 10000);  // the dummy hash
    for (qsizetype i = 0; i < credentials.size(); ++i)
        QCOMPARE(CheckOnce(checker, Basic(credentials[i])), std::optional<bool>(accepted[i]));
    QCOMPARE(checker.ChecksRun(), 1 + runs);
}

// More wrong passwords than are remembered: the right one still passes without a new check.
void TestPasswordChecker::failuresDoNotPushOutPasses()
{
    CPasswordChecker checker({{QStringLiteral("alice"), kHash}});
    QCOMPARE(CheckOnce(checker, Basic("alice:s3cret")), std::optional<bool>(true));
    std::vector<std::unique_ptr<QObject>> contexts;
    int answered = 0;
    const int flood = CPasswordChecker::kRememberedFailures + 10;
    for (int i = 0; i < flood; ++i) {
        contexts.push_back(std::make_unique<QObject>());
        checker.Check(Basic("alice:" + QByteArray::number(i)), contexts.back().get(), [&](bool) { ++answered; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, flood, 120000);
    const int runs = checker.ChecksRun();
    QCOMPARE(CheckOnce(checker, Basic("alice:s3cret")), std::optional<bool>(true));
    QCOMPARE(checker.ChecksRun(), runs);
}

// A check queued under the old list is answered by the new one: a user taken out is refused.
void TestPasswordChecker::aReloadChecksAgainstTheNewList()
{
    CPasswordChecker checker({{QStringLiteral("alice"), kHash}});
    std::optional<bool> answer;
    QObject context;
    checker.Check(Basic("alice:s3cret"), &context, [&](bool accepted) { answer = accepted; });
    checker.SetUsers({{QStringLiteral("bob"), kHash}});
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
    QCOMPARE(*answer, false);
    // And what passed before the reload is checked again.
    QCOMPARE(CheckOnce(checker, Basic("bob:s3cret")), std::optional<bool>(true));
    checker.SetUsers({{QStringLiteral("alice"), kHash}});
    QCOMPARE(CheckOnce(checker, Basic("bob:s3cret")), std::optional<bool>(false));
    // No users at all: authentication is off.
    checker.SetUsers({});
    QVERIFY(!checker.Enabled());
    QCOMPARE(CheckOnce(checker, QByteArray()), std::optional<bool>(true));
}

void TestPasswordChecker::anAnswerForAClosedConnectionIsDropped()
{
    CPasswordChecker checker({{QStringLiteral("alice"), kHash}});
    bool called = false;
    {
        QObject context;
        checker.Check(Basic("alice:s3cret"), &context, [&](bool) { called = true; });
    }
    // Asked again with a context that lives: answered, and the first never is.
    QCOMPARE(CheckOnce(checker, Basic("alice:s3cret")), std::optional<bool>(true));
    QTest::qWait(50);
    QVERIFY(!called);
}

QTEST_GUILESS_MAIN(TestPasswordChecker)
#include "tst_passwordchecker.moc"
