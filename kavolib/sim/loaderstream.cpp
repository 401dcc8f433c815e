#include "loaderstream.h"

#include <QJsonArray>
#include <QJsonObject>

#define RAPIDJSON_ASSERT(x) Q_ASSERT(x)
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::loader {

namespace {

// Iterative: the parser keeps its own stack on the heap, so no nesting can overflow the thread's.
// Numbers arrive as their text and are converted here, as Qt's reader converted them.
constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
// As deep as Qt's reader went; the format itself needs eight levels.
constexpr int kDeepestNesting = 1024;
constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();

// rapidjson's input stream over a ByteSource, from one offset up to another. Peek() gives '\0' at
// the end, as rapidjson expects; a NUL byte in the text reads the same, so atEnd() tells them apart.
class PieceStream
{
public:
    using Ch = char;

    PieceStream(ByteSource& source, std::uint64_t begin, std::uint64_t end) : m_source(source), m_end(end)
    {
        m_source.moveTo(begin);
        enter(begin);
    }

    Ch Peek() const { return m_current != m_last ? *m_current : '\0'; }
    Ch Take()
    {
        if (m_current == m_last)
            return '\0';
        const Ch c = *m_current++;
        if (m_current == m_last)
            nextPiece();
        return c;
    }
    std::size_t Tell() const { return static_cast<std::size_t>(m_offset + static_cast<std::uint64_t>(m_current - m_first)); }
    bool atEnd() const { return m_current == m_last; }
    // A failure of the source ends the text where it happened; the parse that saw that end is
    // then not believed.
    void rethrowFailure() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

    // The rest of rapidjson's stream concept writes in place, which these flags never do.
    Ch* PutBegin()
    {
        Q_UNREACHABLE();
        return nullptr;
    }
    void Put(Ch) { Q_UNREACHABLE(); }
    void Flush() {}
    std::size_t PutEnd(Ch*)
    {
        Q_UNREACHABLE();
        return 0;
    }

private:
    // Reads on from `offset` in the source's piece at hand, no further than m_end.
    void enter(std::uint64_t offset)
    {
        const QByteArrayView piece = m_source.piece();
        const std::uint64_t pieceBegin = m_source.pieceOffset();
        const std::uint64_t pieceEnd = pieceBegin + static_cast<std::uint64_t>(piece.size());
        const std::uint64_t from = std::clamp(offset, pieceBegin, pieceEnd);
        const std::uint64_t to = std::max(from, std::min(pieceEnd, m_end));
        m_offset = from;
        m_first = piece.data() + (from - pieceBegin);
        m_current = m_first;
        m_last = piece.data() + (to - pieceBegin);
    }

    void nextPiece()
    {
        const std::uint64_t reached = m_offset + static_cast<std::uint64_t>(m_last - m_first);
        if (reached >= m_end)
            return;
        try {
            m_source.advance();
        } catch (const SourceFailure&) {
            m_failure = std::current_exception();
            return;
        }
        enter(reached);
    }

    ByteSource& m_source;
    std::uint64_t m_end;
    std::uint64_t m_offset = 0;  // of m_first
    const char* m_first = nullptr;
    const char* m_current = nullptr;
    const char* m_last = nullptr;
    std::exception_ptr m_failure;
};

// A number as Qt's reader kept it: written without fraction or exponent and within 64 bits, an
// exact integer; otherwise the nearest double (QJsonValue keeps a whole one as an integer). None
// beyond the range of a double.
std::optional<QJsonValue> numberValue(const char* text, std::size_t length)
{
    const char* end = text + length;
    if (std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
        qint64 integer = 0;
        const auto [stop, error] = std::from_chars(text, end, integer);
        if (error == std::errc() && stop == end)
            return QJsonValue(integer);
    }
    bool ok = false;
    const double number = QByteArrayView(text, static_cast<qsizetype>(length)).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return QJsonValue(number);
}

QString syntaxReason(rapidjson::ParseErrorCode code)
{
    switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
        return QStringLiteral("no value: the text is empty");
    case rapidjson::kParseErrorDocumentRootNotSingular:
        return QStringLiteral("more text after the top-level object");
    case rapidjson::kParseErrorValueInvalid:
        return QStringLiteral("expected a value");
    case rapidjson::kParseErrorObjectMissName:
        return QStringLiteral("expected a key in double quotes");
    case rapidjson::kParseErrorObjectMissColon:
        return QStringLiteral("expected ':' after a key");
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
        return QStringLiteral("expected ',' or '}' after a value");
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
        return QStringLiteral("expected ',' or ']' after a value");
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
        return QStringLiteral("expected four hex digits after \\u");
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
        return QStringLiteral("a \\u escape of half a character without its other half");
    case rapidjson::kParseErrorStringEscapeInvalid:
        return QStringLiteral("unknown escape sequence");
    case rapidjson::kParseErrorStringMissQuotationMark:
        return QStringLiteral("unterminated string");
    case rapidjson::kParseErrorStringInvalidEncoding:
        return QStringLiteral("not UTF-8");
    case rapidjson::kParseErrorNumberTooBig:
        return QStringLiteral("number out of range");
    case rapidjson::kParseErrorNumberMissFraction:
        return QStringLiteral("expected digits after the decimal point");
    case rapidjson::kParseErrorNumberMissExponent:
        return QStringLiteral("expected digits in the exponent");
    default:
        break;
    }
    return QStringLiteral("syntax error");
}

// "line L, column C (offset O)", lines and columns counted from 1, columns in bytes.
QString textPlace(ByteSource& source, std::uint64_t offset)
{
    std::uint64_t line = 1;
    std::uint64_t lineStart = 0;
    for (source.moveTo(0); !source.piece().isEmpty() && source.pieceOffset() < offset; source.advance()) {
        const QByteArrayView piece = source.piece();
        const std::uint64_t start = source.pieceOffset();
        const auto counted = static_cast<qsizetype>(std::min<std::uint64_t>(static_cast<std::uint64_t>(piece.size()),
                                                                             offset - start));
        for (qsizetype i = 0; i < counted; ++i) {
            if (piece[i] == '\n') {
                ++line;
                lineStart = start + static_cast<std::uint64_t>(i) + 1;
            }
        }
    }
    return QStringLiteral("line %1, column %2 (offset %3)").arg(line).arg(offset - lineStart + 1).arg(offset);
}

// Qt's reader passed over a UTF-8 byte order mark at the start.
std::uint64_t textStart(ByteSource& source)
{
    constexpr char kMark[] = "\xEF\xBB\xBF";
    PieceStream start(source, 0, 3);
    for (const char c : std::string_view(kMark)) {
        if (start.atEnd() || start.Take() != c)
            return 0;
    }
    return 3;
}

// Notes where each top-level member's value lies, and what the top level is.
class SurveyHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SurveyHandler>
{
public:
    SurveyHandler(const PieceStream& stream, std::span<const char* const> knownKeys)
        : m_stream(stream), m_knownKeys(knownKeys)
    {
    }

    bool Null() { return scalar(QJsonValue::Null); }
    bool Bool(bool) { return scalar(QJsonValue::Bool); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (!numberValue(text, length)) {
            m_stopReason = QStringLiteral("number out of range");
            return false;
        }
        return scalar(QJsonValue::Double);
    }
    bool String(const char*, rapidjson::SizeType, bool) { return scalar(QJsonValue::String); }
    bool StartObject() { return open(QJsonValue::Object); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_depth == 1)
            topLevelKey(QString::fromUtf8(text, static_cast<qsizetype>(length)));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(QJsonValue::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    QJsonValue::Type rootType() const { return m_rootType; }
    const QString& stopReason() const { return m_stopReason; }
    TopLevelSurvey takeSurvey() { return std::move(m_survey); }

private:
    bool scalar(QJsonValue::Type type)
    {
        if (m_depth == 0)
            m_rootType = type;
        else if (m_depth == 1)
            memberEnded(m_stream.Tell());
        return true;
    }
    bool open(QJsonValue::Type type)
    {
        if (m_depth == 0)
            m_rootType = type;
        if (++m_depth > kDeepestNesting) {
            m_stopReason = QStringLiteral("nested more than %1 levels deep").arg(kDeepestNesting);
            return false;
        }
        return true;
    }
    // Called before the closing bracket is taken.
    bool close()
    {
        if (--m_depth == 1)
            memberEnded(m_stream.Tell() + 1);
        return true;
    }
    void topLevelKey(QString key)
    {
        m_known = std::any_of(m_knownKeys.begin(), m_knownKeys.end(),
                              [&](const char* known) { return key == QLatin1StringView(known); });
        if (!m_known && !m_survey.firstUnknownKey)
            m_survey.firstUnknownKey = key;
        m_key = std::move(key);
        m_keyEnd = m_stream.Tell();
    }
    void memberEnded(std::uint64_t end)
    {
        if (m_known)
            m_survey.members[m_key] = MemberSpan{m_keyEnd, end};
    }

    const PieceStream& m_stream;
    std::span<const char* const> m_knownKeys;
    TopLevelSurvey m_survey;
    QJsonValue::Type m_rootType = QJsonValue::Undefined;
    int m_depth = 0;
    QString m_key;
    bool m_known = false;
    std::uint64_t m_keyEnd = 0;
    QString m_stopReason;
};

// Builds QJsonValues from the parser's events. With a sink for elements, a top-level array is
// not built: each element goes to the sink as soon as it is complete.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder>
{
public:
    using Sink = std::function<void(QJsonValue&&)>;

    explicit ValueBuilder(const Sink* elements = nullptr) : m_elements(elements) {}

    bool Null() { return add(QJsonValue()); }
    bool Bool(bool value) { return add(QJsonValue(value)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        std::optional<QJsonValue> number = numberValue(text, length);
        return number && add(std::move(*number));
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        return add(QJsonValue(QString::fromUtf8(text, static_cast<qsizetype>(length))));
    }
    bool StartObject()
    {
        m_frames.push_back(Frame{Frame::Object, {}, {}, {}});
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        m_frames.back().key.assign(text, length);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray()
    {
        const bool handedOn = m_frames.empty() && m_elements != nullptr;
        m_frames.push_back(Frame{handedOn ? Frame::HandedOn : Frame::Array, {}, {}, {}});
        m_handedOn = m_handedOn || handedOn;
        return true;
    }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // Whether the top level was an array handed on element by element.
    bool handedOn() const { return m_handedOn; }
    QJsonValue takeRoot() { return std::move(m_root); }
    void rethrowFailure() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    struct Frame
    {
        enum Kind { Object, Array, HandedOn } kind;
        QJsonObject object;
        QJsonArray array;
        std::string key;  // the next member's, as written (UTF-8)
    };

    bool add(QJsonValue&& value)
    {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return true;
        }
        Frame& frame = m_frames.back();
        switch (frame.kind) {
        case Frame::Object:
            insert(frame, value);
            return true;
        case Frame::Array:
            frame.array.append(value);
            return true;
        case Frame::HandedOn:
            return handOn(std::move(value));
        }
        return true;
    }
    // A key given twice keeps its last value. Keys are nearly always ASCII, which the object
    // takes as they are.
    static void insert(Frame& frame, const QJsonValue& value)
    {
        const std::string& key = frame.key;
        if (std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            frame.object.insert(QLatin1StringView(key.data(), static_cast<qsizetype>(key.size())), value);
        else
            frame.object.insert(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())), value);
    }
    bool close()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        switch (frame.kind) {
        case Frame::Object:
            return add(QJsonValue(std::move(frame.object)));
        case Frame::Array:
            return add(QJsonValue(std::move(frame.array)));
        case Frame::HandedOn:
            break;
        }
        return true;
    }
    // What the sink throws (a refusal) stops the parser and is thrown again once it has returned.
    bool handOn(QJsonValue&& value)
    {
        try {
            (*m_elements)(std::move(value));
            return true;
        } catch (...) {
            m_failure = std::current_exception();
            return false;
        }
    }

    const Sink* m_elements;
    std::vector<Frame> m_frames;
    QJsonValue m_root;
    bool m_handedOn = false;
    std::exception_ptr m_failure;
};

void parseMember(ByteSource& source, const MemberSpan& span, ValueBuilder& builder)
{
    PieceStream stream(source, span.begin, span.end);
    // Between the key and its value: blanks and the colon.
    while (!stream.atEnd() && stream.Take() != ':') {
    }
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, builder);
    stream.rethrowFailure();
    builder.rethrowFailure();
    // The survey found this text valid: it is no longer the text it read.
    if (result.IsError() || !stream.atEnd())
        throw SourceFailure{changedReason()};
}

}  // namespace

