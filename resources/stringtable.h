// The program's texts, looked up by string id.
#pragma once

#include <QString>

#include <optional>

namespace StringTable {

// The text of the id; an empty text for an id the table does not hold.
QString Load(unsigned id);
// The text of the id, or nothing when the table does not hold it.
std::optional<QString> Find(unsigned id);

}  // namespace StringTable
