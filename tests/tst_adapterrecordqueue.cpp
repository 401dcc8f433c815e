// The pass's record queue: duplicates by adapter WWN, the take cursor, the record-added event.
#include "discovery/adapterrecordqueue.h"

#include <QTest>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Value-initialising the record zeroes every field first, so two calls with the same arguments
// give equal records even when whole records are compared. Only the outer two bytes of the WWN
// vary; the six between them stay zero.
AdapterRecord Record(std::uint8_t first, std::uint8_t last, const char* host = "ALPHA")
{
    AdapterRecord record{};
    record.adapterWwn = WWN{{first, 0, 0, 0, 0, 0, 0, last}};
    // Copying at most size minus one leaves the last byte at zero, so a long host name is cut but
    // still terminated.
    std::strncpy(record.szHostName, host, sizeof record.szHostName - 1);
    return record;
}

}  // namespace

class TestAdapterRecordQueue : public QObject
{
    Q_OBJECT

private slots:
    void compareAdapterWwn_data();
    void compareAdapterWwn();
    void duplicatesByWwnFirstWins();
    void withoutCompareWholeRecordsDecide();
    void cursorRunsFromMinusOneToCount();
    void recordAddedEventIsSetOnlyForNewRecords();
    void concurrentAppendsKeepEveryDistinctRecordOnce();
};

void TestAdapterRecordQueue::compareAdapterWwn_data()
{
    QTest::addColumn<int>("candidateFirst");
    QTest::addColumn<int>("existingFirst");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal") << 0x10 << 0x10 << 0;
    QTest::newRow("smaller") << 0x10 << 0x20 << -1;
    QTest::newRow("larger") << 0x20 << 0x10 << 1;
    // 0x80 against 0x7F must give 1. Compared as signed chars, 0x80 would be -128 and the order
    // would flip.
    QTest::newRow("unsigned bytes") << 0x80 << 0x7F << 1;
}

void TestAdapterRecordQueue::compareAdapterWwn()
{
    QFETCH(int, candidateFirst);
    QFETCH(int, existingFirst);
    QFETCH(int, expected);
    QCOMPARE(CompareAdapterWwn(Record(std::uint8_t(candidateFirst), 1), Record(std::uint8_t(existingFirst), 1)), expected);
    // Only the WWN counts: other fields may differ.
    QCOMPARE(CompareAdapterWwn(Record(0x10, 1, "ALPHA"), Record(0x10, 1, "BETA")), 0);
}

void TestAdapterRecordQueue::duplicatesByWwnFirstWins()
{
    CAdapterRecordQueue queue;
    queue.SetCompare(CompareAdapterWwn);
    QVERIFY(queue.Append(Record(0x10, 1, "FIRST")));
    QVERIFY(queue.Append(Record(0x10, 2)));
    // The duplicate differs in host name only, so the FIRST read back below shows that the stored
    // record was not overwritten.
    QVERIFY(!queue.Append(Record(0x10, 1, "SECOND")));
    QCOMPARE(queue.Count(), 2);
    AdapterRecord taken{};
    QVERIFY(queue.TakeNext(taken));
    QCOMPARE(QString::fromLatin1(taken.szHostName), QStringLiteral("FIRST"));
    queue.Reset();
    QVERIFY(queue.Append(Record(0x10, 1)));  // a new pass starts without memory of the last
}

void TestAdapterRecordQueue::withoutCompareWholeRecordsDecide()
{
    CAdapterRecordQueue queue;
    QVERIFY(queue.Append(Record(0x10, 1, "ALPHA")));
    // With no compare function set, an equal WWN is not enough for a duplicate; the differing host
    // name makes this a new record.
    QVERIFY(queue.Append(Record(0x10, 1, "BETA")));
    QVERIFY(!queue.Append(Record(0x10, 1, "ALPHA")));
    QCOMPARE(queue.Count(), 2);
}

void TestAdapterRecordQueue::cursorRunsFromMinusOneToCount()
{
    CAdapterRecordQueue queue;
    queue.SetCompare(CompareAdapterWwn);
    AdapterRecord taken{};
    QVERIFY(queue.IsDrained());
    QVERIFY(!queue.TakeNext(taken));
    queue.Append(Record(1, 1));
    queue.Append(Record(2, 2));
    QVERIFY(!queue.IsDrained());
    QVERIFY(queue.TakeNext(taken));
    QCOMPARE(taken.adapterWwn.wwn[0], std::uint8_t{1});
    // Appending after a take must not disturb the cursor: the next two takes yield records 2 and
    // 3, and only then is the queue drained.
    queue.Append(Record(3, 3));
    QVERIFY(queue.TakeNext(taken));
    QVERIFY(queue.TakeNext(taken));
    QCOMPARE(taken.adapterWwn.wwn[0], std::uint8_t{3});
    QVERIFY(queue.IsDrained());
    QVERIFY(!queue.TakeNext(taken));
    queue.Reset();
    QVERIFY(queue.IsDrained());
    QCOMPARE(queue.Count(), 0);
}

void TestAdapterRecordQueue::recordAddedEventIsSetOnlyForNewRecords()
{
    CAdapterRecordQueue queue;
    queue.SetCompare(CompareAdapterWwn);
    // A successful wait uses up the signal, which is why the same wait fails on the next line.
    QVERIFY(queue.RecordAddedEvent().wait(0));  // created signalled
    QVERIFY(!queue.RecordAddedEvent().wait(0));
    queue.Append(Record(1, 1));
    QVERIFY(queue.RecordAddedEvent().wait(0));
    // This duplicate is refused, so the event consumed just above stays unset.
    queue.Append(Record(1, 1));
    QVERIFY(!queue.RecordAddedEvent().wait(0));
}

// Four threads offer the same 250 records, 1000 appends in all, and exactly 250 may succeed. Since
// i stays below 256, i >> 8 is 0 and the first WWN byte alone tells records apart.
void TestAdapterRecordQueue::concurrentAppendsKeepEveryDistinctRecordOnce()
{
    CAdapterRecordQueue queue;
    queue.SetCompare(CompareAdapterWwn);
    std::vector<std::thread> threads;
    std::atomic<int> appended{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                if (queue.Append(Record(std::uint8_t(i), std::uint8_t(i >> 8))))
                    ++appended;
            }
        });
    }
    // The threads hold references to the locals, so they must be joined before the totals are read
    // and before the function returns.
    for (auto& thread : threads)
        thread.join();
    QCOMPARE(appended.load(), 250);
    QCOMPARE(queue.Count(), 250);
}

QTEST_GUILESS_MAIN(TestAdapterRecordQueue)
#include "tst_adapterrecordqueue.moc"
