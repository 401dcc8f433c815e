// Typed, range-checked reading of JSON values for the topology loader. Every value travels with
// its place in the file (e.g. "hosts[2].adapters[0].portWwn") so a refusal can name it; the
// first refusal ends the load by throwing LoadError.
#pragma once

#include "topology.h"

#include <QAnyStringView>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavo::loader {

struct LoadError
{
    QString place;
    QString problem;
};

[[noreturn]] void fail(const QString& place, const QString& problem);

struct JsonField
{
    QJsonValue value;
    QString place;
};

// Most texts and counter sets of a large SAN repeat from adapter to adapter (models, versions,
// driver names, device names): while one of these is alive, equal values read on its thread share
// one copy. One per load; readers need not pass it around.
class SharedValues
{
public:
    SharedValues();
    ~SharedValues();
    SharedValues(const SharedValues&) = delete;
    SharedValues& operator=(const SharedValues&) = delete;

    // The copy the active load keeps of an equal text or set; without a load, the value itself.
    static QString text(const QString& text);
    static CounterSpecs counters(const std::array<CounterSpec, kStatisticCount>& counters);

private:
    QSet<QString> m_texts;
    std::map<std::string, CounterSpecs> m_counters;  // by the sets' exact bytes
    SharedValues* m_outer;
};

QString childPlace(const QString& parent, QAnyStringView key);
// "a string", "an array", ... for messages that say what was found.
QString describeType(const QJsonValue& value);
[[noreturn]] void failType(const JsonField& field, const char* expected);
// Offending text is quoted in messages, but never at length: the file may be anything.
QString quotedText(QStringView text);

// Refuses a key of the object at objectPlace that is not one of knownKeys, suggesting the known key
// it differs from only in case.
void checkKnownKey(const QString& objectPlace, const QString& key, std::span<const char* const> knownKeys);

// An object whose keys must all be known; unknown keys are refused on construction, before any
// value is read, so a misspelt optional key is reported as such rather than silently ignored.
class JsonObjectReader
{
public:
    JsonObjectReader(const JsonField& field, std::span<const char* const> knownKeys);

    bool has(const char* key) const;
    std::optional<JsonField> optional(const char* key) const;  // absent: none
    JsonField required(const char* key) const;                 // absent: refused
    const QString& place() const { return m_place; }

private:
    void checkKnown(const char* key) const;

    QJsonObject m_object;
    QString m_place;
    std::span<const char* const> m_knownKeys;
};

// An object whose keys are data (adapter type codes, counter names): its members in key order.
std::vector<std::pair<QString, JsonField>> objectMembers(const JsonField& field);
std::vector<JsonField> arrayElements(const JsonField& field);

// Text of at most maxBytes in UTF-8, without NUL characters.
QString readText(const JsonField& field, qsizetype maxBytes, qsizetype minBytes = 0);
// Printable ASCII (space to tilde), at most maxChars.
QString readPrintableAscii(const JsonField& field, qsizetype maxChars);
bool readBool(const JsonField& field);
// An integral JSON number, or a string in decimal or 0x-hex, within [min, max].
std::uint64_t readUnsigned(const JsonField& field, std::uint64_t min, std::uint64_t max);
std::uint32_t readUInt32(const JsonField& field, std::uint32_t min = 0,
                         std::uint32_t max = std::numeric_limits<std::uint32_t>::max());
int readInt(const JsonField& field, int min, int max);
// A finite JSON number, zero or more.
double readNonNegativeNumber(const JsonField& field);
WwnBytes readWwn(const JsonField& field);
WwnBytes readPortWwn(const JsonField& field);  // all zeros refused
// Six bytes (padded with two zero bytes) or eight, written like a WWN.
std::array<std::uint8_t, 8> readIeeeAddress(const JsonField& field);

QString wwnText(const WwnBytes& wwn);

}  // namespace kavo::loader
