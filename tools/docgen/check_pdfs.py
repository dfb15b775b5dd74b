"""Checks that every named document was rendered: DIR/NAME.pdf exists, is a PDF and has more
than one page.

    check_pdfs.py DIR NAME...
"""

import pathlib
import re
import sys

PAGE_OBJECT = re.compile(rb"/Type\s*/Page(?![A-Za-z])")


def problems(folder, names):
    for name in names:
        path = folder / f"{name}.pdf"
        if not path.is_file():
            yield f"{path}: missing"
            continue
        data = path.read_bytes()
        if not data.startswith(b"%PDF"):
            yield f"{path}: not a PDF file"
            continue
        pages = len(PAGE_OBJECT.findall(data))
        if pages < 2:
            yield f"{path}: {pages} page(s), expected more than one"


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = list(problems(pathlib.Path(argv[1]), argv[2:]))
    for problem in found:
        print(problem, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
