// The Prometheus text exposition format, version 0.0.4: metric families with their HELP and TYPE
// lines, samples with escaped label values. Label values often come from outside (fabric answers,
// device texts), so every one is escaped and kept on one line.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

struct MetricFamily;

using PromLabel = std::pair<const char*, QString>;
using PromLabels = std::vector<PromLabel>;

// "\\" for a backslash, "\"" for a double quote, "\n" for a line feed; everything else as UTF-8.
QByteArray EscapePromLabelValue(const QString& value);
// HELP text: backslash and line feed escaped.
QByteArray EscapePromHelp(const QString& text);

class CPromTextWriter
{
public:
    enum class Type { Counter, Gauge };

    explicit CPromTextWriter(QByteArray& out) : m_out(out) {}

    // Starts a family; its samples must follow before the next family starts.
    void Family(const char* name, Type type, const char* help);
    void Family(const MetricFamily& family);
    void Sample(const char* name, const PromLabels& labels, std::uint64_t value);
    void Sample(const char* name, const PromLabels& labels, double value);

private:
    void SampleStart(const char* name, const PromLabels& labels);

    QByteArray& m_out;
};
