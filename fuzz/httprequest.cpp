// The metrics server's request head: any bytes as what a client sent, under a limit the input
// chooses. A complete head holds a method token and a path without its query, no later bytes
// change a verdict once given (the server parses all it has after every read, up to one byte
// past the limit), and every answer is a well-formed head.
#include "exporter/httprequest.h"
#include "exporter/webconfig.h"
#include "fuzzcheck.h"

#include <algorithm>

namespace {

bool IsTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool SameParse(const HeadParse& a, const HeadParse& b)
{
    return a.status == b.status && a.head.method == b.head.method && a.head.path == b.head.path &&
           a.head.authorization == b.head.authorization;
}

void CheckHead(const HeadParse& parse, const QByteArray& received, qsizetype limit)
{
    if (parse.status == HeadStatus::Incomplete)
        Promise(received.size() <= limit, "a head past the limit is never left waiting for more");
    if (parse.status != HeadStatus::Complete)
        return;
    const HttpRequestHead& head = parse.head;
    Promise(!head.method.isEmpty() && std::all_of(head.method.begin(), head.method.end(), IsTokenChar),
            "the method is a token");
    Promise(head.path.startsWith('/') && !head.path.contains('?') && !head.path.contains(' '),
            "the path starts with a slash and holds neither its query nor a space");
    Promise(!head.authorization.contains('\n') && !head.authorization.contains('\r'),
            "the Authorization value is one line");
    Promise(head.authorization == head.authorization.trimmed(), "the Authorization value is trimmed");
    // What the head took lies within the limit: the same bytes cut to it give the same head.
    Promise(SameParse(ParseRequestHead(received.left(limit), limit), parse), "a complete head lies within the limit");
}

void CheckAnswer(const HttpAnswer& answer)
{
    const QByteArray head = AnswerHead(answer, answer.body.size());
    Promise(head.startsWith("HTTP/1.1 " + QByteArray::number(answer.status) + ' '), "the status line comes first");
    Promise(head.endsWith("\r\n\r\n") && head.indexOf("\r\n\r\n") == head.size() - 4, "one empty line ends the head");
    Promise(head.count('\n') == head.count("\r\n"), "every line ends in CR LF");
    Promise(head.contains("Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n"),
            "the length is the body's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the limit (the server's is 8192), the rest is what arrived.
    const qsizetype limit = 1 + ((qsizetype{data[0]} << 8 | data[1]) % 8192);
    const QByteArray received(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    const HeadParse parse = ParseRequestHead(received, limit);
    CheckHead(parse, received, limit);

    // The same bytes as the server gets them, in pieces and never more than one past the limit:
    // a verdict given on a part stays.
    const QByteArray held = received.left(limit + 1);
    const HeadParse whole = ParseRequestHead(held, limit);
    Promise(whole.status == HeadStatus::Incomplete ? held.size() <= limit : true, "a full buffer gets a verdict");
    for (const qsizetype cut : {qsizetype{1}, held.size() / 3, held.size() / 2, held.size() - 1}) {
        if (cut <= 0 || cut >= held.size())
            continue;
        const HeadParse part = ParseRequestHead(held.left(cut), limit);
        CheckHead(part, held.left(cut), limit);
        if (part.status != HeadStatus::Incomplete)
            Promise(SameParse(part, whole), "more bytes do not change a verdict");
    }

    if (parse.status == HeadStatus::Complete) {
        for (const bool authorized : {false, true})
            CheckAnswer(AnswerRequest(parse.head, authorized));
        // What the server hands the authorizer.
        if (const auto credentials = DecodeBasicCredentials(parse.head.authorization))
            Promise(!credentials->user.isEmpty() && !credentials->user.contains(':'), "a decoded user is a user");
    } else if (parse.status != HeadStatus::Incomplete) {
        const HttpAnswer answer = AnswerUnreadable(parse.status);
        Promise(answer.status >= 400 && !answer.body.isEmpty(), "an unreadable head is answered with an error and a reason");
        CheckAnswer(answer);
    }
    CheckAnswer(AnswerNotReady());
    return 0;
}
