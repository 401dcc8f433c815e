// The little of HTTP/1.x the metrics server needs: the head of one request, read with a size
// limit, and the answer each request gets. One request per connection: every answer closes it.
// HEAD gets GET's head without the body; gzip is offered to a client that accepts it.
#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

struct HttpRequestHead
{
    QByteArray method;
    QByteArray path;           // the target without its query
    QByteArray authorization;  // the Authorization header's value; empty when absent
    bool acceptsGzip = false;  // Accept-Encoding names gzip (or *) with a weight above 0
};

enum class HeadStatus {
    Incomplete,   // more bytes may still complete it
    Complete,
    HeadersTooLong,  // 431: the request line came, the header fields did not fit
    UriTooLong,      // 414: not even the request line fitted
    Malformed,       // 400
};

struct HeadParse
{
    HeadStatus status = HeadStatus::Incomplete;
    HttpRequestHead head;
};

// `received`: every byte read so far. A head longer than `limit` bytes is refused.
HeadParse ParseRequestHead(const QByteArray& received, qsizetype limit);

struct HttpAnswer
{
    int status = 200;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;      // for an error: a one-line text
    bool metrics = false; // 200 for GET /metrics: the body is the metrics document
    bool headOnly = false; // HEAD: the head GET would get, without its body
};

// What a request gets, once its head is complete. `authorized` says whether its credentials pass.
HttpAnswer AnswerRequest(const HttpRequestHead& head, bool authorized);
// The answer to a head that could not be read.
HttpAnswer AnswerUnreadable(HeadStatus status);
// 503 while the first refresh has not ended.
HttpAnswer AnswerNotReady();

// Whether an Accept-Encoding value lets the answer be gzip-compressed.
bool AcceptsGzip(const QByteArray& acceptEncoding);

// Status line and header fields, ended by the empty line; closes the connection.
QByteArray AnswerHead(const HttpAnswer& answer, qsizetype bodySize);
