#!/usr/bin/env python3
"""Makes the places.sqlite dumps of this folder with Debian's Firefox ESR itself: a profile
whose bookmarks, tags, keyword and history Firefox made, and the same profile after Firefox
itself changed every address the convert rule routes to its routed form (its own bookmark
edit, PlacesUtils.bookmarks.update). The tests take what a convert and a revert must give from
these two, never from the program. Run again for a new browser version:

    python3 tests/browsers/data/make_firefox_fixtures.py
"""

import os
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import firefox_marionette as marionette  # noqa: E402

SUFFIX = ".mirel.net:8090"
MENU, TOOLBAR, UNFILED = "menu________", "toolbar_____", "unfiled_____"

# (folder, title, host part, rest, routed): the address is host part + rest, and when routed
# the suffix goes between them. Addresses are given in Firefox's canonical form, so the
# database holds them as spelled here. Two bookmarks share one address; "検索" has tags and a
# keyword; "Mirel 社内" has history, and so has its routed address.
BOOKMARKS = [
    ("toolbar", "Mirel 社内", "http://www.example.com", "/a?b#c", True),
    ("toolbar", "検索", "https://search.example", "/?q=%E6%97%A5%E6%9C%AC", True),
    ("work", "社内ポータル", "http://intranet:8080", "/portal", False),
    ("work", "IPv6", "http://[2001:db8::1]", "/", False),
    ("work", "日本", "http://xn--wgv71a.example", "/%E8%A1%A8", True),
    ("work", "認証付き", "http://user:pass@auth.example", "/", True),
    ("work", "同じ所", "http://www.example.com", "/a?b#c", True),
    ("menu", "bookmarklet", "javascript:alert(1)", "", False),
    ("menu", "文書", "file:///C:/docs/a.html", "", False),
    ("menu", "最近", "place:sort=8&maxResults=10", "", False),
    ("unfiled", "既定ポート", "https://tls.example", "/", True),
    ("unfiled", "モバイル 📱", "https://m.example", "/news#top", True),
]
TAGS = ["検索語", "work"]
KEYWORD = "s"
VISITED = ["http://www.example.com/a?b#c", "http://www.example.com.mirel.net:8090/a?b#c"]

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
        rows = [[where, title, host + rest] for where, title, host, rest, _ in BOOKMARKS]
        with marionette.Firefox(profile) as browser:
            guids = browser.make_bookmarks(rows, TAGS, KEYWORD, VISITED)
        dump(profile, "firefox-places")
        with marionette.Firefox(profile) as browser:
            for guid, (_, _, host, rest, routed) in zip(guids, BOOKMARKS):
                if routed:
                    browser.run(UPDATE, guid, host + SUFFIX + rest)
        dump(profile, "firefox-places-routed")


if __name__ == "__main__":
    main()
