#include "exporter/gzipbody.h"

#include <zlib.h>

#include <limits>

namespace {

// Metrics text shrinks some 30-fold at zlib's default level; higher ones take much longer for little.
constexpr int kLevel = Z_DEFAULT_COMPRESSION;
// 15 bits of window, plus 16: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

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

    bool Add(QByteArrayView piece, bool last, QByteArray& out)
    {
        if (!m_ok)
            return false;
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        qsizetype offset = 0;
        do {
            // zlib counts in unsigned int: a piece past that goes in slices.
            const qsizetype slice = std::min<qsizetype>(piece.size() - offset, std::numeric_limits<uInt>::max() / 2);
            m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data() + offset));
            m_stream.avail_in = static_cast<uInt>(slice);
            offset += slice;
            const int sliceFlush = offset == piece.size() ? flush : Z_NO_FLUSH;
            int status = Z_OK;
            do {
                const qsizetype before = out.size();
                const uInt room = static_cast<uInt>(deflateBound(&m_stream, m_stream.avail_in) + 64);
                out.resize(before + room);
                m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
                m_stream.avail_out = room;
                status = deflate(&m_stream, sliceFlush);
                out.resize(before + (room - m_stream.avail_out));
                if (status == Z_STREAM_ERROR)
                    return false;
            } while (m_stream.avail_out == 0 || (sliceFlush == Z_FINISH && status != Z_STREAM_END));
        } while (offset < piece.size());
        return true;
    }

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
        if (!deflater.Add(piece, ++index == count, out))
            return {};
    }
    if (count == 0 && !deflater.Add({}, true, out))
        return {};
    return out;
}
