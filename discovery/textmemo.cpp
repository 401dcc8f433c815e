#include "discovery/textmemo.h"

#include "discovery/targetdiscovery.h"

#include <cstring>

namespace {

std::uint64_t Key8(const std::uint8_t* bytes)
{
    std::uint64_t key = 0;
    std::memcpy(&key, bytes, sizeof key);
    return key;
}

}  // namespace

template <class Key, class Make>
QString CTextMemo::Memo(QHash<Key, QString>& table, const Key& key, const Make& make)
{
    if (const auto it = table.constFind(key); it != table.cend())
        return it.value();
    if (table.size() >= kMaxKept)
        table.clear();
    return table.insert(key, make()).value();
}

QString CTextMemo::Wwn(const WWN& wwn)
{
    return Memo(m_wwns, Key8(wwn.wwn), [&] { return m_formatter.FormatWwn(wwn); });
}

QString CTextMemo::Lun(std::span<const std::uint8_t, 8> lun)
{
    return Memo(m_luns, Key8(lun.data()), [&] { return m_formatter.FormatLun(lun); });
}

QString CTextMemo::LunItem(int lun)
{
    return Memo(m_lunItems, lun, [lun] { return FormatLunItemText(lun); });
}

QString CTextMemo::Number(std::int32_t number)
{
    return Memo(m_numbers, number, [number] { return QString::number(number); });
}

QString CTextMemo::FcId(std::uint32_t fcId)
{
    return Memo(m_fcIds, fcId, [fcId] { return QString::asprintf("%02X", fcId); });
}

QString CTextMemo::Capacity(std::uint64_t blocks, std::uint32_t blockLength)
{
    return Memo(m_capacities, std::pair{blocks, blockLength}, [&] { return FormatCapacity(blocks, blockLength); });
}

QString CTextMemo::Shared(const QString& text)
{
    if (text.isEmpty())
        return text;
    if (const auto it = m_shared.constFind(text); it != m_shared.cend())
        return *it;
    if (m_shared.size() >= kMaxKept)
        m_shared.clear();
    return *m_shared.insert(text);
}
