// The texts of values that come back again and again in a large SAN (LUNs, SCSI numbers, FC IDs,
// capacities, WWNs): each is formatted once and handed out as a copy of the first, so it is made
// once and stored once. The formatting is always the formatter's own; only its repeats are saved.
// Each table forgets everything once it holds kMaxKept texts, so the memory stays small whatever
// the SAN. Used by one thread.
#pragma once

#include "kavotypes.h"
#include "model/valueformatter.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <span>

class CTextMemo
{
public:
    static constexpr qsizetype kMaxKept = 4096;

    explicit CTextMemo(const CValueFormatter& formatter) : m_formatter(formatter) {}

    QString Wwn(const WWN& wwn);
    QString Lun(std::span<const std::uint8_t, 8> lun);
    // "LUN %3d"
    QString LunItem(int lun);
    // "%d"
    QString Number(std::int32_t number);
    // "%02X"
    QString FcId(std::uint32_t fcId);
    QString Capacity(std::uint64_t blocks, std::uint32_t blockLength);
    // The text, or an equal one handed out lately (exact comparison).
    QString Shared(const QString& text);

private:
    template <class Key, class Make>
    QString Memo(QHash<Key, QString>& table, const Key& key, const Make& make);

    const CValueFormatter& m_formatter;
    QHash<std::uint64_t, QString> m_wwns;
    QHash<std::uint64_t, QString> m_luns;
    QHash<int, QString> m_lunItems;
    QHash<std::int32_t, QString> m_numbers;
    QHash<std::uint32_t, QString> m_fcIds;
    QHash<std::pair<std::uint64_t, std::uint32_t>, QString> m_capacities;
    QSet<QString> m_shared;
};
