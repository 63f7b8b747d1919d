#!/usr/bin/env python3
"""Writes the example working directory examples/: two group files as the
reader leaves them (plain text, a single UUENCODE attachment, a two-part
UUENCODE post, a MIME BASE64 attachment), zemplaro.cfg, zemplaro.rbo,
zemplaro.chn and a reader directory with reader.exe. Attachments are made by
uuencode (sharutils) and Python's email package."""
import os
import sys
from email.message import EmailMessage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import groupfiles  # noqa: E402
from groupfiles import uuencode  # noqa: E402

# The files the attachments carry (what -decode gives back).
ORIGINALS = {
    "notes.txt": b"These notes travel as a uuencoded attachment.\n" * 8,
    "photo.bin": bytes((i * 37 + 11) % 256 for i in range(6000)),
    "chart.png": bytes(range(256)) * 8,
}


def article(n, subject, body, extra=()):
    return groupfiles.article(n, f"{n}.example@news.example", subject, body, extra, status="article retrieved",
                              sender="poster@example.net", before=["Newsgroups: alt.example"])


def write(root):
    """Writes the example working directory into `root`."""
    os.makedirs(os.path.join(root, "reader"), exist_ok=True)
    os.makedirs(os.path.join(root, "out"), exist_ok=True)

    def group(name, lines):
        with open(os.path.join(root, name), "wb") as f:
            f.write(groupfiles.crlf(lines))

    notes, photo = ORIGINALS["notes.txt"], ORIGINALS["photo.bin"]
    uu = uuencode(photo, "photo.bin")
    half = 1 + (len(uu) - 2) // 2
    comp = []
    comp += article(1, "Welcome to the group", ["Plain text only.", "Nothing to extract here."])
    comp += article(2, "notes.txt", ["Here are my notes:", ""] + uuencode(notes, "notes.txt") + ["", "bye"])
    comp += article(3, "photo.bin (2/2)", uu[half:])
    comp += article(4, "Re: Welcome to the group", ["> Plain text only.", "Indeed."])
    comp += article(5, "photo.bin (1/2)", ["First half follows."] + uu[:half])
    group("comp.dlu", comp)

    msg = EmailMessage()
    msg["Subject"] = "chart.png"
    msg.set_content("The chart is attached.\n")
    msg.add_attachment(ORIGINALS["chart.png"], maintype="image", subtype="png", filename="chart.png")
    mime = msg.as_bytes().decode("ascii").replace("\r\n", "\n").split("\n")
    headers_end = mime.index("")
    mime_headers = [h for h in mime[:headers_end] if not h.startswith("Subject:")]
    pics = []
    pics += article(1, "chart.png", mime[headers_end + 1:], extra=mime_headers)
    pics += article(2, "no attachments today", ["Just text.", "-- ", "signature"])
    group("pics.dlu", pics)

    group("zemplaro.cfg", ["out\\", "comp.dlu", "pics.dlu"])
    group("zemplaro.rbo", ["reader"])
    group("zemplaro.chn", ["QV chain line 1: resume group list", "QV chain line 2: message viewing menu"])
    reader = os.path.join(root, "reader", "reader.exe")
    with open(reader, "w") as f:
        f.write("#!/bin/sh\n"
                "# Stands in for the reader: shows what it was handed.\n"
                "echo\n"
                "echo \"reader.exe started in: $(pwd)\"\n"
                "echo \"qv.chn holds:\"\n"
                "cat qv.chn\n")
    os.chmod(reader, 0o755)
    with open(os.path.join(root, "out", ".keep"), "w"):
        pass


if __name__ == "__main__":
    write(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples"))
