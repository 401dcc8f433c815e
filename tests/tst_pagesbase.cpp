// The page base: creation from a template, data exchange by control id, keys, focus, and the
// window timers with their ids.
#include "model/element.h"
#include "pagetestutil.h"
#include "pages/tabpage.h"
#include "platform/dataexchange.h"
#include "platform/windowtimers.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

Q_DECLARE_METATYPE(std::uintptr_t)

namespace {

constexpr int kFabricTemplate = ids::IDD_FABRIC;
constexpr int kLunTemplate = ids::IDD_LUN;

// A page on the LUN template that binds two texts and counts its initialisations.
class ProbePage : public CTabPage
{
public:
    explicit ProbePage(QWidget* parent, int templateId = kLunTemplate) : CTabPage(templateId, parent) {}

    QString m_strLun = QStringLiteral("0001 0000 0000 0000");
    QString m_strHierLun = QStringLiteral("1");
    int m_nInits = 0;
    int m_nOk = 0;
    int m_nCancel = 0;

protected:
    void DoDataExchange(platform::CDataExchange& dx) override
    {
        CTabPage::DoDataExchange(dx);
        dx.Text(ids::IDC_LUN_NUMBER, m_strLun);
        dx.Text(ids::IDC_LUN_HIERARCHICAL, m_strHierLun);
    }
    bool OnInitDialog() override
    {
        ++m_nInits;
        return CTabPage::OnInitDialog();
    }
    void OnOK() override { ++m_nOk; }
    void OnCancel() override { ++m_nCancel; }
};

}  // namespace

class TestPagesBase : public QObject
{
    Q_OBJECT

private slots:
    void createdOnceFromTheTemplate();
    void unknownTemplateIsLeftOut();
    void updateDataPushesAndReadsBack();
    void multiLineBoxesTakeWindowsLineBreaks();
    void enterAndEscapeLeaveThePageOpen_data();
    void enterAndEscapeLeaveThePageOpen();
    void focusGoesToTheContainer();

    void timerIds_data();
    void timerIds();
    void timersRunByIdAndPeriod();
    void timersExpireOnTheirOwn();
    void aTimerMayKillItselfWhenItFires();
    void timersEndWithTheTable();
};

void TestPagesBase::createdOnceFromTheTemplate()
{
    QWidget container;
    ProbePage page(&container);
    QVERIFY(!page.IsCreated());
    QCOMPARE(page.GetDlgItem(ids::IDC_LUN_NUMBER), nullptr);
    QVERIFY(page.EnsureCreated());
    QVERIFY(page.IsCreated());
    QCOMPARE(page.windowTitle(), QStringLiteral("LUN Attributes"));
    QCOMPARE(BoxText(page, ids::IDC_LUN_NUMBER), QStringLiteral("0001 0000 0000 0000"));
    QVERIFY(page.EnsureCreated());
    QCOMPARE(page.m_nInits, 1);
    QCOMPARE(page.parentWidget(), &container);
}

void TestPagesBase::unknownTemplateIsLeftOut()
{
    ProbePage page(nullptr, 9999);
    QVERIFY(!page.EnsureCreated());
    QVERIFY(!page.IsCreated());
    QCOMPARE(page.m_nInits, 0);
    QVERIFY(page.windowTitle().isEmpty());
    QVERIFY(!page.UpdateData(false));
}

void TestPagesBase::updateDataPushesAndReadsBack()
{
    ProbePage page(nullptr);
    QVERIFY(page.EnsureCreated());
    page.m_strHierLun = QStringLiteral("2");
    QCOMPARE(BoxText(page, ids::IDC_LUN_HIERARCHICAL),
             QStringLiteral("1"));  // texts reach the boxes only through UpdateData
    QVERIFY(page.UpdateData(false));
    QCOMPARE(BoxText(page, ids::IDC_LUN_HIERARCHICAL), QStringLiteral("2"));

    qobject_cast<QLineEdit*>(page.GetDlgItem(ids::IDC_LUN_NUMBER))->setText(QStringLiteral("typed"));
    QVERIFY(page.UpdateData(true));
    QCOMPARE(page.m_strLun, QStringLiteral("typed"));
}

void TestPagesBase::multiLineBoxesTakeWindowsLineBreaks()
{
    QPlainTextEdit box;
    platform::SetControlText(&box, QStringLiteral("00 01\r\n02 03"));
    QCOMPARE(box.document()->blockCount(), 2);
    QCOMPARE(box.toPlainText(), QStringLiteral("00 01\n02 03"));
    QCOMPARE(platform::ControlText(&box), QStringLiteral("00 01\r\n02 03"));
}

void TestPagesBase::enterAndEscapeLeaveThePageOpen_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("oks");
    QTest::addColumn<int>("cancels");
    QTest::newRow("return") << int(Qt::Key_Return) << 1 << 0;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 1 << 0;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << 1;
}

