#include "exporter/gzipbody.h"

#include <zlib.h>

#include <limits>

namespace {

// Metrics text shrinks some 30-fold at zlib's default level; higher ones take much longer for little.
constexpr int kLevel = Z_DEFAULT_COMPRESSION;
// 15 bits of window, plus 16: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

// Compresses the piece into `out`, ending with `flush`; false when zlib fails.
bool Deflate(z_stream& stream, QByteArrayView piece, int flush, QByteArray& out)
{
    qsizetype offset = 0;
    do {
        // zlib counts in unsigned int: a piece past that goes in slices.
        const qsizetype slice = std::min<qsizetype>(piece.size() - offset, std::numeric_limits<uInt>::max() / 2);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data() + offset));
        stream.avail_in = static_cast<uInt>(slice);
        offset += slice;
        const int sliceFlush = offset == piece.size() ? flush : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            const qsizetype before = out.size();
            const uInt room = static_cast<uInt>(deflateBound(&stream, stream.avail_in) + 64);
            out.resize(before + room);
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            stream.avail_out = room;
            status = deflate(&stream, sliceFlush);
            out.resize(before + (room - stream.avail_out));
            if (status == Z_STREAM_ERROR)
                return false;
        } while (stream.avail_out == 0 || (sliceFlush == Z_FINISH && status != Z_STREAM_END));
    } while (offset < piece.size());
    return true;
}

class CDeflater
{
public:
    CDeflater() { m_ok = deflateInit2(&m_stream, kLevel, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~CDeflater()
    {
        if (m_ok)
            deflateEnd(&m_stream);
    }
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;

    bool Ok() const { return m_ok; }
    z_stream& Stream() { return m_stream; }

    bool Add(QByteArrayView piece, int flush, QByteArray& out) { return m_ok && Deflate(m_stream, piece, flush, out); }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

}  // namespace

QByteArray GzipCompress(std::initializer_list<QByteArrayView> pieces)
{
    CDeflater deflater;
    QByteArray out;
    qsizetype index = 0;
    const qsizetype count = static_cast<qsizetype>(pieces.size());
    for (const QByteArrayView piece : pieces) {
        if (!deflater.Add(piece, ++index == count ? Z_FINISH : Z_NO_FLUSH, out))
            return {};
    }
    if (count == 0 && !deflater.Add({}, Z_FINISH, out))
        return {};
    return out;
}

struct CGzipStart::State
{
    CDeflater deflater;
};

CGzipStart::CGzipStart(QByteArrayView start) : m_state(std::make_unique<State>())
{
    QByteArray out;
    // A sync flush ends the start on a byte boundary, where the tail's blocks may follow.
    if (m_state->deflater.Add(start, Z_SYNC_FLUSH, out))
        m_start = std::make_shared<const QByteArray>(std::move(out));
}

CGzipStart::~CGzipStart() = default;

QByteArray CGzipStart::Finish(QByteArrayView tail) const
{
    if (!m_start)
        return {};
    z_stream copy{};
    if (deflateCopy(&copy, &m_state->deflater.Stream()) != Z_OK)
        return {};
    QByteArray out;
    const bool done = Deflate(copy, tail, Z_FINISH, out);
    deflateEnd(&copy);
    return done ? out : QByteArray();
}
