// The simulated SAN's maintenance calls: reset and firmware.
#include "common/firmwareimage.h"
#include "simulatedsan.h"

#include <cstring>

namespace kavo {

namespace {

// An adapter names its running image after the image's version text, as the demo SAN's do.
QString operationalNameFor(const QString& version)
{
    return version;
}

bool isEmptyPath(const char* path)
{
    return path == nullptr || path[0] == '\0';
}

std::string modelTextOf(const Topology& topology, std::uint32_t typeCode)
{
    const auto model = topology.adapterTypes.find(typeCode);
    return model == topology.adapterTypes.end() ? std::string() : model->second.toStdString();
}

// Every check of an image read for an adapter of the given model; on success its version text.
KAVO_STATUS checkImageFile(const fw::FileContents& file, const std::string& model, QString& version)
{
    if (file.status != KAVO_OK)
        return file.status;
    const fw::ImageCheck check = fw::checkImage(file.bytes);
    if (check.status != KAVO_OK)
        return check.status;
    if (const KAVO_STATUS status = fw::checkModel(check.header, model); status != KAVO_OK)
        return status;
    version = QString::fromStdString(check.header.version);
    return KAVO_OK;
}

// The bytes a companion file adds to a download. The page names the image itself as its
// companion: that file is already counted, whether the same text or another name of it.
KAVO_STATUS companionBytes(const char* imagePath, const FileIdentity& image, const char* companionPath,
                           std::uint64_t& bytes)
{
    bytes = 0;
    if (isEmptyPath(companionPath) || std::strcmp(imagePath, companionPath) == 0)
        return KAVO_OK;
    const fw::FileContents companion = fw::readFile(companionPath, 0);
    if (companion.status != KAVO_OK)
        return companion.status;
    if (companion.identity != image)
        bytes = companion.totalSize;
    return KAVO_OK;
}

}  // namespace

KAVO_STATUS SimulatedSan::resetHba(const WWN& adapter, const WWN& port)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("ResetHBA", ref, toBytes(adapter)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const std::int64_t now = m_clock->nowMs();
    std::lock_guard lock(m_stateMutex);
    AdapterState& state = m_states[ref->index];
    if (state.downloading)
        return KAVO_ERR_DOWNLOAD_IN_PROGRESS;
    state.countersSinceMs = now;
    state.countersReset = true;
    state.linkDownUntilMs = now + m_topology.resetLinkDownMs;
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::importFile(const char* path)
{
    if (const auto status = enter("ImportHBAFile", nullptr, std::nullopt); status)
        return *status;
    return fw::readFile(path, 0).status;
}

KAVO_STATUS SimulatedSan::checkImageFor(const AdapterRef& ref, const char* path, std::uint64_t& fileBytes,
                                        QString& version) const
{
    const fw::FileContents file = fw::readFile(path, fw::kMaxImageSize);
    const KAVO_STATUS status = checkImageFile(file, modelTextOf(m_topology, ref.adapter->typeCode), version);
    if (status == KAVO_OK)
        fileBytes = file.totalSize;
    return status;
}

KAVO_STATUS SimulatedSan::verifyFirmware(const WWN& port, const char* path)
{
    const AdapterRef* ref = find(port);
    if (const auto status = enter("VerifyFirmware", ref, toBytes(port)); status)
        return *status;
    const Resolved resolved = resolveManaged(ref);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    std::uint64_t fileBytes = 0;
    QString version;
    return checkImageFor(*ref, path, fileBytes, version);
}

KAVO_STATUS SimulatedSan::sendFile(const WWN& port, const char* path, const char* path2)
{
    const AdapterRef* ref = find(port);
    if (const auto status = enter("SendHBAFile", ref, toBytes(port)); status)
        return *status;
    const Resolved resolved = resolveManaged(ref);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    // Read once here, not through checkImageFor: the companion is compared with this very file.
    const fw::FileContents file = fw::readFile(path, fw::kMaxImageSize);
    StagedImage image{path, file.totalSize, {}};
    if (const KAVO_STATUS status = checkImageFile(file, modelTextOf(m_topology, ref->adapter->typeCode), image.version);
        status != KAVO_OK)
        return status;
    std::uint64_t extraBytes = 0;
    if (const KAVO_STATUS status = companionBytes(path, file.identity, path2, extraBytes); status != KAVO_OK)
        return status;
    image.totalBytes += extraBytes;
    std::lock_guard lock(m_stateMutex);
    AdapterState& state = m_states[ref->index];
    if (state.downloading)
        return KAVO_ERR_DOWNLOAD_IN_PROGRESS;
    state.staged = std::move(image);
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::downloadFirmware(const WWN& adapter, const WWN& port, const char* path)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("DownloadFirmware", ref, toBytes(adapter)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    StagedImage image;
    {
        std::lock_guard lock(m_stateMutex);
        AdapterState& state = m_states[ref->index];
        if (state.downloading)
            return KAVO_ERR_DOWNLOAD_IN_PROGRESS;
        if (!state.staged || state.staged->path != path)
            return KAVO_ERR_SEND_SOFTWARE;
        // The image stays staged: the same image can be written again without sending it anew.
        image = *state.staged;
        state.downloading = true;
    }
    return runDownload(ref->index, image);
}

KAVO_STATUS SimulatedSan::runDownload(std::size_t adapterIndex, const StagedImage& image)
{
    const std::uint32_t rate = m_topology.firmwareBytesPerSecond;
    const auto durationMs = rate == 0 ? 0 : static_cast<std::int64_t>(image.totalBytes * 1000 / rate);
    const bool completed = m_wait.sleepFor(durationMs);
    std::lock_guard lock(m_stateMutex);
    AdapterState& state = m_states[adapterIndex];
    state.downloading = false;
    if (!completed)
        return KAVO_ERR_LINK_UNAVAILABLE;
    state.firmwareVersion = image.version;
    state.operationalFwName = operationalNameFor(image.version);
    return KAVO_OK;
}

}  // namespace kavo
