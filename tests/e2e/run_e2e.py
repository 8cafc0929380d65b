#!/usr/bin/python3
"""Runs the end-to-end suite against a built velquor executable.

Usage:
  /usr/bin/python3 tests/e2e/run_e2e.py --velquor BUILD/src/platform/gtk/velquor --port 18765
      [--artifacts DIR] [-k PATTERN ...]

The executable must have been built with
-DVELQUOR_SITE_ORIGIN=http://www.velquor.localhost:PORT, because the fixture
site answers on that port and the shell only trusts its built-in origin.
Only Debian's interpreter has the modules the harness needs (python3-gi,
python3-dbusmock, python3-xlib), so run it with /usr/bin/python3.
"""

import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velquor", required=True, help="path of the built velquor executable")
    parser.add_argument("--port", type=int, default=18765,
                        help="port of VELQUOR_SITE_ORIGIN the executable was built with")
    parser.add_argument("--artifacts", help="where screenshots and logs of failures go")
    parser.add_argument("--source-dir", help="project source tree, for the bad-origin build")
    parser.add_argument("--bad-origin-build-dir",
                        help="build directory for the executable with an unparsable origin")
    parser.add_argument("--cmake", help="cmake executable for the bad-origin build")
    parser.add_argument("-k", dest="patterns", action="append", default=[],
                        help="only run tests whose id contains this (repeatable)")
    parser.add_argument("--skip", dest="skips", action="append", default=[],
                        help="leave out tests whose id contains this (repeatable)")
    args = parser.parse_args()

    os.environ["VELQUOR_E2E_BINARY"] = os.path.abspath(args.velquor)
    os.environ["VELQUOR_E2E_PORT"] = str(args.port)
    if args.artifacts:
        os.environ["VELQUOR_E2E_ARTIFACTS"] = os.path.abspath(args.artifacts)
    if args.source_dir:
        os.environ["VELQUOR_E2E_SOURCE_DIR"] = os.path.abspath(args.source_dir)
    if args.cmake:
        os.environ["VELQUOR_E2E_CMAKE"] = args.cmake
    if args.bad_origin_build_dir:
        os.environ["VELQUOR_E2E_BAD_ORIGIN_BUILD_DIR"] = os.path.abspath(args.bad_origin_build_dir)

    sys.path.insert(0, HERE)
    discovered = unittest.TestLoader().discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    suite = unittest.TestSuite(
        test for test in _flatten(discovered)
        if (not args.patterns or any(p in test.id() for p in args.patterns))
        and not any(s in test.id() for s in args.skips))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def _flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _flatten(item)
        else:
            yield item


if __name__ == "__main__":
    sys.exit(main())
