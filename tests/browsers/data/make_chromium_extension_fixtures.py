#!/usr/bin/env python3
"""Makes the Preferences files of this folder with Debian's Chromium itself: a profile with an
extension installed, as the browser records it, once loaded unpacked (--load-extension), once
force-installed from a CRX by policy, and once loaded and then disabled. The extension is a
stand-in made here, signed with a throwaway key: its id (written to chromium-extension-id.txt)
is the one the tests look for in these files, and the browser's own PDF viewer is in each of
them as another extension. The policy is written in a private mount namespace over
/etc/chromium, so that no other browser on the machine sees it. Run again for a new browser
version, as root:

    python3 tests/browsers/data/make_chromium_extension_fixtures.py
"""

import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from chromium_devtools import BROWSER, Chromium  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# How long the browser is left running for the extension to be installed and its worker to run.
INSTALL_SECONDS = 5


def public_key(key_file):
    return subprocess.run(["openssl", "pkey", "-in", key_file, "-pubout", "-outform", "DER"],
                          capture_output=True, check=True).stdout


def extension_id(key_file):
    """The first 32 hex digits of the key's SHA-256, each digit 0-f written as a letter a-p."""
    digest = hashlib.sha256(public_key(key_file)).hexdigest()[:32]
    return "".join(chr(ord("a") + int(digit, 16)) for digit in digest)


def write_extension(folder, key_file=None):
    """A Manifest V3 extension with a service worker; with `key_file`, its public key in the
    manifest, as an unpacked extension carries its id."""
    os.makedirs(folder)
    manifest = {"manifest_version": 3, "name": "Stand-in", "version": "1.0",
                "background": {"service_worker": "worker.js"}, "permissions": ["bookmarks"]}
    if key_file:
        manifest["key"] = base64.b64encode(public_key(key_file)).decode()
    with open(os.path.join(folder, "manifest.json"), "w") as file:
        json.dump(manifest, file)
    with open(os.path.join(folder, "worker.js"), "w") as file:
        file.write("chrome.runtime.onInstalled.addListener(() => {});\n")


def run_browser(user_data, switches, then=None):
    with Chromium(user_data, switches) as browser:
        time.sleep(INSTALL_SECONDS)
        if then:
            then(browser)


def keep(user_data, name):
    shutil.copyfile(os.path.join(user_data, "Default", "Preferences"),
                    os.path.join(HERE, name + ".json"))


def disable(browser, ext_id):
    page = browser._call("Target.createTarget", {"url": "chrome://extensions"})
    session = browser._call("Target.attachToTarget",
                            {"targetId": page["targetId"], "flatten": True})["sessionId"]
    time.sleep(1)
    result = browser._call("Runtime.evaluate", {
        "expression": "chrome.management.setEnabled(%s, false).then(() => 'done')" %
                      json.dumps(ext_id), "awaitPromise": True, "returnByValue": True}, session)
    if result.get("result", {}).get("value") != "done":
        raise RuntimeError("the extension was not disabled: %s" % result)


def forced(folder, key_file, ext_id):
    """Packs the extension as a CRX, offers it through an update manifest and has the policy
    force-install it, inside a private mount namespace (this script again, with --forced)."""
    packed = os.path.join(folder, "packed")
    write_extension(packed)
    subprocess.run([BROWSER, "--no-sandbox", "--headless=new",
                    "--user-data-dir=" + os.path.join(folder, "pack-profile"),
                    "--pack-extension=" + packed, "--pack-extension-key=" + key_file],
                   capture_output=True, check=True)
    with open(os.path.join(folder, "updates.xml"), "w") as file:
        file.write("<?xml version='1.0' encoding='UTF-8'?>\n"
                   "<gupdate xmlns='http://www.google.com/update2/response' protocol='2.0'>\n"
                   "  <app appid='%s'>\n"
                   "    <updatecheck codebase='file://%s.crx' version='1.0' />\n"
                   "  </app>\n</gupdate>\n" % (ext_id, packed))
    etc = os.path.join(folder, "etc-chromium")
    shutil.copytree("/etc/chromium", etc)
    os.makedirs(os.path.join(etc, "policies", "managed"), exist_ok=True)
    with open(os.path.join(etc, "policies", "managed", "stand-in.json"), "w") as file:
        json.dump({"ExtensionInstallForcelist":
                   ["%s;file://%s" % (ext_id, os.path.join(folder, "updates.xml"))]}, file)
    subprocess.run(["unshare", "-m", "sh", "-c",
                    'mount --make-rprivate / && mount --bind "$1" /etc/chromium && '
                    'exec "$2" "$3" --forced "$4"', "sh", etc, sys.executable,
                    os.path.abspath(__file__), os.path.join(folder, "forced")], check=True)


def main():
    if sys.argv[1:2] == ["--forced"]:
        run_browser(sys.argv[2], ())
        return
    with tempfile.TemporaryDirectory() as folder:
        key_file = os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                        "rsa_keygen_bits:2048", "-out", key_file], capture_output=True, check=True)
        ext_id = extension_id(key_file)
        unpacked = os.path.join(folder, "unpacked")
        write_extension(unpacked, key_file)

        run_browser(os.path.join(folder, "loaded"), ("--load-extension=" + unpacked,))
        keep(os.path.join(folder, "loaded"), "chromium-preferences-extension-loaded")
        run_browser(os.path.join(folder, "disabled"), ("--load-extension=" + unpacked,),
                    lambda browser: disable(browser, ext_id))
        keep(os.path.join(folder, "disabled"), "chromium-preferences-extension-disabled")
        forced(folder, key_file, ext_id)
        keep(os.path.join(folder, "forced"), "chromium-preferences-extension-forced")
        with open(os.path.join(HERE, "chromium-extension-id.txt"), "w") as file:
            file.write(ext_id + "\n")
    for name in ("loaded", "disabled", "forced"):
        with open(os.path.join(HERE, "chromium-preferences-extension-%s.json" % name)) as file:
            settings = json.load(file)["extensions"]["settings"]
        if ext_id not in settings:
            raise RuntimeError("the browser recorded no extension %s in the %s profile" %
                               (ext_id, name))


if __name__ == "__main__":
    main()
