// The web configuration file: what is accepted, what is refused and why, and basic authentication
// against bcrypt hashes.
#include "exporter/passwordchecker.h"
#include "exporter/webconfig.h"
#include "hostilefiles.h"

#include <QFile>
#include <QSslCipher>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "s3cret" at cost 4, so that the tests stay quick.
const QByteArray kHash = "$2b$04$LPdAj8X4wOtvPOvD6f9NXOMTByseYHsumc7eheOvJGPB8mEFWe5Tu";

// The value of an Authorization header for "user:password". For alice:s3cret it is "Basic
// YWxpY2U6czNjcmV0". The encoding is padded, so the rows that need an exact length without padding
// build theirs directly.
QByteArray Basic(const QByteArray& credentials)
{
    return "Basic " + credentials.toBase64();
}

}  // namespace

// Follows the configuration from its text to its use. Most tests give YAML to ParseWebConfig,
// which returns an empty string on success or else the reason for refusing, and fills a WebConfig;
// the hostile files go through ReadWebConfig, which opens the file itself. The authentication
// tests go up in layers: the bcrypt comparison, then the decoding of the header, then
// CPasswordChecker, which answers later through the event loop. Tests with a _data slot run once
// for each of its rows.
class TestWebConfig : public QObject
{
    Q_OBJECT

private slots:
    void files_data();
    void files();
    void toolkitTlsFields_data();
    void toolkitTlsFields();
    void cipherSuitesChooseTls12Ciphers();
    void inlineCertificateAndKey();
    void headers_data();
    void headers();
    void hostileFiles_data();
    void hostileFiles();
    void bcrypt_data();
    void bcrypt();
    void basicCredentials_data();
    void basicCredentials();
    void basicAuthorization_data();
    void basicAuthorization();
};

// Relative file names in the rows are looked up in the test data directory that files() passes. In
// refused rows the tls and users columns are placeholders, since they are compared after
// acceptance alone.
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
    // The same hash bare and in quotes: the dollar signs need no quoting in YAML, and both
    // spellings must be taken.
    QTest::newRow("users only") << "basic_auth_users:\n  alice: " + kHash + "\n  bob: '" + kHash + "'\n" << QString()
                                << false << 2;
    QTest::newRow("key missing") << QByteArray("tls_server_config:\n  cert_file: server.crt\n")
                                 << QStringLiteral("needs both cert_file and key_file") << false << 0;
    QTest::newRow("certificate file absent") << QByteArray("tls_server_config:\n  cert_file: none.crt\n  key_file: server.key\n")
                                             << QStringLiteral("none.crt cannot be read") << false << 0;
    QTest::newRow("key given as certificate") << QByteArray("tls_server_config:\n  cert_file: server.key\n  key_file: server.key\n")
                                              << QStringLiteral("no PEM certificate") << false << 0;
    // The hash begins "$2b$04$", so the two bytes at offset 4 are its cost. Parsing does not
    // compute a hash, so changing the digits is enough. QByteArray(kHash) makes a copy because
    // replace() works in place and kHash is const.
    QTest::newRow("bcrypt cost 17, htpasswd's highest") << "basic_auth_users:\n  alice: " + QByteArray(kHash).replace(4, 2, "17") + "\n"
                                                        << QString() << false << 1;
    // Each step of cost doubles the work, so a check at 24 takes 2^7 = 128 times as long as one at
    // 17, the highest accepted.
    QTest::newRow("bcrypt cost 24: seconds a check") << "basic_auth_users:\n  alice: " + QByteArray(kHash).replace(4, 2, "24") + "\n"
                                                     << QStringLiteral("the password of alice has bcrypt cost 24; costs 4 to 17 are accepted")
                                                     << false << 0;
    // The reason repeats the cost with its leading zero, as it stands in the hash.
    QTest::newRow("bcrypt cost 03") << "basic_auth_users:\n  alice: " + QByteArray(kHash).replace(4, 2, "03") + "\n"
                                    << QStringLiteral("bcrypt cost 03") << false << 0;
    QTest::newRow("plain password") << QByteArray("basic_auth_users:\n  alice: s3cret\n")
                                    << QStringLiteral("not a bcrypt hash") << false << 0;
    QTest::newRow("unknown key") << QByteArray("web_server_config:\n  http2: false\n") << QStringLiteral("not supported")
                                 << false << 0;
    QTest::newRow("HTTP/2 off") << QByteArray("http_server_config:\n  http2: false\n") << QString() << false << 0;
    QTest::newRow("unknown HTTP field") << QByteArray("http_server_config:\n  http3: true\n")
                                        << QStringLiteral("http3 is not a field of it") << false << 0;
    QTest::newRow("HTTP/2 neither true nor false") << QByteArray("http_server_config:\n  http2: maybe\n")
                                                   << QStringLiteral("must be true or false") << false << 0;
    // A misspelt field is refused by its own name, which tells the user more than a complaint
    // about a missing certificate would.
    QTest::newRow("unknown TLS key") << QByteArray("tls_server_config:\n  cert_flie: server.crt\n")
                                     << QStringLiteral("cert_flie is not a field of it") << false << 0;
    QTest::newRow("unknown client auth") << QByteArray("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                                                       "  client_auth_type: Sometimes\n")
                                         << QStringLiteral("client_auth_type must be") << false << 0;
    // Both files can be read and are valid by themselves, so this reaches the comparison of the
    // key with the certificate.
    QTest::newRow("key of another certificate") << QByteArray("tls_server_config:\n  cert_file: server.crt\n  key_file: other.key\n")
                                                << QStringLiteral("other.key is not the key of the certificate in server.crt")
                                                << false << 0;
    QTest::newRow("users as a list") << QByteArray("basic_auth_users:\n  - alice\n") << QStringLiteral("must be a mapping")
                                     << false << 0;
    // The bracket is left open, so the parser itself fails and no field is looked at.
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
    // The second argument is the directory that relative file names start from.
    const QString reason = ParseWebConfig(yaml, QStringLiteral(VELMORA_EXPORTER_TEST_DATA), config);
    // An accepted row needs its own branch: every string contains the empty string, so
    // contains(problem) would hold for whatever reason came back.
    if (problem.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(problem), qPrintable(reason));
    if (problem.isEmpty()) {
        QCOMPARE(config.tls.has_value(), tls);
        QCOMPARE(config.users.size(), users);
    }
}

