// The web configuration file Prometheus' own exporters read (YAML): TLS from tls_server_config
// and basic authentication from basic_auth_users, whose passwords are bcrypt hashes.
#pragma once

#include "exporter/httpserver.h"

#include <QHash>
#include <QSslConfiguration>
#include <QString>

#include <optional>

struct WebConfig
{
    std::optional<QSslConfiguration> tls;  // none: plain HTTP
    QHash<QString, QByteArray> users;      // name to bcrypt hash; empty: no authentication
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
// Accepts "Basic base64(user:password)" of a listed user whose password matches the hash.
CMetricsHttpServer::Authorizer MakeBasicAuthorizer(const QHash<QString, QByteArray>& users);
// Whether `password` matches a bcrypt hash ($2y$, $2b$, $2a$).
bool BcryptMatches(const QByteArray& password, const QByteArray& hash);
