#!/usr/bin/env python3
"""velmora-cli's JSON against the schema it ships: tree, show (of adapters and of a target) and list of the demo SAN, of a topology with
faults (unread sets and values), of every real sysfs capture and of the documented fabric lab;
numbers past 2^53 exact; and the schema refusing the faults it exists to catch.

Usage: tst_cli_json_schema.py VELMORA_CLI SCHEMA TEST_DATA_DIR
"""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import jsonschema
except ImportError:
    sys.exit("tst_cli_json_schema: needs python3-jsonschema (scripts/install-deps.sh installs it)")

CLI, SCHEMA_PATH, DATA = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
RUN_SECONDS = 120  # one pass over a small SAN on a loaded machine


def run_cli(args, env_extra):
    env = dict(os.environ)
    env.update(env_extra)
    with tempfile.TemporaryDirectory() as runtime:
        env.setdefault("XDG_RUNTIME_DIR", runtime)
        done = subprocess.run([CLI] + args, env=env, capture_output=True, timeout=RUN_SECONDS)
    if done.returncode != 0:
        raise AssertionError("velmora-cli %s: exit %d: %s" % (" ".join(args), done.returncode, done.stderr.decode()))
    return done.stdout.decode("utf-8")


def sources():
    """(name, extra arguments, environment, expected source kind) of every SAN the test reads."""
    yield "demo", [], {"KAVO_BACKEND": "sim"}, "demo"
    yield "faults", ["--topology", os.path.join(DATA, "json-faults-topology.json")], {}, "topology-file"
    sysfs = os.path.join(DATA, "sysfs")
    for capture in sorted(os.listdir(sysfs)):
        root = os.path.join(sysfs, capture)
        if os.path.isdir(root):
            env = {"KAVO_BACKEND": "linux", "KAVO_SYSFS_ROOT": os.path.join(root, "sys"),
                   "KAVO_DEV_DIR": os.path.join(root, "dev")}
            yield capture, [], env, "local-adapters"
    # Synthetic trees in the kernel's layout, with what the captures predate (FPIN counters, path states).
    synthetic = os.path.join(DATA, "sysfs-synthetic")
    for tree in sorted(os.listdir(synthetic)):
        root = os.path.join(synthetic, tree)
        if os.path.isdir(root):
            env = {"KAVO_BACKEND": "linux", "KAVO_SYSFS_ROOT": os.path.join(root, "sys"),
                   "KAVO_DEV_DIR": os.path.join(root, "dev")}
            yield tree, [], env, "local-adapters"
    # docs/linux-backend.md's lab: a capture's ports on fabrics that the file describes.
    lab = os.path.join(os.path.dirname(SCHEMA_PATH), "examples", "fabric-lab.json")
    yield "fabric lab", [], {"KAVO_BACKEND": "linux", "KAVO_SYSFS_ROOT": os.path.join(sysfs, "qla2xxx-two-fabrics", "sys"),
                             "KAVO_DEV_DIR": os.path.join(sysfs, "qla2xxx-two-fabrics", "dev"),
                             "KAVO_FABRIC_TOPOLOGY": lab}, "local-adapters"


def items(item, kind):
    if item["kind"] == kind:
        yield item
    for child in item["children"]:
        yield from items(child, kind)


def found_by(adapter):
    """The port WWN discovery found the adapter by: its item text ends with it, as the tree shows it."""
    return adapter["text"].rsplit(" - ", 1)[1].replace(".", ":").lower()


