#!/usr/bin/env python3
"""vostrane-cli against Debian's Chromium itself: the browser makes its bookmarks, the program
routes them while it is closed, and what counts is what the browser shows afterwards, read
through its DevTools protocol, never from the file.

    chromium_e2e_test.py VOSTRANE_CLI [unittest arguments]
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from chromium_devtools import ROOTS, Chromium
from chromium_sync import SYNC_SECONDS, SyncBackend, committed, decoded_sync_metadata
from fixture_bookmarks import CHROMIUM, by_place, chromium_shown, refused_count, routed_count

CLI = None  # set from the command line

STAGES = {
    1: "write_both_read_only_clear",
    2: "write_both_read_prefer_encrypted",
    3: "write_only_encrypted_read_prefer_encrypted",
}


def stage_switch(stage):
    """The switch that puts the browser's bookmarks encryption in `stage`, as chrome://flags
    does for "Bookmarks Encryption"."""
    return "--enable-features=EncryptBookmarks:stage/" + STAGES[stage]


def shown_by(browser):
    return by_place(browser.bookmarks())


def run_cli(*arguments):
    return subprocess.run([CLI, *arguments], capture_output=True, text=True, timeout=120)


class ChromiumEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vostrane-chromium-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.user_data = os.path.join(self.folder, "User Data")
        self.bookmarks_file = os.path.join(self.user_data, "Default", "Bookmarks")

    def make_bookmarks(self, switches=()):
        with Chromium(self.user_data, switches) as browser:
            browser.make_bookmarks(CHROMIUM)
            self.assertEqual(shown_by(browser), chromium_shown(routed=False))
        self.profile_files_before = os.listdir(os.path.dirname(self.bookmarks_file))

    def assert_shown(self, routed, switches=(), then_save=False):
        """What the browser shows at its next start; `then_save`: the browser writes its
        bookmarks again before it ends, as it does after any change."""
        with Chromium(self.user_data, switches) as browser:
            self.assertEqual(shown_by(browser), chromium_shown(routed))
            if then_save:
                folder = browser.create(ROOTS["Other bookmarks"], "一時")
                browser.evaluate("chrome.bookmarks.remove(%s)" % json.dumps(folder["id"]))

    def convert(self, command="convert"):
        run = run_cli(command, self.user_data)
        # The addresses the browser would drop are left as they are, and said to be.
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stdout, "%d 個のURLを書き換えました。\n%d 個のブックマークを書き換えられませんでした。\n"
                         % (routed_count(CHROMIUM), refused_count(CHROMIUM)))
        self.assertEqual(run.stderr.count("browser would drop it"), refused_count(CHROMIUM),
                         run.stderr)

    def test_the_browser_shows_every_bookmark_routed_after_convert_and_as_it_was_after_revert(self):
        self.make_bookmarks()
        self.convert()
        self.assert_shown(routed=True, then_save=True)
        # The browser wrote its encrypted copy anew from the changed file, and its own save kept
        # every bookmark.
        self.assertTrue(os.path.exists(os.path.join(self.user_data, "Default", "EncryptedBookmarks2")))
        self.assert_shown(routed=True)

        run = run_cli("revert", self.user_data)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, "%d 個のURLを書き換えました。\n" % routed_count(CHROMIUM))
        self.assert_shown(routed=False)

    def test_a_running_browser_is_refused_and_its_file_left_alone(self):
        self.make_bookmarks()
        with open(self.bookmarks_file, "rb") as file:
            before = file.read()
        with Chromium(self.user_data) as browser:
            run = run_cli("convert", self.user_data)
            self.assertEqual(run.returncode, 1)
            self.assertIn(self.bookmarks_file + " (the browser is running on this profile)",
                          run.stderr)
            with open(self.bookmarks_file, "rb") as file:
                self.assertEqual(file.read(), before)
            self.assertEqual(shown_by(browser), chromium_shown(routed=False))

    def test_the_change_holds_where_the_browser_reads_its_encrypted_copy_first(self):
        switches = (stage_switch(2),)
        self.make_bookmarks(switches)
        self.convert()
        self.assert_shown(routed=True, switches=switches, then_save=True)
        self.assert_shown(routed=True, switches=switches)

    def test_bookmarks_kept_only_encrypted_are_refused(self):
        self.make_bookmarks((stage_switch(3),))
        self.assertFalse(os.path.exists(self.bookmarks_file))
        status = run_cli("status", self.user_data)
        self.assertEqual(status.returncode, 1)
        self.assertIn("encrypted only", status.stderr)
        self.assertEqual(run_cli("convert", self.user_data).returncode, 1)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.bookmarks_file))),
                         sorted(self.profile_files_before))

    def test_a_sha256_checksum_is_kept_right(self):
        switches = ("--enable-features=EnableBookmarkCodecSHA256",)
        self.make_bookmarks(switches)
        with open(self.bookmarks_file, encoding="utf-8") as file:
            self.assertIn("checksum_sha256", json.load(file))
        self.convert()
        self.assert_shown(routed=True, switches=switches)


class ChromiumSyncEndToEnd(unittest.TestCase):
    """Two devices of one user: two User Data folders syncing through one local sync backend, the
    one Windows roaming profiles sync through. Device A is converted while closed; what counts is
    what device B shows afterwards, and whether B's own edits keep the routed addresses."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vostrane-chromium-sync-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.backend = SyncBackend(self.folder)
        self.device_a = os.path.join(self.folder, "A")
        self.device_b = os.path.join(self.folder, "B")
        self.bookmarks_a = os.path.join(self.device_a, "Default", "Bookmarks")

    def start(self, user_data):
        return Chromium(user_data, self.backend.switches)

    def run_until_committed(self, user_data, edit=None):
        self.backend.run_until_committed(self.start, user_data, edit)

    def assert_arrives(self, browser, routed, renamed=None, added=None):
        """`browser` comes to show every bookmark as expected, and `added` too, once sync has
        brought them."""
        shown = by_place(chromium_shown(routed, renamed) + ([added] if added else []))
        deadline = time.monotonic() + SYNC_SECONDS
        while shown_by(browser) != shown:
            if time.monotonic() > deadline:
                self.assertEqual(shown_by(browser), shown)
            time.sleep(0.5)

    def rewrite(self, command, user_data):
        """Runs `command` on the device of `user_data`, closed, and checks that each changed
        bookmark's entity, and nothing else in the file's sync state, is recorded as the
        browser records its own edit of an address before it commits it (measured with Chromium
        156): sequence_number (4) raised by one, modification_time (8) set to the time of the
        edit, the last specifics_hash (9) kept as base_specifics_hash (10). The new hash, which
        the browser takes over the bookmark's favicon too, is left out."""
        bookmarks_file = os.path.join(user_data, "Default", "Bookmarks")
        before = entities(decoded_sync_metadata(bookmarks_file))
        started = time.time()
        run = run_cli(command, user_data)
        ended = time.time()
        routable = routed_count(CHROMIUM)
        self.assertEqual(run.stdout.splitlines()[0], "%d 個のURLを書き換えました。" % routable,
                         run.stderr)
        after = entities(decoded_sync_metadata(bookmarks_file))
        self.assertEqual(list(after), list(before))
        changed = [key for key in before if before[key] != after[key]]
        self.assertEqual(len(changed), routable, changed)
        for key in changed:
            old, new = before[key], after[key]
            self.assertEqual(new.pop("4"), str(int(old.pop("4")) + 1), key)
            old.pop("8", None)
            self.assertTrue(started - 1 <= int(new.pop("8")) / 1000 <= ended + 1, key)
            old.pop("10", None)
            self.assertEqual(new.pop("10"), old.pop("9"), key)
            self.assertEqual(new, old, key)

    def test_a_change_on_either_device_reaches_the_other_and_their_edits_keep_it(self):
        self.run_until_committed(self.device_a, lambda a: a.make_bookmarks(CHROMIUM))
        with self.start(self.device_b) as b:
            self.assert_arrives(b, routed=False)

        self.rewrite("convert", self.device_a)
        self.assertFalse(committed(self.bookmarks_a))
        with self.start(self.device_a) as a:
            self.assertEqual(shown_by(a), chromium_shown(routed=True))
        self.run_until_committed(self.device_a)

        # B gets the routed addresses, and its rename of one of them keeps its address.
        renamed = {"Mirel 社内": "Mirel 社内 (B)"}
        with self.start(self.device_b) as b:
            self.assert_arrives(b, routed=True)

        def rename(b):
            node = b.evaluate("chrome.bookmarks.search({title: 'Mirel 社内'})")[0]
            b.evaluate("chrome.bookmarks.update(%s, {title: %s})" %
                       (json.dumps(node["id"]), json.dumps(renamed["Mirel 社内"])))
        self.run_until_committed(self.device_b, rename)
        with self.start(self.device_a) as a:
            self.assert_arrives(a, routed=True, renamed=renamed)

        # A revert on B reaches A, whose other bookmarks still hold the hash they had before A
        # was converted: what B sends back must not pass for what A already has.
        self.rewrite("revert", self.device_b)
        self.run_until_committed(self.device_b)
        with self.start(self.device_a) as a:
            self.assert_arrives(a, routed=False, renamed=renamed)

        # A bookmark a script put into A's file has no sync state: the browser would merge A
        # anew, and every routed bookmark would stand twice on each device. The file is left as
        # it is, and the merge leaves no bookmark twice.
        added = add_bookmark_as_a_script_does(self.bookmarks_a)
        with open(self.bookmarks_a, "rb") as file:
            before = file.read()
        run = run_cli("convert", self.device_a)
        self.assertEqual(run.returncode, 1)
        self.assertIn("%s (its sync state does not describe its bookmarks" % self.bookmarks_a,
                      run.stderr)
        with open(self.bookmarks_a, "rb") as file:
            self.assertEqual(file.read(), before)
        self.run_until_committed(self.device_a)
        with self.start(self.device_b) as b:
            self.assert_arrives(b, routed=False, renamed=renamed, added=added)


