#!/usr/bin/env python3
"""The program's own words, read from its sources: every string literal in src/ that holds Chinese,
which is what the screens, messages and tray show. They must not speak of a phone (this is a desktop
program), and Chinese sentences keep Chinese typography: full-width punctuation next to Chinese,
and a space between Chinese and Latin letters or digits ("打开 Brassvane", "7 天").

Usage: words.py SRC_FOLDER. Lists what it finds wrong and exits 1, else 0."""

import pathlib
import re
import sys

HAN = "\u4e00-\u9fff"
# Names of objects and choices ("menu:账号", "country:JP") are for the program, not for people.
IDENTIFIER = re.compile(r"^[a-z][A-Za-z]*:")
RULES = [
    ("speaks of a phone", re.compile("手机")),
    ("half-width punctuation next to Chinese",
     re.compile(f"[{HAN}][,.?!:;()]|[,?!:;(][{HAN}]")),
    ("no space between Chinese and a Latin letter or digit",
     re.compile(f"[{HAN}][A-Za-z0-9]|[A-Za-z0-9][{HAN}]")),
]


def literals(text):
    """(line, string) for each string literal outside comments, in C++, QML and JavaScript."""
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif text.startswith('R"(', i):
            end = text.find(')"', i + 3)
            end = n if end < 0 else end
            yield line, text[i + 3:end]
            line += text.count("\n", i, end)
            i = end + 2
        elif c in "\"'`":
            j, chars = i + 1, []
            while j < n and text[j] != c and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n:
                    escaped = text[j + 1]
                    chars.append({"n": "\n", "t": "\t"}.get(escaped, escaped))
                    j += 2
                else:
                    chars.append(text[j])
                    j += 1
            yield line, "".join(chars)
            i = j + 1
        else:
            i += 1


def words(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".qml", ".cpp", ".h", ".js"):
            continue
        for line, string in literals(path.read_text(encoding="utf-8")):
            if re.search(f"[{HAN}]", string) and not IDENTIFIER.match(string):
                yield path.relative_to(src.parent), line, string


def main():
    src = pathlib.Path(sys.argv[1]).resolve()
    found = list(words(src))
    wrong = 0
    for name, rule in RULES:
        hits = [(p, l, s) for p, l, s in found if rule.search(s)]
        for path, line, string in hits:
            print(f"{path}:{line}: {name}: {string}")
        wrong += len(hits)
    print(f"{len(found)} strings read, {wrong} wrong")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
