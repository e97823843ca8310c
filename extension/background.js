// Routes the browser's bookmarks through the Mirel caching network, or takes the routing out
// again, as the administrator's setting says. The rule lives in the native host
// net.mirel.vostrane (docs/native-host.md): this worker only walks the bookmarks, asks the host
// for each address's new form, makes the changes through the bookmarks API and tells the host
// what the browser did with each.
//
// Every pass is idempotent: an address already in the setting's form is kept. A pass cut short
// (the host or the browser killed) leaves each bookmark either changed or not, and the next pass
// (at the next start, or the retry after a failed port) finishes the work.

// Chromium and Firefox differ here only: their namespace (Firefox has both), and in the
// manifest, where Chromium runs this as a service worker and Firefox as a background script.
const api = globalThis.browser ?? globalThis.chrome;

const HOST = "net.mirel.vostrane";
// Batches far below the host's limit of 1 MiB a message and 2,000 bookmarks.
const BATCH_COUNT = 500;
const BATCH_BYTES = 256 * 1024;
// After a pass that failed (no host, the port closed): a few more tries, then the next event.
const RETRY_DELAYS_MS = [1000, 5000, 30000];
// Bookmarks created or changed in a burst (an import, a sync) go in one pass.
const GATHER_MS = 100;

const encoder = new TextEncoder();

// Bookmarks this worker changed, by id, with the address it gave them: their own onChanged is
// no news.
const ownChanges = new Map();

// The work asked for and not yet begun: a pass over every bookmark, or over these ids.
let wholeTreeAsked = false;
const idsAsked = new Set();
let running = false;
let gatherTimer = null;
let retryTimer = null;
let failures = 0;
let importing = false;

function randomToken(bytes) {
  const values = crypto.getRandomValues(new Uint8Array(bytes));
  return Array.from(values, (v) => v.toString(16).padStart(2, "0")).join("");
}

// The token that names this profile's report: made once, kept with the extension.
async function profileToken() {
  const { profile } = await api.storage.local.get("profile");
  if (typeof profile === "string" && /^[A-Za-z0-9_-]{1,64}$/.test(profile)) return profile;
  const made = randomToken(16);
  await api.storage.local.set({ profile: made });
  return made;
}

// A browser that has just started, or installed the extension, hands the policy to its managed
// storage only seconds later (about 3 s in Chromium 156), with a storage.onChanged. A pass at the
// start waits for it, or for SETTING_WAIT_MS to show there is none, so that a "revert" or "off"
// setting is never taken for the default meanwhile.
const SETTING_WAIT_MS = 10000;
let settingArrived = Promise.resolve();

function waitForSetting() {
  settingArrived = new Promise((resolve) => {
    const timer = setTimeout(resolve, SETTING_WAIT_MS);
    const arrived = () => {
      clearTimeout(timer);
      resolve();
    };
    api.storage.onChanged.addListener((changes, area) => {
      if (area === "managed") arrived();
    });
    api.storage.managed.get("direction").then(
      ({ direction }) => direction !== undefined && arrived(),
      arrived
    );
  });
}

// The administrator's direction: "convert" unless the policy says "revert" or "off".
async function direction() {
  await settingArrived;
  try {
    const { direction } = await api.storage.managed.get("direction");
    return direction === "revert" || direction === "off" ? direction : "convert";
  } catch {
    // No policy at all (Firefox without a managed storage manifest).
    return "convert";
  }
}

// One port to the host for one pass: each message sent gets the next reply.
function openHost() {
  const port = api.runtime.connectNative(HOST);
  const waiting = [];
  let closed = null;
  port.onMessage.addListener((reply) => waiting.shift()?.resolve(reply));
  port.onDisconnect.addListener(() => {
    closed = new Error(api.runtime.lastError?.message ?? port.error?.message ?? "host closed");
    for (const call of waiting.splice(0)) call.reject(closed);
  });
  return {
    ask(message) {
      if (closed) return Promise.reject(closed);
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        port.postMessage(message);
      });
    },
    close() {
      port.disconnect();
    },
  };
}

// Every bookmark under `nodes` (folders are walked, not sent), with the folders that hold it.
// Firefox gives its separators an address ("data:"): they are no bookmarks.
function collect(nodes, folders, wanted, into) {
  for (const node of nodes) {
    if (node.children) {
      const inner = node.title ? [...folders, node.title] : folders;
      collect(node.children, inner, wanted, into);
    } else if (node.url !== undefined && node.type !== "separator" &&
               (!wanted || wanted.has(node.id))) {
      const entry = { id: node.id, url: node.url, name: node.title ?? "", folders };
      if (node.unmodifiable === "managed") entry.managed = true;
      into.push(entry);
    }
  }
  return into;
}

