"""Helpers of the page-operation tests: pages in main and a pop-out, the
page's listeners, and calls made in a page."""

import json

from harness import scripts
from harness.wait import wait_until


def chart_url(case, sym):
    return case.url(f"/quote/{sym}?desktop=1&chartonly=1")


def main_and_popout(case):
    """The dashboard in main and a chart page in aux-1, as (name, page) pairs."""
    answer = case.main.invoke("open_chart", sym="AAPL")
    case.assertTrue(answer.ok, answer)
    chart = case.site.wait_page(chart_url(case, "AAPL"))
    return [("main", case.main), ("aux-1", chart)]


def call(page, name, args=None):
    """window.velquorDesktop.invoke(name, args) in the page: its Answer."""
    return page.invoke(name, args if args is not None else {})


def value(case, page, name, args=None):
    """The answer's value; fails the test when the call was rejected."""
    answer = call(page, name, args)
    case.assertTrue(answer.ok, f"{name} {args}: {answer}")
    return answer.value


def error(page, name, args=None):
    answer = call(page, name, args)
    return None if answer.ok else answer.error


def listen(case, page, event, kind):
    """Registers a listener that keeps what it hears in the page."""
    answer = scripts.run(page, f"""
        window.__heard = window.__heard || [];
        return await api.listen({json.dumps(event)},
                                (e) => window.__heard.push(e), {json.dumps(kind)});""")
    case.assertTrue(answer.ok, answer)
    return answer.value


def heard(page):
    answer = scripts.run(page, "return window.__heard || [];")
    return answer.value if answer.ok else []


def wait_heard(page, count, what):
    return wait_until(lambda: (lambda h: h if len(h) >= count else None)(heard(page)), what)


def reload(case, page):
    """Reloads the page and returns the new document's page."""
    mark = case.site.mark()
    page.navigate(page.location)
    fresh = case.site.wait_page(page.location, since=mark)
    if page is case.main:
        case.main = fresh
    return fresh


def foreign_page(case):
    """Main shown at another origin; the caller goes back with go_back()."""
    mark = case.site.mark()
    url = case.site.foreign + "/dashboard?desktop=1"
    case.main.navigate(url)
    return case.site.wait_page(url, since=mark)


def go_back(case, page):
    mark = case.site.mark()
    url = case.url("/dashboard?desktop=1")
    page.navigate(url)
    case.main = case.site.wait_page(url, since=mark)
    return case.main
