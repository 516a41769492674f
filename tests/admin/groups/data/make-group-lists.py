#!/usr/bin/env python3
# Writes the expected group lists, byte for byte, from the page layout: 24 groups a page, a heading
# at the top of each page (also the page that follows a full last page), names after 14 blanks and
# padded to 16, headings centred in 80. Run once by hand; the files are checked in.
#   group-list-25.rtf: G01..G24 and LONGNAME1234 ("twelve characters"), G07 without description
#   group-list-48.rtf: G01..G48
# Installation "CENTRALE NORD", today 2026/12/15.
CRLF = "\r\n"


def par(text=""):
    return text + "\\par" + CRLF


def centred(text, width=80):
    return " " * ((width - len(text)) // 2) + text if len(text) < width else text


def heading(page):
    out = par()
    if page > 0:
        out += par(" " * 70 + "Page : " + str(page))
    out += par()
    out += par(centred("CENTRALE NORD"))
    out += par(centred("LISTE DES GROUPES"))
    out += par(centred("26/12/15"))
    out += par() * 3
    out += " " * 14 + "NOM" + " " * 13 + "DESCRIPTION"
    out += par() * 3
    return out


def page_break():
    return CRLF + "\\\\page"


def report(groups):
    out = "{\\rtf1" + CRLF
    page, on_page, full = 0, 0, True
    for name, description in groups:
        if full:
            page += 1
            out += heading(page)
            full, on_page = False, 0
        out += par(" " * 14 + name + " " * (16 - len(name)) + description)
        out += par()
        on_page += 1
        if on_page == 24:
            out += page_break()
            full = True
    if groups and full:
        page += 1
        out += heading(page)
    if groups:
        out += page_break()
    return out + "}"


def described(n):
    return "Clients of sector %d" % n


g25 = [("G%02d" % n, "" if n == 7 else described(n)) for n in range(1, 25)]
g25.append(("LONGNAME1234", "Twelve characters"))
g48 = [("G%02d" % n, described(n)) for n in range(1, 49)]
for name, groups in (("group-list-25.rtf", g25), ("group-list-48.rtf", g48)):
    with open(name, "wb") as f:
        f.write(report(groups).encode("ascii"))
