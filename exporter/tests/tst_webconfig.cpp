// The web configuration file: what is accepted, what is refused and why, and basic authentication
// against bcrypt hashes.
#include "exporter/webconfig.h"
#include "hostilefiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "s3cret" at cost 4, so that the tests stay quick.
const QByteArray kHash = "$2b$04$LPdAj8X4wOtvPOvD6f9NXOMTByseYHsumc7eheOvJGPB8mEFWe5Tu";

QByteArray Basic(const QByteArray& credentials)
{
    return "Basic " + credentials.toBase64();
}

}  // namespace

class TestWebConfig : public QObject
{
    Q_OBJECT

private slots:
    void files_data();
    void files();
    void hostileFiles_data();
    void hostileFiles();
    void bcrypt_data();
    void bcrypt();
    void basicCredentials_data();
    void basicCredentials();
    void basicAuthorization_data();
    void basicAuthorization();
};

void TestWebConfig::files_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("problem");  // a part of the reason; empty: accepted
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("users");
    QTest::newRow("empty: plain HTTP") << QByteArray("") << QString() << false << 0;
    QTest::newRow("TLS and a user") << "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                                       "basic_auth_users:\n  alice: " + kHash + "\n"
                                    << QString() << true << 1;
    QTest::newRow("TLS 1.3 at least") << QByteArray("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                                                    "  min_version: TLS13\n")
                                      << QString() << true << 0;
    QTest::newRow("users only") << "basic_auth_users:\n  alice: " + kHash + "\n  bob: '" + kHash + "'\n" << QString()
                                << false << 2;
    QTest::newRow("key missing") << QByteArray("tls_server_config:\n  cert_file: server.crt\n")
                                 << QStringLiteral("needs both cert_file and key_file") << false << 0;
    QTest::newRow("certificate file absent") << QByteArray("tls_server_config:\n  cert_file: none.crt\n  key_file: server.key\n")
                                             << QStringLiteral("none.crt cannot be read") << false << 0;
    QTest::newRow("key given as certificate") << QByteArray("tls_server_config:\n  cert_file: server.key\n  key_file: server.key\n")
                                              << QStringLiteral("no PEM certificate") << false << 0;
    QTest::newRow("bcrypt cost 17, htpasswd's highest") << "basic_auth_users:\n  alice: " + QByteArray(kHash).replace(4, 2, "17") + "\n"
                                                        << QString() << false << 1;
    QTest::newRow("bcrypt cost 24: seconds a check") << "basic_auth_users:\n  alice: " + QByteArray(kHash).replace(4, 2, "24") + "\n"
                                                     << QStringLiteral("the password of alice has bcrypt cost 24; costs 4 to 17 are accepted")
                                                     << false << 0;
    QTest::newRow("bcrypt cost 03") << "basic_auth_users:\n  alice: " + QByteArray(kHash).replace(4, 2, "03") + "\n"
                                    << QStringLiteral("bcrypt cost 03") << false << 0;
    QTest::newRow("plain password") << QByteArray("basic_auth_users:\n  alice: s3cret\n")
                                    << QStringLiteral("not a bcrypt hash") << false << 0;
    QTest::newRow("unknown key") << QByteArray("http_server_config:\n  http2: false\n") << QStringLiteral("not supported")
                                 << false << 0;
    QTest::newRow("unknown TLS key") << QByteArray("tls_server_config:\n  cipher_suites: [a]\n")
                                     << QStringLiteral("cipher_suites is not supported") << false << 0;
    QTest::newRow("unknown client auth") << QByteArray("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                                                       "  client_auth_type: VerifyClientCertIfGiven\n")
                                         << QStringLiteral("client_auth_type must be") << false << 0;
    QTest::newRow("users as a list") << QByteArray("basic_auth_users:\n  - alice\n") << QStringLiteral("must be a mapping")
                                     << false << 0;
    QTest::newRow("not YAML") << QByteArray("a: [b\n") << QStringLiteral("not YAML") << false << 0;
    QTest::newRow("a list at the top") << QByteArray("- a\n") << QStringLiteral("must be a mapping") << false << 0;
}

void TestWebConfig::files()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, problem);
    QFETCH(bool, tls);
    QFETCH(int, users);
    WebConfig config;
    const QString reason = ParseWebConfig(yaml, QStringLiteral(VELMORA_EXPORTER_TEST_DATA), config);
    if (problem.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(problem), qPrintable(reason));
    if (problem.isEmpty()) {
        QCOMPARE(config.tls.has_value(), tls);
        QCOMPARE(config.users.size(), users);
    }
}

void TestWebConfig::hostileFiles_data()
{
    QTest::addColumn<hostile::PathMaker>("make");
    QTest::addColumn<bool>("asCertificate");  // named by the configuration, not the configuration itself
    QTest::addColumn<QString>("problem");
    const auto fifo = hostile::inDir(hostile::fifo);
    const auto huge = hostile::PathMaker([](const QTemporaryDir& dir) { return hostile::sparseFile(dir, qint64(1) << 30); });
    const auto folder = hostile::PathMaker([](const QTemporaryDir& dir) { return dir.path(); });
    const auto loop = hostile::PathMaker([](const QTemporaryDir& dir) {
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        return QFile::link(b, a) && QFile::link(a, b) ? a : QString();
    });
    QTest::newRow("configuration: FIFO") << fifo << false << QStringLiteral("is not a regular file");
    QTest::newRow("configuration: endless device") << hostile::systemPath(QStringLiteral("/dev/zero")) << false << QStringLiteral("is not a regular file");
    QTest::newRow("configuration: directory") << folder << false << QStringLiteral("is not a regular file");
    QTest::newRow("configuration: 1 GB") << huge << false << QStringLiteral("is larger than 1048576 bytes");
    QTest::newRow("configuration: symlink loop") << loop << false << QStringLiteral("cannot be read");
    QTest::newRow("certificate: FIFO") << fifo << true << QStringLiteral("is not a regular file");
    QTest::newRow("certificate: endless device") << hostile::systemPath(QStringLiteral("/dev/zero")) << true << QStringLiteral("is not a regular file");
    QTest::newRow("certificate: 1 GB") << huge << true << QStringLiteral("is larger than");
}

