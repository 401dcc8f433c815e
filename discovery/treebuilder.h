// The tree-builder thread: turns each adapter record of a pass into its group item, adapter item,
// attributes, targets and LUNs. Elements are written only on the GUI thread: library calls run
// here, their results are handed over in one synchronous GUI call.
#pragma once

#include "kavoapi.h"
#include "model/element.h"

class CDiscoveryContext;

inline constexpr const char* kNoFabricText = "No Fabric Attachment";
inline constexpr int kServerAttributesRetryPauseMs = 500;
inline constexpr std::uint32_t kServerAttributesBufferSize = 800;

void TreeBuilderThreadProc(CDiscoveryContext* context);

// Reads the host's server attributes through the adapter and fills the host element.
void FillHostElement(CDiscoveryContext& context, WWN adapterWwn, CHostElement* host);
void FillFabricElement(CDiscoveryContext& context, WWN fabricWwn, CFabricElement* fabric);

// Order of two group items: the local host first (whatever its letter case), then the item texts
// in case-insensitive byte order.
int CompareGroupItems(const QString& text1, const QString& text2, const QString& localHostName);
