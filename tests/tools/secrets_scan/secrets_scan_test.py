#!/usr/bin/env python3
"""The secrets scan run as CI runs it, over one planted file at a time."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCAN = os.environ.get("SECRETS_SCAN", os.path.join(os.path.dirname(__file__), "../../../tools/secrets-scan"))
CARDS = os.environ.get("SECRETS_SCAN_CARDS", os.path.join(os.path.dirname(__file__), "../../../tools/switch/cards.txt"))
ALLOW = os.environ.get("SECRETS_SCAN_ALLOW", os.path.join(os.path.dirname(__file__), "../../../tools/secrets-scan.allow"))

PEM = (b"-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIJ+DYvh6SEqVTm50DFtMDoQikTmiCqirVv9mWG9qfSnF\n"
       b"-----END PRIVATE KEY-----\n")

# (case, file name, contents, kind the scan must report or None for a pass)
CASES = [
    # A card number nobody lists, written out by some log line.
    ("planted clear number", "data/trace.log", b"12:00 purchase card 4539578763621486 ok\n", "pan"),
    ("clear number in a binary record", "data/TRNLOG.DAT", b"\x00\x10\x016037990000000014\x00\x00", "pan"),
    ("masked the way the switch logs it", "switch.log", b"0200 card 603799******7893 -> 00\n", None),
    ("masked short", "data/ONTRN.DAT", b"603799**7893\x00", None),
    ("date and time stamp that passes Luhn", "app.log", b"at 20261212223907 started\n", None),
    ("number that is part of a longer digit run", "iso.bin", b"0200123456789012345678901234567\n", None),
    ("track 2 as text", "stripe.log", b";5413330089010483=25121011000012345678?", "track2"),
    # 6037991234567893 is the test switch's "rich" card; its track 2 packed.
    ("known track 2 packed", "data/REVERSAL.DAT",
     b"\x00" + bytes.fromhex("6037991234567893D291210112345678") + b"\x00", "track2"),
    ("known card packed", "data/ADVICE.DAT", b"\x01" + bytes.fromhex("6037990000000014") + b"\x02", "card"),
    ("known card inside a longer digit run", "raw.iso", b"0200166037991234567893000000", "card"),
    # Format-0 block of PIN 1234 on 6037991234567893, worked out by hand:
    # 041234FFFFFFFFFF xor 0000799123456789.
    ("clear PIN block as hex", "ped.log", b"block 04124D6EDCBA9876\n", "pinblock"),
    ("clear PIN block as bytes", "ped.bin", bytes.fromhex("04124D6EDCBA9876"), "pinblock"),
    ("labelled PIN block", "exchange.log", b"PIN block: 8A61F2C0D31E9B47\n", "pinblock"),
    ("labelled PIN of a known card", "entry.log", b"pin=4321\n", "pin"),
    ("PEM key inside a log", "tls.log", b"handshake\n" + PEM, "key"),
    ("PEM key file of a test peer", "srv.key", PEM, None),
    ("labelled key not a test vector", "data/settings.ini", b"[ped]\npsp_pin_key = 9A8B7C6D5E4F30211203F4E5D6C7B8A9\n", "key"),
    ("labelled key that is the published test vector", "settings.ini",
     b"[ped]\npsp_pin_key = 0123456789ABCDEFFEDCBA9876543210\n", None),
    ("charge voucher PIN of the test switch", "data/ONTRNCHARGE.DAT", b"3141592727182818\x00", None),
]


def scan(folder):
    return subprocess.run([sys.executable, SCAN, "--cards", CARDS, "--allow", ALLOW, folder],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class SecretsScanTest(unittest.TestCase):
    def test_cases(self):
        for name, path, data, kind in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "wb") as f:
                    f.write(data)
                r = scan(root)
                out = r.stdout.decode()
                if kind is None:
                    self.assertEqual(r.returncode, 0, out)
                else:
                    self.assertEqual(r.returncode, 1, out)
                    self.assertIn(" %s in the clear" % kind, out)
                    self.assertIn(path, out)
                    # The report itself never repeats a clear number.
                    self.assertNotIn("4539578763621486", out)
                    self.assertNotIn("6037991234567893", out)

    def test_clean_tree_and_nested_folders(self):
        root = tempfile.mkdtemp()
        try:
            os.makedirs(os.path.join(root, "a/b/c"))
            with open(os.path.join(root, "a/b/c/ok.txt"), "wb") as f:
                f.write(b"amount 000000050000 stan 000123\n")
            self.assertEqual(scan(root).returncode, 0)
            with open(os.path.join(root, "a/b/c/leak.txt"), "wb") as f:
                f.write(b"4539578763621486")
            self.assertEqual(scan(root).returncode, 1)
        finally:
            shutil.rmtree(root)


if __name__ == "__main__":
    unittest.main()
