// The Authorization header of a metrics request: any bytes as its value, to the decoding of
// "Basic base64(user:password)" and to the password checker of one user. A decoded pair is a user
// without a colon and the rest; encoding it again gives it back; the checker lets in exactly
// that user with that password. The user's hash has bcrypt's lowest cost, so a check stays quick.
#include "exporter/passwordchecker.h"
#include "exporter/webconfig.h"
#include "fuzzcheck.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

// "s3cret" at cost 4.
const QByteArray kHash = "$2b$04$LPdAj8X4wOtvPOvD6f9NXOMTByseYHsumc7eheOvJGPB8mEFWe5Tu";

}  // namespace

// The checker answers through the event loop: an application object for it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray authorization(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<BasicCredentials> credentials = DecodeBasicCredentials(authorization);
    if (credentials) {
        Promise(authorization.startsWith("Basic ") && authorization.size() <= 1024, "only a Basic value within 1024 bytes");
        Promise(!credentials->user.isEmpty() && !credentials->user.contains(':'), "the user is not empty and has no colon");
        const QByteArray encoded = "Basic " + (credentials->user + ':' + credentials->password).toBase64();
        const auto again = DecodeBasicCredentials(encoded);
        Promise(encoded.size() > 1024 || (again && again->user == credentials->user && again->password == credentials->password),
                "encoded again, the pair decodes to itself");
    }
    // One checker for the run, as the server keeps one: what was checked once is answered from memory.
    static CPasswordChecker checker({{QStringLiteral("alice"), kHash}});
    const bool expected = credentials && credentials->user == "alice" && credentials->password == "s3cret";
    QObject context;
    QEventLoop loop;
    bool accepted = !expected;
    checker.Check(authorization, &context, [&](bool answer) {
        accepted = answer;
        loop.quit();
    });
    loop.exec();
    Promise(accepted == expected, "exactly alice with her password is let in");
    return 0;
}
