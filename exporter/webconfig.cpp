#include "exporter/webconfig.h"

#include "platform/boundedfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>

#include <crypt.h>
#include <yaml.h>

#include <memory>

namespace {

constexpr qint64 kMaxFileBytes = 1 << 20;

// A FIFO or a device named here must not hold the start: the guarded read refuses it at once.
QString ReadLimited(const QString& path, QByteArray& data)
{
    return platform::ReadBoundedFile(path, kMaxFileBytes, data);
}

// The YAML document as libyaml loads it; freed with it.
class YamlDocument
{
public:
    explicit YamlDocument(const QByteArray& text)
    {
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.constData()),
                                     static_cast<size_t>(text.size()));
        m_loaded = yaml_parser_load(&parser, &m_document) != 0;
        if (!m_loaded)
            m_error = QStringLiteral("not YAML: %1 at line %2")
                          .arg(QString::fromUtf8(parser.problem ? parser.problem : "unreadable"))
                          .arg(parser.problem_mark.line + 1);
        yaml_parser_delete(&parser);
    }
    ~YamlDocument()
    {
        if (m_loaded)
            yaml_document_delete(&m_document);
    }
    YamlDocument(const YamlDocument&) = delete;
    YamlDocument& operator=(const YamlDocument&) = delete;

    const QString& Error() const { return m_error; }
    yaml_node_t* Root() { return m_loaded ? yaml_document_get_root_node(&m_document) : nullptr; }
    yaml_node_t* Node(int index) { return yaml_document_get_node(&m_document, index); }

    static QString Scalar(const yaml_node_t* node)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(node->data.scalar.value),
                                 static_cast<qsizetype>(node->data.scalar.length));
    }

    // Calls `entry(key, value)` for each pair of a mapping whose keys are scalars; the first
    // problem an entry reports ends the walk.
    template <typename Entry>
    QString ForEachPair(yaml_node_t* mapping, const QString& where, Entry entry)
    {
        if (!mapping || mapping->type != YAML_MAPPING_NODE)
            return QStringLiteral("%1 must be a mapping").arg(where);
        for (yaml_node_pair_t* pair = mapping->data.mapping.pairs.start; pair < mapping->data.mapping.pairs.top; ++pair) {
            yaml_node_t* key = Node(pair->key);
            yaml_node_t* value = Node(pair->value);
            if (!key || key->type != YAML_SCALAR_NODE || !value)
                return QStringLiteral("%1 has a key that is not a text").arg(where);
            if (QString problem = entry(Scalar(key), value); !problem.isEmpty())
                return problem;
        }
        return {};
    }

private:
    yaml_document_t m_document{};
    bool m_loaded = false;
    QString m_error;
};

QString ScalarOf(const yaml_node_t* value, const QString& key, QString& text)
{
    if (value->type != YAML_SCALAR_NODE)
        return QStringLiteral("%1 must be a text").arg(key);
    text = YamlDocument::Scalar(value);
    return {};
}

struct TlsFiles
{
    QString cert, key, clientCa, clientAuth, minVersion;
};

QString ReadTlsSection(YamlDocument& doc, yaml_node_t* node, TlsFiles& files)
{
    return doc.ForEachPair(node, QStringLiteral("tls_server_config"), [&](const QString& key, yaml_node_t* value) {
        QString* field = key == QLatin1String("cert_file")         ? &files.cert
                         : key == QLatin1String("key_file")        ? &files.key
                         : key == QLatin1String("client_ca_file")  ? &files.clientCa
                         : key == QLatin1String("client_auth_type") ? &files.clientAuth
                         : key == QLatin1String("min_version")     ? &files.minVersion
                                                                   : nullptr;
        if (!field)
            return QStringLiteral("tls_server_config: %1 is not supported (cert_file, key_file, client_ca_file, "
                                  "client_auth_type, min_version are)").arg(key);
        return ScalarOf(value, key, *field);
    });
}

QString Resolve(const QString& folder, const QString& name)
{
    return QDir(folder).absoluteFilePath(name);
}

QString MakeTls(const TlsFiles& files, const QString& folder, QSslConfiguration& tls)
{
    if (files.cert.isEmpty() || files.key.isEmpty())
        return QStringLiteral("tls_server_config needs both cert_file and key_file");
    QByteArray certData, keyData;
    if (QString problem = ReadLimited(Resolve(folder, files.cert), certData); !problem.isEmpty())
        return problem;
    if (QString problem = ReadLimited(Resolve(folder, files.key), keyData); !problem.isEmpty())
        return problem;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certData, QSsl::Pem);
    if (chain.isEmpty())
        return QStringLiteral("%1 holds no PEM certificate").arg(files.cert);
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        return QStringLiteral("%1 holds no PEM private key (RSA or EC) without a passphrase").arg(files.key);
    tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(files.minVersion == QLatin1String("TLS13") ? QSsl::TlsV1_3OrLater : QSsl::TlsV1_2OrLater);
    if (!files.minVersion.isEmpty() && files.minVersion != QLatin1String("TLS12") && files.minVersion != QLatin1String("TLS13"))
        return QStringLiteral("min_version must be TLS12 or TLS13, not \"%1\"").arg(files.minVersion);
    if (files.clientAuth.isEmpty() || files.clientAuth == QLatin1String("NoClientCert")) {
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return {};
    }
    if (files.clientAuth != QLatin1String("RequireAndVerifyClientCert"))
        return QStringLiteral("client_auth_type must be NoClientCert or RequireAndVerifyClientCert, not \"%1\"").arg(files.clientAuth);
    QByteArray caData;
    if (files.clientCa.isEmpty())
        return QStringLiteral("client_auth_type RequireAndVerifyClientCert needs client_ca_file");
    if (QString problem = ReadLimited(Resolve(folder, files.clientCa), caData); !problem.isEmpty())
        return problem;
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(caData, QSsl::Pem);
    if (authorities.isEmpty())
        return QStringLiteral("%1 holds no PEM certificate").arg(files.clientCa);
    tls.setCaCertificates(authorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return {};
}

