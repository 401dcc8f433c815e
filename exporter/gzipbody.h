// gzip (RFC 1952) of an answer's body for a client that accepts it; qCompress writes zlib's own
// format, which HTTP's "gzip" is not.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>

// The pieces one after another, as one gzip member; empty when zlib fails.
QByteArray GzipCompress(std::initializer_list<QByteArrayView> pieces);
