/*
 * Runs a polling loop on its own thread: each round waits a bounded time for events, passes on a
 * non-empty batch and checks the stop flag again. A failed read ends the loop, and is reported
 * unless a stop was asked for.
 */
#include "model/fceventreader.h"

#include <vector>

CFcEventReader::CFcEventReader(Batch batch, Ended ended) : m_batch(std::move(batch)), m_ended(std::move(ended)) {}

CFcEventReader::~CFcEventReader()
{
    Stop();
}

void CFcEventReader::Start()
{
    // A thread that ended by itself stays joinable, so reading starts again only after Stop has
    // joined it.
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void CFcEventReader::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CFcEventReader::Run()
{
    std::vector<KavoFcEvent> events(kBatch);
    while (!m_stop) {
        std::uint32_t count = 0;
        const KAVO_STATUS status = Kavo_ReadEvents(events.data(), kBatch, &count, kWaitMs);
        if (status != KAVO_OK) {
            if (!m_stop && m_ended)
                m_ended(status, EventSourceProblem());
            return;
        }
        if (count > 0 && m_batch)
            m_batch(std::span<const KavoFcEvent>(events.data(), count));
    }
}

QString EventSourceProblem()
{
    KavoEventSourceState state{};
    if (Kavo_GetEventSourceState(&state) != KAVO_OK)
        return {};
    // The length is bounded by the array, so a text without a terminator is not read past its end.
    return QString::fromUtf8(state.problem, static_cast<qsizetype>(qstrnlen(state.problem, sizeof state.problem)));
}
