// Where the topology loader's bytes come from: a buffer in memory, or a file read a piece at a
// time. The loader reads them more than once (first to check the JSON and find each top-level
// value, then each value where it lies), so a source can start over.
#pragma once

#include "common/regularfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kavo::loader {

// The bytes could not be had (a read error, a file that grew past the limit or changed while it
// was read): the file is unreadable rather than wrong.
struct SourceFailure
{
    QString reason;
};

class ByteSource
{
public:
    virtual ~ByteSource() = default;

    // The piece at hand and the offset of its first byte; empty before the first advance() and
    // at the end.
    QByteArrayView piece() const { return m_piece; }
    std::uint64_t pieceOffset() const { return m_pieceOffset; }
    // Moves on to the next piece; false at the end. Throws SourceFailure.
    bool advance();
    // Makes the piece at hand the one holding `offset` (the end, when there is no such byte),
    // starting over when it lies behind. Throws SourceFailure.
    void moveTo(std::uint64_t offset);

protected:
    // The piece after the last one, empty at the end; valid until the next call.
    virtual QByteArrayView nextPiece() = 0;
    // The next nextPiece() gives the first piece again.
    virtual void rewind() = 0;

private:
    QByteArrayView m_piece;
    std::uint64_t m_pieceOffset = 0;
};

// Bytes in memory, which must outlive the source: in one piece, or in pieces of at most
// pieceBytes so that tests and the fuzzer can put the boundaries between pieces anywhere.
class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(QByteArrayView bytes, qsizetype pieceBytes = 0)
        : m_bytes(bytes), m_pieceBytes(pieceBytes > 0 ? pieceBytes : bytes.size())
    {
    }

protected:
    QByteArrayView nextPiece() override;
    void rewind() override { m_given = 0; }

private:
    QByteArrayView m_bytes;
    qsizetype m_pieceBytes;
    qsizetype m_given = 0;
};

// A regular file opened by RegularFile, read in pieces of kPieceBytes and never past maxBytes.
// Starting over opens the path again and refuses a file that is no longer the one first read.
class FileSource final : public ByteSource
{
public:
    static constexpr std::size_t kPieceBytes = 256 * 1024;

    FileSource(QByteArray path, std::unique_ptr<RegularFile> opened, std::uint64_t maxBytes);

protected:
    QByteArrayView nextPiece() override;
    void rewind() override;

private:
    QByteArray m_path;
    std::unique_ptr<RegularFile> m_file;
    FileIdentity m_identity;
    std::uint64_t m_size;  // when first opened
    std::uint64_t m_maxBytes;
    std::uint64_t m_read = 0;
    std::vector<char> m_buffer;
};

// Why a file that was read once cannot be read again alike.
QString changedReason();
// The message for a file over the limit, shared with the check made before any byte is read.
QString tooLargeReason(std::uint64_t maxBytes, std::uint64_t bytes);

}  // namespace kavo::loader