// A dialog around the page would close on Enter (its default button) or Escape if the keys got
// through to it.
void TestPagesBase::enterAndEscapeLeaveThePageOpen()
{
    QFETCH(int, key);
    QFETCH(int, oks);
    QFETCH(int, cancels);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new ProbePage(&dialog);
    QVERIFY(page->EnsureCreated());
    layout->addWidget(page);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), &dialog);
    closeButton->setDefault(true);
    QObject::connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(closeButton);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QWidget* box = page->GetDlgItem(ids::IDC_LUN_NUMBER);
    box->setFocus();
    QTest::keyClick(box, static_cast<Qt::Key>(key));
    QVERIFY(dialog.isVisible());
    QVERIFY(page->isVisible());
    QCOMPARE(BoxText(*page, ids::IDC_LUN_NUMBER), QStringLiteral("0001 0000 0000 0000"));
    QCOMPARE(page->m_nOk, oks);
    QCOMPARE(page->m_nCancel, cancels);
}

void TestPagesBase::focusGoesToTheContainer()
{
    QWidget container;
    container.setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(&container);
    auto* page = new ProbePage(&container);
    QVERIFY(page->EnsureCreated());
    layout->addWidget(page);
    container.show();
    QVERIFY(QTest::qWaitForWindowActive(&container));
    page->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &container);
}

void TestPagesBase::timerIds_data()
{
    QTest::addColumn<std::uintptr_t>("address");
    QTest::addColumn<quint32>("constant");
    QTest::addColumn<quint32>("id");
    QTest::newRow("small address") << std::uintptr_t{0x1000} << 1u << 0x4001u;
    QTest::newRow("multiplied") << std::uintptr_t{0x12345678} << 4u << 0x48D159E4u;
    QTest::newRow("wraps at 2^32") << std::uintptr_t{0xC0000010} << 3u << 0x43u;
    QTest::newRow("upper half of a 64-bit address ignored")
        << std::uintptr_t(0x7F0000001000ull) << 2u << 0x4002u;
}

void TestPagesBase::timerIds()
{
    QFETCH(std::uintptr_t, address);
    QFETCH(quint32, constant);
    QFETCH(quint32, id);
    // Only the address is used; nothing is read through it.
    QCOMPARE(PageTimerId(reinterpret_cast<const CElement*>(address), constant), id);
}

void TestPagesBase::timersRunByIdAndPeriod()
{
    std::vector<std::uint32_t> fired;
    platform::WindowTimers timers([&](std::uint32_t id) { fired.push_back(id); });
    QVERIFY(!timers.Fire(7));
    timers.SetTimer(7, 5000);
    timers.SetTimer(3, 500);
    QCOMPARE(timers.Period(7), std::optional<int>(5000));
    QCOMPARE(timers.RunningIds(), (std::vector<std::uint32_t>{3, 7}));

    timers.SetTimer(7, 250);  // setting a running id restarts it with the new period
    QCOMPARE(timers.Period(7), std::optional<int>(250));
    QVERIFY(timers.Fire(7));
    QCOMPARE(fired, std::vector<std::uint32_t>{7});

    QVERIFY(timers.KillTimer(7));
    QVERIFY(!timers.KillTimer(7));
    QCOMPARE(timers.Period(7), std::nullopt);
    QVERIFY(!timers.Fire(7));
    QCOMPARE(timers.RunningIds(), std::vector<std::uint32_t>{3});
}

void TestPagesBase::timersExpireOnTheirOwn()
{
    std::vector<std::uint32_t> fired;
    platform::WindowTimers timers([&](std::uint32_t id) { fired.push_back(id); });
    timers.SetTimer(42, 10);
    QTRY_VERIFY_WITH_TIMEOUT(fired.size() >= 2, 5000);
    QCOMPARE(fired.front(), 42u);
}

void TestPagesBase::aTimerMayKillItselfWhenItFires()
{
    int calls = 0;
    std::unique_ptr<platform::WindowTimers> timers;
    timers = std::make_unique<platform::WindowTimers>([&](std::uint32_t id) {
        ++calls;
        timers->KillTimer(id);
    });
    timers->SetTimer(5, 1);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    QTest::qWait(50);
    QCOMPARE(calls, 1);
    QVERIFY(timers->RunningIds().empty());
}

void TestPagesBase::timersEndWithTheTable()
{
    int calls = 0;
    auto timers = std::make_unique<platform::WindowTimers>([&](std::uint32_t) { ++calls; });
    timers->SetTimer(1, 1);
    timers.reset();
    QTest::qWait(50);
    QCOMPARE(calls, 0);
}

QTEST_MAIN(TestPagesBase)
#include "tst_pagesbase.moc"
