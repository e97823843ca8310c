"""The extension and its native host set up for one test's browser. For Chromium: a throwaway key
and the id that follows from it, a copy of extension/ that carries the key, the host program with
its manifest beside it, and the manifest registered in the User Data folder, where the browser
looks for a user's own hosts. For Firefox: the add-on id the manifest fixes, extension/ packed as
an XPI, the host with Firefox's manifest beside it, registered in a home folder of the test's
own. Nothing is written outside the test's folder.
"""

import base64
import glob
import hashlib
import json
import os
import shutil
import subprocess
import zipfile

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXTENSION_SOURCE = os.path.join(REPOSITORY, "extension")
HOST_NAME = "net.mirel.vostrane"
MANIFEST_NAME = HOST_NAME + ".json"
# Firefox's own manifest, beside the host (on Linux Firefox looks it up as MANIFEST_NAME).
FIREFOX_MANIFEST_NAME = HOST_NAME + ".firefox.json"


def make_key(folder):
    """A new RSA key in `folder`; returns (the private key's PEM file, the public key's DER)."""
    key = os.path.join(folder, "extension-key.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                    "-out", key], check=True, capture_output=True)
    public = subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-outform", "DER"],
                            check=True, capture_output=True).stdout
    return key, public


def extension_id(public_der):
    """The id the browsers give an extension signed by this key: the first 32 hex digits of the
    public key's SHA-256, each digit 0-f written as a letter a-p."""
    digest = hashlib.sha256(public_der).hexdigest()[:32]
    return "".join(chr(ord("a") + int(digit, 16)) for digit in digest)


def copy_extension(folder, public_der, source=EXTENSION_SOURCE):
    """A copy of the extension in `source` (extension/) in `folder`/extension whose manifest
    carries the key."""
    copy = os.path.join(folder, "extension")
    shutil.copytree(source, copy)
    manifest_path = os.path.join(copy, "manifest.json")
    with open(manifest_path, encoding="utf-8") as text:
        manifest = json.load(text)
    manifest["key"] = base64.b64encode(public_der).decode()
    with open(manifest_path, "w", encoding="utf-8") as text:
        json.dump(manifest, text, indent=2)
    return copy


def install_host(folder, host_program, origins):
    """The host program copied into `folder`/host with its manifest beside it, allowing
    `origins`; returns the manifest's path."""
    host_folder = os.path.join(folder, "host")
    os.makedirs(host_folder, exist_ok=True)
    program = os.path.join(host_folder, os.path.basename(host_program))
    shutil.copy2(host_program, program)
    manifest = os.path.join(host_folder, MANIFEST_NAME)
    with open(manifest, "w", encoding="utf-8") as text:
        json.dump({"name": HOST_NAME, "description": "Vostrane", "path": program,
                   "type": "stdio", "allowed_origins": origins}, text, indent=2)
    return manifest


def register_host(user_data, manifest):
    """The host's manifest where Chromium looks for the hosts of the user of `user_data`."""
    hosts = os.path.join(user_data, "NativeMessagingHosts")
    os.makedirs(hosts, exist_ok=True)
    shutil.copy2(manifest, os.path.join(hosts, MANIFEST_NAME))


class ExtensionSetup:
    """Everything one test needs in `folder`: .extension (the folder to load), .id, .key (the
    PEM file, for packing), .state (XDG_STATE_HOME for the host's reports), and for each User
    Data folder, the switches and environment its browser starts with."""

    def __init__(self, folder, host_program):
        self.folder = folder
        self.key, public = make_key(folder)
        self.id = extension_id(public)
        self.origin = "chrome-extension://%s/" % self.id
        self.extension = copy_extension(folder, public)
        self.manifest = install_host(folder, host_program, [self.origin])
        self.state = os.path.join(folder, "state")

    def switches(self, user_data):
        """The browser's switches to load the extension, with its host registered for
        `user_data`."""
        register_host(user_data, self.manifest)
        return ["--load-extension=" + self.extension,
                "--disable-extensions-except=" + self.extension]

    def environment(self):
        return dict(os.environ, XDG_STATE_HOME=self.state)

    def report_lines(self):
        """Every line of every profile's report the host wrote, as objects, file by file."""
        lines = []
        for path in sorted(glob.glob(os.path.join(self.state, "vostrane", "reports", "*.jsonl"))):
            with open(path, encoding="utf-8") as text:
                lines.extend(json.loads(line) for line in text)
        return lines