// The fields of tls_server_config beside the certificate and key: served as asked, the stricter
// way with a warning, or refused where leaving them out would be less secure than asked.
void TestWebConfig::toolkitTlsFields_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("problem");  // empty: accepted
    QTest::addColumn<QString>("warning");  // empty: none
    QTest::addColumn<int>("protocol");     // -1: not looked at
    QTest::addColumn<int>("verifyMode");   // -1: not looked at
    QTest::addColumn<bool>("requireAny");
    // Short for "not looked at" in the two int columns below.
    const int any = -1;
    // With an upper limit of 1.2 and no lower one given, a single version is left, so the protocol
    // is TlsV1_2 and not TlsV1_2OrLater.
    QTest::newRow("up to TLS 1.2") << QByteArray("  max_version: TLS12\n") << QString() << QString() << int(QSsl::TlsV1_2)
                                   << any << false;
    QTest::newRow("TLS 1.2 and 1.3") << QByteArray("  min_version: TLS12\n  max_version: TLS13\n") << QString() << QString()
                                     << int(QSsl::TlsV1_2OrLater) << any << false;
    // The lower limit is raised to 1.2. This is stricter than asked, so it is accepted with a
    // warning.
    QTest::newRow("from TLS 1.0: from 1.2") << QByteArray("  min_version: TLS10\n") << QString()
                                            << QStringLiteral("TLS 1.0 and 1.1 are not offered") << int(QSsl::TlsV1_2OrLater)
                                            << any << false;
    QTest::newRow("min above max") << QByteArray("  min_version: TLS13\n  max_version: TLS12\n")
                                   << QStringLiteral("min_version TLS13 is above max_version TLS12") << QString() << any << any << false;
    // Raising the lower limit to 1.2 cannot help here: nothing lies between 1.2 and a maximum of
    // 1.1, so the configuration is refused.
    QTest::newRow("at most TLS 1.1") << QByteArray("  max_version: TLS11\n") << QStringLiteral("leaves no version") << QString()
                                     << any << any << false;
    QTest::newRow("SSL 3") << QByteArray("  min_version: SSL30\n") << QStringLiteral("min_version must be") << QString() << any
                           << any << false;
    QTest::newRow("an unknown cipher suite") << QByteArray("  cipher_suites: [TLS_RSA_WITH_NOTHING]\n")
                                             << QStringLiteral("TLS_RSA_WITH_NOTHING is not a cipher suite's name") << QString()
                                             << any << any << false;
    QTest::newRow("cipher suites as a text") << QByteArray("  cipher_suites: TLS_AES_128_GCM_SHA256\n")
                                             << QStringLiteral("cipher_suites must be a list") << QString() << any << any << false;
    QTest::newRow("curves") << QByteArray("  curve_preferences: [X25519, CurveP256]\n") << QString() << QString() << any << any
                            << false;
    QTest::newRow("an unknown curve") << QByteArray("  curve_preferences: [CurveP224]\n")
                                      << QStringLiteral("CurveP224 is not a curve's name") << QString() << any << any << false;
    QTest::newRow("server order off") << QByteArray("  prefer_server_cipher_suites: false\n") << QString() << QString() << any
                                      << any << false;
    QTest::newRow("no client certificate") << QByteArray("  client_auth_type: NoClientCert\n") << QString() << QString() << any
                                           << int(QSslSocket::VerifyNone) << false;
    QTest::newRow("a client certificate asked for") << QByteArray("  client_auth_type: RequestClientCert\n") << QString()
                                                    << QString() << any << int(QSslSocket::QueryPeer) << false;
    // Shares QueryPeer with the row above. In that mode Qt asks for a certificate but lets the
    // connection go on without one, so the demand is carried by requireClientCertificate instead.
    QTest::newRow("any client certificate demanded") << QByteArray("  client_auth_type: RequireAnyClientCert\n") << QString()
                                                     << QString() << any << int(QSslSocket::QueryPeer) << true;
    // A server in Qt's VerifyPeer mode expects a valid certificate from each client, so "if given"
    // becomes "always", and the warning says so.
    QTest::newRow("verified if given: always") << QByteArray("  client_auth_type: VerifyClientCertIfGiven\n  client_ca_file: server.crt\n")
                                               << QString() << QStringLiteral("served as RequireAndVerifyClientCert") << any
                                               << int(QSslSocket::VerifyPeer) << false;
    QTest::newRow("verified") << QByteArray("  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: server.crt\n"
                                            "  client_allowed_sans: [scraper.example]\n")
                              << QString() << QString() << any << int(QSslSocket::VerifyPeer) << false;
    QTest::newRow("verified without authorities") << QByteArray("  client_auth_type: RequireAndVerifyClientCert\n")
                                                  << QStringLiteral("needs client_ca_file") << QString() << any << any << false;
    // The names in a certificate mean nothing until its issuer is verified, so a list of allowed
    // names is refused with a type that accepts any certificate.
    QTest::newRow("allowed names of an unverified certificate") << QByteArray("  client_auth_type: RequireAnyClientCert\n"
                                                                              "  client_allowed_sans: [scraper.example]\n")
                                                                << QStringLiteral("client_allowed_sans needs a client_auth_type that verifies")
                                                                << QString() << any << any << false;
    // The test puts cert_file before these fields, so adding cert makes two sources for one
    // certificate.
    QTest::newRow("a file and inline text") << QByteArray("  cert: x\n") << QStringLiteral("takes cert_file or cert, not both")
                                            << QString() << any << any << false;
}

