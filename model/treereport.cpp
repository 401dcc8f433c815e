#include "model/treereport.h"

#include "model/jsonreport.h"
#include "model/pagefields.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QChar>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

void ForEachChild(const CElementTree& tree, HTREEITEM parent, const std::function<void(HTREEITEM)>& visit)
{
    for (HTREEITEM child = tree.FirstChildItem(parent); child; child = tree.NextSiblingItem(child))
        visit(child);
}

QString ItemLine(const CElementTree& tree, HTREEITEM item, int depth)
{
    return QString(depth * 2, QLatin1Char(' ')) + EscapedForTerminal(tree.ItemText(item)) + QLatin1Char('\n');
}

void AppendText(const CElementTree& tree, HTREEITEM item, int depth, QString& out)
{
    out += ItemLine(tree, item, depth);
    ForEachChild(tree, item, [&](HTREEITEM child) { AppendText(tree, child, depth + 1, out); });
}

// A line holds no part of another's character, so line by line the UTF-8 is the whole text's.
void WriteText(const CElementTree& tree, HTREEITEM item, int depth, CReportStream& out)
{
    out.Text() += ItemLine(tree, item, depth).toUtf8();
    out.PieceDone();
    ForEachChild(tree, item, [&](HTREEITEM child) { WriteText(tree, child, depth + 1, out); });
}

struct Page
{
    const char* caption;
    PageFields fields;
    int multiLineControlId = 0;
};

// Controls (C0, DEL, C1), format characters such as the bidi overrides and zero-width marks, and
// the line and paragraph separators can move the cursor, reorder or hide what follows, or start a
// line of their own.
bool MovesOrHidesText(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString EscapeSequence(char32_t codePoint)
{
    switch (codePoint) {
    case U'\t': return QStringLiteral("\\t");
    case U'\n': return QStringLiteral("\\n");
    case U'\r': return QStringLiteral("\\r");
    default: break;
    }
    if (codePoint < 0x80)
        return QStringLiteral("\\x%1").arg(static_cast<uint>(codePoint), 2, 16, QLatin1Char('0'));
    if (codePoint <= 0xFFFF)
        return QStringLiteral("\\u%1").arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(static_cast<uint>(codePoint), 8, 16, QLatin1Char('0'));
}

// A backslash before one of these would read as the start of an escape sequence.
bool StartsLikeEscape(char32_t next)
{
    switch (next) {
    case U'\\': case U't': case U'n': case U'r': case U'x': case U'u': case U'U':
        return true;
    default:
        return MovesOrHidesText(next);
    }
}

// Box 1022 of the Port Attributes page, the FC-4 map, is the one field drawn over several lines;
// anywhere else a line break came from the library and is shown escaped.
constexpr int kFc4MapControlId = 1022;

QString FieldValueText(const PageField& field, int multiLineControlId)
{
    if (field.controlId != multiLineControlId)
        return EscapedForTerminal(field.text);
    QStringList lines = field.text.split(QStringLiteral("\r\n"));
    for (QString& line : lines)
        line = EscapedForTerminal(line);
    return lines.join(QLatin1Char('\n') + QString(30, QLatin1Char(' ')));
}

// Inserts `field` after the field of `controlId`; it reads as that field does (for "Unavailable")
// unless the page shows its values.
void InsertAfter(PageFields& fields, int controlId, PageField field, bool valuesShown)
{
    const auto at = std::find_if(fields.begin(), fields.end(), [controlId](const PageField& f) { return f.controlId == controlId; });
    if (at == fields.end())
        return;
    if (!valuesShown)
        field.text = at->text;
    fields.insert(at + 1, std::move(field));
}

// What the window's pages leave out and an administrator looks for, as systool shows it: the
// active FC-4 types (drawn as the FC-4 map is) beside the supported ones, and the port's PCI
// function beside its OS device name.
PageFields PortAttributesForShow(const CAdapterElement& a, const CValueFormatter& f)
{
    constexpr int kOsDeviceNameControlId = 1026;
    PageFields fields = PortAttributesPageFields(a, f);
    InsertAfter(fields, kFc4MapControlId,
                {kFc4MapControlId, QStringLiteral("Active FC4 Types:"),
                 a.m_bOtherFc4TypesReported ? f.FormatFc4Types(a.m_abOtherFc4Types) : QString()},
                HbaAttributesShown(a));
    InsertAfter(fields, kOsDeviceNameControlId, {0, QStringLiteral("PCI Address:"), a.m_strPciAddress}, HbaAttributesShown(a));
    return fields;
}

bool SameWwn(const WWN& first, const WWN& second)
{
    return std::memcmp(first.wwn, second.wwn, sizeof first.wwn) == 0;
}

// The page's labels after their groups' short names, as FPIN calls them: "CN Credit Stall:".
PageFields FpinFieldsForShow(const CAdapterElement& a)
{
    PageFields fields = FpinPageFields(a);
    const std::span<const FpinCounterInfo> table = FpinCounterTable();
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i].label = QStringLiteral("%1 %2").arg(QLatin1String(table[i].shortGroup), fields[i].label);
    return fields;
}

