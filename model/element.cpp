#include "model/element.h"

#include "firmware/firmwaredownloadthread.h"
#include "model/adapterimageupdater.h"

#include <array>

QString ShareRecentText(QString text)
{
    // Enough for the texts of a few records between two adapters of one host, which share
    // their targets; the oldest is replaced in turn.
    static constexpr std::size_t kKept = 64;
    thread_local std::array<QString, kKept> recent;
    thread_local std::size_t next = 0;
    if (text.isEmpty())
        return text;
    for (const QString& kept : recent) {
        if (kept == text)
            return kept;
    }
    recent[next] = text;
    next = (next + 1) % kKept;
    return text;
}

CElement::~CElement() = default;

CAdapterElement::CAdapterElement(HTREEITEM hItem) : CElement(hItem) {}

// The download job stops its own thread when it is deleted.
CAdapterElement::~CAdapterElement() = default;

// Here rather than beside the reads, so that programs which only hold elements link without the
// library.
void CAdapterElement::SetAttention(std::int32_t attention)
{
    m_nAttention = attention;
    if (m_pImageUpdater)
        m_pImageUpdater->UpdateAdapterImage(this);
}

std::unique_ptr<CElement> NewElementOfKind(ElementKind kind, HTREEITEM item)
{
    switch (kind) {
    case kindRoot: return std::make_unique<CRootElement>(item);
    case kindFabric: return std::make_unique<CFabricElement>(item);
    case kindHost: return std::make_unique<CHostElement>(item);
    case kindAdapter: return std::make_unique<CAdapterElement>(item);
    case kindTarget: return std::make_unique<CTargetElement>(item);
    case kindLun: return std::make_unique<CLunElement>(item);
    }
    return nullptr;
}