function* batches(bookmarks) {
  let batch = [];
  let bytes = 0;
  for (const bookmark of bookmarks) {
    const size = encoder.encode(JSON.stringify(bookmark)).length + 1;
    if (batch.length && (batch.length >= BATCH_COUNT || bytes + size > BATCH_BYTES)) {
      yield batch;
      batch = [];
      bytes = 0;
    }
    batch.push(bookmark);
    bytes += size;
  }
  if (batch.length) yield batch;
}

// Makes the changes the host gave, all of one batch at once, and says what became of each.
async function apply(results) {
  const changes = results.filter((result) => result.action === "change");
  return Promise.all(
    changes.map(async ({ id, url }) => {
      ownChanges.set(id, url);
      try {
        await api.bookmarks.update(id, { url });
        return { id, ok: true };
      } catch (error) {
        ownChanges.delete(id);
        return { id, ok: false, error: String(error?.message ?? error) };
      }
    })
  );
}

// Firefox's own name for this extension in the profile it runs in (the host finds the profile by
// it, and its tags there); none in Chromium.
const FIREFOX_UUID = /^moz-extension:\/\/([^/]+)\//.exec(api.runtime.getURL(""))?.[1];

// One pass over `wanted` bookmark ids, or over all of them when null.
async function pass(wanted) {
  const way = await direction();
  if (way === "off") return;
  const bookmarks = collect(await api.bookmarks.getTree(), [], wanted, []);
  if (!bookmarks.length) return;
  const profile = await profileToken();
  const passToken = `${Date.now().toString(36)}-${randomToken(4)}`;
  const host = openHost();
  // The host routes the next batch while the browser makes this batch's changes, and the
  // outcomes go without waiting for their receipts: the host answers in order, so the browser
  // is kept busy with updates instead of waiting for the host. A reply asked for ahead is
  // awaited later, or lost with the port when the pass fails.
  const ahead = (message) => {
    const reply = host.ask(message);
    reply.catch(() => {});
    return reply;
  };
  const route = (batch) =>
    ahead({ type: "route", direction: way, profile, pass: passToken, bookmarks: batch,
            ...(FIREFOX_UUID && { addon_uuid: FIREFOX_UUID }) });
  const receipts = [];
  try {
    const queue = batches(bookmarks);
    let next = queue.next();
    let routed = next.done ? null : route(next.value);
    while (routed) {
      const reply = await routed;
      next = queue.next();
      routed = next.done ? null : route(next.value);
      // Until the host knows the profile's tags nothing is changed: the pass is tried again.
      if (reply.code === "tags_unknown") throw new Error(reply.message);
      // A batch the host would not take is left as it is; the next batches go on.
      if (reply.type !== "route") {
        console.warn("Vostrane: the host refused a batch:", reply.code, reply.message);
        continue;
      }
      const outcomes = await apply(reply.results);
      if (outcomes.length) receipts.push(ahead({ type: "outcome", pass: passToken, outcomes }));
    }
    await Promise.all(receipts);
    await host.ask({ type: "summary", pass: passToken });
  } finally {
    host.close();
  }
}

async function runPasses() {
  running = true;
  try {
    while (wholeTreeAsked || idsAsked.size) {
      const wanted = wholeTreeAsked ? null : new Set(idsAsked);
      wholeTreeAsked = false;
      idsAsked.clear();
      try {
        await pass(wanted);
        failures = 0;
      } catch (error) {
        console.warn("Vostrane: the pass failed:", error?.message ?? error);
        if (failures < RETRY_DELAYS_MS.length) {
          clearTimeout(retryTimer);
          retryTimer = setTimeout(() => ask(null), RETRY_DELAYS_MS[failures++]);
        }
      }
    }
  } finally {
    running = false;
  }
}

// Asks for a pass over `id`'s bookmark, or over every bookmark when `id` is null.
function ask(id) {
  if (id === null) wholeTreeAsked = true;
  else idsAsked.add(id);
  if (running || gatherTimer) return;
  // A pass over every bookmark takes in whatever comes meanwhile: it need not wait.
  gatherTimer = setTimeout(
    () => {
      gatherTimer = null;
      if (!running) runPasses();
    },
    id === null ? 0 : GATHER_MS
  );
}

api.runtime.onInstalled.addListener(() => {
  waitForSetting();
  ask(null);
});
api.runtime.onStartup.addListener(() => {
  waitForSetting();
  ask(null);
});
api.bookmarks.onCreated.addListener((id, node) => {
  if (node.url !== undefined && !importing) ask(id);
});
api.bookmarks.onChanged.addListener((id, change) => {
  if (change.url === undefined || importing) return;
  if (ownChanges.get(id) === change.url) {
    ownChanges.delete(id);
    return;
  }
  ask(id);
});
// An import makes its bookmarks in a burst: one pass over everything once it ends.
api.bookmarks.onImportBegan?.addListener(() => {
  importing = true;
});
api.bookmarks.onImportEnded?.addListener(() => {
  importing = false;
  ask(null);
});
api.storage.onChanged.addListener((changes, area) => {
  if (area === "managed" && "direction" in changes) ask(null);
});