// A FIFO, a device or a huge file where a file is named ends the start with a reason at once.
void TestWebConfig::hostileFiles()
{
    QFETCH(hostile::PathMaker, make);
    QFETCH(bool, asCertificate);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString hostilePath = make(dir);
    QVERIFY(!hostilePath.isEmpty());
    QString config = hostilePath;
    if (asCertificate) {
        config = dir.filePath(QStringLiteral("web.yml"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("tls_server_config:\n  cert_file: " + QFile::encodeName(hostilePath) + "\n  key_file: " VELMORA_EXPORTER_TEST_DATA "/server.key\n");
    }
    const auto reason = hostile::callWithin<QString>(std::chrono::seconds(10), [config] {
        WebConfig parsed;
        return ReadWebConfig(config, parsed);
    }, hostilePath);
    QVERIFY2(reason, "the start waits on what the configuration names");
    QVERIFY2(reason->contains(problem), qPrintable(*reason));
}

void TestWebConfig::bcrypt_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("hash");
    QTest::addColumn<bool>("matches");
    QTest::newRow("right") << QByteArray("s3cret") << kHash << true;
    QTest::newRow("$2y$, as htpasswd writes it") << QByteArray("s3cret") << QByteArray(kHash).replace(0, 4, "$2y$") << true;
    QTest::newRow("wrong") << QByteArray("s3creT") << kHash << false;
    QTest::newRow("empty") << QByteArray() << kHash << false;
    QTest::newRow("with a NUL") << QByteArray("s3cret\0x", 8) << kHash << false;
    QTest::newRow("not bcrypt") << QByteArray("s3cret") << QByteArray("$6$salt$abc") << false;
    QTest::newRow("cut short") << QByteArray("s3cret") << kHash.left(40) << false;
}

void TestWebConfig::bcrypt()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, hash);
    QFETCH(bool, matches);
    QCOMPARE(BcryptMatches(password, hash), matches);
}

void TestWebConfig::basicCredentials_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("user and password") << Basic("alice:s3cret") << true << QByteArray("alice") << QByteArray("s3cret");
    QTest::newRow("the first colon ends the user") << Basic("alice:s3:cr:et") << true << QByteArray("alice")
                                                   << QByteArray("s3:cr:et");
    QTest::newRow("empty password") << Basic("alice:") << true << QByteArray("alice") << QByteArray();
    QTest::newRow("user not UTF-8, kept as it came") << Basic("\xff\xfe:pw") << true << QByteArray("\xff\xfe")
                                                      << QByteArray("pw");
    // Without the padding, 763 bytes take 1018 characters and 764 take 1019.
    QTest::newRow("1024 bytes") << "Basic " + ("a:" + QByteArray(761, 'p')).toBase64(QByteArray::OmitTrailingEquals)
                                << true << QByteArray("a") << QByteArray(761, 'p');
    QTest::newRow("1025 bytes") << "Basic " + ("a:" + QByteArray(762, 'p')).toBase64(QByteArray::OmitTrailingEquals)
                                << false << QByteArray() << QByteArray();
    QTest::newRow("empty user") << Basic(":s3cret") << false << QByteArray() << QByteArray();
    QTest::newRow("no colon") << Basic("alice") << false << QByteArray() << QByteArray();
    QTest::newRow("not base64") << QByteArray("Basic YWxp!2U6cw==") << false << QByteArray() << QByteArray();
    QTest::newRow("nothing after the scheme") << QByteArray("Basic ") << false << QByteArray() << QByteArray();
    QTest::newRow("scheme without its space") << QByteArray("Basic") + QByteArray("alice:s3cret").toBase64() << false
                                              << QByteArray() << QByteArray();
    QTest::newRow("another scheme") << QByteArray("Bearer YWxpY2U6czNjcmV0") << false << QByteArray() << QByteArray();
}

void TestWebConfig::basicCredentials()
{
    QFETCH(QByteArray, authorization);
    QFETCH(bool, decoded);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    const std::optional<BasicCredentials> credentials = DecodeBasicCredentials(authorization);
    QCOMPARE(credentials.has_value(), decoded);
    if (credentials) {
        QCOMPARE(credentials->user, user);
        QCOMPARE(credentials->password, password);
    }
}

void TestWebConfig::basicAuthorization_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << Basic("alice:s3cret") << true;
    QTest::newRow("password with a colon is whole") << Basic("alice:s3cret:") << false;
    QTest::newRow("wrong password") << Basic("alice:secret") << false;
    QTest::newRow("unknown user") << Basic("mallory:s3cret") << false;
    QTest::newRow("no colon") << Basic("alice") << false;
    QTest::newRow("not base64") << QByteArray("Basic !!!") << false;
    QTest::newRow("another scheme") << QByteArray("Bearer abc") << false;
    QTest::newRow("none") << QByteArray() << false;
}

void TestWebConfig::basicAuthorization()
{
    QFETCH(QByteArray, authorization);
    QFETCH(bool, accepted);
    const auto authorizer = MakeBasicAuthorizer({{QStringLiteral("alice"), kHash}});
    QCOMPARE(authorizer(authorization), accepted);
    // Asked again, as each scrape does: the same answer.
    QCOMPARE(authorizer(authorization), accepted);
}

QTEST_GUILESS_MAIN(TestWebConfig)
#include "tst_webconfig.moc"
