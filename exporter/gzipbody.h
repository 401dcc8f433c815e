// gzip (RFC 1952) of an answer's body for a client that accepts it; qCompress writes zlib's own
// format, which HTTP's "gzip" is not.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>
#include <memory>

// The pieces one after another, as one gzip member; empty when zlib fails.
QByteArray GzipCompress(std::initializer_list<QByteArrayView> pieces);

// One gzip member whose start is compressed once and whose end is made for each answer: a
// refresh's document, then the few lines that change with every scrape (the exporter's own and
// the process metrics), finished from a copy of the state the start left. Start() followed by
// Finish(tail) is GzipCompress({start, tail}) in effect, for a fraction of its work.
class CGzipStart
{
public:
    explicit CGzipStart(QByteArrayView start);
    ~CGzipStart();
    CGzipStart(const CGzipStart&) = delete;
    CGzipStart& operator=(const CGzipStart&) = delete;

    // Null when zlib failed.
    const std::shared_ptr<const QByteArray>& Start() const { return m_start; }
    // The rest of the member: the tail and the trailer; empty when zlib fails.
    QByteArray Finish(QByteArrayView tail) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::shared_ptr<const QByteArray> m_start;
};
