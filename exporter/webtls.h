// tls_server_config of the web configuration, as the fields came, made into the server's TLS
// settings: Go's names of versions, cipher suites and curves taken to Qt's.
#pragma once

#include "exporter/httpserver.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TlsFields
{
    QString certFile, keyFile, cert, key;  // a file or the PEM text itself, one of each
    QString clientCaFile, clientAuth, minVersion, maxVersion;
    QStringList cipherSuites, curves, allowedSans;
    std::optional<bool> preferServerCipherSuites;
};

// An empty text, or why the fields cannot be served; `warnings` gets what is served otherwise
// than asked. `folder` resolves relative file names.
QString MakeTlsSettings(const TlsFields& fields, const QString& folder, TlsSettings& tls, QStringList& warnings);
