/*
 * Turns CBOR values into indented JSON, whole through JsonText or in pieces through CReportStream.
 * AppendValue branches on the value's type and recurses through AppendMap and AppendArray, handing
 * the depth down for the indent while the text collects in one byte array. Numbers beyond a signed
 * 64-bit integer travel as tagged bytes: Bignum makes them, BignumDecimal turns them back into
 * digits. WriteJsonReport may leave text in the stream, so its caller has to end with Finish().
 */
#include "model/jsonreport.h"
#include "model/uint128text.h"

#include <QCborArray>

#include <cstring>
#include <iterator>

namespace {

QCborValue Bignum(Uint128 value)
{
    // The lowest byte is taken first and put in front, so the most significant one ends up
    // leading: 2^64 gives 01 and eight zero bytes.
    QByteArray bigEndian;
    for (; value != 0; value >>= 8)
        bigEndian.prepend(static_cast<char>(static_cast<std::uint8_t>(value)));
    return QCborValue(QCborKnownTags::PositiveBignum, bigEndian);
}

QCborValue UnsignedValue(Uint128 value)
{
    constexpr auto kInt64Max = static_cast<Uint128>(INT64_MAX);
    // Qt's CBOR integer is a signed 64-bit one: 2^63 - 1 still fits, while 2^63 becomes the byte
    // 80 and seven zero bytes under the tag.
    return value <= kInt64Max ? QCborValue(static_cast<qint64>(value)) : Bignum(value);
}

// Our own big integers carry at most 16 bytes; anything else is not ours and is written as null.
bool BignumDecimal(const QCborValue& tagged, QByteArray& out)
{
    if (tagged.tag() != QCborTag(QCborKnownTags::PositiveBignum) || !tagged.taggedValue().isByteArray())
        return false;
    const QByteArray bytes = tagged.taggedValue().toByteArray();
    // A seventeenth byte would push the first out of the 128 bits. Nothing is appended before this
    // point, so AppendValue can still write null.
    if (bytes.size() > 16)
        return false;
    Uint128 value = 0;
    for (const char byte : bytes)
        value = (value << 8) | static_cast<std::uint8_t>(byte);
    out += DecimalText(value);
    return true;
}

void AppendString(const QString& text, QByteArray& out)
{
    out += '"';
    for (const char byte : text.toUtf8()) {
        // Where char is signed, the bytes of a multi-byte UTF-8 sequence are negative and would
        // pass for control characters below; unsigned, they are 0x80 or more and are copied
        // unchanged.
        const auto code = static_cast<unsigned char>(byte);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (code < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(code, 16).rightJustified(2, '0');
            else
                out += byte;
        }
    }
    out += '"';
}

void AppendValue(const QCborValue& value, int depth, QByteArray& out);

void AppendIndent(int depth, QByteArray& out)
{
    out += '\n';
    out.append(depth * 2, ' ');
}

void AppendMap(const QCborMap& map, int depth, QByteArray& out)
{
    if (map.isEmpty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        AppendJsonKey(first, it.key().toString(), depth, out);
        first = false;
        AppendValue(it.value(), depth + 1, out);
    }
    AppendIndent(depth, out);
    out += '}';
}

void AppendArray(const QCborArray& array, int depth, QByteArray& out)
{
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (qsizetype i = 0; i < array.size(); ++i) {
        out += i > 0 ? "," : "";
        AppendIndent(depth + 1, out);
        AppendValue(array.at(i), depth + 1, out);
    }
    AppendIndent(depth, out);
    out += ']';
}

void AppendValue(const QCborValue& value, int depth, QByteArray& out)
{
    // The test for a big integer also writes its digits. A double, a byte array or another tag
    // falls through to null.
    if (value.isMap())
        AppendMap(value.toMap(), depth, out);
    else if (value.isArray())
        AppendArray(value.toArray(), depth, out);
    else if (value.isString())
        AppendString(value.toString(), out);
    else if (value.isInteger())
        out += QByteArray::number(value.toInteger());
    else if (value.isBool())
        out += value.toBool() ? "true" : "false";
    else if (value.isTag() && BignumDecimal(value, out))
        return;
    else
        out += "null";  // null; undefined, which no reader knows, is null too
}

}  // namespace