std::vector<Page> AdapterPages(const CAdapterElement& a, const CValueFormatter& f)
{
    return {
        {"General", GeneralPageFields(a, f)},
        {"Details", DetailsPageFields(a, f)},
        {"Port Attributes", PortAttributesForShow(a, f), kFc4MapControlId},
        {"Port Statistics", PortStatisticsPageFields(a)},
        {"Fabric Notifications (FPIN)", FpinFieldsForShow(a)},
        {"Firmware", FirmwarePageFields(a)},
    };
}

}  // namespace

QString TreeAsText(const CElementTree& tree)
{
    QString out;
    if (const HTREEITEM root = tree.RootItem())
        AppendText(tree, root, 0, out);
    return out;
}

void WriteTreeText(CReportStream& out, const CElementTree& tree)
{
    if (const HTREEITEM root = tree.RootItem())
        WriteText(tree, root, 0, out);
}

QString SubtreeAsText(const CElementTree& tree, HTREEITEM item, int depth)
{
    QString out;
    AppendText(tree, item, depth, out);
    return out;
}

QString AdapterAsText(const CAdapterElement& adapter, const CValueFormatter& formatter)
{
    QString out;
    for (const Page& page : AdapterPages(adapter, formatter)) {
        out += QLatin1String(page.caption) + QLatin1Char('\n');
        for (const PageField& field : page.fields) {
            if (field.hidden)
                continue;
            out += QStringLiteral("  %1 %2\n").arg(field.label.trimmed(), -27).arg(FieldValueText(field, page.multiLineControlId));
        }
    }
    return out;
}

QString EscapedForTerminal(const QString& text)
{
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar ch) {
        return ch == QLatin1Char('\\') || ch.isSurrogate() || MovesOrHidesText(ch.unicode());
    });
    if (plain)
        return text;
    const QList<uint> codePoints = text.toUcs4();
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t codePoint = codePoints[i];
        if (MovesOrHidesText(codePoint))
            out += EscapeSequence(codePoint);
        else if (codePoint == U'\\' && i + 1 < codePoints.size() && StartsLikeEscape(codePoints[i + 1]))
            out += QStringLiteral("\\\\");
        else
            out += QChar::fromUcs4(codePoint);
    }
    return out;
}

HTREEITEM FindAdapterItem(const CElementTree& tree, const WWN& portWwn)
{
    // The WWN discovery found the adapter by, or the element's own port WWN, which is there only
    // once its port attributes could be read.
    const HTREEITEM root = tree.RootItem();
    for (HTREEITEM group = root ? tree.FirstChildItem(root) : nullptr; group; group = tree.NextSiblingItem(group)) {
        for (HTREEITEM item = tree.FirstChildItem(group); item; item = tree.NextSiblingItem(item)) {
            const CElement* element = tree.ItemElement(item);
            if (!element || element->m_nKind != kindAdapter)
                continue;
            const auto* adapter = static_cast<const CAdapterElement*>(element);
            if (SameWwn(adapter->m_wwnFoundBy, portWwn) || (adapter->m_bPortValid && SameWwn(adapter->m_wwnPort, portWwn)))
                return item;
        }
    }
    return nullptr;
}

std::vector<HTREEITEM> FindTargetItems(const CElementTree& tree, const WWN& portWwn)
{
    std::vector<HTREEITEM> found;
    const HTREEITEM root = tree.RootItem();
    for (HTREEITEM group = root ? tree.FirstChildItem(root) : nullptr; group; group = tree.NextSiblingItem(group)) {
        for (HTREEITEM adapter = tree.FirstChildItem(group); adapter; adapter = tree.NextSiblingItem(adapter)) {
            for (HTREEITEM item = tree.FirstChildItem(adapter); item; item = tree.NextSiblingItem(item)) {
                const CElement* element = tree.ItemElement(item);
                if (element && element->m_nKind == kindTarget
                    && SameWwn(static_cast<const CTargetElement*>(element)->m_wwnPort, portWwn))
                    found.push_back(item);
            }
        }
    }
    return found;
}

QString PathAsText(std::uint32_t pathState, const CFpinCounters& counters, int depth)
{
    const QString indent(2 * depth, QLatin1Char(' '));
    QString out = indent + QStringLiteral("%1 %2\n").arg(QStringLiteral("Path State:"), -27).arg(PathStateText(pathState));
    const QString heading = QStringLiteral("Fabric Notifications:");
    if (!counters.IsValid())
        return out + indent + QStringLiteral("%1 %2\n").arg(heading, -27).arg(StringTable::Load(ids::IDS_UNAVAILABLE));
    if (!counters.AnyKept())
        return out + indent + QStringLiteral("%1 %2\n").arg(heading, -27).arg(QStringLiteral("none kept"));
    const std::span<const FpinCounterInfo> table = FpinCounterTable();
    for (std::size_t i = 0; i < kRemotePortFpinCount; ++i) {
        if (counters.IsKept(i))
            out += indent + QStringLiteral("%1 %2\n")
                                .arg(QStringLiteral("%1 %2").arg(QLatin1String(table[i].shortGroup), QLatin1String(table[i].label)), -27)
                                .arg(counters.Value(i));
    }
    return out;
}
