// A scriptable stand-in for the management library, linked into unit tests in place of kavoapi:
// each call takes the next queued answer for its operation and is recorded.
#pragma once

#include "kavoapi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fakekavo {

struct Answer
{
    std::int32_t status = KAVO_OK;
    std::vector<std::uint8_t> bytes;  // copied to the start of the caller's buffer (as far as it fits)
};

struct Call
{
    std::string op;  // function name without "Kavo_"
    WWN first{};
    WWN second{};
    std::uint32_t capacity = 0;
};

void reset();
// Answers for `op`, used in order; a call without a queued answer gets KAVO_ERR_NOT_SUPPORTED.
void queue(const std::string& op, Answer answer);
std::vector<Call> calls();
int callCount(const std::string& op);

// While held, DownloadFirmware waits (after taking its answer) until the downloads are released,
// as a real download blocks for its whole length. reset() releases them.
void holdDownloads();
void releaseDownloads();

// Builds a tagged attribute list byte by byte, independently of any code under test.
class ListBuilder
{
public:
    explicit ListBuilder(std::uint32_t count) { u32(m_bytes, count); }
    ListBuilder& entry(std::uint16_t tag, const std::vector<std::uint8_t>& value);
    ListBuilder& text(std::uint16_t tag, const std::string& value);  // NUL included
    ListBuilder& u32(std::uint16_t tag, std::uint32_t value);
    ListBuilder& u64(std::uint16_t tag, std::uint64_t value);
    ListBuilder& raw(const std::vector<std::uint8_t>& bytes);  // anything, malformed included
    std::vector<std::uint8_t> bytes() const { return m_bytes; }

    static void u32(std::vector<std::uint8_t>& out, std::uint32_t value);

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace fakekavo