QCborValue JsonUnsigned(std::uint64_t value)
{
    return UnsignedValue(value);
}

QCborValue JsonProduct(std::uint64_t a, std::uint32_t b)
{
    // Widening comes before multiplying: 2^60 blocks of 512 bytes are 2^69, which 64-bit
    // arithmetic would wrap to 0.
    return UnsignedValue(static_cast<Uint128>(a) * b);
}

QString JsonWwn(const WWN& wwn)
{
    QString text;
    text.reserve(23);
    for (std::size_t i = 0; i < sizeof wwn.wwn; ++i) {
        if (i > 0)
            text += QLatin1Char(':');
        text += QStringLiteral("%1").arg(wwn.wwn[i], 2, 16, QLatin1Char('0'));
    }
    return text;
}

QCborValue SanSourceAsJson(const KavoSanSource& source)
{
    // A name that fills its field without a terminator is cut there, never read past.
    const QString name = QString::fromUtf8(source.name, static_cast<qsizetype>(strnlen(source.name, sizeof source.name)));
    const char* kind = nullptr;
    switch (source.kind) {
    case KAVO_SAN_DEMO: kind = "demo"; break;
    case KAVO_SAN_TOPOLOGY_FILE: kind = "topology-file"; break;
    case KAVO_SAN_LOCAL_ADAPTERS: kind = "local-adapters"; break;
    default: return QCborValue(nullptr);
    }
    return QCborMap{{QStringLiteral("kind"), QLatin1String(kind)}, {QStringLiteral("name"), name}};
}

QCborMap JsonReport(const QString& command, const QCborValue& source, const QString& key, const QCborValue& body)
{
    // The key must differ from the three fixed names, since a map keeps one value per key;
    // WriteJsonReport also counts on the body being the last member.
    return {{QStringLiteral("schemaVersion"), kJsonSchemaVersion},
            {QStringLiteral("command"), command},
            {QStringLiteral("source"), source},
            {key, body}};
}

QByteArray JsonText(const QCborValue& value)
{
    QByteArray out;
    AppendValue(value, 0, out);
    out += '\n';
    return out;
}

void CReportStream::PieceDone()
{
    if (m_text.size() >= m_pieceSize)
        HandOn();
}

bool CReportStream::Finish()
{
    if (!m_text.isEmpty())
        HandOn();
    return m_ok;
}

void CReportStream::HandOn()
{
    // After one refusal the sink is not called again, yet the text is still emptied, so memory
    // stays bounded while the writers run on. The sink's reference is good for the call alone.
    if (m_ok)
        m_ok = m_sink(m_text);
    m_text.resize(0);  // keeps the room for the next piece
}

void AppendJsonValue(const QCborValue& value, int depth, QByteArray& out)
{
    AppendValue(value, depth, out);
}

void AppendJsonKey(bool first, const QString& key, int depth, QByteArray& out)
{
    if (!first)
        out += ',';
    AppendIndent(depth + 1, out);
    AppendString(key, out);
    out += ": ";
}

void AppendJsonIndent(int depth, QByteArray& out)
{
    AppendIndent(depth, out);
}

void WriteJsonReport(CReportStream& out, const QString& command, const QCborValue& source, const QString& key,
                     const std::function<void(CReportStream& out, int depth)>& writeBody)
{
    // The members in JsonReport's order; the body, its last, is written in place of its value.
    const QCborMap report = JsonReport(command, source, key, QCborValue(nullptr));
    // This reference outlives the hand-overs inside writeBody, because HandOn empties the same
    // array and does not replace it.
    QByteArray& text = out.Text();
    text += '{';
    for (auto it = report.cbegin(); it != report.cend(); ++it) {
        AppendJsonKey(it == report.cbegin(), it.key().toString(), 0, text);
        if (std::next(it) == report.cend())
            writeBody(out, 1);
        else
            AppendValue(it.value(), 1, text);
    }
    AppendIndent(0, text);
    text += "}\n";
    out.PieceDone();
}
