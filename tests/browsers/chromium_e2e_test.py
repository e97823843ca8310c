#!/usr/bin/env python3
"""vostrane-cli against Debian's Chromium itself: the browser makes its bookmarks, the program
routes them while it is closed, and what counts is what the browser shows afterwards, read
through its DevTools protocol, never from the file.

    chromium_e2e_test.py VOSTRANE_CLI [unittest arguments]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from chromium_devtools import Chromium

CLI = None  # set from the command line
SUFFIX = ".mirel.net:8090"

# (folder, title, host part, rest, routed): as make_chromium_fixtures.py, the address is host
# part + rest, and a convert puts the suffix between them where `routed`. The two that are not
# would be dropped by the browser with the suffix behind their own port or IPv6 address.
BOOKMARKS = [
    ("bar", "Mirel 社内", "http://example.com", "/a", True),
    ("bar", "検索", "https://search.example", "/?q=%E6%97%A5%E6%9C%AC", True),
    ("work", "社内ポータル", "http://intranet:8080", "/portal", False),
    ("work", "IPv6", "http://[2001:db8::1]", "/", False),
    ("work", "日本", "http://xn--wgv71a.example", "/%E8%A1%A8", True),
    ("bar", "bookmarklet", "javascript:alert(1)", "", False),
    ("other", "設定", "chrome://settings", "/", False),
    ("other", "モバイル 📱", "https://m.example", "/news#top", True),
]

STAGES = {
    1: "write_both_read_only_clear",
    2: "write_both_read_prefer_encrypted",
    3: "write_only_encrypted_read_prefer_encrypted",
}


def stage_switch(stage):
    """The switch that puts the browser's bookmarks encryption in `stage`, as chrome://flags
    does for "Bookmarks Encryption"."""
    return "--enable-features=EncryptBookmarks:stage/" + STAGES[stage]


def expected(routed):
    """Every bookmark as the browser must show it, in its order: before a convert, or after."""
    shown = []
    for where, title, host, rest, routable in BOOKMARKS:
        path = {"bar": ["Bookmarks bar"], "work": ["Bookmarks bar", "仕事"],
                "other": ["Other bookmarks"]}[where]
        shown.append({"path": path, "title": title,
                      "url": host + (SUFFIX if routed and routable else "") + rest})
    return sorted(shown, key=lambda b: (b["path"], b["title"]))


def shown_by(browser):
    return sorted(browser.bookmarks(), key=lambda b: (b["path"], b["title"]))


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
            parents = {"bar": "1", "other": "2", "work": browser.create("1", "仕事")["id"]}
            for where, title, host, rest, _ in BOOKMARKS:
                browser.create(parents[where], title, host + rest)
            self.assertEqual(shown_by(browser), expected(routed=False))
        self.profile_files_before = os.listdir(os.path.dirname(self.bookmarks_file))

    def assert_shown(self, routed, switches=(), then_save=False):
        """What the browser shows at its next start; `then_save`: the browser writes its
        bookmarks again before it ends, as it does after any change."""
        with Chromium(self.user_data, switches) as browser:
            self.assertEqual(shown_by(browser), expected(routed))
            if then_save:
                folder = browser.create("2", "一時")
                browser.evaluate("chrome.bookmarks.remove(%s)" % json.dumps(folder["id"]))

    def convert(self, command="convert"):
        run = run_cli(command, self.user_data)
        # The two addresses the browser would drop are left as they are, and said to be.
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stdout, "%d 個のURLを書き換えました。\n2 個のブックマークを書き換えられませんでした。\n"
                         % sum(routed for *_, routed in BOOKMARKS))
        self.assertEqual(run.stderr.count("browser would drop it"), 2, run.stderr)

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
        self.assertEqual(run.stdout, "%d 個のURLを書き換えました。\n" % sum(r for *_, r in BOOKMARKS))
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
            self.assertEqual(shown_by(browser), expected(routed=False))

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


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
