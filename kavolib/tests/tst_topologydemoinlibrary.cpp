// The built-in demo SAN travels inside libkavoapi.so: loading the library registers it.
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <dlfcn.h>

class TestTopologyDemoInLibrary : public QObject
{
    Q_OBJECT

private slots:
    void demoSanArrivesWithTheLibrary();
};

void TestTopologyDemoInLibrary::demoSanArrivesWithTheLibrary()
{
    const QString path = QStringLiteral(":/kavo/demosan.json");
    QVERIFY(!QFile::exists(path));  // this program carries no copy of its own

    void* library = dlopen(KAVOAPI_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    QVERIFY2(library != nullptr, dlerror());
    QFile demo(path);
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(demo.readAll(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isObject());
    // Left loaded: unloading would take the registered resource data away from under Qt.
}

QTEST_GUILESS_MAIN(TestTopologyDemoInLibrary)
#include "tst_topologydemoinlibrary.moc"
