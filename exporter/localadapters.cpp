#include "exporter/localadapters.h"

void ForEachLocalAdapter(const CElementTree& tree, const QString& localHostName,
                         const std::function<void(HTREEITEM, const CAdapterElement&)>& visit)
{
    const HTREEITEM root = tree.RootItem();
    for (HTREEITEM group = root ? tree.FirstChildItem(root) : nullptr; group; group = tree.NextSiblingItem(group)) {
        const CElement* groupElement = tree.ItemElement(group);
        if (!groupElement || groupElement->m_nKind != kindHost || tree.ItemText(group) != localHostName)
            continue;
        for (HTREEITEM item = tree.FirstChildItem(group); item; item = tree.NextSiblingItem(item)) {
            const CElement* element = tree.ItemElement(item);
            if (element && element->m_nKind == kindAdapter)
                visit(item, static_cast<const CAdapterElement&>(*element));
        }
    }
}

void ForEachTargetItem(const CElementTree& tree, HTREEITEM adapterItem,
                       const std::function<void(HTREEITEM, const CTargetElement&)>& visit)
{
    for (HTREEITEM item = tree.FirstChildItem(adapterItem); item; item = tree.NextSiblingItem(item)) {
        const CElement* element = tree.ItemElement(item);
        if (element && element->m_nKind == kindTarget)
            visit(item, static_cast<const CTargetElement&>(*element));
    }
}