# A bookmark as a script adds it to a closed browser's file, under Other bookmarks.
SCRIPT_BOOKMARK = {"path": ["Other bookmarks"], "title": "スクリプト",
                   "url": "https://script.example/"}


def add_bookmark_as_a_script_does(bookmarks_file):
    """Adds SCRIPT_BOOKMARK to the file, with a new id and the checksum the browser computes
    (MD5 over each node in tree order: its id, its name in UTF-16LE, "url" and the address or
    "folder"), and no sync state; returns it as the browser shows it."""
    with open(bookmarks_file, encoding="utf-8") as file:
        bookmarks = json.load(file)
    roots = [bookmarks["roots"][name] for name in ("bookmark_bar", "other", "synced")]

    def nodes(node):
        yield node
        for child in node.get("children", []):
            yield from nodes(child)
    next_id = max(int(node["id"]) for root in roots for node in nodes(root)) + 1
    bookmarks["roots"]["other"]["children"].append(
        {"date_added": "13442000000000000", "date_last_used": "0",
         "guid": "5c1e0a9e-3d2b-4c6f-9a1e-2b7d4e8f0a11", "id": str(next_id),
         "name": SCRIPT_BOOKMARK["title"], "type": "url", "url": SCRIPT_BOOKMARK["url"]})
    digest = hashlib.md5()
    for root in roots:
        for node in nodes(root):
            digest.update(node["id"].encode())
            digest.update(node["name"].encode("utf-16-le"))
            if node["type"] == "url":
                digest.update(b"url" + node["url"].encode())
            else:
                digest.update(b"folder")
    bookmarks["checksum"] = digest.hexdigest()
    with open(bookmarks_file, "w", encoding="utf-8") as file:
        json.dump(bookmarks, file, ensure_ascii=False, indent=3)
    return SCRIPT_BOOKMARK


def entities(decoded):
    """The sync state's entities as protoc's raw decoder shows them, by their node id (field 1
    of each entry): each entity's fields by number (nested ones as their text); the data type's
    state and any entry without a node under keys of their own."""
    found = {}
    entry, fields, nested = None, {}, None
    for line in decoded:
        if line == "2 {":
            entry, fields, nested = "entry@%d" % len(found), {}, None
        elif entry is None:
            found["state@%d" % len(found)] = line
        elif line == "}":
            found[entry] = fields
            entry = None
        elif line.startswith("  1: "):
            entry = line[5:]
        elif nested is not None:
            fields[nested] += line + "\n"
            if line == "    }":
                nested = None
        elif line.startswith("    ") and line.endswith(" {"):
            nested = line.strip()[:-2]
            fields[nested] = ""
        elif line.startswith("    "):
            key, value = line.strip().split(": ", 1)
            fields[key] = value
    return found

if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
