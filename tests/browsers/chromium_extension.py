"""Debian's Chromium with Vostrane's extension (extension/) and its native host, as the tests and
the benchmark run them: the extension and the host laid out by extension_setup, a policy that
only these browsers see (their /etc/chromium is a copy, bound over the real one in a mount
namespace of their own), the host's reports in a folder of the test's own, and a probe
extension whose blank page the tests read and make bookmarks through: an open bookmarks page
would slow the extension's bulk edits several times over."""

import json
import os
import shutil
import signal
import time

from chromium_devtools import Chromium
from extension_setup import ExtensionSetup, copy_extension, extension_id, make_key, register_host
from fixture_bookmarks import CHROMIUM

PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "probe_extension")
SYSTEM_POLICY_FOLDER = "/etc/chromium"

# The address of make_many's bookmark i: its host part and the rest, between which a convert puts
# the suffix.
MANY_ADDRESS = ("https://host{i}.example", "/page/{i}?from=bookmarks")


def many_address(i, routed=False):
    host, rest = (part.replace("{i}", str(i)) for part in MANY_ADDRESS)
    return host + (CHROMIUM["suffix"] if routed else "") + rest


def many_index(bookmark):
    """Which of make_many's bookmarks `bookmark` is, by its title."""
    return int(bookmark["title"].split()[-1])


class Routing(ExtensionSetup):
    """What one test's browsers run with, all inside `folder`: the extension and its host as
    ExtensionSetup lays them out, the probe with a key of its own, and the policy folder."""

    def __init__(self, folder, host_program):
        super().__init__(folder, host_program)
        with open(self.manifest, encoding="utf-8") as file:
            self.host = json.load(file)["path"]
        probe_folder = os.path.join(folder, "probe")
        os.makedirs(probe_folder)
        public = make_key(probe_folder)[1]
        self.probe_id = extension_id(public)
        self.probe = copy_extension(probe_folder, public, PROBE)
        self.policy_folder = os.path.join(folder, "etc-chromium")
        shutil.copytree(SYSTEM_POLICY_FOLDER, self.policy_folder)
        os.makedirs(os.path.join(self.policy_folder, "policies", "managed"))
        self.set_policy()

    def set_policy(self, direction=None, managed_bookmarks=None, mark=None):
        """The policy the next browsers start with: the extension's `direction` setting
        (unset: none), `managed_bookmarks` as the ManagedBookmarks policy takes them, and the
        probe's `mark`, whose change the probe page sees (watch_setting). A running browser
        takes the new policy too, 5 s after the file changed (it waits for the file to settle),
        and hands both extensions their part at once."""
        policy = {}
        extensions = {}
        if direction is not None:
            extensions[self.id] = {"direction": direction}
        if mark is not None:
            extensions[self.probe_id] = {"mark": mark}
        if extensions:
            policy["3rdparty"] = {"extensions": extensions}
        if managed_bookmarks is not None:
            policy["ManagedBookmarks"] = managed_bookmarks
        with open(os.path.join(self.policy_folder, "policies", "managed", "vostrane-test.json"),
                  "w", encoding="utf-8") as file:
            json.dump(policy, file, ensure_ascii=False)

    def browser(self, user_data, extension=True, switches=()):
        """A browser on `user_data` with the probe, and with `extension` the extension too, its
        host registered in the User Data folder as a user's own host is."""
        register_host(user_data, self.manifest)
        loaded = ",".join([self.probe, self.extension] if extension else [self.probe])
        return ProbedChromium(self, user_data, ["--load-extension=" + loaded,
                                                "--disable-extensions-except=" + loaded,
                                                *switches])


# Runs a command with a private copy of the browser's policy folder bound over the system's, in
# a mount namespace of its own: no other process on the machine sees the test's policy.
PRIVATE_POLICY = 'mount --bind "$0" ' + SYSTEM_POLICY_FOLDER + ' && exec "$@"'

# Records each change of a bookmark's address from now on: [id, address, time in ms].
JS_WATCH_CHANGES = """
window.addressChanges = [];
chrome.bookmarks.onChanged.addListener((id, change) => {
  if (change.url !== undefined)
    addressChanges.push([id, change.url, performance.timeOrigin + performance.now()]);
});"""

