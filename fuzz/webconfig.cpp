// The exporter's web configuration: any bytes as the YAML file, its relative file names taken
// from the exporter tests' folder (a certificate and key for localhost). What is accepted is
// usable: every user a name without a colon and a bcrypt hash of an accepted cost, TLS with a
// certificate and a key; what is not gives a reason.
#include "exporter/webconfig.h"
#include "fuzzcheck.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslKey>

namespace {

bool UsableUser(const QString& name, const QByteArray& hash)
{
    if (name.isEmpty() || name.contains(QLatin1Char(':')))
        return false;
    if (hash.size() != 60 || !(hash.startsWith("$2y$") || hash.startsWith("$2b$") || hash.startsWith("$2a$")) ||
        hash.at(6) != '$')
        return false;
    bool ok = false;
    const int cost = hash.mid(4, 2).toInt(&ok);
    return ok && cost >= 4 && cost <= 17;
}

}  // namespace

// The TLS backend is a plugin, found as the program finds it: with an application object.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray yaml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    WebConfig config;
    const QString problem = ParseWebConfig(yaml, QStringLiteral(VELMORA_EXPORTER_TEST_DATA), config);
    if (!problem.isEmpty()) {
        Promise(!problem.trimmed().isEmpty(), "a reason is words");
        Promise(!config.tls.has_value(), "a refused file sets up no TLS");
        return 0;
    }
    for (auto it = config.users.cbegin(); it != config.users.cend(); ++it)
        Promise(UsableUser(it.key(), it.value()), "an accepted user has a name and a usable bcrypt hash");
    if (config.tls) {
        Promise(!config.tls->configuration.localCertificateChain().isEmpty(), "accepted TLS has a certificate");
        Promise(!config.tls->configuration.privateKey().isNull(), "accepted TLS has a key");
    }
    // The same text read again gives the same configuration.
    WebConfig again;
    Promise(ParseWebConfig(yaml, QStringLiteral(VELMORA_EXPORTER_TEST_DATA), again).isEmpty() &&
                again.users == config.users && again.tls.has_value() == config.tls.has_value(),
            "a file reads the same twice");
    return 0;
}
