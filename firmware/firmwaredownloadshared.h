// What a download job and its thread body share; the body holds it for as long as it runs.
#pragma once

#include "firmware/firmwaredownloadthread.h"
#include "platform/guicallqueue.h"

#include <QByteArray>

struct CFirmwareDownloadThread::Shared
{
    WWN portWwn{};
    QByteArray path;
    std::atomic<std::int32_t> status{kRunning};
    std::atomic<bool> finished{false};
    std::shared_ptr<platform::GuiCallQueue> gui = platform::GuiCallQueue::create();
    // Used on the GUI thread only; null once the job is released.
    CAdapterElement* adapter = nullptr;
};

