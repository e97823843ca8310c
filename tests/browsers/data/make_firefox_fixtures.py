#!/usr/bin/env python3
"""Makes the places.sqlite dumps of this folder with Debian's Firefox ESR itself: a profile
whose bookmarks, tags, keyword and history Firefox made, and the same profile after Firefox
itself changed every address the convert rule routes to its routed form (its own bookmark
edit, PlacesUtils.bookmarks.update). The bookmarks, tags, keyword and history are the ones
data/bookmarks.json lists, their addresses in Firefox's canonical form so that the database holds
them as spelled there; two bookmarks share one address, and a visited address is the routed form
of one, so that a convert meets a row it did not make. The tests take what a convert and a revert
must give from these two and that list, never from the program. Run again for a new browser
version (and after a change to the list):

    python3 tests/browsers/data/make_firefox_fixtures.py
"""

import os
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import firefox_marionette as marionette  # noqa: E402
from fixture_bookmarks import FIREFOX, address  # noqa: E402

UPDATE = marionette.PLACES + """
const [guid, url, resolve] = arguments;
PlacesUtils.bookmarks.update({guid, url}).then(() => resolve(1), e => resolve({error: String(e)}));
"""


def dump(profile, name):
    """The database as SQL, as Firefox left it: the tests make it again from this text."""
    here = os.path.dirname(os.path.abspath(__file__))
    database = sqlite3.connect(os.path.join(profile, "places.sqlite"))
    user_version = database.execute("PRAGMA user_version").fetchone()[0]
    with open(os.path.join(here, name + ".sql"), "w") as text:
        text.write("-- Written by make_firefox_fixtures.py from the places.sqlite that %s wrote.\n"
                   % os.popen(marionette.BROWSER + " --version").read().strip())
        for line in database.iterdump():
            text.write(line + "\n")
        text.write("PRAGMA user_version = %d;\n" % user_version)
    database.close()


def main():
    with tempfile.TemporaryDirectory() as folder:
        profile = os.path.join(folder, "profile")
        marionette.make_profile(profile)
        with marionette.Firefox(profile) as browser:
            guids = browser.make_bookmarks(FIREFOX)
        dump(profile, "firefox-places")
        with marionette.Firefox(profile) as browser:
            for guid, bookmark in zip(guids, FIREFOX["bookmarks"]):
                if bookmark["routed"]:
                    browser.run(UPDATE, guid, address(bookmark, FIREFOX["suffix"]))
        dump(profile, "firefox-places-routed")


if __name__ == "__main__":
    main()
