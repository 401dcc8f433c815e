#include "fakekavo.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <condition_variable>
#include <mutex>

namespace fakekavo {
namespace {

std::mutex g_mutex;
std::map<std::string, std::deque<Answer>> g_answers;
std::vector<Call> g_calls;
std::condition_variable g_downloadsReleased;
bool g_downloadsHeld = false;

KAVO_STATUS answerStatus(const char* op, WWN first = {})
{
    std::lock_guard lock(g_mutex);
    g_calls.push_back({op, first, first, 0});
    auto& answers = g_answers[op];
    if (answers.empty())
        return KAVO_ERR_NOT_SUPPORTED;
    const KAVO_STATUS status = answers.front().status;
    answers.pop_front();
    return status;
}

KAVO_STATUS answerDownload(WWN adapter)
{
    const KAVO_STATUS status = answerStatus("DownloadFirmware", adapter);
    std::unique_lock lock(g_mutex);
    g_downloadsReleased.wait(lock, [] { return !g_downloadsHeld; });
    return status;
}

KAVO_STATUS answerList(const char* op, WWN first, WWN second, void* buffer, std::uint32_t* size)
{
    std::lock_guard lock(g_mutex);
    const std::uint32_t capacity = size ? *size : 0;
    g_calls.push_back({op, first, second, capacity});
    auto& answers = g_answers[op];
    if (answers.empty())
        return KAVO_ERR_NOT_SUPPORTED;
    const Answer answer = answers.front();
    answers.pop_front();
    if (buffer && !answer.bytes.empty())
        std::memcpy(buffer, answer.bytes.data(), std::min<std::size_t>(answer.bytes.size(), capacity));
    if (size)
        *size = static_cast<std::uint32_t>(answer.bytes.size());
    return answer.status;
}

void record(const char* op)
{
    std::lock_guard lock(g_mutex);
    g_calls.push_back({op, {}, {}, 0});
}

}  // namespace

void reset()
{
    releaseDownloads();
    std::lock_guard lock(g_mutex);
    g_answers.clear();
    g_calls.clear();
}

void holdDownloads()
{
    std::lock_guard lock(g_mutex);
    g_downloadsHeld = true;
}

void releaseDownloads()
{
    {
        std::lock_guard lock(g_mutex);
        g_downloadsHeld = false;
    }
    g_downloadsReleased.notify_all();
}

void queue(const std::string& op, Answer answer)
{
    std::lock_guard lock(g_mutex);
    g_answers[op].push_back(std::move(answer));
}

std::vector<Call> calls()
{
    std::lock_guard lock(g_mutex);
    return g_calls;
}

int callCount(const std::string& op)
{
    std::lock_guard lock(g_mutex);
    return static_cast<int>(std::ranges::count(g_calls, op, &Call::op));
}

void ListBuilder::u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

ListBuilder& ListBuilder::entry(std::uint16_t tag, const std::vector<std::uint8_t>& value)
{
    m_bytes.push_back(static_cast<std::uint8_t>(tag));
    m_bytes.push_back(static_cast<std::uint8_t>(tag >> 8));
    m_bytes.push_back(static_cast<std::uint8_t>(value.size()));
    m_bytes.push_back(static_cast<std::uint8_t>(value.size() >> 8));
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
    return *this;
}

ListBuilder& ListBuilder::text(std::uint16_t tag, const std::string& value)
{
    std::vector<std::uint8_t> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return entry(tag, bytes);
}

ListBuilder& ListBuilder::u32(std::uint16_t tag, std::uint32_t value)
{
    std::vector<std::uint8_t> bytes;
    u32(bytes, value);
    return entry(tag, bytes);
}

ListBuilder& ListBuilder::u64(std::uint16_t tag, std::uint64_t value)
{
    std::vector<std::uint8_t> bytes;
    u32(bytes, static_cast<std::uint32_t>(value));
    u32(bytes, static_cast<std::uint32_t>(value >> 32));
    return entry(tag, bytes);
}

ListBuilder& ListBuilder::raw(const std::vector<std::uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

}  // namespace fakekavo

using fakekavo::answerList;
using fakekavo::record;

extern "C" {

KAVO_STATUS Kavo_InitLib(void) { record("InitLib"); return KAVO_OK; }
KAVO_STATUS Kavo_ExitLib(void) { record("ExitLib"); return KAVO_OK; }
KAVO_STATUS Kavo_GetSanSource(KavoSanSource* source)
{
    std::uint32_t size = source ? sizeof *source : 0;
    return answerList("GetSanSource", {}, {}, source, &size);
}
KAVO_STATUS Kavo_GetStartProblem(char* text, uint32_t size)
{
    record("GetStartProblem");
    if (text == nullptr || size == 0)
        return KAVO_ERR_ARGUMENT;
    text[0] = '\0';
    return KAVO_OK;
}
uint32_t Kavo_GetNumberOfLocalAdapters(void) { record("GetNumberOfLocalAdapters"); return 0; }
KAVO_STATUS Kavo_GetLocalAdapterInfo(AdapterQuery*, AdapterRecord*) { record("GetLocalAdapterInfo"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_GetDiscoveredAdapterInfo(const AdapterQuery*, AdapterRecord*) { record("GetDiscoveredAdapterInfo"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_CloseAdapter(uint32_t) { record("CloseAdapter"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_GetAdapterType(uint32_t, char*) { record("GetAdapterType"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_GetServerAttributes(WWN wwn, void* buffer, uint32_t* size) { return answerList("GetServerAttributes", wwn, wwn, buffer, size); }
KAVO_STATUS Kavo_GetHBAAttributes(WWN a, WWN b, void* buffer, uint32_t* size) { return answerList("GetHBAAttributes", a, b, buffer, size); }
KAVO_STATUS Kavo_GetPortAttributes(WWN a, WWN b, void* buffer, uint32_t* size) { return answerList("GetPortAttributes", a, b, buffer, size); }
KAVO_STATUS Kavo_GetPortStatistics(WWN a, WWN b, void* buffer, uint32_t* size) { return answerList("GetPortStatistics", a, b, buffer, size); }
KAVO_STATUS Kavo_GetFcpTargetMapping(WWN, WWN, KavoFcpTargetMapping*) { record("GetFcpTargetMapping"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_ScsiInquiry(WWN, WWN, WWN, uint64_t, void*, uint32_t, void*, uint32_t) { record("ScsiInquiry"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_ScsiReadCapacity(WWN, WWN, WWN, uint64_t, void*, uint32_t, void*, uint32_t) { record("ScsiReadCapacity"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_ScsiReportLUNs(WWN, WWN, WWN, void*, uint32_t, void*, uint32_t) { record("ScsiReportLUNs"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_ResetHBA(WWN a, WWN) { return fakekavo::answerStatus("ResetHBA", a); }
KAVO_STATUS Kavo_ImportHBAFile(const char*) { return fakekavo::answerStatus("ImportHBAFile"); }
KAVO_STATUS Kavo_VerifyFirmware(WWN a, const char*) { return fakekavo::answerStatus("VerifyFirmware", a); }
KAVO_STATUS Kavo_SendHBAFile(WWN a, const char*, const char*) { return fakekavo::answerStatus("SendHBAFile", a); }
KAVO_STATUS Kavo_DownloadFirmware(WWN a, WWN, const char*) { return fakekavo::answerDownload(a); }
KAVO_STATUS Kavo_GetFpinStatistics(WWN a, WWN b, void* buffer, uint32_t* size) { return answerList("GetFpinStatistics", a, b, buffer, size); }
KAVO_STATUS Kavo_GetRemotePortFpinStatistics(WWN, WWN, WWN, void*, uint32_t*) { record("GetRemotePortFpinStatistics"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_GetTargetPathState(WWN, WWN, WWN, uint32_t*) { record("GetTargetPathState"); return KAVO_ERR_NOT_SUPPORTED; }
KAVO_STATUS Kavo_SetTargetPathState(WWN a, WWN, WWN, uint32_t) { return fakekavo::answerStatus("SetTargetPathState", a); }

// No events: the window's event reader ends at once, and no call of it is recorded, so the
// tests' lists of calls stay those of what they exercise.
KAVO_STATUS Kavo_ReadEvents(KavoFcEvent*, uint32_t, uint32_t* count, uint32_t)
{
    if (count)
        *count = 0;
    return KAVO_ERR_NOT_SUPPORTED;
}
KAVO_STATUS Kavo_GetEventSourceState(KavoEventSourceState* state)
{
    if (state)
        *state = {};
    return KAVO_OK;
}

}  // extern "C"
