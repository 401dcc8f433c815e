// The tree-builder thread: turns each adapter record of a pass into its group item, adapter item,
// attributes, targets and LUNs. Elements are written only on the GUI thread: library calls and
// the texts they give are made on the builder's thread, and each finished record is handed over
// without waiting for the GUI thread, which applies the records in order. The builder waits for
// the GUI thread only for a group item new to the pass, which later records are placed under.
#pragma once

#include "kavoapi.h"
#include "model/element.h"
#include "model/valueformatter.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

class CDiscoveryContext;

inline constexpr const char* kNoFabricText = "No Fabric Attachment";
inline constexpr int kServerAttributesRetryPauseMs = 500;
inline constexpr std::uint32_t kServerAttributesBufferSize = 800;

void TreeBuilderThreadProc(CDiscoveryContext* context);

struct ServerAttributes
{
    QString name;
    QString firmwareLocation;
    QString driverLocation;
};

// The server attributes a tagged list carries (those it lacks stay empty); nothing for a list
// stating no entries.
std::optional<ServerAttributes> ServerAttributesFromList(std::span<const std::uint8_t> buffer);
// The host's server attributes, read through one of its adapters; "Unavailable" in all three
// when the list cannot be read or is empty.
ServerAttributes ReadServerAttributes(WWN adapterWwn);
// GUI thread: the host element's texts from its server attributes.
void FillHostElement(CHostElement* host, const ServerAttributes& attributes);
// GUI thread: the fabric element's name: the fabric WWN and its text.
void FillFabricElement(const CValueFormatter& formatter, WWN fabricWwn, CFabricElement* fabric);

// Order of two group items: the local host first (whatever its letter case), then the item texts
// in case-insensitive byte order.
int CompareGroupItems(const QString& text1, const QString& text2, const QString& localHostName);
