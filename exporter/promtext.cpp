#include "exporter/promtext.h"

#include "exporter/metricfamilies.h"

#include <QLocale>

#include <cmath>

QByteArray EscapePromLabelValue(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\n': escaped += "\\n"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

QByteArray EscapePromHelp(const QString& text)
{
    QByteArray escaped = text.toUtf8();
    escaped.replace("\\", "\\\\").replace("\n", "\\n");
    return escaped;
}

void CPromTextWriter::Family(const char* name, Type type, const char* help)
{
    m_out += "# HELP ";
    m_out += name;
    m_out += ' ';
    m_out += EscapePromHelp(QString::fromUtf8(help));
    m_out += "\n# TYPE ";
    m_out += name;
    m_out += type == Type::Counter ? " counter\n" : " gauge\n";
}

void CPromTextWriter::Family(const MetricFamily& family)
{
    Family(family.name, family.type, family.help);
}

void CPromTextWriter::SampleStart(const char* name, const PromLabels& labels)
{
    m_out += name;
    if (!labels.empty()) {
        m_out += '{';
        bool first = true;
        for (const auto& [label, value] : labels) {
            if (!first)
                m_out += ',';
            first = false;
            m_out += label;
            m_out += "=\"";
            m_out += EscapePromLabelValue(value);
            m_out += '"';
        }
        m_out += '}';
    }
    m_out += ' ';
}

void CPromTextWriter::Sample(const char* name, const PromLabels& labels, std::uint64_t value)
{
    SampleStart(name, labels);
    // Whole digits: a reader parses them as a float, but nothing is lost on the way there.
    m_out += QByteArray::number(static_cast<qulonglong>(value));
    m_out += '\n';
}

void CPromTextWriter::Sample(const char* name, const PromLabels& labels, double value)
{
    SampleStart(name, labels);
    if (std::isnan(value))
        m_out += "NaN";
    else if (std::isinf(value))
        m_out += value > 0 ? "+Inf" : "-Inf";
    else
        // The shortest digits that read back as the same double: exact, without a tail of noise
        // (0.1, not 0.10000000000000001).
        m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    m_out += '\n';
}
