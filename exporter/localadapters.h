// Walks over this host's part of the element tree: the adapters under the local host's item, and
// the targets under an adapter. Other hosts' adapters (with --fabric) are not visited.
#pragma once

#include "model/elementtree.h"

#include <QString>

#include <functional>

void ForEachLocalAdapter(const CElementTree& tree, const QString& localHostName,
                         const std::function<void(HTREEITEM, const CAdapterElement&)>& visit);

void ForEachTargetItem(const CElementTree& tree, HTREEITEM adapterItem,
                       const std::function<void(HTREEITEM, const CTargetElement&)>& visit);
