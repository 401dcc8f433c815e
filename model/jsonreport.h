// velmora-cli's JSON: the writer and the parts every report shares. Values are built as CBOR
// values, whose maps keep their order and whose integers go past 64 bits; the writer gives them as
// JSON with every integer exact.
#pragma once

#include "kavoapi.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <cstdint>

// The JSON schema's version: fields are only ever added within a version.
inline constexpr int kJsonSchemaVersion = 1;

// An unsigned integer exactly, above 2^63 as well.
QCborValue JsonUnsigned(std::uint64_t value);
// A product of two unsigned numbers, which may exceed 64 bits (a capacity in bytes).
QCborValue JsonProduct(std::uint64_t a, std::uint32_t b);
// Lower-case, colon-separated: "10:00:00:00:c9:3c:02:7e".
QString JsonWwn(const WWN& wwn);

// {"kind": "demo" | "topology-file" | "local-adapters", "name": ...}; name is the topology file's
// path, or the local host's name for the other kinds; a kind this program does not know is null.
QCborValue SanSourceAsJson(const KavoSanSource& source);
// {"schemaVersion", "command", "source", <key>: <body>}
QCborMap JsonReport(const QString& command, const QCborValue& source, const QString& key, const QCborValue& body);

// Indented JSON text ending with a line break. Integers, tagged big integers included, are
// written in full; texts are UTF-8 with the characters JSON requires escaped.
QByteArray JsonText(const QCborValue& value);
