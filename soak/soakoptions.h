// The soak driver's command line.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct SoakOptions
{
    bool helpOnly = false;            // --help: the usage was printed, nothing else to do
    QString topology;                 // the SAN file (KAVO_TOPOLOGY)
    QString firmwareDir;              // images the Firmware page's Browse picks from
    int seconds = 600;                // how long to drive before the final close
    std::uint64_t seed = 1;           // the driver's own choices
    int stallSeconds = 180;           // a pass running this long is closed and the window reopened
    int hungSeconds = 300;            // the GUI thread not answering this long ends the run
    int fastPausesMs = -1;            // >= 0: the program's pauses last at most this long
    int rssEveryPasses = 100;         // memory is sampled after every this many passes
    bool show = true;                 // show the window (offscreen) as the program does
    // Serve the SAN's local host through the Linux backend: a synthetic sysfs tree of its ports
    // and targets, and the SAN's fabrics emulated, each request meeting a fault with this chance.
    bool fabric = false;
    double fabricFaultRate = 0.05;
};

// Parses argv; on a problem prints it and returns nothing.
std::optional<SoakOptions> ParseSoakOptions(const QStringList& arguments);
