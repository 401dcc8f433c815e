/*
 * Turns YAML web settings into a WebConfig, and checks passwords against bcrypt hashes of the kind
 * it holds. ReadWebConfig loads the bytes and hands them to ParseWebConfig, which builds one
 * YamlDocument and walks its top mapping, passing each section to its own reader. Problems travel
 * up as texts: an empty one means success, and the first that is not empty ends the walk. TLS
 * fields are only collected during the walk and go to MakeTlsSettings after it.
 * DecodeBasicCredentials and BcryptMatches keep no state between calls.
 */
#include "exporter/webconfig.h"

#include "exporter/webtls.h"
#include "platform/boundedfile.h"

#include <QFileInfo>

#include <crypt.h>
#include <yaml.h>

#include <algorithm>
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
    // Parser and text are needed only during the load: libyaml copies the scalars into the
    // document, so `text` may go away afterwards.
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
        // Only a successful load leaves a tree to free.
        if (m_loaded)
            yaml_document_delete(&m_document);
    }
    // The document owns its nodes through raw pointers; a copy would free the same tree twice.
    YamlDocument(const YamlDocument&) = delete;
    YamlDocument& operator=(const YamlDocument&) = delete;

    const QString& Error() const { return m_error; }
    // Null after a failed load and also for a text without any content, so callers ask Error()
    // first to tell the two apart. Node pointers stay valid only as long as this object.
    yaml_node_t* Root() { return m_loaded ? yaml_document_get_root_node(&m_document) : nullptr; }
    // libyaml links nodes by index, not by pointer, and counts them from 1; an index outside the
    // document gives null.
    yaml_node_t* Node(int index) { return yaml_document_get_node(&m_document, index); }

    // The node must be a scalar: its data is a union, and another type would have its bytes read
    // as a text pointer. Callers check the type first.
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
        // A section written with nothing after its colon is an empty scalar, so it is refused
        // here, while `{}` is a mapping that passes without a single call.
        if (!mapping || mapping->type != YAML_MAPPING_NODE)
            return QStringLiteral("%1 must be a mapping").arg(where);
        // Pairs come in the file's order. libyaml does not merge repeated keys, so `entry` is
        // called for each occurrence.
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

// Quoted and bare scalars are read alike. A key with nothing after its colon gives an empty text,
// which the TLS code then treats as a field not given.
QString ScalarOf(const yaml_node_t* value, const QString& key, QString& text)
{
    if (value->type != YAML_SCALAR_NODE)
        return QStringLiteral("%1 must be a text").arg(key);
    text = YamlDocument::Scalar(value);
    return {};
}

// Appends to `list`, which on a problem keeps the items read before the bad one. A single bare
// text is not taken as a list of one.
QString ListOf(YamlDocument& doc, yaml_node_t* value, const QString& key, QStringList& list)
{
    if (value->type != YAML_SEQUENCE_NODE)
        return QStringLiteral("%1 must be a list").arg(key);
    for (yaml_node_item_t* item = value->data.sequence.items.start; item < value->data.sequence.items.top; ++item) {
        const yaml_node_t* node = doc.Node(*item);
        if (!node || node->type != YAML_SCALAR_NODE)
            return QStringLiteral("%1 must be a list of texts").arg(key);
        list << YamlDocument::Scalar(node);
    }
    return {};
}

// YAML's spellings of a boolean, as Go's YAML reader takes them.
QString BoolOf(const yaml_node_t* value, const QString& key, bool& flag)
{
    QString text;
    if (QString problem = ScalarOf(value, key, text); !problem.isEmpty())
        return problem;
    // Compared in lower case, so "True" and "YES" pass. On any other word `flag` keeps the
    // caller's value.
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("on"))
        flag = true;
    else if (lower == QLatin1String("false") || lower == QLatin1String("no") || lower == QLatin1String("off"))
        flag = false;
    else
        return QStringLiteral("%1 must be true or false, not \"%2\"").arg(key, text);
    return {};
}

