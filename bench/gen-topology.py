#!/usr/bin/env python3
"""Writes a topology file (docs/topology.md) for a large simulated SAN, for bench_discovery.

Hosts hold the same number of adapters each; adapter n is on fabric n mod FABRICS, so the local
host (the first) has adapters on every fabric as soon as it has at least FABRICS of them. Targets
come from a pool: each target is mapped through SHARE adapters (consecutive ones, so usually of
the same host and of different fabrics), and every adapter maps TARGETS targets with all their
LUNs. Host order in the file is shuffled (fixed seed) so that group items do not arrive sorted.
"""
import argparse
import json
import random
import sys

ADAPTER_TYPES = {"0x2160": "KV-2160", "0x2162": "KV-2162D"}


def wwn(prefix, number):
    """A WWN: two prefix bytes, then the number in six bytes."""
    raw = prefix.to_bytes(2, "big") + number.to_bytes(6, "big")
    return ":".join(f"{b:02x}" for b in raw)


def host_name(index, case):
    name = f"srv{index:05d}-bench"
    # Mixed case: every third name in capitals, as hosts named on other systems appear.
    if case == "mixed" and index % 3 == 1:
        return name.upper()
    return name


def adapter(number, fabric_count, host_label, slot, mappings):
    type_code = "0x2160" if number % 2 == 0 else "0x2162"
    model = ADAPTER_TYPES[type_code]
    return {
        "portWwn": wwn(0x1000, 0xC9000000 + number),
        "nodeWwn": wwn(0x2000, 0xC9000000 + number),
        "fabricWwn": wwn(0x1000, 0x0560690000 + number % fabric_count) if fabric_count else None,
        "typeCode": type_code,
        "serialNumber": f"KV{number:08d}",
        "model": model,
        "description": f"Kavo {model} 2Gb PCI-X Fibre Channel Adapter",
        "nodeSymbolicName": f"{model} FV2.10A7 DV8.3.1.2",
        "hardwareVersion": "2002606d",
        "optionRomVersion": "1.71a0",
        "firmwareVersion": "2.10A7",
        "attr202": "Kavo Systems",
        "driverName": "kvfc",
        "driverVersion": "8.3.1.2",
        "operationalFwName": "2.10A7",
        "sli1FwName": "S1F2.10A7",
        "sli2FwName": "S2F2.10A7",
        "deviceId": "0xfa00",
        "ieeeAddress": wwn(0x0000, 0xC9000000 + number)[6:],
        "portSymbolicName": f"{model} {host_label} host{slot}",
        "osDeviceName": f"host{slot}",
        "fcId": (0x010000 + number) & 0xFFFFFF,
        "supportedCos": 6,
        "supportedSpeed": 3,
        "speed": 2,
        "fc4Types": [8],
        "otherFc4Types": [8],
        "statistics": {"txFrames": {"start": 1000, "rate": 100}, "rxFrames": {"start": 2000, "rate": 150}},
        "mappings": mappings,
    }


def target(index, lun_count):
    return {
        "portWwn": wwn(0x500A, 0x0981000000 + index),
        "nodeWwn": wwn(0x500A, 0x0980000000 + index),
        "fcId": (0x020000 + index) & 0xFFFFFF,
        "vendor": "KAVOSTOR",
        "product": "KS5000 ARRAY",
        "revision": "0420",
        "luns": [{"lun": lun, "blocks": 2097152 * (lun + 1)} for lun in range(lun_count)],
    }


def build(args):
    total = args.hosts * args.adapters_per_host
    share = max(1, args.target_share)
    groups = (total + share - 1) // share
    pool = groups * args.targets_per_adapter
    luns = list(range(args.luns_per_target))
    hosts = []
    for h in range(args.hosts):
        label = "local" if h == 0 else host_name(h, args.name_case)
        adapters = []
        for slot in range(args.adapters_per_host):
            number = h * args.adapters_per_host + slot
            first = (number // share) * args.targets_per_adapter
            mappings = [
                {"target": wwn(0x500A, 0x0981000000 + first + k), "scsiBus": 0, "scsiTarget": k,
                 "osDeviceName": f"/dev/sd{chr(ord('b') + k % 25)}", "luns": luns}
                for k in range(args.targets_per_adapter)
            ] if args.luns_per_target else []
            adapters.append(adapter(number, args.fabrics, label, slot, mappings))
        entry = {"firmwareLocation": "/lib/firmware/kavo",
                 "driverLocation": "/lib/modules/6.1.0-21-amd64/kernel/drivers/scsi/kvfc",
                 "adapters": adapters}
        # The local host has no name: the library takes the machine's, as the program does.
        if h == 0:
            entry = {"local": True, **entry}
        else:
            entry = {"name": host_name(h, args.name_case), **entry}
        hosts.append(entry)
    remote = hosts[1:]
    random.Random(args.seed).shuffle(remote)
    return {
        "latencyMs": {"local": args.latency_local, "remote": args.latency_remote},
        "adapterTypes": ADAPTER_TYPES,
        "hosts": [hosts[0]] + remote,
        "targets": [target(i, args.luns_per_target) for i in range(pool)] if args.luns_per_target else [],
    }


def write_topology(topology, output):
    """Writes the topology as one line of compact JSON to the file named, or to stdout for "-"."""
    text = json.dumps(topology, separators=(",", ":"))
    if output == "-":
        sys.stdout.write(text + "\n")
    else:
        with open(output, "w", encoding="utf-8") as out:
            out.write(text + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--hosts", type=int, default=20, help="hosts, the local one included")
    parser.add_argument("--adapters-per-host", type=int, default=5)
    parser.add_argument("--fabrics", type=int, default=2, help="0: no adapter has a fabric")
    parser.add_argument("--targets-per-adapter", type=int, default=4)
    parser.add_argument("--luns-per-target", type=int, default=4, help="0: no targets at all")
    parser.add_argument("--target-share", type=int, default=1, help="adapters each target is mapped through")
    parser.add_argument("--latency-local", type=int, default=0, help="ms per call about local adapters")
    parser.add_argument("--latency-remote", type=int, default=0, help="ms per call about remote adapters")
    parser.add_argument("--name-case", choices=("lower", "mixed"), default="lower")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("-o", "--output", default="-", help="file to write; - for standard output")
    args = parser.parse_args()
    if args.hosts < 1 or args.adapters_per_host < 1 or args.fabrics < 0 or args.targets_per_adapter < 0:
        parser.error("hosts and adapters per host must be at least 1; counts may not be negative")
    if args.targets_per_adapter > 25 or args.luns_per_target > 16384:
        parser.error("at most 25 targets per adapter and 16384 LUNs per target")
    if args.hosts * args.adapters_per_host > 0xFFFFFF:
        parser.error("too many adapters")
    topology = build(args)
    write_topology(topology, args.output)


if __name__ == "__main__":
    main()
