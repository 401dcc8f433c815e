/*
 * Builds the server's TlsSettings from the plain texts in TlsFields. MakeTlsSettings loads the
 * certificate chain and private key, proves that they belong together, and then runs SetProtocol,
 * SetCiphers, SetCurves and SetClientAuth on one shared QSslConfiguration. The order matters,
 * because SetCiphers reads the protocol that SetProtocol has stored. Each step returns an empty
 * text or the problem that stops the work, while settings that are served differently from what
 * was asked only add to `warnings`.
 */
#include "exporter/webtls.h"

#include "platform/boundedfile.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslEllipticCurve>
#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace {

constexpr qint64 kMaxFileBytes = 1 << 20;

// Go's names of the TLS 1.2 suites, and OpenSSL's, which Qt takes.
struct CipherName
{
    const char* go;
    const char* openssl;
};
// Looked up by the Go name, exactly as spelled. The last two rows are shorter names for the
// ChaCha20 suites above them, so two Go names may lead to one OpenSSL name. A row here does not
// mean the suite is available: SetCiphers asks Qt for that.
constexpr CipherName kCipherNames[] = {
    {"TLS_RSA_WITH_RC4_128_SHA", "RC4-SHA"},
    {"TLS_RSA_WITH_3DES_EDE_CBC_SHA", "DES-CBC3-SHA"},
    {"TLS_RSA_WITH_AES_128_CBC_SHA", "AES128-SHA"},
    {"TLS_RSA_WITH_AES_256_CBC_SHA", "AES256-SHA"},
    {"TLS_RSA_WITH_AES_128_CBC_SHA256", "AES128-SHA256"},
    {"TLS_RSA_WITH_AES_128_GCM_SHA256", "AES128-GCM-SHA256"},
    {"TLS_RSA_WITH_AES_256_GCM_SHA384", "AES256-GCM-SHA384"},
    {"TLS_ECDHE_ECDSA_WITH_RC4_128_SHA", "ECDHE-ECDSA-RC4-SHA"},
    {"TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA", "ECDHE-ECDSA-AES128-SHA"},
    {"TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA", "ECDHE-ECDSA-AES256-SHA"},
    {"TLS_ECDHE_RSA_WITH_RC4_128_SHA", "ECDHE-RSA-RC4-SHA"},
    {"TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA", "ECDHE-RSA-DES-CBC3-SHA"},
    {"TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA", "ECDHE-RSA-AES128-SHA"},
    {"TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA", "ECDHE-RSA-AES256-SHA"},
    {"TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256", "ECDHE-ECDSA-AES128-SHA256"},
    {"TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256", "ECDHE-RSA-AES128-SHA256"},
    {"TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", "ECDHE-RSA-AES128-GCM-SHA256"},
    {"TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", "ECDHE-ECDSA-AES128-GCM-SHA256"},
    {"TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
    {"TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", "ECDHE-ECDSA-AES256-GCM-SHA384"},
    {"TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256", "ECDHE-RSA-CHACHA20-POLY1305"},
    {"TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", "ECDHE-ECDSA-CHACHA20-POLY1305"},
    {"TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"},
    {"TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305", "ECDHE-ECDSA-CHACHA20-POLY1305"},
};
// TLS 1.3's suites: named alike in both, and, as in Go, not chosen by cipher_suites.
constexpr const char* kTls13Suites[] = {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"};

struct CurveName
{
    const char* go;
    const char* openssl;
};
// OpenSSL's short names, as QSslEllipticCurve::fromShortName expects them: it knows P-256 as
// prime256v1.
constexpr CurveName kCurveNames[] = {
    {"CurveP256", "prime256v1"}, {"CurveP384", "secp384r1"}, {"CurveP521", "secp521r1"}, {"X25519", "X25519"}};

// absoluteFilePath leaves an absolute name as it is and puts `folder` before a relative one:
// "tls/a.pem" in /etc/x becomes /etc/x/tls/a.pem.
QString ReadNamed(const QString& folder, const QString& name, QByteArray& data)
{
    return platform::ReadBoundedFile(QDir(folder).absoluteFilePath(name), kMaxFileBytes, data);
}

// The PEM text of a field given as a file or inline, exactly one of them.
QString PemOf(const QString& folder, const QString& file, const QString& inlineText, const char* fileKey,
              const char* inlineKey, QByteArray& data)
{
    // The caller has made sure that at least one of the two is given. With neither, the read below
    // would get an empty name, which resolves to the folder itself.
    if (!file.isEmpty() && !inlineText.isEmpty())
        return QStringLiteral("tls_server_config takes %1 or %2, not both").arg(QLatin1String(fileKey), QLatin1String(inlineKey));
    if (!inlineText.isEmpty()) {
        data = inlineText.toUtf8();
        return {};
    }
    return ReadNamed(folder, file, data);
}

// Whether the private key is the one the certificate's public key belongs to: a pair that does
// not match starts, and then fails every handshake.
bool KeyMatchesCertificate(const QSslCertificate& certificate, const QSslKey& key)
{
    // Qt's objects are handed to OpenSSL by way of DER. These arrays own the bytes and must
    // outlive the parsing below.
    const QByteArray certificateDer = certificate.toDer();
    const QByteArray keyDer = key.toDer();
    // The d2i functions move the pointer they are given past what they have read, so each gets a
    // variable of its own.
    const auto* certificateBytes = reinterpret_cast<const unsigned char*>(certificateDer.constData());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(keyDer.constData());
    const std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &certificateBytes, certificateDer.size()), X509_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        d2i_AutoPrivateKey(nullptr, &keyBytes, keyDer.size()), EVP_PKEY_free);
    // Either parse may have failed and left null, which counts as no match. The check compares the
    // certificate's public key with the public half of the private key.
    return x509 && pkey && X509_check_private_key(x509.get(), pkey.get()) == 1;
}

