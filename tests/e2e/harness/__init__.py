"""Harness for the end-to-end tests of the velquor binary.

It runs the real shell under Xvfb and openbox, on a private D-Bus session with
a recording notification server, against a fixture site on loopback.
"""