# Records when the probe's own policy changes from now on (a time in ms).
JS_WATCH_SETTING = """
window.settingChanges = [];
chrome.storage.onChanged.addListener((changes, area) => {
  if (area === "managed") settingChanges.push(performance.timeOrigin + performance.now());
});"""

# Makes `count` bookmarks in folders of `per_folder` under the bookmarks bar, `parallel` calls at
# a time; the address of bookmark i is `address` with {i} replaced, its title ends in i.
JS_MAKE_MANY = """
(async (count, perFolder, parallel, address) => {
  const folders = [];
  for (let f = 0; f * perFolder < count; ++f)
    folders.push((await chrome.bookmarks.create({parentId: "1", title: "フォルダ " + f})).id);
  for (let start = 0; start < count; start += parallel) {
    const made = [];
    for (let i = start; i < Math.min(count, start + parallel); ++i)
      made.push(chrome.bookmarks.create({parentId: folders[Math.floor(i / perFolder)],
                                         title: "ブックマーク " + i,
                                         url: address.replaceAll("{i}", String(i))}));
    await Promise.all(made);
  }
})(%s, %s, %s, %s)"""


class ProbedChromium(Chromium):
    """One run of the browser, read and driven through the probe's page."""

    def __init__(self, routing, user_data, switches):
        self.routing = routing
        super().__init__(
            user_data, switches, page="chrome-extension://%s/probe.html" % routing.probe_id,
            launcher=["unshare", "--mount", "--propagation", "private", "sh", "-c",
                      PRIVATE_POLICY, routing.policy_folder],
            env=routing.environment())

    def wait_for_bookmarks(self, done, seconds, interval=0.05):
        """Reads the bookmarks until done(bookmarks) holds or `seconds` have passed; returns the
        last bookmarks read and whether done held."""
        deadline = time.monotonic() + seconds
        while True:
            shown = self.bookmarks()
            if done(shown):
                return shown, True
            if time.monotonic() > deadline:
                return shown, False
            time.sleep(interval)

    def make_many(self, count, per_folder=100, parallel=200):
        """Makes `count` bookmarks in folders, bookmark i with the address many_address(i)."""
        self.evaluate(JS_MAKE_MANY % (count, per_folder, parallel,
                                      json.dumps("".join(MANY_ADDRESS))))

    def watch_changes(self):
        self.evaluate(JS_WATCH_CHANGES)

    def watch_setting(self):
        self.evaluate(JS_WATCH_SETTING)

    def wait_for_setting(self, count, seconds):
        """When the probe's policy changed for the `count`th time since watch_setting(), in the
        pages' ms; None when it has not within `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            changes = self.evaluate("settingChanges")
            if len(changes) >= count:
                return changes[count - 1]
            time.sleep(0.01)
        return None

    def forget_changes(self):
        self.evaluate("addressChanges.length = 0")

    def wait_for_changes(self, count, seconds, interval=0.005):
        """Waits until at least `count` changes of address have been seen since watch_changes()
        or forget_changes(), as [id, address, time in ms] in the page's addressChanges; returns
        how many."""
        deadline = time.monotonic() + seconds
        while True:
            seen = self.evaluate("addressChanges.length")
            if seen >= count or time.monotonic() > deadline:
                return seen
            time.sleep(interval)

    def extension_worker_runs(self):
        """Whether the extension's service worker runs (it stops after some 30 s idle)."""
        prefix = "chrome-extension://%s/" % self.routing.id
        return any(target["type"] == "service_worker" and target["url"].startswith(prefix)
                   for target in self._call("Target.getTargets")["targetInfos"])

    def host_processes(self):
        """The ids of the running processes of the host program this browser started."""
        host = os.path.realpath(self.routing.host)
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink("/proc/%s/exe" % entry) == host:
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def kill_host(self):
        """Kills each running process of the host at once; returns how many there were."""
        processes = self.host_processes()
        for process in processes:
            os.kill(process, signal.SIGKILL)
        return len(processes)

