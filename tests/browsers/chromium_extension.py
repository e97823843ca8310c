"""Debian's Chromium with Vostrane's extension (extension/) and its native host, as the tests and
the benchmark run them: the extension copied with a throwaway key in its manifest (its id
follows from the key), the host copied beside its own manifest and registered in the User Data
folder, a policy that only these browsers see (their /etc/chromium is a copy, bound over the
real one in a mount namespace of their own), the host's reports in a folder of the test's own,
and a probe extension whose blank page the tests read and make bookmarks through: an open
bookmarks page would slow the extension's bulk edits several times over."""

import base64
import hashlib
import json
import os
import shutil
import signal
import subprocess
import time

from chromium_devtools import Chromium
from fixture_bookmarks import CHROMIUM

HERE = os.path.dirname(os.path.abspath(__file__))
EXTENSION = os.path.normpath(os.path.join(HERE, "..", "..", "extension"))
PROBE = os.path.join(HERE, "probe_extension")
HOST_NAME = "net.mirel.vostrane"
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


def throwaway_public_key(pem):
    """Makes an RSA key in the file `pem`; returns its public key, DER."""
    subprocess.run(["openssl", "genrsa", "-out", pem, "2048"], check=True, capture_output=True)
    return subprocess.run(["openssl", "rsa", "-in", pem, "-pubout", "-outform", "DER"],
                          check=True, capture_output=True).stdout


def extension_id(public_der):
    """The id the browser gives an extension with this public key: the first 32 hex digits of
    the key's SHA-256, each digit 0-f written as a letter a-p."""
    digits = hashlib.sha256(public_der).hexdigest()[:32]
    return "".join(chr(ord("a") + int(digit, 16)) for digit in digits)


def keyed_copy(source, target):
    """Copies the extension folder `source` to `target` with a throwaway key in its manifest;
    returns the extension's id."""
    shutil.copytree(source, target)
    public_der = throwaway_public_key(target + ".pem")
    manifest_path = os.path.join(target, "manifest.json")
    with open(manifest_path, encoding="utf-8") as file:
        manifest = json.load(file)
    manifest["key"] = base64.b64encode(public_der).decode()
    with open(manifest_path, "w", encoding="utf-8") as file:
        json.dump(manifest, file, ensure_ascii=False, indent=2)
    return extension_id(public_der)


class Routing:
    """What one test's browsers run with, all inside `folder`: the keyed extension and probe, the
    host program `host_program` copied beside its manifest, which allows the extension's origin
    alone, the policy folder, and the state folder the host writes its reports under."""

    def __init__(self, folder, host_program):
        self.folder = folder
        self.extension_id = keyed_copy(EXTENSION, os.path.join(folder, "extension"))
        self.probe_id = keyed_copy(PROBE, os.path.join(folder, "probe"))
        host_folder = os.path.join(folder, "host")
        os.makedirs(host_folder)
        self.host = os.path.join(host_folder, os.path.basename(host_program))
        shutil.copy2(host_program, self.host)
        self.host_manifest = os.path.join(host_folder, HOST_NAME + ".json")
        with open(self.host_manifest, "w", encoding="utf-8") as file:
            json.dump({"name": HOST_NAME, "description": "Vostrane's routing of bookmarks",
                       "path": self.host, "type": "stdio",
                       "allowed_origins": ["chrome-extension://%s/" % self.extension_id]},
                      file, indent=2)
        self.state_home = os.path.join(folder, "state")
        self.policy_folder = os.path.join(folder, "etc-chromium")
        shutil.copytree(SYSTEM_POLICY_FOLDER, self.policy_folder)
        os.makedirs(os.path.join(self.policy_folder, "policies", "managed"))
        self.set_policy()

    def set_policy(self, direction=None, managed_bookmarks=None):
        """The policy the next browsers start with: the extension's `direction` setting
        (unset: none), and `managed_bookmarks` as the ManagedBookmarks policy takes them."""
        policy = {}
        if direction is not None:
            policy["3rdparty"] = {"extensions": {self.extension_id: {"direction": direction}}}
        if managed_bookmarks is not None:
            policy["ManagedBookmarks"] = managed_bookmarks
        with open(os.path.join(self.policy_folder, "policies", "managed", "vostrane-test.json"),
                  "w", encoding="utf-8") as file:
            json.dump(policy, file, ensure_ascii=False)

    def report_lines(self):
        """Every line of every report the host wrote, parsed, by report file; a line that is not
        JSON fails the test that reads it."""
        folder = os.path.join(self.state_home, "vostrane", "reports")
        if not os.path.isdir(folder):
            return {}
        reports = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                reports[name] = [json.loads(line) for line in file]
        return reports

    def browser(self, user_data, extension=True, switches=()):
        """A browser on `user_data` with the probe, and with `extension` the extension too, its
        host registered in the User Data folder as a user's own host is."""
        hosts = os.path.join(user_data, "NativeMessagingHosts")
        os.makedirs(hosts, exist_ok=True)
        shutil.copy2(self.host_manifest, hosts)
        loaded = [os.path.join(self.folder, "probe")]
        if extension:
            loaded.append(os.path.join(self.folder, "extension"))
        return ProbedChromium(self, user_data, ["--load-extension=" + ",".join(loaded), *switches])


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
            env=dict(os.environ, XDG_STATE_HOME=routing.state_home))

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

    def address_changes(self):
        """The changes of address seen since watch_changes(): [id, address, time in ms]."""
        return self.evaluate("addressChanges")

    def wait_for_changes(self, count, seconds, interval=0.005):
        """Waits until at least `count` changes of address have been seen; returns how many."""
        deadline = time.monotonic() + seconds
        while True:
            seen = self.evaluate("addressChanges.length")
            if seen >= count or time.monotonic() > deadline:
                return seen
            time.sleep(interval)

    def extension_worker_time_origin(self):
        """When the extension's service worker started, in the ms of the pages' clocks."""
        targets = self._call("Target.getTargets")["targetInfos"]
        worker = next(target for target in targets if target["type"] == "service_worker" and
                      target["url"].startswith("chrome-extension://%s/" %
                                               self.routing.extension_id))
        session = self._call("Target.attachToTarget",
                             {"targetId": worker["targetId"], "flatten": True})["sessionId"]
        return self._call("Runtime.evaluate", {"expression": "performance.timeOrigin",
                                               "returnByValue": True}, session)["result"]["value"]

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

