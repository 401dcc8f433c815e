// The topology file read as a stream of JSON events, so that neither its bytes nor a parsed
// document are ever held whole: a first reading checks all of the JSON and notes where each
// top-level value lies; the loader then reads each value where it lies, in the order it needs
// them, an array one element at a time.
#pragma once

#include "loaderjson.h"
#include "loadersource.h"

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

namespace kavo::loader {

// A top-level member's text from just after its key to the end of its value.
struct MemberSpan
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

struct TopLevelSurvey
{
    // Each known key where it was given last: a key given twice counts once, with its last value.
    std::map<QString, MemberSpan> members;
    std::optional<QString> firstUnknownKey;
};

// Reads the whole source once. Refuses (LoadError) text that is not JSON, at "line L, column C
// (offset O)", and a top level that is not an object. Throws SourceFailure when the bytes cannot
// be read.
TopLevelSurvey surveyTopLevel(ByteSource& source, std::span<const char* const> knownKeys);

// One member's value, built whole.
QJsonValue readMember(ByteSource& source, const MemberSpan& span);
// An array member's elements, each handed to `element` (its place "<place>[i]") as soon as it is
// complete and dropped after; a member that is not an array is refused as arrayElements() does.
// What `element` throws ends the reading and comes out of this call.
void readMemberElements(ByteSource& source, const MemberSpan& span, const QString& place,
                        const std::function<void(const JsonField&)>& element);

}  // namespace kavo::loader
