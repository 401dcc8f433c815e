// velmora-cli's JSON: the writer and the parts every report shares. Values are built as CBOR
// values, whose maps keep their order and whose integers go past 64 bits; the writer gives them as
// JSON with every integer exact.
#pragma once

#include "kavoapi.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <cstdint>
#include <functional>

// The JSON schema's version: fields are only ever added within a version; a field that changes its
// type (2: a port's supported FC-4 types and classes of service can be null) makes a new one.
inline constexpr int kJsonSchemaVersion = 2;

// An unsigned integer exactly, above 2^63 as well.
QCborValue JsonUnsigned(std::uint64_t value);
// A product of two unsigned numbers, which may exceed 64 bits (a capacity in bytes).
QCborValue JsonProduct(std::uint64_t a, std::uint32_t b);
// Lower-case, colon-separated: "10:00:00:00:c9:3c:02:7e".
QString JsonWwn(const WWN& wwn);

// {"kind": "demo" | "topology-file" | "local-adapters", "name": ...}; name is the topology file's
// path, or the local host's name for the other kinds; a kind this program does not know is null.
QCborValue SanSourceAsJson(const KavoSanSource& source);
// {"schemaVersion", "command", "source", <key>: <body>}
QCborMap JsonReport(const QString& command, const QCborValue& source, const QString& key, const QCborValue& body);

// Indented JSON text ending with a line break. Integers, tagged big integers included, are
// written in full; texts are UTF-8 with the characters JSON requires escaped.
QByteArray JsonText(const QCborValue& value);

// A report written out in pieces, so that a large one never lies whole in memory: text is
// appended to Text() and handed to the sink whenever it has grown past a piece. Once the sink
// refuses a piece, the rest is dropped.
class CReportStream
{
public:
    using Sink = std::function<bool(const QByteArray& piece)>;
    static constexpr qsizetype kPieceSize = 64 * 1024;

    explicit CReportStream(Sink sink, qsizetype pieceSize = kPieceSize)
        : m_sink(std::move(sink)), m_pieceSize(pieceSize)
    {
    }

    QByteArray& Text() { return m_text; }
    // Hands the text on once it fills a piece.
    void PieceDone();
    // Hands on what is left; true when the sink took every piece.
    bool Finish();

private:
    void HandOn();

    Sink m_sink;
    qsizetype m_pieceSize;
    QByteArray m_text;
    bool m_ok = true;
};

// The parts of JsonText for a document written in pieces; each gives exactly what JsonText
// gives for the same value at the same depth.
void AppendJsonValue(const QCborValue& value, int depth, QByteArray& out);
// A member's start in a map at `depth`: the comma unless it is the first, the line break and
// indent, the key and ": ".
void AppendJsonKey(bool first, const QString& key, int depth, QByteArray& out);
// A line break and the indent of `depth`.
void AppendJsonIndent(int depth, QByteArray& out);

// JsonText(JsonReport(command, source, key, body)) written in pieces, with the body (the last
// member, at depth 1) written by writeBody.
void WriteJsonReport(CReportStream& out, const QString& command, const QCborValue& source, const QString& key,
                     const std::function<void(CReportStream& out, int depth)>& writeBody);