// 12 or 13 for TLS 1.2 and 1.3, 10 and 11 for the older ones; 0 for a name that is none.
int VersionOf(const QString& name)
{
    // Builds "TLS10" to "TLS13" and compares exactly, so "TLS12" gives 12 while "tls12" and
    // "TLS1.2" give 0.
    for (const int version : {10, 11, 12, 13}) {
        if (name == QStringLiteral("TLS%1").arg(version))
            return version;
    }
    return 0;
}

// Turns the two limits into one of Qt's protocol values; fields left empty mean 12 and 13. A
// minimum that is too old is raised with a warning, as that only makes the server stricter, but a
// maximum below 12 is refused, as nothing would be left to offer.
QString SetProtocol(const TlsFields& fields, QSslConfiguration& configuration, QStringList& warnings)
{
    int low = fields.minVersion.isEmpty() ? 12 : VersionOf(fields.minVersion);
    const int high = fields.maxVersion.isEmpty() ? 13 : VersionOf(fields.maxVersion);
    if (low == 0)
        return QStringLiteral("min_version must be TLS10, TLS11, TLS12 or TLS13, not \"%1\"").arg(fields.minVersion);
    if (high == 0)
        return QStringLiteral("max_version must be TLS10, TLS11, TLS12 or TLS13, not \"%1\"").arg(fields.maxVersion);
    if (high < 12)
        return QStringLiteral("max_version %1 leaves no version this server offers (TLS12 and TLS13)").arg(fields.maxVersion);
    // Compares the minimum as the file gives it, before it is raised. With the defaults 12 and 13
    // this can only hold for a minimum of 13 and a maximum of 12, so both names in the message
    // were given.
    if (low > high)
        return QStringLiteral("min_version %1 is above max_version %2").arg(fields.minVersion, fields.maxVersion);
    if (low < 12) {
        warnings << QStringLiteral("min_version %1: TLS 1.0 and 1.1 are not offered, the lowest is TLS12").arg(fields.minVersion);
        low = 12;
    }
    // Limits 13 and 13 give TlsV1_3OrLater, 12 and 12 give TlsV1_2, and 12 and 13 give
    // TlsV1_2OrLater. TLS10 with TLS12 has become 12 and 12 by now.
    configuration.setProtocol(low == 13 ? QSsl::TlsV1_3OrLater : high == 12 ? QSsl::TlsV1_2 : QSsl::TlsV1_2OrLater);
    return {};
}

