// The exporter's log: its lines carry a logging category and a level, so that QT_LOGGING_RULES
// chooses what is written ("velmora.exporter.debug=true" adds a line per refresh) and, under
// systemd, the journal files each line under its priority.
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcExporter)

// One line as written to standard error: "velmora-cli: " and the message, its line breaks made
// spaces so one message stays one line; `journal` puts the syslog priority first ("<4>" for a
// warning), which journald reads and strips.
QByteArray ExporterLogLine(QtMsgType type, const QString& message, bool journal);
// True when standard error is the journal stream systemd names in JOURNAL_STREAM ("DEVICE:INODE").
bool StandardErrorIsJournal();
// Sends Qt's messages through ExporterLogLine from now on.
void InstallExporterLogHandler();