// Picks the member a key belongs to and lets its kind, text, list or boolean, decide the reader.
// Only the form is checked here; whether the values make sense together is left to
// MakeTlsSettings, since keys may come in any order. An unknown key is an error, so a misspelt
// min_version cannot go unnoticed.
QString ReadTlsSection(YamlDocument& doc, yaml_node_t* node, TlsFields& fields)
{
    return doc.ForEachPair(node, QStringLiteral("tls_server_config"), [&](const QString& key, yaml_node_t* value) {
        QString* text = key == QLatin1String("cert_file")          ? &fields.certFile
                        : key == QLatin1String("key_file")         ? &fields.keyFile
                        : key == QLatin1String("cert")             ? &fields.cert
                        : key == QLatin1String("key")              ? &fields.key
                        : key == QLatin1String("client_ca_file")   ? &fields.clientCaFile
                        : key == QLatin1String("client_auth_type") ? &fields.clientAuth
                        : key == QLatin1String("min_version")      ? &fields.minVersion
                        : key == QLatin1String("max_version")      ? &fields.maxVersion
                                                                   : nullptr;
        if (text)
            return ScalarOf(value, key, *text);
        QStringList* list = key == QLatin1String("cipher_suites")         ? &fields.cipherSuites
                            : key == QLatin1String("curve_preferences")   ? &fields.curves
                            : key == QLatin1String("client_allowed_sans") ? &fields.allowedSans
                                                                          : nullptr;
        if (list)
            return ListOf(doc, value, key, *list);
        if (key == QLatin1String("prefer_server_cipher_suites")) {
            bool prefer = true;
            const QString problem = BoolOf(value, key, prefer);
            fields.preferServerCipherSuites = prefer;
            return problem;
        }
        return QStringLiteral("tls_server_config: %1 is not a field of it").arg(key);
    });
}

// The header fields Prometheus' exporters let the file set: security policies for browsers.
constexpr const char* kSettableHeaders[] = {"Strict-Transport-Security", "X-Content-Type-Options", "X-Frame-Options",
                                            "X-XSS-Protection", "Content-Security-Policy"};

// Refusing CR and LF keeps a value from ending its line and starting another header field. The
// range 0x20 to 0x7e, plus tab, also makes the later toLatin1() lossless. An empty value passes.
bool IsHeaderValue(const QString& value)
{
    return value.size() <= 1024 && std::all_of(value.cbegin(), value.cend(), [](QChar c) {
               return c == QLatin1Char('\t') || (c.unicode() >= 0x20 && c.unicode() < 0x7f);
           });
}

QString ReadHttpSection(YamlDocument& doc, yaml_node_t* node, WebConfig& config)
{
    return doc.ForEachPair(node, QStringLiteral("http_server_config"), [&](const QString& key, yaml_node_t* value) {
        if (key == QLatin1String("http2")) {
            bool http2 = true;
            if (QString problem = BoolOf(value, key, http2); !problem.isEmpty())
                return problem;
            // Only asking for HTTP/2 earns a warning; `http2: false` already describes what is
            // served.
            if (http2)
                config.warnings << QStringLiteral("http_server_config: http2 is not offered; clients speak HTTP/1.1, "
                                                  "as Prometheus scrapes by default");
            return QString();
        }
        if (key != QLatin1String("headers"))
            return QStringLiteral("http_server_config: %1 is not a field of it").arg(key);
        return doc.ForEachPair(value, QStringLiteral("headers"), [&](const QString& name, yaml_node_t* field) {
            const auto settable = std::find_if(std::begin(kSettableHeaders), std::end(kSettableHeaders),
                                               [&](const char* h) { return name.compare(QLatin1String(h), Qt::CaseInsensitive) == 0; });
            if (settable == std::end(kSettableHeaders))
                return QStringLiteral("headers: %1 cannot be set (Strict-Transport-Security, X-Content-Type-Options, "
                                      "X-Frame-Options, X-XSS-Protection and Content-Security-Policy can)").arg(name);
            QString text;
            if (QString problem = ScalarOf(field, name, text); !problem.isEmpty())
                return problem;
            if (!IsHeaderValue(text))
                return QStringLiteral("headers: the value of %1 must be one line of printable ASCII").arg(name);
            // The name is stored in the table's spelling, not the file's: "x-frame-options"
            // becomes "X-Frame-Options".
            config.headers.emplace_back(QByteArray(*settable), text.toLatin1());
            return QString();
        });
    });
}

// 60 is the fixed length of a bcrypt text: 4 characters of prefix, 2 of cost, a '$', 22 of salt
// and 31 of digest. The characters after the prefix are not looked at.
bool IsBcrypt(const QByteArray& hash)
{
    return hash.size() == 60 && (hash.startsWith("$2y$") || hash.startsWith("$2b$") || hash.startsWith("$2a$"));
}

