// A capture file of Fibre Channel frames for Wireshark's tools: pcap with link type 224
// (LINKTYPE_FC_2), each record an FC-2 frame header followed by the frame's payload.
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <span>

namespace fc2pcap {

// FC-2 frame header fields (FC-FS) for a CT exchange.
struct FrameHeader
{
    std::uint8_t rCtl = 0;
    std::uint32_t dId = 0;
    std::uint32_t sId = 0;
    std::uint8_t type = 0;
    std::uint32_t fCtl = 0;
    std::uint8_t seqId = 0;
    std::uint16_t seqCnt = 0;
    std::uint16_t oxId = 0;
    std::uint16_t rxId = 0;
};

inline constexpr std::uint8_t kRctlUnsolicitedControl = 0x02;  // FC-4 device data, unsolicited control: a request
inline constexpr std::uint8_t kRctlSolicitedControl = 0x03;    // FC-4 device data, solicited control: its reply
inline constexpr std::uint8_t kTypeFcServices = 0x20;          // Fibre Channel Services (CT)

// F_CTL bits.
inline constexpr std::uint32_t kExchangeResponder = 0x800000;
inline constexpr std::uint32_t kFirstSequence = 0x200000;
inline constexpr std::uint32_t kLastSequence = 0x100000;
inline constexpr std::uint32_t kEndSequence = 0x080000;
inline constexpr std::uint32_t kSequenceInitiative = 0x010000;
// A one-frame request opens the exchange and hands the initiative over; its one-frame reply,
// from the responder, closes it.
inline constexpr std::uint32_t kRequestFctl = kFirstSequence | kEndSequence | kSequenceInitiative;
inline constexpr std::uint32_t kReplyFctl = kExchangeResponder | kLastSequence | kEndSequence;

class Writer
{
public:
    Writer()
    {
        appendLe32(0xA1B2C3D4);  // magic, microsecond time stamps
        appendLe16(2);           // version 2.4
        appendLe16(4);
        appendLe32(0);           // time zone
        appendLe32(0);           // time stamp accuracy
        appendLe32(65535);       // snapshot length
        appendLe32(224);         // LINKTYPE_FC_2
    }

    void addFrame(const FrameHeader& header, std::span<const std::uint8_t> payload)
    {
        QByteArray frame;
        frame.append(static_cast<char>(header.rCtl));
        appendBe24(frame, header.dId);
        frame.append('\0');  // CS_CTL
        appendBe24(frame, header.sId);
        frame.append(static_cast<char>(header.type));
        appendBe24(frame, header.fCtl);
        frame.append(static_cast<char>(header.seqId));
        frame.append('\0');  // DF_CTL: no optional headers
        appendBe16(frame, header.seqCnt);
        appendBe16(frame, header.oxId);
        appendBe16(frame, header.rxId);
        frame.append(4, '\0');  // parameter
        frame.append(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size()));

        appendLe32(1'700'000'000 + m_records++);  // one frame a second
        appendLe32(0);
        appendLe32(static_cast<std::uint32_t>(frame.size()));
        appendLe32(static_cast<std::uint32_t>(frame.size()));
        m_file += frame;
    }

    const QByteArray& bytes() const { return m_file; }

private:
    void appendLe16(std::uint16_t value)
    {
        char bytes[2];
        qToLittleEndian(value, bytes);
        m_file.append(bytes, 2);
    }

    void appendLe32(std::uint32_t value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_file.append(bytes, 4);
    }

    static void appendBe16(QByteArray& out, std::uint16_t value)
    {
        out.append(static_cast<char>(value >> 8));
        out.append(static_cast<char>(value));
    }

    static void appendBe24(QByteArray& out, std::uint32_t value)
    {
        out.append(static_cast<char>(value >> 16));
        appendBe16(out, static_cast<std::uint16_t>(value));
    }

    QByteArray m_file;
    std::uint32_t m_records = 0;
};

}  // namespace fc2pcap
