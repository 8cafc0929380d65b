"""A test's own script in a fixture page, and raw requests to the bridge.

The page API only ever sends well-formed calls. A hostile page is not bound to
it: it can post anything to the bridge's endpoint with fetch, from any frame.
These helpers let a test do exactly that from inside a real page, so the
request carries the Origin header the engine sets for that document.
"""

import json

BRIDGE_ENDPOINT = "velquor-ipc://bridge/"

# rawPost(operation, body, method) in the page: one fetch to the bridge, and
# what came back (status and text), or the reason the fetch itself failed.
RAW_POST_JS = """
async function rawPost(operation, body, method) {
  try {
    const init = { method: method || 'POST', cache: 'no-store', credentials: 'omit' };
    if (init.method === 'POST') init.body = body;
    const response = await fetch('%s' + operation, init);
    return { status: response.status, text: await response.text() };
  } catch (e) {
    return { status: 0, failure: String(e) };
  }
}
""" % BRIDGE_ENDPOINT


def run(page, source, timeout=60):
    """Runs source as the body of an async function in the page.

    The script sees the page API as `api` (undefined where there is none).
    Returns the Answer its promise settled with.
    """
    return page.site.instruct(page, {"op": "run", "source": source}, timeout)


class RawReply:
    """What a raw bridge request got: HTTP status and decoded body, or a failure."""

    def __init__(self, value):
        self.status = value.get("status", 0)
        self.text = value.get("text")
        self.failure = value.get("failure")
        try:
            self.body = json.loads(self.text) if self.text else None
        except ValueError:
            self.body = None

    @property
    def err(self):
        return self.body.get("err") if isinstance(self.body, dict) else None

    def __repr__(self):
        text = self.text if self.text is None or len(self.text) < 200 else self.text[:200] + "…"
        return f"<RawReply status={self.status} text={text!r} failure={self.failure!r}>"


def raw_post(page, operation, body_js, method="POST", timeout=120):
    """Posts to the bridge from the page; body_js is a JS expression for the body.

    The body is built inside the page, so a test can send megabytes or deep
    nesting without shipping them through the fixture server.
    """
    source = (RAW_POST_JS + f"return await rawPost({json.dumps(operation)}, ({body_js}), "
              f"{json.dumps(method)});")
    answer = run(page, source, timeout)
    if not answer.ok:
        raise AssertionError(f"the page could not run the request: {answer}")
    return RawReply(answer.value)


def raw_post_from_child_frame(page, frame_kind, operation, body_js):
    """Posts to the bridge from a frame the page makes, of an opaque origin.

    frame_kind is "sandboxed" (a srcdoc frame with only allow-scripts) or
    "data" (a data: URL document). The frame reports back by postMessage,
    since it cannot reach the fixture server's records itself.
    """
    inner = (RAW_POST_JS + f"rawPost({json.dumps(operation)}, ({body_js}))"
             ".then((r) => parent.postMessage({ fromProbe: true, reply: r }, '*'));")
    source = """
const html = '<!doctype html><script>' + %s + '<' + '/script>';
const frame = document.createElement('iframe');
if (%s === 'sandboxed') {
  frame.sandbox = 'allow-scripts';
  frame.srcdoc = html;
} else {
  frame.src = 'data:text/html;charset=utf-8,' + encodeURIComponent(html);
}
const reply = new Promise((resolve) => {
  window.addEventListener('message', (event) => {
    if (event.source === frame.contentWindow && event.data && event.data.fromProbe)
      resolve(event.data.reply);
  });
});
document.body.appendChild(frame);
try {
  return await reply;
} finally {
  frame.remove();
}
""" % (json.dumps(inner), json.dumps(frame_kind))
    answer = run(page, source)
    if not answer.ok:
        raise AssertionError(f"the {frame_kind} frame did not report back: {answer}")
    return RawReply(answer.value)
