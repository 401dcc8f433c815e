// The element tree and one adapter as text or JSON, for velmora-cli. Reads the tree through its
// interface, on the thread that owns it.
#pragma once

#include "model/elementtree.h"
#include "model/valueformatter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// One line per item, indented two spaces per level.
QString TreeAsText(const CElementTree& tree);
// The root item with its children: {kind, text, <element fields>, children}.
QJsonObject TreeAsJson(const CElementTree& tree, const CValueFormatter& formatter);
// The element's fields under self-explaining names.
QJsonObject ElementAsJson(const CElement& element, const CValueFormatter& formatter);

// The adapter as its pages show it: General, Details, Port Attributes, Port Statistics, Firmware.
QString AdapterAsText(const CAdapterElement& adapter, const CValueFormatter& formatter);
QJsonObject AdapterPagesAsJson(const CAdapterElement& adapter, const CValueFormatter& formatter);

// The adapter items of the tree whose element has the given port WWN.
HTREEITEM FindAdapterItem(const CElementTree& tree, const WWN& portWwn);