void TestWebConfig::toolkitTlsFields()
{
    QFETCH(QByteArray, fields);
    QFETCH(QString, problem);
    QFETCH(QString, warning);
    QFETCH(int, protocol);
    QFETCH(int, verifyMode);
    QFETCH(bool, requireAny);
    WebConfig config;
    // The row's fields continue the mapping begun here, so each line of theirs must be indented by
    // two spaces and end with a line feed.
    const QString reason = ParseWebConfig("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n" + fields,
                                          QStringLiteral(VELMORA_EXPORTER_TEST_DATA), config);
    if (!problem.isEmpty()) {
        QVERIFY2(reason.contains(problem), qPrintable(reason));
        // A refused configuration must not leave TLS settings behind that a caller could go on to
        // use.
        QVERIFY(!config.tls);
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QVERIFY(config.tls);
    // Without an expected warning there must be none at all, so a new warning for an ordinary
    // field fails the test.
    if (warning.isEmpty())
        QVERIFY2(config.warnings.isEmpty(), qPrintable(config.warnings.join(u'\n')));
    else
        QVERIFY2(config.warnings.join(u'\n').contains(warning), qPrintable(config.warnings.join(u'\n')));
    if (protocol >= 0)
        QCOMPARE(int(config.tls->configuration.protocol()), protocol);
    // QSslSocket::VerifyNone is 0, so the comparison has to include 0; the rows to be skipped hold
    // -1.
    if (verifyMode >= 0)
        QCOMPARE(int(config.tls->configuration.peerVerifyMode()), verifyMode);
    QCOMPARE(config.tls->requireClientCertificate, requireAny);
}

void TestWebConfig::cipherSuitesChooseTls12Ciphers()
{
    // Without a TLS backend Qt has no ciphers to list, and the comparison below would fail for a
    // reason outside this code.
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    WebConfig config;
    const QString reason = ParseWebConfig("tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                                          "  cipher_suites: [TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256]\n"
                                          "  prefer_server_cipher_suites: false\n",
                                          QStringLiteral(VELMORA_EXPORTER_TEST_DATA), config);
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QStringList tls12;
    bool tls13 = false;
    // The configured names choose among TLS 1.2 ciphers only, so the two versions are sorted
    // apart: the 1.2 list must be exactly the one asked for, and at least one 1.3 suite must
    // remain.
    for (const QSslCipher& cipher : config.tls->configuration.ciphers()) {
        if (cipher.protocol() == QSsl::TlsV1_3)
            tls13 = true;
        else
            tls12 << cipher.name();
    }
    // The file uses the standard TLS name of the suite, while Qt's OpenSSL backend lists it under
    // OpenSSL's name, so the two spellings mean one cipher.
    QCOMPARE(tls12, QStringList{QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256")});
    QVERIFY2(tls13, "TLS 1.3 keeps its own suites");
    QVERIFY(config.tls->configuration.testSslOption(QSsl::SslOptionDisableServerCipherPreference));
}

void TestWebConfig::inlineCertificateAndKey()
{
    QFile cert(QStringLiteral(VELMORA_EXPORTER_TEST_DATA "/server.crt"));
    QFile key(QStringLiteral(VELMORA_EXPORTER_TEST_DATA "/server.key"));
    QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    // In a YAML block text each line must be indented deeper than its key: cert stands at two
    // blanks, so the PEM lines get four. Trimming first removes the final line feed, which would
    // otherwise turn into a line of blanks.
    const auto indented = [](QByteArray pem) { return "    " + pem.trimmed().replace("\n", "\n    ") + "\n"; };
    WebConfig config;
    // The directory does not exist, so the parse can succeed only if the certificate and key come
    // from the text itself.
    const QString reason = ParseWebConfig("tls_server_config:\n  cert: |\n" + indented(cert.readAll()) + "  key: |\n" +
                                              indented(key.readAll()),
                                          QStringLiteral("/nonexistent"), config);
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QVERIFY(config.tls && !config.tls->configuration.privateKey().isNull());
}

void TestWebConfig::headers_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QByteArray>("header");  // what the answers get
    QTest::newRow("a security policy") << QByteArray("http_server_config:\n  headers:\n    X-Frame-Options: deny\n") << QString()
                                       << QByteArray("X-Frame-Options: deny");
    // Header names are matched without regard to case and written in their usual spelling.
    QTest::newRow("a name in another case") << QByteArray("http_server_config:\n  headers:\n    strict-transport-security: max-age=31536000\n")
                                            << QString() << QByteArray("Strict-Transport-Security: max-age=31536000");
    // The server works out this header for each answer, and a fixed 5 would contradict the real
    // length of the body.
    QTest::newRow("a field of the server's own") << QByteArray("http_server_config:\n  headers:\n    Content-Length: 5\n")
                                                 << QStringLiteral("Content-Length cannot be set") << QByteArray();
    // The doubled backslashes reach YAML as \r\n inside double quotes, and the YAML parser turns
    // them into a real line break. Written out like that, the value would start a second header,
    // Set-Cookie.
    QTest::newRow("a value of two lines") << QByteArray("http_server_config:\n  headers:\n    X-Frame-Options: \"deny\\r\\nSet-Cookie: a\"\n")
                                          << QStringLiteral("must be one line") << QByteArray();
    // Accepted with no header to write; the warning is checked at the end of headers().
    QTest::newRow("HTTP/2 asked for") << QByteArray("http_server_config:\n  http2: true\n") << QString() << QByteArray();
}

void TestWebConfig::headers()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, problem);
    QFETCH(QByteArray, header);
    WebConfig config;
    const QString reason = ParseWebConfig(yaml, QStringLiteral(VELMORA_EXPORTER_TEST_DATA), config);
    if (!problem.isEmpty()) {
        QVERIFY2(reason.contains(problem), qPrintable(reason));
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QByteArray written;
    // Headers are joined without a separator, which suits rows that set at most one.
    for (const auto& [name, value] : config.headers)
        written += name + ": " + value;
    QCOMPARE(written, header);
    // HTTP/2 is not offered: said, not refused.
    QCOMPARE(config.warnings.join(u' ').contains(QStringLiteral("http2 is not offered")), yaml.contains("http2: true"));
}

void TestWebConfig::hostileFiles_data()
{
    // The rows hold functions that make a path, not paths, because each run has its own temporary
    // directory that does not exist yet when the table is built.
    QTest::addColumn<hostile::PathMaker>("make");
    QTest::addColumn<bool>("asCertificate");  // named by the configuration, not the configuration itself
    QTest::addColumn<QString>("problem");
    const auto fifo = hostile::inDir(hostile::fifo);
    // 2^30 bytes, 1024 times the 1048576 the configuration may have.
    const auto huge = hostile::PathMaker([](const QTemporaryDir& dir) { return hostile::sparseFile(dir, qint64(1) << 30); });
    const auto folder = hostile::PathMaker([](const QTemporaryDir& dir) { return dir.path(); });
    // Link a points to b and b to a, so opening either fails. An empty string says that the links
    // could not be made, which hostileFiles() checks before going on.
    const auto loop = hostile::PathMaker([](const QTemporaryDir& dir) {
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        return QFile::link(b, a) && QFile::link(a, b) ? a : QString();
    });
    QTest::newRow("configuration: FIFO") << fifo << false << QStringLiteral("is not a regular file");
    // Reading it would never come to an end, so it has to be refused for its kind before any
    // reading.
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
    // Must stay alive until the end of the test, since the path, and in some rows the
    // configuration file, lies in this directory.
    QTemporaryDir dir;
    const QString hostilePath = make(dir);
    QVERIFY(!hostilePath.isEmpty());
    QString config = hostilePath;
    if (asCertificate) {
        config = dir.filePath(QStringLiteral("web.yml"));
        // The file object ends with this block, which closes it and flushes the text to disk
        // before ReadWebConfig opens it.
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written by hand because the path may be outside the data directory. The key is a good
        // one, so the certificate is the only thing to object to.
        file.write("tls_server_config:\n  cert_file: " + QFile::encodeName(hostilePath) + "\n  key_file: " VELMORA_EXPORTER_TEST_DATA "/server.key\n");
    }
    // The call gets ten seconds. It captures a copy of the path and keeps its WebConfig inside the
    // lambda, so a call that is still blocked after the limit does not refer to variables of this
    // function.
    const auto reason = hostile::callWithin<QString>(std::chrono::seconds(10), [config] {
        WebConfig parsed;
        return ReadWebConfig(config, parsed);
    }, hostilePath);
    // No value here means that the time ran out; a refusal in time arrives as a reason and is
    // checked next.
    QVERIFY2(reason, "the start waits on what the configuration names");
    QVERIFY2(reason->contains(problem), qPrintable(*reason));
}

void TestWebConfig::bcrypt_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("hash");
    QTest::addColumn<bool>("matches");
    QTest::newRow("right") << QByteArray("s3cret") << kHash << true;
    // The first four bytes, "$2b$", are exchanged. The rest of the hash stays, and the result must
    // still match.
    QTest::newRow("$2y$, as htpasswd writes it") << QByteArray("s3cret") << QByteArray(kHash).replace(0, 4, "$2y$") << true;
    QTest::newRow("wrong") << QByteArray("s3creT") << kHash << false;
    QTest::newRow("empty") << QByteArray() << kHash << false;
    // The length of 8 is given because the constructor would otherwise stop at the NUL and hold
    // the right password. The comparison must see all 8 bytes and refuse them.
    QTest::newRow("with a NUL") << QByteArray("s3cret\0x", 8) << kHash << false;
    QTest::newRow("not bcrypt") << QByteArray("s3cret") << QByteArray("$6$salt$abc") << false;
    // A whole bcrypt hash has 60 characters. The 40 kept here include the cost and the salt but
    // only part of the digest, and must not count as a match.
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
    // A user name cannot contain a colon in this scheme but a password can, so the split is at the
    // first one: alice, then s3:cr:et.
    QTest::newRow("the first colon ends the user") << Basic("alice:s3:cr:et") << true << QByteArray("alice")
                                                   << QByteArray("s3:cr:et");
    QTest::newRow("empty password") << Basic("alice:") << true << QByteArray("alice") << QByteArray();
    // The user is compared as bytes. Converting through a QString would replace these two and lose
    // what was sent.
    QTest::newRow("user not UTF-8, kept as it came") << Basic("\xff\xfe:pw") << true << QByteArray("\xff\xfe")
                                                      << QByteArray("pw");
    // Without the padding, 763 bytes take 1018 characters and 764 take 1019.
    QTest::newRow("1024 bytes") << "Basic " + ("a:" + QByteArray(761, 'p')).toBase64(QByteArray::OmitTrailingEquals)
                                << true << QByteArray("a") << QByteArray(761, 'p');
    // The scheme and its space add 6, so 1018 characters make 1024 and 1019 make 1025. The limit
    // of 1024 therefore covers the whole header value, not the encoded part alone.
    QTest::newRow("1025 bytes") << "Basic " + ("a:" + QByteArray(762, 'p')).toBase64(QByteArray::OmitTrailingEquals)
                                << false << QByteArray() << QByteArray();
    QTest::newRow("empty user") << Basic(":s3cret") << false << QByteArray() << QByteArray();
    QTest::newRow("no colon") << Basic("alice") << false << QByteArray() << QByteArray();
    // The exclamation mark is not in the base64 alphabet. Qt's default decoding skips such
    // characters, so refusing this takes a strict decoding.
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
    // Refused rows give no credentials, so their user and password columns are not compared.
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
    // Everything after the first colon is the password, here "s3cret:" with its colon, so it
    // differs from the right one by a character.
    QTest::newRow("password with a colon is whole") << Basic("alice:s3cret:") << false;
    QTest::newRow("wrong password") << Basic("alice:secret") << false;
    QTest::newRow("unknown user") << Basic("mallory:s3cret") << false;
    QTest::newRow("no colon") << Basic("alice") << false;
    QTest::newRow("not base64") << QByteArray("Basic !!!") << false;
    QTest::newRow("another scheme") << QByteArray("Bearer abc") << false;
    // A request without the header arrives here as an empty value and is refused like a wrong
    // password.
    QTest::newRow("none") << QByteArray() << false;
}

void TestWebConfig::basicAuthorization()
{
    QFETCH(QByteArray, authorization);
    QFETCH(bool, accepted);
    // Made once, outside the loop, so that the second round meets what the first one left in the
    // checker.
    CPasswordChecker checker({{QStringLiteral("alice"), kHash}});
    // Asked again, as each scrape does: the same answer, the second time from memory.
    for (int round = 0; round < 2; ++round) {
        // The callback writes to this variable by reference. It is declared before the context
        // object, so the context is destroyed first at the end of each round.
        std::optional<bool> answer;
        QObject context;
        checker.Check(authorization, &context, [&](bool ok) { answer = ok; });
        // Nothing has run the event loop since the call, so an answer already present would have
        // come from within Check(), where a caller is not ready for it.
        QVERIFY2(!answer, "answered from within the call");
        // Runs the event loop until the answer arrives, for at most ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        QCOMPARE(*answer, accepted);
    }
}

// The QCoreApplication made here provides the event loop that basicAuthorization() waits in.
QTEST_GUILESS_MAIN(TestWebConfig)
#include "tst_webconfig.moc"