TopLevelSurvey surveyTopLevel(ByteSource& source, std::span<const char* const> knownKeys)
{
    PieceStream stream(source, textStart(source), kToTheEnd);
    SurveyHandler handler(stream, knownKeys);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, handler);
    stream.rethrowFailure();
    if (result.IsError() || !stream.atEnd()) {
        QString reason;
        std::uint64_t offset = stream.Tell();
        if (!result.IsError()) {
            reason = syntaxReason(rapidjson::kParseErrorDocumentRootNotSingular);  // a NUL byte after the object
        } else {
            offset = result.Offset();
            if (result.Code() == rapidjson::kParseErrorTermination)
                reason = handler.stopReason();
            else if (stream.atEnd() && offset == stream.Tell() && result.Code() != rapidjson::kParseErrorDocumentEmpty)
                reason = QStringLiteral("the text ends before the JSON is complete");
            else
                reason = syntaxReason(result.Code());
        }
        fail(textPlace(source, offset), QStringLiteral("not valid JSON: %1").arg(reason));
    }
    if (handler.rootType() != QJsonValue::Object)
        failType(JsonField{QJsonValue(handler.rootType()), QString()}, "an object");
    return handler.takeSurvey();
}

QJsonValue readMember(ByteSource& source, const MemberSpan& span)
{
    ValueBuilder builder;
    parseMember(source, span, builder);
    return builder.takeRoot();
}

void readMemberElements(ByteSource& source, const MemberSpan& span, const QString& place,
                        const std::function<void(const JsonField&)>& element)
{
    qsizetype index = 0;
    const ValueBuilder::Sink sink = [&](QJsonValue&& value) {
        element(JsonField{std::move(value), place + QStringLiteral("[%1]").arg(index++)});
    };
    ValueBuilder builder(&sink);
    parseMember(source, span, builder);
    if (!builder.handedOn())
        failType(JsonField{builder.takeRoot(), place}, "an array");
}

}  // namespace kavo::loader
