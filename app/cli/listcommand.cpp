/*
 * Lists the adapters that one discovery pass finds, as aligned text columns or as a JSON report.
 * Both forms start from the same JSON description of each adapter, so they draw on the same
 * values. Everything needed is copied out of the tree first, then the session is finished, and
 * only then is the report written in one go. With no adapter found, the text form prints nothing
 * and the JSON form has an empty array.
 */
#include "listcommand.h"

#include "clisession.h"
#include "earlyend.h"
#include "model/jsonreport.h"
#include "model/treejson.h"
#include "model/treereport.h"

#include <QCborArray>
#include <QCborMap>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Runs of white space become one space, so two spaces always part two columns ("2.00A4
// (U3D2.00A4), sli-3" is one firmware version).
QString TextOrDash(const QCborValue& value)
{
    // A missing value, one that is not a string and one of white space only all end as "-", so no
    // column is left blank.
    const QString text = value.isString() ? value.toString().simplified() : QString();
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// "16G": the established speed; "-" when none is.
QString SpeedColumn(const QCborValue& speed)
{
    // Looking up a key in a value that is not a map gives undefined, and toArray makes that an
    // empty array. Only a single entry counts as a speed: [16] gives "16G", while [] and [16, 32]
    // give "-".
    const QCborArray gbit = speed[QStringLiteral("gbit")].toArray();
    return gbit.size() == 1 ? QStringLiteral("%1G").arg(gbit.first().toInteger()) : QStringLiteral("-");
}

// The adapter items in tree order.
template <typename Visit>
void ForEachAdapter(const CElementTree& tree, Visit&& visit)
{
    const HTREEITEM root = tree.RootItem();
    // Adapters are looked for exactly two levels below the root, as children of its groups. An
    // empty tree has no root and visits nothing.
    for (HTREEITEM group = root ? tree.FirstChildItem(root) : nullptr; group; group = tree.NextSiblingItem(group)) {
        for (HTREEITEM item = tree.FirstChildItem(group); item; item = tree.NextSiblingItem(item)) {
            const CElement* element = tree.ItemElement(item);
            // The kind must be checked before the cast, which does no check itself.
            if (element && element->m_nKind == kindAdapter)
                visit(item, static_cast<const CAdapterElement&>(*element));
        }
    }
}

QStringList AdapterListColumns(const QCborMap& adapterJson, const QString& foundByWwn)
{
    // The order here is the order of the printed columns. When there is no port map, state and
    // speed both show "-".
    const QCborValue hba = adapterJson[QStringLiteral("hba")];
    const QCborValue port = adapterJson[QStringLiteral("port")];
    return {TextOrDash(hba[QStringLiteral("hostName")]),
            foundByWwn,
            TextOrDash(hba[QStringLiteral("model")]),
            TextOrDash(hba[QStringLiteral("firmwareVersion")]),
            port.isMap() ? TextOrDash(port[QStringLiteral("state")][QStringLiteral("name")]) : QStringLiteral("-"),
            port.isMap() ? SpeedColumn(port[QStringLiteral("speed")]) : QStringLiteral("-")};
}

QString ListText(const std::vector<QStringList>& rows)
{
    std::vector<qsizetype> widths;
    for (const QStringList& row : rows) {
        // Grows to the longest row seen so far and never shrinks; new widths start at 0.
        widths.resize(std::max<std::size_t>(widths.size(), static_cast<std::size_t>(row.size())));
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[static_cast<std::size_t>(i)] = std::max(widths[static_cast<std::size_t>(i)], row[i].size());
    }
    QString out;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const bool last = i + 1 == row.size();
            // Two spaces follow the widest cell: with "ab" and "abcd" in a column, the width is 4
            // and both are padded to 6. The last column is not padded, so lines do not end in
            // spaces.
            line += last ? row[i] : row[i].leftJustified(widths[static_cast<std::size_t>(i)] + 2);
        }
        out += line + QLatin1Char('\n');
    }
    return out;
}

}  // namespace

int RunListCommand(const CliOptions& options)
{
    CCliSession session(options);
    // Either step has already said on stderr why it failed, so only the exit code is left to give.
    if (!session.Open() || !session.Discover())
        return kExitLibraryFailure;
    const CElementTree& tree = session.Tree();
    std::vector<QStringList> rows;
    QCborArray adapters;
    ForEachAdapter(tree, [&](HTREEITEM item, const CAdapterElement& adapter) {
        const QCborMap json = AdapterAsJson(adapter, session.Formatter());
        if (options.json) {
            // As the tree's adapter items give it: kind and text first.
            QCborMap entry{{QStringLiteral("kind"), json[QStringLiteral("kind")]}, {QStringLiteral("text"), tree.ItemText(item)}};
            // Inserting a key that is already there replaces its value in place, so "kind" stays
            // first and does not appear twice.
            for (auto it = json.cbegin(); it != json.cend(); ++it)
                entry.insert(it.key(), it.value());
            adapters.append(entry);
        } else {
            // The WWN discovery found the adapter by: the one its item shows, read or not.
            QStringList columns = AdapterListColumns(json, JsonWwn(adapter.m_wwnFoundBy));
            // Escaped before ListText measures the cells, so the widths fit the text that is
            // really printed.
            for (QString& column : columns)
                column = EscapedForTerminal(column);
            rows.push_back(columns);
        }
    });
    // Disarms the time limit, which could otherwise end the process in the middle of the report.
    session.Finish();
    const QByteArray report =
        options.json ? JsonText(JsonReport(QStringLiteral("list"), session.SourceJson(), QStringLiteral("adapters"), adapters))
                     : ListText(rows).toUtf8();
    if (!WriteReport(report))
        return Fail(kExitLibraryFailure, QStringLiteral("the report could not be written: %1").arg(qt_error_string(errno)));
    // WriteReport writes straight to the descriptor, so no part of the report is left in a buffer
    // when the process ends here.
    return EndRunNow(0);
}