// Each check runs bcrypt at the hash's cost, 2^cost rounds: past htpasswd's range one check
// takes seconds, and every request would wait for it.
constexpr int kMinBcryptCost = 4;
constexpr int kMaxBcryptCost = 17;

// Call only after IsBcrypt, whose length check makes index 6 valid. "$2y$10$..." gives 10; digits
// that do not parse, or a missing '$' after them, give -1, which lies below kMinBcryptCost and so
// fails the caller's range check.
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
        // DecodeBasicCredentials splits at the first colon and refuses an empty user, so such a
        // name could never log in.
        if (name.isEmpty() || name.contains(QLatin1Char(':')))
            return QStringLiteral("basic_auth_users: \"%1\" cannot be a user name").arg(name);
        if (!IsBcrypt(hash.toLatin1()))
            return QStringLiteral("basic_auth_users: the password of %1 is not a bcrypt hash ($2y$...)").arg(name);
        if (const int cost = BcryptCost(hash.toLatin1()); cost < kMinBcryptCost || cost > kMaxBcryptCost)
            return QStringLiteral("basic_auth_users: the password of %1 has bcrypt cost %2; costs %3 to %4 are accepted")
                .arg(name, hash.mid(4, 2)).arg(kMinBcryptCost).arg(kMaxBcryptCost);
        // A name given twice keeps the later hash, as insert() replaces the value.
        users.insert(name, hash.toLatin1());
        return QString();
    });
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how many leading bytes agree. Only a difference in length returns early.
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

// Headers, users and warnings are written into `config` as the walk goes, so after a problem it
// may be half filled and should not be used. `config.tls` is set last, once everything has passed.
QString ParseWebConfig(const QByteArray& yaml, const QString& folder, WebConfig& config)
{
    YamlDocument doc(yaml);
    if (!doc.Error().isEmpty())
        return doc.Error();
    yaml_node_t* root = doc.Root();
    if (!root)
        return {};  // an empty file: plain HTTP, as Prometheus' exporters take it
    TlsFields fields;
    // Tells a section that is present but empty from one that is absent: `tls_server_config: {}`
    // goes on to MakeTlsSettings and is refused for lack of a certificate, instead of quietly
    // serving plain HTTP.
    bool tlsGiven = false;
    const QString problem = doc.ForEachPair(root, QStringLiteral("the file"), [&](const QString& key, yaml_node_t* value) {
        if (key == QLatin1String("tls_server_config")) {
            tlsGiven = true;
            return ReadTlsSection(doc, value, fields);
        }
        if (key == QLatin1String("http_server_config"))
            return ReadHttpSection(doc, value, config);
        if (key == QLatin1String("basic_auth_users"))
            return ReadUsers(doc, value, config.users);
        return QStringLiteral("%1 is not supported (tls_server_config, http_server_config and basic_auth_users are)").arg(key);
    });
    if (!problem.isEmpty() || !tlsGiven)
        return problem;
    TlsSettings tls;
    if (QString tlsProblem = MakeTlsSettings(fields, folder, tls, config.warnings); !tlsProblem.isEmpty())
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
    // crypt_r reads the password up to its first zero byte, so "abc\0x" would otherwise match the
    // hash of "abc".
    if (!IsBcrypt(hash) || password.contains('\0'))
        return false;
    // On the heap because crypt_data is large for a stack; make_unique also zeroes it, as crypt_r
    // requires before first use.
    auto data = std::make_unique<crypt_data>();
    // The stored hash doubles as the setting: crypt_r takes variant, cost and salt from it and
    // returns a full hash text, equal to the stored one when the password is right. A failure
    // gives null or a short text starting with '*', which SameBytes rejects by length.
    const char* result = crypt_r(password.constData(), hash.constData(), data.get());
    return result && SameBytes(QByteArray(result), hash);
}

std::optional<BasicCredentials> DecodeBasicCredentials(const QByteArray& authorization)
{
    if (!authorization.startsWith("Basic ") || authorization.size() > 1024)
        return std::nullopt;
    // Skips the six characters of "Basic ". With this option bad base64 decodes to an empty array,
    // which then fails the colon test below.
    const QByteArray decoded = QByteArray::fromBase64(authorization.mid(6), QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype colon = decoded.indexOf(':');
    // Covers both no colon (-1) and an empty user (0). For "a:b:c" the colon is at 1, giving user
    // "a" and password "b:c"; a password may hold colons or be empty.
    if (colon <= 0)
        return std::nullopt;
    return BasicCredentials{decoded.left(colon), decoded.mid(colon + 1)};
}
