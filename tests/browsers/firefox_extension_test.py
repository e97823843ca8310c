#!/usr/bin/env python3
"""The extension in Debian's Firefox ESR with the real vostrane-host, Firefox starting the host
with its own arguments (the manifest's path and the add-on's id). Installed for a run through
Marionette, it routes every bookmark of a running Firefox but the tagged ones, which it leaves
and reports (routed_keeping_tags), none dropped, keywords and tags kept, and each new one within
two seconds; force-installed unsigned by policy (as on an ESR) with the setting
`revert`, it gives every address back byte for byte, and vostrane-cli leaves the profile to it
while Firefox runs, and once it is closed routes the tagged bookmarks the add-on left.

    VOSTRANE_HOST=build/native/host/vostrane-host VOSTRANE_CLI=build/native/cli/vostrane-cli \
    python3 tests/browsers/firefox_extension_test.py
"""

import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

import firefox_marionette as marionette
from extension_setup import FirefoxExtensionSetup
from fixture_bookmarks import FIREFOX, address, refused_count, routed_count

HOST = os.environ.get("VOSTRANE_HOST")
CLI = os.environ.get("VOSTRANE_CLI")
SUFFIX = os.environ.get("VOSTRANE_SUFFIX", ".mirel.net:8090")
# A whole pass over the fixture takes well under a second; a start, a few.
PASS_SECONDS = 30
NEW_BOOKMARK_SECONDS = 2
NEW_BOOKMARK = "http://new.example/p?q=1"


def routed(url):
    for bookmark in FIREFOX["bookmarks"]:
        if bookmark["routed"] and url == address(bookmark):
            return address(bookmark, SUFFIX)
    return url


def routed_keeping_tags(bookmark):
    """A bookmark as Firefox shows it once the extension routed it. Firefox binds a keyword and
    tags to an address: its bookmarks API moves the keyword to the new address, but would leave
    the tags with the old one, so a tagged bookmark is left as it is."""
    return bookmark if bookmark["tags"] else dict(bookmark, url=routed(bookmark["url"]))


def left_for_tags(fixture):
    """The bookmarks of `fixture` that a convert would route but that carry tags."""
    return [b for b in fixture["bookmarks"] if b["routed"] and b.get("tags")]


# Every address a tag is bound to: a tag is a folder below the tags root.
TAGGED_ADDRESSES = """
SELECT DISTINCT p.url FROM moz_bookmarks root JOIN moz_bookmarks tag ON tag.parent = root.id
JOIN moz_bookmarks entry ON entry.parent = tag.id JOIN moz_places p ON p.id = entry.fk
WHERE root.guid = 'tags________'"""


def wait_for(browser, want, seconds):
    """What the browser shows once it shows `want`, or when `seconds` have passed."""
    deadline = time.monotonic() + seconds
    while True:
        shown = browser.bookmarks()
        if shown == want or time.monotonic() > deadline:
            return shown
        time.sleep(0.1)


@unittest.skipUnless(marionette.BROWSER and HOST and CLI, "needs Firefox, VOSTRANE_HOST, VOSTRANE_CLI")
class FirefoxExtension(unittest.TestCase):
    def test_routes_the_running_firefox_and_reverts_by_policy(self):
        with tempfile.TemporaryDirectory(prefix="vostrane-firefox-extension-") as folder:
            setup = FirefoxExtensionSetup(folder, HOST, CLI)
            profile = setup.make_profile(marionette.make_profile)

            with marionette.Firefox(profile, setup.environment()) as firefox:
                firefox.make_bookmarks(FIREFOX)
                before = firefox.bookmarks()
                self.assertEqual(firefox.install_temporary(setup.extension), setup.id)
                want = [routed_keeping_tags(b) for b in before]
                self.assertEqual(wait_for(firefox, want, PASS_SECONDS), want)

                made = time.monotonic()
                guid = firefox.insert("unfiled_____", "新しい", NEW_BOOKMARK)
                new_routed = {"path": ["unfiledBookmarksFolder"], "title": "新しい",
                              "url": NEW_BOOKMARK.replace("/p?", SUFFIX + "/p?"), "keyword": None,
                              "tags": None, "guid": guid}
                self.assertEqual(wait_for(firefox, want + [new_routed], NEW_BOOKMARK_SECONDS),
                                 want + [new_routed])
                self.assertLess(time.monotonic() - made, NEW_BOOKMARK_SECONDS)

            lines = setup.report_lines()
            changed = [line for line in lines if line.get("outcome") == "changed"]
            tagged = left_for_tags(FIREFOX)
            self.assertTrue(tagged)
            self.assertEqual(len(changed), routed_count(FIREFOX) - len(tagged) + 1)
            refused = {(line["bookmark"]["name"], line["code"])
                       for line in lines if line.get("outcome") == "failed"}
            self.assertEqual(refused, {(b["title"], b["refused"])
                                       for b in FIREFOX["bookmarks"] if "refused" in b} |
                             {(b["title"], "tagged_in_firefox") for b in tagged})
            # The install's pass counts each bookmark once, and the separator as none.
            first = next(line["summary"] for line in lines if "summary" in line)
            self.assertEqual((first["changed"], first["unchanged"], first["failed"]),
                             (routed_count(FIREFOX) - len(tagged), len(FIREFOX["bookmarks"]) -
                              routed_count(FIREFOX) - refused_count(FIREFOX),
                              refused_count(FIREFOX) + len(tagged)))

            # Force-installed by policy, unsigned, told to revert: every address as it was.
            reported = len(lines)
            with marionette.Firefox(profile, setup.environment(),
                                    setup.policies("revert")) as firefox:
                want = before + [dict(new_routed, url=NEW_BOOKMARK)]
                self.assertEqual(wait_for(firefox, want, PASS_SECONDS), want)
                run = subprocess.run([setup.cli, "convert", "--report",
                                      os.path.join(folder, "cli.jsonl"), profile],
                                     capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(folder, "cli.jsonl"), encoding="utf-8") as text:
                store = json.loads(text.readline())
            self.assertEqual(store["store"]["refused_code"], "left_to_extension", store)

            # Firefox closed, vostrane-cli routes what the add-on left, the tagged bookmarks,
            # their tags moved with them.
            run = subprocess.run([setup.cli, "convert", "--report",
                                  os.path.join(folder, "closed.jsonl"), profile],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(folder, "closed.jsonl"), encoding="utf-8") as text:
                cli_lines = [json.loads(line) for line in text]
            self.assertEqual({line["bookmark"]["name"] for line in cli_lines
                              if line.get("outcome") == "changed"},
                             {b["title"] for b in tagged})
            with sqlite3.connect("file:%s?mode=ro" % os.path.join(profile, "places.sqlite"),
                                 uri=True) as places:
                tagged_now = {url for (url,) in places.execute(TAGGED_ADDRESSES)}
            self.assertEqual(tagged_now, {address(b, SUFFIX) for b in tagged})
            summaries = [line["summary"] for line in setup.report_lines()[reported:]
                         if "summary" in line]
            self.assertTrue(summaries)
            self.assertEqual({summary["command"] for summary in summaries}, {"revert"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
