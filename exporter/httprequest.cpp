/*
 * Turns the raw bytes of a request into a parsed head, picks the answer for it and formats that
 * answer's status line and headers. The functions keep no state between calls: ParseRequestHead
 * starts afresh on the whole buffer each time, and says Incomplete until the head ends or can no
 * longer be valid. A Complete head goes on to AnswerRequest, a refused one to AnswerUnreadable,
 * and AnswerHead formats what either returns. The metrics document itself is never held here; the
 * answer just carries a flag for it.
 */
#include "exporter/httprequest.h"

#include <QList>

namespace {

constexpr char kMetricsPath[] = "/metrics";

// Checks for an HTTP token, the form methods and header names must have. Empty text, spaces,
// control characters and bytes above ASCII all fail.
bool IsToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// Where the head ends (just after its empty line), or -1.
qsizetype HeadEnd(const QByteArray& received)
{
    const qsizetype crlf = received.indexOf("\r\n\r\n");
    const qsizetype lf = received.indexOf("\n\n");
    // Bare line feeds are taken as well as CR LF, and the earlier end wins: with "\n\n" at 14 and
    // "\r\n\r\n" at 18 the ends are 16 and 22, so the head is 16 bytes long.
    qsizetype end = crlf < 0 ? -1 : crlf + 4;
    if (lf >= 0 && (end < 0 || lf + 2 < end))
        end = lf + 2;
    return end;
}

// Takes off a single CR, the line ending's own; a second one stays and makes HoldsCrOrNul refuse
// the line.
QByteArray WithoutCr(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// HTTP lets a recipient refuse a CR that ends no line and a NUL: neither may reach a field value.
bool HoldsCrOrNul(const QByteArray& line)
{
    return line.contains('\r') || line.contains('\0');
}

bool ParseRequestLine(const QByteArray& line, HttpRequestHead& head)
{
    if (HoldsCrOrNul(line))
        return false;
    // Two spaces in a row give an empty fourth part, so the line is refused. The target must be a
    // path: a full URL or "*" does not pass.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !IsToken(parts[0]) || !parts[1].startsWith('/') || !parts[2].startsWith("HTTP/1."))
        return false;
    head.method = parts[0];
    const qsizetype query = parts[1].indexOf('?');
    head.path = query < 0 ? parts[1] : parts[1].left(query);
    return true;
}

bool ParseHeaderLine(const QByteArray& line, HttpRequestHead& head)
{
    const qsizetype colon = line.indexOf(':');
    // A colon at 0 means an empty name, and -1 none at all. A space between name and colon fails
    // as well, since the name is then no token.
    if (colon <= 0 || !IsToken(line.left(colon)) || HoldsCrOrNul(line))
        return false;  // also a folded line, which starts with white space
    const QByteArray name = line.left(colon);
    // Other fields are checked for form and dropped. A repeated Authorization replaces the earlier
    // value, while one Accept-Encoding line that takes gzip is enough.
    if (name.compare("authorization", Qt::CaseInsensitive) == 0)
        head.authorization = line.mid(colon + 1).trimmed();
    else if (name.compare("accept-encoding", Qt::CaseInsensitive) == 0)
        head.acceptsGzip = head.acceptsGzip || AcceptsGzip(line.mid(colon + 1));
    return true;
}

// A status newly used in an answer needs its phrase here, or it goes out as "Error".
QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

HttpAnswer Error(int status, const QByteArray& text)
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = text + '\n';
    return answer;
}

// Whether what came so far can still start a request line: a method token, then a space.
bool CanStartRequest(const QByteArray& received)
{
    // No bytes yet, or a partial method such as "GE", may still grow into a request and must not
    // be refused.
    const qsizetype space = received.indexOf(' ');
    const QByteArray method = space < 0 ? received : received.left(space);
    return method.isEmpty() || IsToken(method);
}

}  // namespace

