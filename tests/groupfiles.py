"""The pieces every maker of group files is built from (the tests, the
benchmarks and the examples): an article as the reader stores it, UUENCODE
and BASE64 lines, and lines ended with CR LF.

Import it from elsewhere in the tree with
    sys.path.insert(0, os.path.join(<the tree>, "tests")); import groupfiles
"""
import base64
import binascii
import subprocess


def article(n, msgid, subject, body, headers=(), status="article", sender="p@test.example", before=(),
            messageid=True):
    """The lines of article number `n`: the reader's status line, From, the
    `before` headers, Subject, Message-ID (unless told not to), `headers`, a
    blank line, the body and the closing period. The body is dot-stuffed as a
    news server stores it: a line that begins with "." gets one more."""
    head = [f"220 {n} <{msgid}> {status}", f"From: {sender}", *before, f"Subject: {subject}"]
    if messageid:
        head.append(f"Message-ID: <{msgid}>")
    return head + list(headers) + [""] + [dotstuffed(line) for line in body] + ["."]


def dotstuffed(line):
    """`line` as a news server stores it in an article's body."""
    return "." + line if line.startswith(".") else line


def uulines(data, backtick=True):
    """The UUENCODE lines of `data`, 45 bytes a line (a zero as "`" with
    `backtick`, as a blank without)."""
    return [binascii.b2a_uu(data[i:i + 45], backtick=backtick).decode("ascii").rstrip("\n")
            for i in range(0, len(data), 45)]


def uublock(data, name, mode="644"):
    """A whole UUENCODE block: the begin line, the data, "`" and "end"."""
    return [f"begin {mode} {name}"] + uulines(data) + ["`", "end"]


def uuencode(data, name):
    """A UUENCODE block made by the uuencode of sharutils."""
    out = subprocess.run(["uuencode", name], input=data, stdout=subprocess.PIPE, check=True).stdout
    return out.decode("ascii").splitlines()


def b64lines(data, width=76):
    """The BASE64 text of `data` in lines of `width` characters."""
    text = base64.b64encode(data).decode("ascii")
    return [text[i:i + width] for i in range(0, len(text), width)]


def crlf(lines, encoding="latin-1"):
    """The lines as bytes, each ended with CR LF."""
    return "".join(line + "\r\n" for line in lines).encode(encoding)