bool IsBcrypt(const QByteArray& hash)
{
    return hash.size() == 60 && (hash.startsWith("$2y$") || hash.startsWith("$2b$") || hash.startsWith("$2a$"));
}

// Each check runs bcrypt at the hash's cost, 2^cost rounds: past htpasswd's range one check
// takes seconds, and every request would wait for it.
constexpr int kMinBcryptCost = 4;
constexpr int kMaxBcryptCost = 17;

int BcryptCost(const QByteArray& hash)
{
    bool ok = false;
    const int cost = hash.mid(4, 2).toInt(&ok);
    return ok && hash.at(6) == '$' ? cost : -1;
}

QString ReadUsers(YamlDocument& doc, yaml_node_t* node, QHash<QString, QByteArray>& users)
{
    return doc.ForEachPair(node, QStringLiteral("basic_auth_users"), [&](const QString& name, yaml_node_t* value) {
        QString hash;
        if (QString problem = ScalarOf(value, name, hash); !problem.isEmpty())
            return problem;
        if (name.isEmpty() || name.contains(QLatin1Char(':')))
            return QStringLiteral("basic_auth_users: \"%1\" cannot be a user name").arg(name);
        if (!IsBcrypt(hash.toLatin1()))
            return QStringLiteral("basic_auth_users: the password of %1 is not a bcrypt hash ($2y$...)").arg(name);
        if (const int cost = BcryptCost(hash.toLatin1()); cost < kMinBcryptCost || cost > kMaxBcryptCost)
            return QStringLiteral("basic_auth_users: the password of %1 has bcrypt cost %2; costs %3 to %4 are accepted")
                .arg(name, hash.mid(4, 2)).arg(kMinBcryptCost).arg(kMaxBcryptCost);
        users.insert(name, hash.toLatin1());
        return QString();
    });
}

bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

QString ParseWebConfig(const QByteArray& yaml, const QString& folder, WebConfig& config)
{
    YamlDocument doc(yaml);
    if (!doc.Error().isEmpty())
        return doc.Error();
    yaml_node_t* root = doc.Root();
    if (!root)
        return {};  // an empty file: plain HTTP, as Prometheus' exporters take it
    TlsFiles files;
    bool tlsGiven = false;
    const QString problem = doc.ForEachPair(root, QStringLiteral("the file"), [&](const QString& key, yaml_node_t* value) {
        if (key == QLatin1String("tls_server_config")) {
            tlsGiven = true;
            return ReadTlsSection(doc, value, files);
        }
        if (key == QLatin1String("basic_auth_users"))
            return ReadUsers(doc, value, config.users);
        return QStringLiteral("%1 is not supported (tls_server_config and basic_auth_users are)").arg(key);
    });
    if (!problem.isEmpty() || !tlsGiven)
        return problem;
    QSslConfiguration tls;
    if (QString tlsProblem = MakeTls(files, folder, tls); !tlsProblem.isEmpty())
        return tlsProblem;
    config.tls = tls;
    return {};
}

QString ReadWebConfig(const QString& path, WebConfig& config)
{
    QByteArray yaml;
    if (QString problem = ReadLimited(path, yaml); !problem.isEmpty())
        return problem;
    // The file's own reading problems name it already; what is wrong inside it is put after it.
    const QString problem = ParseWebConfig(yaml, QFileInfo(path).absolutePath(), config);
    return problem.isEmpty() ? problem : QStringLiteral("%1: %2").arg(path, problem);
}

bool BcryptMatches(const QByteArray& password, const QByteArray& hash)
{
    if (!IsBcrypt(hash) || password.contains('\0'))
        return false;
    auto data = std::make_unique<crypt_data>();
    const char* result = crypt_r(password.constData(), hash.constData(), data.get());
    return result && SameBytes(QByteArray(result), hash);
}

std::optional<BasicCredentials> DecodeBasicCredentials(const QByteArray& authorization)
{
    if (!authorization.startsWith("Basic ") || authorization.size() > 1024)
        return std::nullopt;
    const QByteArray decoded = QByteArray::fromBase64(authorization.mid(6), QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype colon = decoded.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    return BasicCredentials{decoded.left(colon), decoded.mid(colon + 1)};
}

CMetricsHttpServer::Authorizer MakeBasicAuthorizer(const QHash<QString, QByteArray>& users)
{
    // bcrypt is slow on purpose; a scrape every few seconds with the same credentials is checked
    // once, then by a digest of what passed.
    auto passed = std::make_shared<QSet<QByteArray>>();
    return [users, passed](const QByteArray& authorization) {
        const std::optional<BasicCredentials> credentials = DecodeBasicCredentials(authorization);
        if (!credentials)
            return false;
        const auto hash = users.constFind(QString::fromUtf8(credentials->user));
        if (hash == users.constEnd())
            return false;
        const QByteArray digest = QCryptographicHash::hash(credentials->user + ':' + credentials->password + '\n' + *hash,
                                                           QCryptographicHash::Sha256);
        if (passed->contains(digest))
            return true;
        if (!BcryptMatches(credentials->password, *hash))
            return false;
        passed->insert(digest);
        return true;
    };
}
