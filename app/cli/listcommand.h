// velmora-cli list: one discovery pass, then one line per adapter (host, port WWN, model,
// firmware, state, speed), or the adapters as JSON.
#pragma once

#include "clioptions.h"

#include <QCborMap>
#include <QString>
#include <QStringList>

#include <vector>

// One adapter's line as its columns, from the adapter's JSON (so the two forms agree); "-" for a
// value that was not read.
QStringList AdapterListColumns(const QCborMap& adapterJson, const QString& foundByWwn);
// The lines, each column padded to its widest value.
QString ListText(const std::vector<QStringList>& rows);

int RunListCommand(const CliOptions& options);