HeadParse ParseRequestHead(const QByteArray& received, qsizetype limit)
{
    HeadParse parse;
    if (!CanStartRequest(received)) {
        // Not HTTP (a TLS handshake, say): said at once, not at the deadline.
        parse.status = HeadStatus::Malformed;
        return parse;
    }
    const qsizetype end = HeadEnd(received);
    // A head of exactly the limit passes. The caller reads up to limit + 1 bytes, and that one
    // extra byte is what shows here that the head is too long.
    if (end < 0 || end > limit) {
        if (end < 0 && received.size() <= limit)
            return parse;
        // A line feed within the limit means the request line fitted and the header fields are to
        // blame; otherwise the request line itself is too long.
        const qsizetype lineEnd = received.indexOf('\n');
        parse.status = lineEnd >= 0 && lineEnd < limit ? HeadStatus::HeadersTooLong : HeadStatus::UriTooLong;
        return parse;
    }
    const QList<QByteArray> lines = received.left(end).split('\n');
    // The head's last two lines are the empty line and what follows its line feed.
    parse.status = HeadStatus::Malformed;
    // The status already stands at Malformed, so each early return below reports it. The head may
    // then be half filled and is not to be used.
    if (!ParseRequestLine(WithoutCr(lines[0]), parse.head))
        return parse;
    // A head with one field splits into four parts: request line, field, empty line, and the
    // nothing after the last line feed. Here i = 1 passes as 3 < 4, and i = 2 stops.
    for (qsizetype i = 1; i + 2 < lines.size(); ++i) {
        if (!ParseHeaderLine(WithoutCr(lines[i]), parse.head))
            return parse;
    }
    parse.status = HeadStatus::Complete;
    return parse;
}

HttpAnswer AnswerRequest(const HttpRequestHead& head, bool authorized)
{
    // Credentials come before method and path, so an unauthorized client gets the same 401
    // whatever it asks for.
    if (!authorized) {
        HttpAnswer answer = Error(401, "Unauthorized");
        answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"velmora-cli\", charset=\"UTF-8\"");
        return answer;
    }
    const bool headOnly = head.method == "HEAD";
    // The comparison is case-sensitive, as HTTP methods are: "get" is answered with 405.
    if (head.method != "GET" && !headOnly) {
        HttpAnswer answer = Error(405, "Only GET and HEAD are served");
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return answer;
    }
    HttpAnswer answer;
    if (head.path != kMetricsPath) {
        answer = Error(404, "Not found: the metrics are at /metrics");
    } else {
        // The body stays empty: the connection fetches the document when it sees this flag, and
        // answers 503 instead if there is none.
        answer.metrics = true;
        answer.headers.emplace_back("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
        // The same path answers in two encodings: a cache must ask for the one it holds.
        answer.headers.emplace_back("Vary", "Accept-Encoding");
    }
    // Set after the branches because the 404 replaces the whole answer; set earlier, it would be
    // lost there.
    answer.headOnly = headOnly;
    return answer;
}

HttpAnswer AnswerUnreadable(HeadStatus status)
{
    switch (status) {
    case HeadStatus::HeadersTooLong: return Error(431, "Request header fields too large");
    case HeadStatus::UriTooLong: return Error(414, "Request line too long");
    default: return Error(400, "Bad request");
    }
}

HttpAnswer AnswerNotReady()
{
    HttpAnswer answer = Error(503, "The first refresh has not ended yet");
    answer.headers.emplace_back("Retry-After", "5");
    return answer;
}

// A named gzip outranks "*" wherever it stands: "gzip;q=0, *" gives false, "br, *;q=0.5" gives
// true. An empty value names nothing and gives false.
bool AcceptsGzip(const QByteArray& acceptEncoding)
{
    // "gzip;q=0" refuses it; "*" takes any coding not named.
    bool named = false, gzip = false, any = false;
    for (const QByteArray& item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray coding = parts[0].trimmed().toLower();
        bool weighted = true;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts[i].trimmed().toLower();
            if (parameter.startsWith("q=")) {
                bool ok = false;
                const double q = parameter.mid(2).toDouble(&ok);
                // A weight that is not a number counts as a refusal; a coding without a weight
                // keeps the initial true.
                weighted = ok && q > 0;
            }
        }
        if (coding == "gzip" || coding == "x-gzip") {
            named = true;
            gzip = weighted;
        } else if (coding == "*") {
            any = weighted;
        }
    }
    return named ? gzip : any;
}

// The size is passed in because a metrics body is not part of the answer. For HEAD it is still the
// size GET would send.
QByteArray AnswerHead(const HttpAnswer& answer, qsizetype bodySize)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + ReasonPhrase(answer.status) + "\r\n";
    bool typed = false;
    for (const auto& [name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
        typed = typed || name == "Content-Type";
    }
    // Error answers set no type of their own and get this one; a second Content-Type beside the
    // metrics' own would contradict it.
    if (!typed)
        head += "Content-Type: text/plain; charset=utf-8\r\n";
    head += "Content-Length: " + QByteArray::number(bodySize) + "\r\nConnection: close\r\n\r\n";
    return head;
}
