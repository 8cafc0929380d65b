"""Images of pages: made from pixels, encoded bytes and files of the page
image directory, read back, bounded, refused outside their rules, and gone
with the page that made them."""

import base64
import os
import struct
import zlib

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness.case import ShellTestCase  # noqa: E402

import ops_pages as ops  # noqa: E402

PIXELS = bytes([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40])  # 2 x 2


def b64(data):
    return base64.b64encode(data).decode("ascii")


def encoded(kind, width=3, height=2):
    """A real PNG or JPEG file of a plain colour, as the desktop's library writes it."""
    pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, width, height)
    pixbuf.fill(0x336699ff)
    ok, data = pixbuf.save_to_bufferv(kind, [], [])
    assert ok
    return bytes(data)


def png_header_only(width, height):
    """A PNG whose header declares a huge image and holds no pixels."""
    def chunk(tag, body):
        return (struct.pack(">I", len(body)) + tag + body
                + struct.pack(">I", zlib.crc32(tag + body) & 0xffffffff))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0" * 64))


class PageImages(ShellTestCase):
    def image_dir(self):
        return os.path.join(self.shell.env["XDG_DATA_HOME"], "ai.velquor.desktop", "page-images")

    def test_made_from_pixels_bytes_and_files_and_read_back_in_main_and_a_popout(self):
        chart = os.path.join(self.image_dir(), "chart")
        os.makedirs(chart, exist_ok=True)
        with open(os.path.join(chart, "up.png"), "wb") as f:
            f.write(encoded("png", 4, 5))
        for label, page in ops.main_and_popout(self):
            with self.subTest(window=label):
                made = ops.value(self, page, "image.from_pixels", {"rgba": b64(PIXELS), "width": 2, "height": 2})
                self.assertEqual((made["width"], made["height"]), (2, 2))
                self.assertEqual(ops.value(self, page, "image.pixels", {"rid": made["rid"]}), b64(PIXELS))

                cases = [("png", {"bytes": b64(encoded("png"))}, "image.from_bytes", (3, 2)),
                         ("jpeg", {"bytes": b64(encoded("jpeg"))}, "image.from_bytes", (3, 2)),
                         ("file", {"path": "chart/up.png"}, "image.from_file", (4, 5))]
                for what, args, name, size in cases:
                    image = ops.value(self, page, name, args)
                    self.assertEqual(ops.value(self, page, "image.size", {"rid": image["rid"]}),
                                     {"width": size[0], "height": size[1]}, what)
                    pixels = base64.b64decode(ops.value(self, page, "image.pixels", {"rid": image["rid"]}))
                    self.assertEqual(len(pixels), size[0] * size[1] * 4, what)
                    if what == "png":
                        # The colour survives, with full alpha added.
                        self.assertEqual(pixels[:4], bytes([0x33, 0x66, 0x99, 0xff]))
                    self.assertIsNone(ops.error(page, "resource.close", {"rid": image["rid"]}))
                    self.assertEqual(ops.error(page, "image.size", {"rid": image["rid"]}),
                                     f"no image with handle {image['rid']}")

    def test_what_pages_may_not_make_or_read(self):
        os.makedirs(self.image_dir(), exist_ok=True)
        secret = os.path.join(self.workdir, "secret.png")
        with open(secret, "wb") as f:
            f.write(encoded("png"))
        os.symlink(secret, os.path.join(self.image_dir(), "link.png"))
        os.mkfifo(os.path.join(self.image_dir(), "fifo.png"))
        outside = "image files are named relative to the shell's image directory"
        cases = [
            ("image.from_file", {"path": secret}, outside),
            ("image.from_file", {"path": "../../../secret.png"}, outside),
            ("image.from_file", {"path": "link.png"}, "cannot read the image file: Too many levels of symbolic links"),
            ("image.from_file", {"path": "fifo.png"}, "cannot read the image file: not a regular file"),
            ("image.from_file", {"path": "none.png"}, "cannot read the image file: No such file or directory"),
            ("image.from_bytes", {"bytes": b64(b"BM" + b"\0" * 60)}, "cannot read the image: not a PNG or JPEG image"),
            ("image.from_bytes", {"bytes": b64(png_header_only(100000, 100000))}, "cannot read the image: image too large"),
            ("image.from_bytes", {"bytes": "not base64"}, "invalid args for command image.from_bytes: expected base64 text for key bytes"),
            ("image.from_bytes", {}, "invalid args for command image.from_bytes: missing required key bytes"),
            ("image.from_pixels", {"rgba": b64(PIXELS), "width": 3, "height": 2},
             "invalid args for command image.from_pixels: expected width * height * 4 bytes for key rgba"),
            ("image.from_pixels", {"rgba": b64(PIXELS), "width": 5000, "height": 1},
             "invalid args for command image.from_pixels: expected an integer in range for key width"),
            ("image.pixels", {"rid": "1"}, "invalid args for command image.pixels: expected an integer for key rid"),
        ]
        for name, args, message in cases:
            with self.subTest(name=name, args=list(args)):
                self.assertEqual(ops.error(self.main, name, args), message)
        self.assertTrue(self.shell.alive())

    def test_images_go_with_their_page_and_stay_out_of_other_pages_reach(self):
        made = ops.value(self, self.main, "image.from_pixels", {"rgba": b64(PIXELS), "width": 2, "height": 2})
        [_, (_, chart)] = ops.main_and_popout(self)
        self.assertEqual(ops.error(chart, "image.pixels", {"rid": made["rid"]}), f"no image with handle {made['rid']}")
        self.assertEqual(ops.error(chart, "resource.close", {"rid": made["rid"]}),
                         f"no resource {made['rid']} of this page")
        page = ops.reload(self, self.main)
        self.assertEqual(ops.error(page, "image.size", {"rid": made["rid"]}), f"no image with handle {made['rid']}")
        # A page is bounded: past its allowance it is refused until it closes some.
        rids = []
        for _ in range(64):
            rids.append(ops.value(self, page, "image.from_pixels", {"rgba": b64(PIXELS), "width": 2, "height": 2})["rid"])
        self.assertEqual(ops.error(page, "image.from_pixels", {"rgba": b64(PIXELS), "width": 2, "height": 2}),
                         "image.from_pixels: too many images; close some first")
        ops.value(self, page, "resource.close", {"rid": rids[0]})
        ops.value(self, page, "image.from_pixels", {"rgba": b64(PIXELS), "width": 2, "height": 2})

        foreign = ops.foreign_page(self)
        self.assertEqual(ops.error(foreign, "image.from_pixels", {"rgba": b64(PIXELS), "width": 2, "height": 2}),
                         "Command image.from_pixels not allowed by ACL")
        ops.go_back(self, foreign)
