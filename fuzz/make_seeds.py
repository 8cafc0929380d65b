"""Writes seed corpora for the fuzz targets from the URL test data and the
shell's own tables of commands, links and payloads."""
import hashlib
import json
import os
import sys

testdata, out = sys.argv[1], sys.argv[2]


def write(target, text):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    data = text.encode("utf-8", "surrogatepass")
    with open(os.path.join(d, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def load(name):
    path = os.path.join(testdata, name)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return json.load(f)


for entry in load("urltestdata.json"):
    if isinstance(entry, dict):
        base = entry.get("base") or ""
        write("url_parse", entry["input"] + ("\n" + base if base else ""))
        write("links", entry["input"])

for entry in load("urlpatterntestdata.json"):
    pattern = entry.get("pattern") or []
    inputs = entry.get("inputs") or []
    if pattern and isinstance(pattern[0], str) and inputs and isinstance(inputs[0], str):
        write("url_pattern", pattern[0] + "\n" + inputs[0])

for p in ["https://www.velquor.ai/*\nhttps://www.velquor.ai/dashboard?desktop=1", "mailto:*\nmailto:a@b.test",
          "aux-*\naux-1", "main\nMain", "https://*\nhttps://evil.test:8443/"]:
    write("url_pattern", p)

for command in ["open_chart", "list_charts", "event.emit", "Open_chart", ""]:
    for window in ["main", "aux-2", "Main", "aux-"]:
        for url in ["https://www.velquor.ai/dashboard?desktop=1", "https://velquor.ai/",
                    "velquor-app://localhost/blank.html", "https://www.velquor.ai@evil.test/",
                    "blob:https://www.velquor.ai/x", "http://www.velquor.ai/"]:
            write("access_check", "\n".join([command, window, window, url]))

# origin, window, top address, operation, name, flags, body
for facts in ["https://www.velquor.ai\nmain\nhttps://www.velquor.ai/dashboard?desktop=1",
              "https://evil.test\nmain\nhttps://www.velquor.ai/dashboard?desktop=1",
              "null\naux-2\nhttps://www.velquor.ai/quote/X", "velquor-app://localhost\naux-1\nvelquor-app://localhost/blank.html"]:
    for call in ['invoke\nopen_chart\n\n{"sym":"AAPL"}', 'invoke\nopen_chart\n\n{"sym":42}',
                 'invoke\nmx_toast\n\n{"title":"t","body":"b","url":"/x"}', 'invoke\nlist_charts\no\n',
                 'emit\nmx-open-panel\n\n{"kind":"news"}', 'open\nhttps://example.test/\ng\n',
                 'current-link\n\n\n', 'launch\nlist_charts\n\n{}', 'invoke\nopen_chart\n\n[[[[[[]]]]]]']:
        write("dispatch", facts + "\n" + call)

for link in ["velquor://quote/AAPL", "velquor://quote/brk.b/", "velquor://NEWS", "velquor:AAPL",
             "velquor:///news", "VELQUOR://quote/msft", "velquor://quote/%24%24", "velquor://scanner//a//b//",
             '["velquor://quote/AAPL","velquor://news"]', "velquor://quote/AAPL\0velquor://news"]:
    write("links", link)
