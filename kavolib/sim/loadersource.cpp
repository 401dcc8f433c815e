#include "loadersource.h"

#include <algorithm>

namespace kavo::loader {

bool ByteSource::advance()
{
    m_pieceOffset += static_cast<std::uint64_t>(m_piece.size());
    m_piece = nextPiece();
    return !m_piece.isEmpty();
}

void ByteSource::moveTo(std::uint64_t offset)
{
    if (offset < m_pieceOffset) {
        m_piece = {};
        m_pieceOffset = 0;
        rewind();
    }
    while (offset >= m_pieceOffset + static_cast<std::uint64_t>(m_piece.size())) {
        if (!advance())
            return;
    }
}

QByteArrayView MemorySource::nextPiece()
{
    const QByteArrayView piece = m_bytes.sliced(m_given, std::min(m_pieceBytes, m_bytes.size() - m_given));
    m_given += piece.size();
    return piece;
}

FileSource::FileSource(QByteArray path, std::unique_ptr<RegularFile> opened, std::uint64_t maxBytes)
    : m_path(std::move(path)),
      m_file(std::move(opened)),
      m_identity(m_file->identity()),
      m_size(m_file->size()),
      m_maxBytes(maxBytes)
{
}

QByteArrayView FileSource::nextPiece()
{
    // One byte past the limit is enough to know the file is over it.
    const std::uint64_t room = m_maxBytes + 1 - m_read;
    m_buffer.clear();
    if (!m_file->appendAtMost(m_buffer, static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, room))))
        throw SourceFailure{qt_error_string(m_file->error())};
    m_read += m_buffer.size();
    // It grew after it was opened.
    if (m_read > m_maxBytes)
        throw SourceFailure{tooLargeReason(m_maxBytes, m_read)};
    return QByteArrayView(m_buffer.data(), static_cast<qsizetype>(m_buffer.size()));
}

void FileSource::rewind()
{
    auto again = std::make_unique<RegularFile>(m_path.constData());
    // Another file put in its place, or this one rewritten to another length: what was read of
    // it before would not match what is read now.
    if (again->outcome() != RegularFile::Outcome::Opened || again->identity() != m_identity || again->size() != m_size)
        throw SourceFailure{changedReason()};
    m_file = std::move(again);
    m_read = 0;
}

QString changedReason()
{
    return QStringLiteral("it changed while it was read");
}

QString tooLargeReason(std::uint64_t maxBytes, std::uint64_t bytes)
{
    return QStringLiteral("larger than the %1 MiB a topology file may have (%2 bytes)")
        .arg(maxBytes / (1024 * 1024))
        .arg(bytes);
}

}  // namespace kavo::loader
