#include "passprogress.h"

#include "earlyend.h"
#include "model/element.h"

#include <unistd.h>

QString Counted(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1StringView(count == 1 ? one : many));
}

CPassProgress::CPassProgress(const CElementTree& tree, std::FILE* stream, bool force)
    : m_tree(tree), m_stream(stream)
{
    if (!force && isatty(fileno(stream)) != 1)
        return;
    m_elapsed.start();
    m_timer.setInterval(kIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Update(); });
    m_timer.start();
}

CPassProgress::~CPassProgress()
{
    // The line goes, so the report or the next message starts on a clean line.
    if (m_shownLength > 0)
        Write(QString());
}

QString CPassProgress::LineText(const CElementTree& tree, qint64 elapsedMs)
{
    const CElement* element = tree.ItemElement(tree.RootItem());
    if (!element || element->m_nKind != kindRoot)
        return {};
    const auto* root = static_cast<const CRootElement*>(element);
    return QStringLiteral("velmora-cli: discovering: %1, %2, %3 s")
        .arg(Counted(root->m_nAdapters, "adapter", "adapters"), Counted(root->m_nTargets, "target", "targets"))
        .arg(elapsedMs / 1000);
}

void CPassProgress::Update()
{
    const QString line = LineText(m_tree, m_elapsed.elapsed());
    if (!line.isEmpty())
        Write(line);
}

// Carriage return and spaces over what is left of a longer line: no terminal escape needed.
void CPassProgress::Write(const QString& line)
{
    // Said before the line is out: a signal that ends the run meanwhile still ends the line. A
    // run that is ending draws nothing more.
    if (!SetProgressLineShown(!line.isEmpty() || m_shownLength > 0))
        return;
    QByteArray text = '\r' + line.toUtf8();
    if (line.size() < m_shownLength)
        text += QByteArray(m_shownLength - line.size(), ' ') + '\r' + line.toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), m_stream);
    std::fflush(m_stream);
    m_shownLength = line.size();
    if (line.isEmpty())
        SetProgressLineShown(false);
}