// Keeps the file's order in `chosen`, which Qt takes as the order of preference. A name missing
// from the table is an error, while a known suite that the TLS library lacks is dropped with a
// warning. Without cipher_suites the default configuration's list stays.
QString SetCiphers(const TlsFields& fields, QSslConfiguration& configuration, QStringList& warnings)
{
    if (fields.cipherSuites.isEmpty())
        return {};
    QList<QSslCipher> chosen;
    for (const QString& name : fields.cipherSuites) {
        if (std::any_of(std::begin(kTls13Suites), std::end(kTls13Suites), [&](const char* s) { return name == QLatin1String(s); }))
            continue;
        const auto known = std::find_if(std::begin(kCipherNames), std::end(kCipherNames),
                                        [&](const CipherName& c) { return name == QLatin1String(c.go); });
        if (known == std::end(kCipherNames))
            return QStringLiteral("cipher_suites: %1 is not a cipher suite's name").arg(name);
        const QSslCipher cipher(QString::fromLatin1(known->openssl));
        if (cipher.isNull())
            warnings << QStringLiteral("cipher_suites: %1 is not offered by this system's TLS library, left out").arg(name);
        else
            chosen << cipher;
    }
    // TLS 1.3 keeps its own suites, all of them strong.
    for (const QSslCipher& cipher : configuration.ciphers()) {
        if (cipher.protocol() == QSsl::TlsV1_3)
            chosen << cipher;
    }
    // Relies on SetProtocol having run. A list naming only TLS_AES_128_GCM_SHA256 leaves no suite
    // for TLS 1.2: that is fine with min_version TLS13, but refused when TLS 1.2 is on offer.
    const bool only13 = configuration.protocol() == QSsl::TlsV1_3OrLater || configuration.protocol() == QSsl::TlsV1_3;
    if (!only13 && std::none_of(chosen.cbegin(), chosen.cend(), [](const QSslCipher& c) { return c.protocol() != QSsl::TlsV1_3; }))
        return QStringLiteral("cipher_suites: none of them can be offered here, and TLS 1.2 would otherwise take any");
    configuration.setCiphers(chosen);
    return {};
}

// Unlike SetCiphers, an empty result is no error here: the configuration is left untouched and a
// warning says so. Only a name missing from kCurveNames is refused.
QString SetCurves(const TlsFields& fields, QSslConfiguration& configuration, QStringList& warnings)
{
    if (fields.curves.isEmpty())
        return {};
    QList<QSslEllipticCurve> chosen;
    for (const QString& name : fields.curves) {
        const auto known = std::find_if(std::begin(kCurveNames), std::end(kCurveNames),
                                        [&](const CurveName& c) { return name == QLatin1String(c.go); });
        if (known == std::end(kCurveNames))
            return QStringLiteral("curve_preferences: %1 is not a curve's name (CurveP256, CurveP384, CurveP521, X25519)").arg(name);
        const QSslEllipticCurve curve = QSslEllipticCurve::fromShortName(QString::fromLatin1(known->openssl));
        if (curve.isValid())
            chosen << curve;
        else
            warnings << QStringLiteral("curve_preferences: %1 is not offered by this system's TLS library, left out").arg(name);
    }
    if (chosen.isEmpty())
        warnings << QStringLiteral("curve_preferences: none can be offered here; the TLS library's own are used");
    else
        configuration.setEllipticCurves(chosen);
    return {};
}

// Reads every PEM certificate in the file as an authority. setCaCertificates replaces the
// configuration's list instead of adding to it, so a client is verified against this file's
// authorities.
QString ReadAuthorities(const TlsFields& fields, const QString& folder, QSslConfiguration& configuration)
{
    if (fields.clientCaFile.isEmpty())
        return QStringLiteral("client_auth_type %1 needs client_ca_file").arg(fields.clientAuth);
    QByteArray caData;
    if (QString problem = ReadNamed(folder, fields.clientCaFile, caData); !problem.isEmpty())
        return problem;
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(caData, QSsl::Pem);
    if (authorities.isEmpty())
        return QStringLiteral("%1 holds no PEM certificate").arg(fields.clientCaFile);
    configuration.setCaCertificates(authorities);
    return {};
}

