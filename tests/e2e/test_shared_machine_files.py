"""Files on a machine shared with other users: the debug log and the profile.

The debug log lives in the temporary directory, where another local user can
put anything at its name before the shell starts. Whatever is there, the
shell starts and serves the site, writes no line anywhere but to a regular
file of its own user, and leaves the planted thing as it was.

The web profile (cookies, storage, cache) is the user's alone at every start:
looser directories are tightened, the cookie store is 0600, and a profile
directory that is a link or belongs to someone else stops the start with the
fatal message.

Files of another user need root to make; those rows are skipped otherwise.
"""

import os
import stat
import unittest

from harness.faults import APP_ID, FATAL_PREFIX, FaultCase
from harness.shell import BANNER, popout_title, private_env
from harness.site import Answer
from harness.wait import wait_until

NULL = Answer(ok=True, value=None)
LOG_NAME = "velquor-debug.log"
OTHER_USER = 65534  # nobody
IS_ROOT = os.geteuid() == 0


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class DebugLogInASharedDirectory(FaultCase):
    def test_only_an_own_regular_file_gets_lines(self):
        def plant_link(tmp):
            victim = os.path.join(self.workdir, f"victim-{os.path.basename(os.path.dirname(tmp))}")
            with open(victim, "w", encoding="utf-8") as f:
                f.write("untouched\n")
            os.symlink(victim, os.path.join(tmp, LOG_NAME))
            return lambda: (self.assertEqual(read(victim), "untouched\n"),
                            self.assertTrue(os.path.islink(os.path.join(tmp, LOG_NAME))))

        def plant_fifo(tmp):
            os.mkfifo(os.path.join(tmp, LOG_NAME), 0o666)
            return lambda: self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(tmp, LOG_NAME)).st_mode))

        def plant_foreign_file(tmp):
            path = os.path.join(tmp, LOG_NAME)
            with open(path, "w", encoding="utf-8") as f:
                f.write("theirs\n")
            os.chmod(path, 0o666)
            os.chown(path, OTHER_USER, OTHER_USER)
            return lambda: (self.assertEqual(read(path), "theirs\n"),
                            self.assertEqual(mode_of(path), 0o666))

        def plant_directory(tmp):
            os.mkdir(os.path.join(tmp, LOG_NAME))
            return lambda: self.assertEqual(os.listdir(os.path.join(tmp, LOG_NAME)), [])

        def plant_nothing(tmp):
            path = os.path.join(tmp, LOG_NAME)

            def check():
                self.assertEqual(mode_of(path), 0o600)
                lines = [line.split("] ", 1)[1] for line in read(path).splitlines()]
                self.assertEqual(lines[0], BANNER)
                self.assertIn("open_chart: AAPL", lines)
            return check

        rows = [("symbolic link", plant_link, True),
                ("FIFO", plant_fifo, True),
                ("file of another user", plant_foreign_file, IS_ROOT),
                ("directory", plant_directory, True),
                ("nothing", plant_nothing, True)]
        bus = self.start_bus()
        self.start_notifications(bus)
        for number, (name, plant, possible) in enumerate(rows, start=1):
            with self.subTest(at_the_name=name):
                if not possible:
                    self.skipTest(f"{name}: needs root to set up")
                run_dir = os.path.join(self.workdir, f"run-{number}")
                tmp = os.path.join(run_dir, "shared-tmp")
                os.makedirs(tmp)
                os.chmod(tmp, 0o1777)
                check = plant(tmp)
                # The shell starts (a FIFO used to hold it at the boot banner)
                # and serves the site.
                shell, main = self.start_shell(bus.address, workdir=run_dir, TMPDIR=tmp)
                self.assertEqual(main.invoke("open_chart", sym="AAPL"), NULL)
                shell.wait_window(popout_title("AAPL"))
                self.assertEqual(main.invoke("list_charts"), Answer(ok=True, value=["AAPL"]))
                check()
                self.assertTrue(shell.alive(), shell.stderr())
                self._stop_shell(shell)
                wait_until(lambda: not bus.has_owner(APP_ID), "the application id to be free")


class PrivateProfile(FaultCase):
    def profile_dirs(self, env):
        return (os.path.join(env["XDG_DATA_HOME"], APP_ID),
                os.path.join(env["XDG_CACHE_HOME"], APP_ID))

    def test_profile_is_the_users_alone_at_every_start(self):
        bus = self.start_bus()
        self.start_notifications(bus)
        env = private_env(self.workdir, self.env.display.name, bus.address)
        data, cache = self.profile_dirs(env)
        # Left loose by an older version, or by hand.
        os.makedirs(data)
        os.makedirs(cache)
        os.chmod(data, 0o755)
        os.chmod(cache, 0o777)
        cookies = os.path.join(data, "cookies.sqlite")

        shell, main = self.start_shell(bus.address)
        self.assertEqual((mode_of(data), mode_of(cache)), (0o700, 0o700))
        # The site keeps its login in a cookie; the store stays the user's.
        answer = self.site.instruct(main, {"op": "run", "source":
                                           "document.cookie = 'session=s3cret; max-age=86400';"
                                           "return document.cookie;"})
        self.assertIn("session=s3cret", answer.value)
        wait_until(lambda: os.path.getsize(cookies) > 0, "the cookie store to be written", 60)
        for path in [cookies] + [cookies + s for s in ("-journal", "-wal", "-shm")
                                 if os.path.exists(cookies + s)]:
            self.assertEqual(mode_of(path), 0o600, path)
        self._stop_shell(shell)
        wait_until(lambda: not bus.has_owner(APP_ID), "the application id to be free")

        # Loosened while the shell was not running: tightened at the next start.
        os.chmod(data, 0o750)
        os.chmod(cookies, 0o644)
        shell, main = self.start_shell(bus.address)
        self.assertEqual((mode_of(data), mode_of(cookies)), (0o700, 0o600))
        self.assertEqual(main.invoke("list_charts"), Answer(ok=True, value=[]))

    def test_a_profile_that_cannot_be_made_private_stops_the_start(self):
        def link(path):
            elsewhere = path + "-elsewhere"
            os.makedirs(elsewhere, mode=0o700)
            os.symlink(elsewhere, path)
            return "is a symbolic link"

        def foreign(path):
            os.makedirs(path, mode=0o700)
            os.chown(path, OTHER_USER, OTHER_USER)
            return "belongs to another user"

        rows = [("data directory is a link", 0, link, True),
                ("cache directory is a link", 1, link, True),
                ("data directory of another user", 0, foreign, IS_ROOT)]
        bus = self.start_bus()
        self.start_notifications(bus)
        for number, (name, which, make, possible) in enumerate(rows, start=1):
            with self.subTest(profile=name):
                if not possible:
                    self.skipTest(f"{name}: needs root to set up")
                env = private_env(os.path.join(self.workdir, f"run-{number}"),
                                  self.env.display.name, bus.address)
                path = self.profile_dirs(env)[which]
                os.makedirs(os.path.dirname(path), exist_ok=True)
                reason = make(path)
                status, stderr = self.run_launch(env)
                self.assertEqual(status, 101, stderr)
                lines = [line for line in stderr.splitlines() if line.startswith(FATAL_PREFIX)]
                self.assertEqual(len(lines), 1, stderr)
                self.assertIn(path, lines[0])
                self.assertTrue(lines[0].endswith(reason), lines[0])
                if make is link:
                    self.assertEqual(os.listdir(path + "-elsewhere"), [], "wrote through the link")
                wait_until(lambda: not bus.has_owner(APP_ID), "the application id to be free")


if __name__ == "__main__":
    unittest.main()
