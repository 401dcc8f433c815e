// The web configuration file Prometheus' own exporters read (YAML): TLS from tls_server_config,
// answer header fields from http_server_config and basic authentication from basic_auth_users,
// whose passwords are bcrypt hashes. Every field of that format is taken; what Qt's TLS cannot do
// as asked is done the stricter way or left out with a warning, and refused where leaving it out
// would serve less securely than the file asks.
#pragma once

#include "exporter/httpserver.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

struct WebConfig
{
    std::optional<TlsSettings> tls;    // none: plain HTTP
    QHash<QString, QByteArray> users;  // name to bcrypt hash; empty: no authentication
    HttpHeaders headers;               // added to every answer
    QStringList warnings;              // what is served otherwise than the file says, and how
};

// Reads the file (at most 1 MiB, as the certificate and key files it names); an empty text, or
// the reason it cannot be used, naming the file. Relative file names are taken from its own folder.
QString ReadWebConfig(const QString& path, WebConfig& config);
// Parses the YAML text; `folder` resolves relative file names.
QString ParseWebConfig(const QByteArray& yaml, const QString& folder, WebConfig& config);
// The user and password of "Basic base64(user:password)" (at most 1024 bytes): the user is what
// comes before the first colon and is not empty; none for anything else.
struct BasicCredentials
{
    QByteArray user;
    QByteArray password;
};
std::optional<BasicCredentials> DecodeBasicCredentials(const QByteArray& authorization);
// Whether `password` matches a bcrypt hash ($2y$, $2b$, $2a$).
bool BcryptMatches(const QByteArray& password, const QByteArray& hash);
