"""Reads report pages as a browser's parser does and prints what a test
checks: element counts, the script variables, and links whose anchor is
missing."""
import html.parser
import json
import os
import re
import sys


class Page(html.parser.HTMLParser):
    def __init__(self, path):
        super().__init__(convert_charrefs=True)
        self.tags = []       # (tag, attrs) of every start tag
        self.scripts = []    # text of every inline script
        self.names = set()   # anchor names
        self.hrefs = []
        self._script = None
        with open(path, encoding="utf-8") as f:
            self.feed(f.read())

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        if tag == "a" and "name" in a:
            self.names.add(a["name"])
        if tag == "a" and "href" in a:
            self.hrefs.append(a["href"])
        if tag == "script" and "src" not in a:
            self._script = []

    handle_startendtag = handle_starttag

    def handle_data(self, data):
        if self._script is not None:
            self._script.append(data)

    def handle_endtag(self, tag):
        if tag == "script" and self._script is not None:
            self.scripts.append("".join(self._script))
            self._script = None


def count(page, args):
    # count TAG[ATTR] ...: elements of a tag, optionally having an attribute
    for spec in args:
        m = re.fullmatch(r"(\w+)(?:\[(\w+)\])?", spec)
        tag, attr = m.group(1), m.group(2)
        n = sum(1 for t, a in page.tags if t == tag and (attr is None or attr in a))
        print("%s=%d" % (spec, n))


def variables(page, args):
    # The script that defines the variables: names in order, each value
    # parsed as JSON.
    for s in page.scripts:
        if " = " not in s.split("\n", 1)[0]:
            continue
        names = []
        for m in re.finditer(r"^(\w+) = (.*?);$", s, re.S | re.M):
            json.loads(m.group(2))
            names.append(m.group(1))
        print("vars " + " ".join(names))


def variable(page, args):
    # var NAME: the value of one script variable, as JSON for jq.
    for s in page.scripts:
        for m in re.finditer(r"^(\w+) = (.*?);$", s, re.S | re.M):
            if m.group(1) == args[0]:
                print(json.dumps(json.loads(m.group(2))))
                return
    sys.exit("no variable " + args[0])


def links(paths):
    pages = {os.path.basename(p): Page(p) for p in paths}
    bad = 0
    for name, page in pages.items():
        for h in page.hrefs:
            if "#" not in h:
                continue
            target, anchor = h.split("#", 1)
            other = pages.get(target or name)
            if other is None or anchor not in other.names:
                print("broken %s: %s" % (name, h))
                bad += 1
    print("links checked, %d broken" % bad)


def main():
    cmd = sys.argv[1]
    if cmd == "links":
        links(sys.argv[2:])
        return
    page = Page(sys.argv[2])
    {"count": count, "vars": variables, "var": variable}[cmd](page, sys.argv[3:])


main()
