#!/usr/bin/env python3
"""Writes the soak run's SAN (docs/topology.md): a few hundred adapters with targets and LUNs
(the layout of bench/gen-topology.py), a small latency per call, and random faults on every
operation with every status the library answers, delays, and a few hangs limited by count.

Hangs go only on calls that discovery's threads make. The window makes the page reads, the reset
and the firmware calls on its own thread, so a hang there would stop the window itself until the
library exits, which only the window's close does; those calls get delays and error statuses.
"""
import argparse
import importlib.util
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
module_spec = importlib.util.spec_from_file_location("gen_topology", os.path.join(HERE, "..", "bench", "gen-topology.py"))
gen_topology = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(gen_topology)

# kavoapi.h's statuses, OK aside.
STATUSES = [2, 4, 5, 6, 7, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 206, 207, 248, 254, 255]

# Calls made only on discovery's threads: these may hang (until the window closes).
DISCOVERY_OPS = ["GetNumberOfLocalAdapters", "GetLocalAdapterInfo", "GetDiscoveredAdapterInfo", "CloseAdapter",
                 "GetAdapterType", "GetServerAttributes", "GetFcpTargetMapping", "ScsiInquiry",
                 "ScsiReadCapacity", "ScsiReportLUNs"]
# Calls made on the window's thread (page reads, reset, firmware), or by the download job.
WINDOW_OPS = ["GetHBAAttributes", "GetPortAttributes", "GetPortStatistics", "ResetHBA", "ImportHBAFile",
              "VerifyFirmware", "SendHBAFile", "DownloadFirmware"]


def faults(rng, args):
    out = []
    for op in DISCOVERY_OPS + WINDOW_OPS:
        on_window = op in WINDOW_OPS
        # Errors: each status has its own small chance; a call that escapes one meets the next.
        for status in rng.sample(STATUSES, args.statuses_per_op):
            out.append({"op": op, "status": status, "probability": round(args.error_rate / args.statuses_per_op, 6)})
        # Delays that let the call go on: short on the window's thread, longer on discovery's.
        longest = args.window_delay_ms if on_window else args.discovery_delay_ms
        out.append({"op": op, "status": 0, "delayMs": rng.randint(longest // 4, longest),
                    "probability": args.delay_rate})
        if not on_window and args.hangs:
            out.append({"op": op, "hang": True, "count": args.hangs, "probability": args.hang_rate})
    return out


def zones(topology, unzoned_every):
    """A zone per local adapter: it, the targets it maps, and the adapters of the remote hosts
    dealt to it in turn; every unzoned_every-th remote host is in no zone. Two local adapters on one
    fabric so see different initiators, as the name server shows each port its zones."""
    local = topology["hosts"][0]["adapters"]
    out = [{"name": f"local-{i}", "members": [a["portWwn"]] + [m["target"] for m in a.get("mappings", [])]}
           for i, a in enumerate(local)]
    for h, host in enumerate(topology["hosts"][1:], start=1):
        if unzoned_every and h % unzoned_every == 0:
            continue
        out[h % len(local)]["members"] += [a["portWwn"] for a in host["adapters"]]
    for zone in out:
        zone["members"] = list(dict.fromkeys(zone["members"]))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--hosts", type=int, default=60)
    parser.add_argument("--adapters-per-host", type=int, default=4)
    parser.add_argument("--targets-per-adapter", type=int, default=2)
    parser.add_argument("--luns-per-target", type=int, default=3)
    parser.add_argument("--latency-local", type=int, default=1)
    parser.add_argument("--latency-remote", type=int, default=1)
    parser.add_argument("--error-rate", type=float, default=0.02, help="chance a call answers an error")
    parser.add_argument("--statuses-per-op", type=int, default=len(STATUSES))
    parser.add_argument("--delay-rate", type=float, default=0.005)
    parser.add_argument("--discovery-delay-ms", type=int, default=2000)
    parser.add_argument("--window-delay-ms", type=int, default=200)
    parser.add_argument("--hang-rate", type=float, default=0.00001)
    parser.add_argument("--hangs", type=int, default=1, help="hangs per discovery call and library start")
    parser.add_argument("--firmware-bytes-per-second", type=int, default=400000)
    parser.add_argument("--reset-link-down-ms", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1, help="the SAN's layout and faults, and faultSeed")
    parser.add_argument("--zones", action="store_true",
                        help="a zone per local adapter (for the Linux backend's soak, --fabric)")
    parser.add_argument("--unzoned-every", type=int, default=5, help="with --zones: every n-th remote host in no zone")
    parser.add_argument("--unmanaged-every", type=int, default=0,
                        help="every n-th remote host unmanaged (only the name server lists its adapters)")
    parser.add_argument("-o", "--output", default="-")
    args = parser.parse_args()
    if not 1 <= args.statuses_per_op <= len(STATUSES):
        parser.error(f"--statuses-per-op: 1 to {len(STATUSES)}")
    layout = argparse.Namespace(hosts=args.hosts, adapters_per_host=args.adapters_per_host, fabrics=2,
                                targets_per_adapter=args.targets_per_adapter, luns_per_target=args.luns_per_target,
                                target_share=1, latency_local=args.latency_local, latency_remote=args.latency_remote,
                                name_case="mixed", seed=args.seed)
    topology = gen_topology.build(layout)
    rng = random.Random(args.seed)
    # An unmanaged host and a link down among the remote ones, as on a real fabric.
    hosts = topology["hosts"]
    if len(hosts) > 1:
        hosts[1]["managed"] = False
    for h in range(2, len(hosts)):
        if args.unmanaged_every and h % args.unmanaged_every == 0:
            hosts[h]["managed"] = False
    if len(hosts) > 2:
        hosts[2]["adapters"][0]["portState"] = 6
    topology["firmwareBytesPerSecond"] = args.firmware_bytes_per_second
    topology["resetLinkDownMs"] = args.reset_link_down_ms
    topology["faultSeed"] = args.seed
    topology["faults"] = faults(rng, args)
    if args.zones:
        topology["zones"] = zones(topology, args.unzoned_every)
    gen_topology.write_topology(topology, args.output)


if __name__ == "__main__":
    main()
