// Reading what the drivers say about their adapter where their texts are not the kernel's fixed
// formats: the values that stand for nothing, and the model inside the node's symbolic name.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kavo {

// False for a text that stands for no value: empty, "(null)" (older lpfc and qla2xxx print a
// missing name so) or "unknown".
bool isMeaningfulText(const QString& text);

// The model the driver put at the start of the node's symbolic name: qla2xxx writes
// "<model> FW:v<firmware> DVR:v<driver>", lpfc "<vendor> <model> FV<firmware> DV<driver> ...".
// It is the word before the first firmware or driver version tag; none without such a tag, as
// the model cannot be told apart from other words then.
std::optional<QString> modelFromSymbolicName(const QString& symbolicName);

// The firmware and the driver version the driver wrote into the node's symbolic name, for a
// driver that gives no attribute of its own for them: qla2xxx "FW:v8.06.00 DVR:v8.07.00.38.07.4-k1",
// lpfc "FV2.00A4 DV8.3.23" (and "DV11.0.0.10." with the full stop that ends its sentence). Without
// the tag and the full stop; none without such a tag.
std::optional<QString> firmwareFromSymbolicName(const QString& symbolicName);
std::optional<QString> driverVersionFromSymbolicName(const QString& symbolicName);

// The PCI ids of the adapter as a model text, "PCI 1077:2432", for an adapter that names no model.
QString modelFromPciIds(std::uint32_t vendor, std::uint32_t device);

}  // namespace kavo