// Go's five client authentication types. Qt verifies a client's certificate only when it
// demands one: "verify if given" is served as "demand and verify", the stricter of the two.
QString SetClientAuth(const TlsFields& fields, const QString& folder, TlsSettings& tls, QStringList& warnings)
{
    const QString& type = fields.clientAuth;
    // Set only in the branch that demands a verified certificate; the check of client_allowed_sans
    // below depends on it.
    bool verifies = false;
    if (type.isEmpty() || type == QLatin1String("NoClientCert")) {
        tls.configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    } else if (type == QLatin1String("RequestClientCert") || type == QLatin1String("RequireAnyClientCert")) {
        // QueryPeer asks for a certificate but lets the handshake finish without one or with one
        // that does not verify. The two types therefore share a mode, and only
        // requireClientCertificate keeps them apart.
        tls.configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
        tls.requireClientCertificate = type == QLatin1String("RequireAnyClientCert");
    } else if (type == QLatin1String("RequireAndVerifyClientCert") || type == QLatin1String("VerifyClientCertIfGiven")) {
        // The authorities come first: VerifyPeer without them would have no client_ca_file to
        // verify against, so a missing or unreadable one stops here.
        if (QString problem = ReadAuthorities(fields, folder, tls.configuration); !problem.isEmpty())
            return problem;
        tls.configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        verifies = true;
        if (type == QLatin1String("VerifyClientCertIfGiven"))
            warnings << QStringLiteral("client_auth_type VerifyClientCertIfGiven is served as RequireAndVerifyClientCert: "
                                       "a client without a certificate is refused");
    } else {
        return QStringLiteral("client_auth_type must be NoClientCert, RequestClientCert, RequireAnyClientCert, "
                              "VerifyClientCertIfGiven or RequireAndVerifyClientCert, not \"%1\"").arg(type);
    }
    // RequestClientCert with a list of names is refused, for example, while an empty list goes
    // with any type.
    if (!fields.allowedSans.isEmpty() && !verifies)
        return QStringLiteral("client_allowed_sans needs a client_auth_type that verifies the certificate "
                              "(RequireAndVerifyClientCert): an unverified one can name anything");
    tls.allowedClientSans = fields.allowedSans;
    return {};
}

}  // namespace

// Writes into `tls` before the last checks have passed, so on a problem the caller must drop it;
// ParseWebConfig copies it into its result only on success.
QString MakeTlsSettings(const TlsFields& fields, const QString& folder, TlsSettings& tls, QStringList& warnings)
{
    // Also secures what PemOf expects, at least one source for each part. Certificate and key are
    // judged separately, so a certificate file may go with an inline key.
    if ((fields.certFile.isEmpty() && fields.cert.isEmpty()) || (fields.keyFile.isEmpty() && fields.key.isEmpty()))
        return QStringLiteral("tls_server_config needs both cert_file and key_file (or cert and key)");
    QByteArray certData, keyData;
    if (QString problem = PemOf(folder, fields.certFile, fields.cert, "cert_file", "cert", certData); !problem.isEmpty())
        return problem;
    if (QString problem = PemOf(folder, fields.keyFile, fields.key, "key_file", "key", keyData); !problem.isEmpty())
        return problem;
    // Names for the messages only. Inline PEM has no file name, so its field's name stands in, and
    // the key's text itself stays out of the message.
    const QString certName = fields.certFile.isEmpty() ? QStringLiteral("cert") : fields.certFile;
    const QString keyName = fields.keyFile.isEmpty() ? QStringLiteral("key") : fields.keyFile;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certData, QSsl::Pem);
    if (chain.isEmpty())
        return QStringLiteral("%1 holds no PEM certificate").arg(certName);
    // QSslKey has to be told the algorithm and is null when the data does not fit, so RSA is tried
    // first and EC after it. No passphrase is passed, so an encrypted key ends up null as well.
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        return QStringLiteral("%1 holds no PEM private key (RSA or EC) without a passphrase").arg(keyName);
    // The server's own certificate must come first in the PEM text, with any intermediates after
    // it: a file that starts with an intermediate fails here even if the right certificate
    // follows.
    if (!KeyMatchesCertificate(chain.first(), key))
        return QStringLiteral("the private key of %1 is not the key of the certificate in %2").arg(keyName, certName);
    tls.configuration = QSslConfiguration::defaultConfiguration();
    tls.configuration.setLocalCertificateChain(chain);
    tls.configuration.setPrivateKey(key);
    // True only for an explicit false; otherwise the option keeps its default. Setting it lets the
    // client's order of suites decide instead of the server's.
    if (fields.preferServerCipherSuites == false)
        tls.configuration.setSslOption(QSsl::SslOptionDisableServerCipherPreference, true);
    // The three share one signature, which lets them stand in a list. SetProtocol must stay ahead
    // of SetCiphers. SetClientAuth is called apart, as it also needs the folder and the whole of
    // `tls`.
    for (const auto& step : {SetProtocol, SetCiphers, SetCurves}) {
        if (QString problem = step(fields, tls.configuration, warnings); !problem.isEmpty())
            return problem;
    }
    return SetClientAuth(fields, folder, tls, warnings);
}
