#include "loaderjson.h"

#include <QJsonArray>

#include <algorithm>
#include <bit>
#include <cstring>

namespace kavo::loader {

namespace {

thread_local SharedValues* t_activeValues = nullptr;

// Equal sets have equal keys, bit for bit (so 0.0 and -0.0 stay apart).
std::string counterKey(const std::array<CounterSpec, kStatisticCount>& counters)
{
    std::string key;
    key.reserve(counters.size() * 17);
    for (const CounterSpec& counter : counters) {
        const auto rate = std::bit_cast<std::uint64_t>(counter.ratePerSecond);
        key.append(reinterpret_cast<const char*>(&counter.start), sizeof counter.start);
        key.append(reinterpret_cast<const char*>(&rate), sizeof rate);
        key.push_back(counter.unsupported ? '\1' : '\0');
    }
    return key;
}

}  // namespace

SharedValues::SharedValues() : m_outer(t_activeValues)
{
    t_activeValues = this;
}

SharedValues::~SharedValues()
{
    t_activeValues = m_outer;
}

QString SharedValues::text(const QString& text)
{
    if (t_activeValues == nullptr)
        return text;
    QSet<QString>& texts = t_activeValues->m_texts;
    if (const auto it = texts.constFind(text); it != texts.constEnd())
        return *it;
    texts.insert(text);
    return text;
}

CounterSpecs SharedValues::counters(const std::array<CounterSpec, kStatisticCount>& counters)
{
    if (t_activeValues == nullptr)
        return CounterSpecs(counters);
    std::map<std::string, CounterSpecs>& sets = t_activeValues->m_counters;
    std::string key = counterKey(counters);
    if (const auto it = sets.find(key); it != sets.end())
        return it->second;
    return sets.emplace(std::move(key), CounterSpecs(counters)).first->second;
}

void fail(const QString& place, const QString& problem)
{
    throw LoadError{place.isEmpty() ? QStringLiteral("top level") : place, problem};
}

QString childPlace(const QString& parent, QAnyStringView key)
{
    constexpr qsizetype kShown = 40;  // real keys are short; a long one is junk not worth repeating
    QString text = key.toString();
    if (text.size() > kShown)
        text = text.left(kShown) + QStringLiteral("...");
    return parent.isEmpty() ? text : parent + QLatin1Char('.') + text;
}

QString describeType(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

void checkKnownKey(const QString& objectPlace, const QString& key, std::span<const char* const> knownKeys)
{
    const auto known = [&](const char* candidate) { return key == QLatin1StringView(candidate); };
    if (std::any_of(knownKeys.begin(), knownKeys.end(), known))
        return;
    QString suggestion;
    for (const char* candidate : knownKeys) {
        if (key.compare(QLatin1StringView(candidate), Qt::CaseInsensitive) == 0)
            suggestion = QLatin1StringView(candidate);
    }
    fail(childPlace(objectPlace, key), suggestion.isEmpty()
                                           ? QStringLiteral("unknown key")
                                           : QStringLiteral("unknown key (did you mean %1?)").arg(suggestion));
}

JsonObjectReader::JsonObjectReader(const JsonField& field, std::span<const char* const> knownKeys)
    : m_object(field.value.toObject()), m_place(field.place), m_knownKeys(knownKeys)
{
    if (!field.value.isObject())
        failType(field, "an object");
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it)
        checkKnownKey(m_place, it.key(), m_knownKeys);
}

void JsonObjectReader::checkKnown(const char* key) const
{
    // A read of a key missing from the known list would make the key unusable in any file.
    [[maybe_unused]] bool listed = false;
    for (const char* candidate : m_knownKeys)
        listed = listed || std::strcmp(candidate, key) == 0;
    Q_ASSERT_X(listed, "JsonObjectReader", key);
}

bool JsonObjectReader::has(const char* key) const
{
    checkKnown(key);
    return m_object.contains(QLatin1StringView(key));
}

std::optional<JsonField> JsonObjectReader::optional(const char* key) const
{
    checkKnown(key);
    const auto it = m_object.constFind(QLatin1StringView(key));
    if (it == m_object.constEnd())
        return std::nullopt;
    return JsonField{it.value(), childPlace(m_place, QLatin1StringView(key))};
}

JsonField JsonObjectReader::required(const char* key) const
{
    std::optional<JsonField> field = optional(key);
    if (!field)
        fail(childPlace(m_place, QLatin1StringView(key)), QStringLiteral("missing (required)"));
    return *field;
}

std::vector<std::pair<QString, JsonField>> objectMembers(const JsonField& field)
{
    if (!field.value.isObject())
        failType(field, "an object");
    const QJsonObject object = field.value.toObject();
    std::vector<std::pair<QString, JsonField>> members;
    members.reserve(static_cast<std::size_t>(object.size()));
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        members.emplace_back(it.key(), JsonField{it.value(), childPlace(field.place, it.key())});
    return members;
}

std::vector<JsonField> arrayElements(const JsonField& field)
{
    if (!field.value.isArray())
        failType(field, "an array");
    const QJsonArray array = field.value.toArray();
    std::vector<JsonField> elements;
    elements.reserve(static_cast<std::size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i)
        elements.push_back(JsonField{array.at(i), field.place + QStringLiteral("[%1]").arg(i)});
    return elements;
}

QString readText(const JsonField& field, qsizetype maxBytes, qsizetype minBytes)
{
    if (!field.value.isString())
        failType(field, "a string");
    const QString text = field.value.toString();
    if (text.contains(QChar(u'\0')))
        fail(field.place, QStringLiteral("contains a NUL character"));
    const qsizetype bytes = text.toUtf8().size();
    if (bytes > maxBytes)
        fail(field.place, QStringLiteral("too long: %1 bytes in UTF-8, at most %2").arg(bytes).arg(maxBytes));
    if (bytes < minBytes)
        fail(field.place, minBytes == 1 ? QStringLiteral("empty")
                                        : QStringLiteral("too short: %1 bytes, at least %2").arg(bytes).arg(minBytes));
    return SharedValues::text(text);
}

QString readPrintableAscii(const JsonField& field, qsizetype maxChars)
{
    if (!field.value.isString())
        failType(field, "a string");
    const QString text = field.value.toString();
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            fail(field.place, QStringLiteral("not printable ASCII: %1").arg(quotedText(text)));
    }
    if (text.size() > maxChars)
        fail(field.place, QStringLiteral("too long: %1 characters, at most %2").arg(text.size()).arg(maxChars));
    return SharedValues::text(text);
}

bool readBool(const JsonField& field)
{
    if (!field.value.isBool())
        failType(field, "true or false");
    return field.value.toBool();
}

QString quotedText(QStringView text)
{
    constexpr qsizetype kShown = 40;
    if (text.size() <= kShown)
        return QLatin1Char('"') + text.toString() + QLatin1Char('"');
    return QLatin1Char('"') + text.left(kShown).toString() + QStringLiteral("...\"");
}

void failType(const JsonField& field, const char* expected)
{
    fail(field.place, QStringLiteral("expected %1, found %2")
                          .arg(QLatin1StringView(expected), describeType(field.value)));
}

}  // namespace kavo::loader
