"""vostrane-cli on a profile that Debian's Firefox ESR made, judged by Firefox itself: what it
shows after a convert, after its next clean start, after a revert, while it runs, and after a
rewrite killed in the middle of its transaction.

    VOSTRANE_CLI=build/native/cli/vostrane-cli \
    VOSTRANE_KILLED_REWRITE=build/native/tests/browsers/firefox_killed_rewrite \
    python3 tests/browsers/firefox_e2e_test.py
"""

import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import firefox_marionette as marionette
from fixture_bookmarks import FIREFOX, address

SUFFIX = os.environ.get("VOSTRANE_SUFFIX", ".mirel.net:8090")
CLI = os.environ.get("VOSTRANE_CLI")
KILLED_REWRITE = os.environ.get("VOSTRANE_KILLED_REWRITE")

# Firefox's own maintenance of its database, all of it, then the visits of an address.
MAINTENANCE = """
const { PlacesDBUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesDBUtils.sys.mjs");
const [resolve] = arguments;
PlacesDBUtils.checkAndFixDatabase().then(() => resolve(1), e => resolve({error: String(e)}));
"""
VISITS = marionette.PLACES + """
const [url, resolve] = arguments;
PlacesUtils.history.fetch(url, {includeVisits: true}).then(
    info => resolve(info ? info.visits.length : 0), e => resolve({error: String(e)}));
"""

# What a repair would change: where each bookmark and keyword points, and the rows they point at.
SNAPSHOT = """
SELECT 'b', guid, fk FROM moz_bookmarks WHERE type = 1 UNION ALL
SELECT 'k', keyword, place_id FROM moz_keywords UNION ALL
SELECT 'p', p.id, p.url || ' ' || p.url_hash || ' ' || p.rev_host || ' ' || p.foreign_count
            || ' ' || o.prefix || o.host
  FROM moz_places p JOIN moz_origins o ON o.id = p.origin_id WHERE p.foreign_count > 0
ORDER BY 1, 2
"""


def routed(url):
    for bookmark in FIREFOX["bookmarks"]:
        if bookmark["routed"] and url == address(bookmark):
            return address(bookmark, SUFFIX)
    return url


def snapshot(profile):
    with sqlite3.connect(os.path.join(profile, "places.sqlite")) as database:
        return database.execute(SNAPSHOT).fetchall()


@unittest.skipUnless(marionette.BROWSER and CLI, "needs Firefox and VOSTRANE_CLI")
class FirefoxEndToEnd(unittest.TestCase):
    def cli(self, *arguments):
        return subprocess.run([CLI, *arguments], capture_output=True, text=True)

    def test_firefox_shows_what_vostrane_cli_did(self):
        with tempfile.TemporaryDirectory() as folder:
            profile = os.path.join(folder, "profile")
            marionette.make_profile(profile)
            with marionette.Firefox(profile) as firefox:
                firefox.make_bookmarks(FIREFOX)
                before = firefox.bookmarks()
            self.assertEqual(sorted(b["title"] for b in before),
                             sorted(bookmark["title"] for bookmark in FIREFOX["bookmarks"]))

            # The addresses Firefox would drop routed are left as they are: exit status 1.
            converted = self.cli("convert", profile)
            self.assertEqual(converted.returncode, 1, converted.stderr)
            expected = [dict(b, url=routed(b["url"])) for b in before]
            after_convert = snapshot(profile)
            with marionette.Firefox(profile) as firefox:
                self.assertEqual(firefox.bookmarks(), expected)
                self.assertGreater(firefox.run(VISITS, FIREFOX["visited"][0]), 0)
                firefox.run(MAINTENANCE)
            self.assertEqual(snapshot(profile), after_convert, "Firefox's maintenance mended")

            # Still so after its next clean start; and while it runs, it is left alone, each
            # bookmark that needed a change told with the running browser's reason.
            routed_count = sum(1 for b in FIREFOX["bookmarks"] if b["routed"])
            with marionette.Firefox(profile) as firefox:
                self.assertEqual(firefox.bookmarks(), expected)
                status = self.cli("status", profile)
                self.assertEqual(status.returncode, 0, status.stderr)
                self.assertEqual(status.stdout.count("Mirel化済み\t"), routed_count, status.stdout)
                self.assertIn("the browser is running on this profile", status.stdout)
                for arguments in (("revert", "--dry-run"), ("revert",)):
                    refused = self.cli(*arguments, profile)
                    self.assertEqual(refused.returncode, 1)
                    self.assertEqual(refused.stderr.count("running"), 1, refused.stderr)
                    self.assertIn("%d 個のブックマークを書き換えられ" % routed_count, refused.stdout)
                self.assertEqual(firefox.bookmarks(), expected)

            # Firefox leaves its `lock` behind, naming this computer's address; the same link
            # naming another computer's may be held there, on a profile share.
            lock = os.path.join(profile, "lock")
            self.assertTrue(os.path.islink(lock))
            owner = os.readlink(lock)
            os.unlink(lock)
            os.symlink("192.0.2.7:" + owner.rsplit(":", 1)[1], lock)
            elsewhere = self.cli("revert", "--dry-run", profile)
            self.assertEqual(elsewhere.returncode, 1)
            self.assertIn("running", elsewhere.stderr)
            os.unlink(lock)
            os.symlink(owner, lock)

            if KILLED_REWRITE:
                for row in ("3", "0"):
                    killed = subprocess.run([KILLED_REWRITE, profile, "revert", row])
                    self.assertLess(killed.returncode, 0, "not killed at row " + row)
                with marionette.Firefox(profile) as firefox:
                    self.assertEqual(firefox.bookmarks(), expected)

            reverted = self.cli("revert", profile)
            self.assertEqual(reverted.returncode, 0, reverted.stderr)
            with marionette.Firefox(profile) as firefox:
                self.assertEqual(firefox.bookmarks(), before)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