def addon_id():
    """The add-on id the extension's manifest fixes for Firefox."""
    with open(os.path.join(EXTENSION_SOURCE, "manifest.json"), encoding="utf-8") as text:
        return json.load(text)["browser_specific_settings"]["gecko"]["id"]


def make_xpi(folder):
    """extension/ packed as Firefox takes it, an XPI (a zip of its files), in `folder`."""
    xpi = os.path.join(folder, "vostrane.xpi")
    with zipfile.ZipFile(xpi, "w", zipfile.ZIP_DEFLATED) as packed:
        for name in sorted(os.listdir(EXTENSION_SOURCE)):
            packed.write(os.path.join(EXTENSION_SOURCE, name), name)
    return xpi


class FirefoxExtensionSetup:
    """Everything one Firefox test needs in `folder`: .id (the add-on's), .xpi, the host program
    with Firefox's manifest beside it (and vostrane-cli there, .cli, when given), the manifest
    where Firefox looks for the hosts of the user whose home is .home, and .state for the host's
    reports."""

    def __init__(self, folder, host_program, cli_program=None):
        self.folder = folder
        self.id = addon_id()
        self.extension = EXTENSION_SOURCE
        self.xpi = make_xpi(folder)
        host_folder = os.path.join(folder, "host")
        os.makedirs(host_folder)
        program = os.path.join(host_folder, os.path.basename(host_program))
        shutil.copy2(host_program, program)
        self.cli = None
        if cli_program:
            self.cli = os.path.join(host_folder, os.path.basename(cli_program))
            shutil.copy2(cli_program, self.cli)
        self.manifest = os.path.join(host_folder, FIREFOX_MANIFEST_NAME)
        with open(self.manifest, "w", encoding="utf-8") as text:
            json.dump({"name": HOST_NAME, "description": "Vostrane", "path": program,
                       "type": "stdio", "allowed_extensions": [self.id]}, text, indent=2)
        self.home = os.path.join(folder, "home")
        hosts = os.path.join(self.home, ".mozilla", "native-messaging-hosts")
        os.makedirs(hosts)
        shutil.copy2(self.manifest, os.path.join(hosts, MANIFEST_NAME))
        self.state = os.path.join(folder, "state")

    def environment(self):
        return dict(os.environ, HOME=self.home, XDG_STATE_HOME=self.state)

    def make_profile(self, make):
        """A new profile made by `make` (a function of its path) where Firefox keeps the home's
        profiles, listed in its profiles.ini, where the host looks for the profile the add-on
        runs in; returns its path."""
        firefox = os.path.join(self.home, ".mozilla", "firefox")
        profile = os.path.join(firefox, "test.profile")
        make(profile)
        with open(os.path.join(firefox, "profiles.ini"), "w", encoding="utf-8") as text:
            text.write("[Profile0]\nName=test\nIsRelative=1\nPath=test.profile\nDefault=1\n")
        return profile

    def policies(self, direction):
        """The policies that force-install the unsigned XPI, as on an ESR, with `direction`."""
        return {
            "ExtensionSettings": {self.id: {"installation_mode": "force_installed",
                                            "install_url": "file://" + self.xpi}},
            "Preferences": {"xpinstall.signatures.required": {"Value": False,
                                                              "Status": "locked"}},
            "3rdparty": {"Extensions": {self.id: {"direction": direction}}},
        }

    report_lines = ExtensionSetup.report_lines
