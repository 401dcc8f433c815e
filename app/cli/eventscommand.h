// velmora-cli events: the adapters' FC events as they come, one line each (JSON with --json),
// until SIGINT, SIGTERM or SIGHUP, which end it with exit code 0.
#pragma once

#include "clioptions.h"

#include <QByteArray>

struct KavoFcEvent;

int RunEventsCommand(const CliOptions& options);

// One event's line: its time (UTC, ISO 8601), the adapter's port WWN (or its host number when
// the library knows no adapter of it) and its name; the JSON form adds the codes and data.
QByteArray EventTextLine(const KavoFcEvent& event);
QByteArray EventJsonLine(const KavoFcEvent& event);