class CliJsonSchema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SCHEMA_PATH, encoding="utf-8") as f:
            schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schema)
        cls.validator = jsonschema.Draft202012Validator(schema)

    def assertValid(self, document, what):
        errors = sorted(self.validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        self.assertFalse(errors, "%s: %s" % (what, "; ".join(
            "/".join(map(str, e.absolute_path)) + ": " + e.message[:200] for e in errors[:5])))

    def test_every_output_follows_the_schema(self):
        for name, args, env, kind in sources():
            for grouping in ([], ["--by-fabric"]):
                with self.subTest(source=name, grouping=grouping):
                    tree = json.loads(run_cli(["tree", "--json"] + grouping + args, env))
                    self.assertValid(tree, "%s tree %s" % (name, grouping))
                    self.assertEqual(tree["source"]["kind"], kind)
            adapters = list(items(tree["tree"], "adapter"))
            self.assertTrue(adapters, name)
            with self.subTest(source=name, command="list"):
                listed = json.loads(run_cli(["list", "--json"] + args, env))
                self.assertValid(listed, "%s list" % name)
                self.assertCountEqual([a["text"] for a in listed["adapters"]], [a["text"] for a in adapters])
            targets = list(items(tree["tree"], "target"))
            if targets:
                with self.subTest(source=name, target=targets[0]["portWwn"]):
                    paths = json.loads(run_cli(["show", targets[0]["portWwn"], "--json"] + args, env))
                    self.assertValid(paths, "%s show %s" % (name, targets[0]["portWwn"]))
                    seen = [t for t in targets if t["portWwn"] == targets[0]["portWwn"]]
                    # As often as the tree has it, whichever grouping ordered it.
                    self.assertCountEqual([json.dumps(p["target"], sort_keys=True) for p in paths["paths"]],
                                          [json.dumps(t, sort_keys=True) for t in seen])
            # One show per shape (which sets could be read) keeps the run short and sees each.
            shapes = {}
            for adapter in adapters:
                shapes.setdefault(tuple(adapter[key] is None for key in ("hba", "port", "statistics")), adapter)
            for adapter in shapes.values():
                with self.subTest(source=name, adapter=adapter["text"]):
                    show = json.loads(run_cli(["show", found_by(adapter), "--json"] + args, env))
                    self.assertValid(show, "%s show %s" % (name, adapter["text"]))
                    self.assertEqual(show["adapter"]["hba"] is None, adapter["hba"] is None)

    def test_numbers_past_2_to_the_53_are_exact(self):
        args = ["--topology", os.path.join(DATA, "json-faults-topology.json")]
        text = run_cli(["tree", "--json"] + args, {})
        self.assertIn('"txWords": 9223372036854775809,', text)   # 2^63 + 1
        self.assertIn('"rxWords": 9007199254740993,', text)      # 2^53 + 1
        self.assertIn('"txKbCount": 18446744073709551614,', text)  # 2^64 - 2, the largest counter
        tree = json.loads(text)["tree"]
        capacity = next(t for t in items(tree, "target") if t["capacity"])["capacity"]
        self.assertEqual(capacity["blocks"], 2**64 - 1)
        self.assertEqual(capacity["blockLength"], 2**32 - 1)
        self.assertEqual(capacity["bytes"], (2**64 - 1) * (2**32 - 1))

    def test_what_was_not_read_is_null(self):
        args = ["--topology", os.path.join(DATA, "json-faults-topology.json")]
        tree = json.loads(run_cli(["tree", "--json", "--by-fabric"] + args, {}))["tree"]
        self.assertIsNone(tree["hosts"])
        adapters = {a["text"].rsplit(" - ", 1)[1]: a for a in items(tree, "adapter")}
        counters = adapters["10.00.00.00.C9.00.00.01"]
        self.assertIsNone(counters["statistics"]["lipCount"])
        self.assertEqual(counters["port"]["supportedFc4Types"], [8, 32])
        self.assertEqual(counters["port"]["activeFc4Types"], [8])
        self.assertEqual(counters["port"]["pciAddress"], "0000:05:00.1")
        self.assertEqual(counters["port"]["speed"]["gbit"], [16])
        self.assertEqual(counters["port"]["supportedSpeed"]["gbit"], [4, 8, 16])
        self.assertIsNone(counters["port"]["supportedClassesOfService"]["classes"])
        unread_port = adapters["10.00.00.00.C9.00.00.02"]
        self.assertIsNone(unread_port["port"])
        self.assertIsNone(unread_port["statistics"])
        self.assertIsNone(adapters["10.00.00.00.C9.00.00.03"]["hba"])
        self.assertIsNone(adapters["10.00.00.00.C9.00.00.03"]["port"]["pciAddress"])
        fabrics = {f["wwn"]: f for f in items(tree, "fabric")}
        self.assertEqual(set(fabrics), {"10:00:00:05:1e:aa:00:01", None})
        targets = {t["portWwn"]: t for t in items(tree, "target")}
        failed = targets["50:0a:09:81:00:00:00:02"]
        self.assertIsNone(failed["vendorId"])
        self.assertIsNone(failed["capacity"])
        self.assertEqual(targets["50:0a:09:81:00:00:00:01"]["fcId"], 66048)

    def test_the_schema_refuses_what_it_must(self):
        good = json.loads(run_cli(["tree", "--json", "--topology", os.path.join(DATA, "json-faults-topology.json")], {}))
        self.assertValid(good, "faults tree")
        first = lambda d: next(items(d["tree"], "adapter"))  # noqa: E731

        def counter_as_text(d): first(d)["statistics"]["txFrames"] = "145152012"
        def dotted_wwn(d): first(d)["port"]["portWwn"] = "10.00.00.00.C9.00.00.01"
        def zero_fabric(d): first(d)["port"]["fabricWwn"] = "00:00:00:00:00:00:00:00"
        def missing_field(d): del first(d)["port"]["fcId"]
        def adapter_without_kind(d): del first(d)["kind"]
        def lun_number_as_text(d): next(items(d["tree"], "lun"))["lun"] = "0"
        def no_version(d): del d["schemaVersion"]
        # Version 1 never had null FC-4 types or classes: a document that claims it is not this schema's.
        def version_1(d): d["schemaVersion"] = 1
        def empty_text(d): first(d)["hba"]["model"] = ""
        def speed_as_text(d): first(d)["port"]["speed"] = "1 GBit/sec."
        def capacity_as_text(d): next(t for t in items(d["tree"], "target") if t["capacity"])["capacity"] = "2097,152 Mbytes"
        def unknown_source(d): d["source"]["kind"] = "file"
        for fault in (counter_as_text, dotted_wwn, zero_fabric, missing_field, adapter_without_kind, lun_number_as_text,
                      no_version, version_1, empty_text, speed_as_text, capacity_as_text, unknown_source):
            with self.subTest(fault=fault.__name__):
                bad = copy.deepcopy(good)
                fault(bad)
                self.assertFalse(self.validator.is_valid(bad))
        faults = ["--topology", os.path.join(DATA, "json-faults-topology.json")]
        listed = json.loads(run_cli(["list", "--json"] + faults, {}))
        paths = json.loads(run_cli(["show", "50:0a:09:81:00:00:00:01", "--json"] + faults, {}))
        self.assertValid(listed, "faults list")
        self.assertValid(paths, "faults show of a target")

        def listed_without_text(d): del d["adapters"][0]["text"]
        def listed_as_tree(d): d["command"] = "tree"
        def path_without_adapter_wwn(d): del d["paths"][0]["adapterPortWwn"]
        def path_fc_id_as_text(d): d["paths"][0]["target"]["fcId"] = "66048"
        def no_paths(d): d["paths"] = []
        for document, fault in ((listed, listed_without_text), (listed, listed_as_tree), (paths, path_without_adapter_wwn),
                                (paths, path_fc_id_as_text), (paths, no_paths)):
            with self.subTest(fault=fault.__name__):
                bad = copy.deepcopy(document)
                fault(bad)
                self.assertFalse(self.validator.is_valid(bad))

    def test_a_capture_names_the_pci_function_and_the_versions_in_the_symbolic_name(self):
        root = os.path.join(DATA, "sysfs", "qla2xxx-private-loop")
        env = {"KAVO_BACKEND": "linux", "KAVO_SYSFS_ROOT": os.path.join(root, "sys"), "KAVO_DEV_DIR": os.path.join(root, "dev")}
        adapter = json.loads(run_cli(["show", "21:00:00:1b:32:0f:5f:ca", "--json"], env))["adapter"]
        self.assertEqual(adapter["port"]["pciAddress"], "0000:18:00.0")
        # The capture has no supported_fc4s nor active_fc4s: not read, not "none".
        self.assertIsNone(adapter["port"]["activeFc4Types"])
        self.assertIsNone(adapter["port"]["supportedFc4Types"])
        self.assertEqual(adapter["hba"]["firmwareVersion"], "8.06.00")
        self.assertEqual(adapter["hba"]["driverVersion"], "8.07.00.38.07.4-k1")
        self.assertIsNone(adapter["hba"]["ieeeAddress"])
        self.assertIsNone(adapter["hba"]["bootBiosEnabled"])

    def test_fabric_notifications_and_path_states_of_a_synthetic_tree(self):
        root = os.path.join(DATA, "sysfs-synthetic", "fpin-marginal")
        env = {"KAVO_BACKEND": "linux", "KAVO_SYSFS_ROOT": os.path.join(root, "sys"), "KAVO_DEV_DIR": os.path.join(root, "dev")}
        adapter = json.loads(run_cli(["show", "21:00:00:24:ff:3d:d4:e2", "--json"], env))
        self.assertValid(adapter, "show of an adapter with FPIN counters")
        fpin = adapter["adapter"]["fpin"]
        self.assertEqual(fpin["cn"], 0x1d4)
        self.assertEqual(fpin["cnCreditStall"], 0x1c2)
        self.assertEqual(fpin["liInvalidCrc"], 0)  # kept at 0: not null
        self.assertEqual(fpin["cnSignalAlarm"], 18446744073709551615)  # all 64 bits, exact
        older = json.loads(run_cli(["show", "10:00:00:90:fa:1b:2c:3d", "--json"], env))["adapter"]["fpin"]
        self.assertTrue(all(value is None for value in older.values()), older)  # no files: not kept, never 0
        paths = json.loads(run_cli(["show", "50:06:01:60:3e:e0:a1:b2", "--json"], env))
        self.assertValid(paths, "show of a target with path states")
        by_adapter = {path["adapterPortWwn"]: path for path in paths["paths"]}
        self.assertEqual(by_adapter["21:00:00:24:ff:3d:d4:e2"]["state"]["name"], "marginal")
        self.assertEqual(by_adapter["21:00:00:24:ff:3d:d4:e2"]["fpin"]["cn"], 0x1c2)
        self.assertNotIn("cnSignalWarning", by_adapter["21:00:00:24:ff:3d:d4:e2"]["fpin"])
        self.assertEqual(by_adapter["10:00:00:90:fa:1b:2c:3d"]["state"]["name"], "blocked")
        self.assertIsNone(by_adapter["10:00:00:90:fa:1b:2c:3d"]["fpin"]["cn"])
        garbled = json.loads(run_cli(["show", "50:06:01:60:3e:e0:a1:c3", "--json"], env))["paths"][0]["fpin"]
        self.assertIsNone(garbled["li"])  # "not a number" in the file: not kept
        self.assertEqual(garbled["cn"], 0)

        def counter_as_text(d): d["adapter"]["fpin"]["cn"] = "468"
        def negative_counter(d): d["adapter"]["fpin"]["cn"] = -1
        def without_fpin(d): del d["adapter"]["fpin"]
        def signal_missing(d): del d["adapter"]["fpin"]["cnSignalAlarm"]
        def state_unnamed(d): d["paths"][0]["state"]["name"] = "Marginal"
        def path_without_state(d): del d["paths"][0]["state"]
        def path_with_signals(d): d["paths"][0]["fpin"]["cnSignalWarning"] = 1
        for document, fault in ((adapter, counter_as_text), (adapter, negative_counter), (adapter, without_fpin),
                                (adapter, signal_missing), (paths, state_unnamed), (paths, path_without_state),
                                (paths, path_with_signals)):
            with self.subTest(fault=fault.__name__):
                bad = copy.deepcopy(document)
                fault(bad)
                self.assertFalse(self.validator.is_valid(bad))

    def test_the_schema_accepts_added_fields(self):
        # Fields are only ever added within a version: today's schema must take tomorrow's output.
        document = json.loads(run_cli(["tree", "--json", "--topology", os.path.join(DATA, "json-faults-topology.json")], {}))
        document["addedField"] = 1
        document["source"]["addedField"] = "x"
        tree = document["tree"]
        tree["addedField"] = None
        for kind in ("fabric", "host", "adapter", "target", "lun"):
            for item in items(tree, kind):
                item["addedField"] = [kind]
        for adapter in items(tree, "adapter"):
            for part in ("hba", "port", "statistics"):
                if adapter[part] is not None:
                    adapter[part]["addedField"] = {"nested": True}
            if adapter["port"] is not None:
                adapter["port"]["speed"]["addedField"] = 0
                adapter["port"]["state"]["addedField"] = 0
        for target in items(tree, "target"):
            if target["capacity"]:
                target["capacity"]["addedField"] = 0
        self.assertValid(document, "tree with added fields")


if __name__ == "__main__":
    if CLI is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
