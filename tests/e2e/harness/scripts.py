"""A test's own script in a fixture page, and raw calls to the bridge.

The page API only ever sends well-formed calls. A hostile page is not bound to
it: it can dispatch any "velquor-bridge-call" event on its own window, post
messages to any window it can reach, and send requests anywhere. These
helpers let a test do exactly that from inside a real page.
"""

import json

# rawCall(detail, ms) in the page: one bridge call event with any detail, and
# the reply that came back for its id, or {timeout: true}.
RAW_CALL_JS = """
function rawCall(detail, ms) {
  const id = detail !== null && typeof detail === 'object' ? detail.id : undefined;
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve({ timeout: true }), ms);
    const listener = (event) => {
      const text = String(event.detail);
      const cut = text.indexOf(':');
      if (Number(text.slice(0, cut)) !== id) return;
      clearTimeout(timer);
      window.removeEventListener('velquor-bridge-reply', listener);
      resolve({ reply: JSON.parse(text.slice(cut + 1)) });
    };
    window.addEventListener('velquor-bridge-reply', listener);
    window.dispatchEvent(new CustomEvent('velquor-bridge-call', { detail }));
  });
}
"""


def run(page, source, timeout=60):
    """Runs source as the body of an async function in the page.

    The script sees the page API as `api` (undefined where there is none).
    Returns the Answer its promise settled with.
    """
    return page.site.instruct(page, {"op": "run", "source": source}, timeout)


class RawReply:
    """What a raw bridge call got back: the reply object, or nothing in time."""

    def __init__(self, value):
        self.timed_out = bool(value.get("timeout"))
        self.body = value.get("reply")

    @property
    def ok(self):
        return isinstance(self.body, dict) and "ok" in self.body

    @property
    def err(self):
        return self.body.get("err") if isinstance(self.body, dict) else None

    def __repr__(self):
        text = json.dumps(self.body)
        return f"<RawReply timed_out={self.timed_out} body={text[:200]!r}>"


_next_id = [1_000_000_000]


def raw_call(page, detail_js, ms=3000, timeout=120):
    """Dispatches one call event in the page; detail_js is a JS expression.

    A number id is added to an object detail unless it has one, so that the
    reply can be matched; the detail is built inside the page, so a test can
    send megabytes without shipping them through the fixture server.
    """
    _next_id[0] += 1
    source = (RAW_CALL_JS + f"const detail = ({detail_js});\n"
              f"if (detail !== null && typeof detail === 'object' && !('id' in detail)) "
              f"detail.id = {_next_id[0]};\n"
              f"return await rawCall(detail, {int(ms)});")
    answer = run(page, source, timeout)
    if not answer.ok:
        raise AssertionError(f"the page could not make the call: {answer}")
    return RawReply(answer.value)
