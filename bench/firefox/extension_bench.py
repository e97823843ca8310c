#!/usr/bin/env python3
"""The extension in a running Firefox against Firefox's own bookmarks API: N bookmarks (10,000 by
default, in folders of 100) routed by the extension with the real vostrane-host, against the
floor, an add-on that makes the same updates the same way (getTree, then each batch of 500
updated at once) with the new addresses already known. Both are timed the same way, from their
temporary install to Firefox's notice of the Nth changed address. One Firefox start serves every
round; rounds are interleaved (floor, extension, floor, ...), after a first pair not counted (a
new profile's first rounds are far slower), and medians printed.

    python3 bench/firefox/extension_bench.py build/native/host/vostrane-host [--bookmarks N]
        [--rounds R]
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "browsers"))

import firefox_marionette as marionette  # noqa: E402
from extension_setup import FirefoxExtensionSetup  # noqa: E402

SUFFIX = ".mirel.net:8090"
FOLDER_SIZE = 100

# The floor: what the extension does through Firefox's API, without asking anyone the address.
FLOOR_MANIFEST = {
    "manifest_version": 3,
    "name": "Floor",
    "version": "1.0",
    "browser_specific_settings": {"gecko": {"id": "floor@vostrane.test"}},
    "permissions": ["bookmarks"],
    "background": {"scripts": ["background.js"]},
}
FLOOR_SCRIPT = """
const routed = (url) => url.replace(/^(https?:\\/\\/[^\\/]+)/, "$1%s");
browser.runtime.onInstalled.addListener(async () => {
  const found = [];
  const walk = (node) => {
    if (node.url !== undefined) found.push(node);
    for (const child of node.children || []) walk(child);
  };
  (await browser.bookmarks.getTree()).forEach(walk);
  for (let i = 0; i < found.length; i += 500)
    await Promise.all(found.slice(i, i + 500).map(
        (node) => browser.bookmarks.update(node.id, { url: routed(node.url) })));
});
""" % SUFFIX

ADDONS = 'const { AddonManager } = ChromeUtils.importESModule("resource://gre/modules/AddonManager.sys.mjs");'

# Every bookmark gone, then `count` new ones in folders of `size` on the toolbar.
SEED = marionette.PLACES + """
const [count, size, resolve] = arguments;
(async () => {
  await PlacesUtils.bookmarks.eraseEverything();
  const folders = [];
  for (let start = 0; start < count; start += size) {
    const children = [];
    for (let i = start; i < Math.min(count, start + size); ++i)
      children.push({title: "b" + i, url: "http://b" + i + ".example/p" + i + "?q=" + i});
    folders.push({title: "f" + start, type: PlacesUtils.bookmarks.TYPE_FOLDER, children});
  }
  await PlacesUtils.bookmarks.insertTree({guid: PlacesUtils.bookmarks.toolbarGuid,
                                          children: folders});
  resolve(count);
})().catch(e => resolve({error: String(e)}));
"""

# Installs the add-on at `path` for the run and resolves to the milliseconds until Firefox told
# of the `count`th changed address.
TIMED_INSTALL = marionette.PLACES + ADDONS + """
const { FileUtils } = ChromeUtils.importESModule("resource://gre/modules/FileUtils.sys.mjs");
const [path, count, resolve] = arguments;
let seen = 0;
const started = performance.now();
const listener = (events) => {
  for (const event of events) if (event.type === "bookmark-url-changed") ++seen;
  if (seen >= count) {
    PlacesUtils.observers.removeListener(["bookmark-url-changed"], listener);
    resolve(performance.now() - started);
  }
};
PlacesUtils.observers.addListener(["bookmark-url-changed"], listener);
AddonManager.installTemporaryAddon(new FileUtils.File(path)).catch(e => resolve({error: String(e)}));
"""

UNINSTALL = ADDONS + """
const [id, resolve] = arguments;
AddonManager.getAddonByID(id).then(addon => addon.uninstall()).then(() => resolve(1),
                                                                     e => resolve({error: String(e)}));
"""


def make_floor(folder):
    floor = os.path.join(folder, "floor")
    os.makedirs(floor)
    with open(os.path.join(floor, "manifest.json"), "w") as text:
        json.dump(FLOOR_MANIFEST, text)
    with open(os.path.join(floor, "background.js"), "w") as text:
        text.write(FLOOR_SCRIPT)
    return floor


def changed_in_report(setup):
    return sum(1 for line in setup.report_lines() if line.get("outcome") == "changed")


def await_changed(setup, count, seconds=30):
    """Waits until the host's report holds `count` changed bookmarks, or `seconds` have passed."""
    deadline = time.monotonic() + seconds
    while changed_in_report(setup) < count and time.monotonic() < deadline:
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("--bookmarks", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vostrane-firefox-bench-") as folder:
        setup = FirefoxExtensionSetup(folder, os.path.abspath(options.host))
        floor = make_floor(folder)
        profile = setup.make_profile(marionette.make_profile)
        times = {"floor": [], "extension": []}
        with marionette.Firefox(profile, setup.environment()) as firefox:
            firefox._call("WebDriver:SetTimeouts", {"script": 600000})
            for round_number in range(options.rounds + 1):
                for name, path, addon in (("floor", floor, "floor@vostrane.test"),
                                          ("extension", setup.extension, setup.id)):
                    firefox.run(SEED, options.bookmarks, FOLDER_SIZE)
                    elapsed = firefox.run(TIMED_INSTALL, path, options.bookmarks) / 1000
                    if addon == setup.id:
                        # Timed up to the last change; the extension tells the host what the
                        # browser did only after it, and must not be uninstalled before.
                        await_changed(setup, options.bookmarks * (round_number + 1))
                    firefox.run(UNINSTALL, addon)
                    if round_number:
                        times[name].append(elapsed)
                    print("%-9s %8.2f s%s" % (name, elapsed, "" if round_number else " (not counted)"),
                          flush=True)
        floor_median = statistics.median(times["floor"])
        extension_median = statistics.median(times["extension"])
        print("%d bookmarks, %d rounds: floor %.2f s, extension %.2f s (median), ratio %.2f" %
              (options.bookmarks, options.rounds, floor_median, extension_median,
               extension_median / floor_median))
        changed = changed_in_report(setup)
        if changed != options.bookmarks * (options.rounds + 1):
            sys.exit("the host reported %d changed, not %d" %
                     (changed, options.bookmarks * (options.rounds + 1)))


if __name__ == "__main__":
    main()
