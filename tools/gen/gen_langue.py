#!/usr/bin/env python3
"""Generates the text table's field list and its English texts.

Reads the markdown tables of the English texts (rows "| `Field` | capacity | text |" under the
headings that contain "English texts:") from the document given as the first argument and writes

  store/text/LangueFields.inc    KORV_LANGUE_SHORT(Field, capacity) / KORV_LANGUE_LONG(Field), in table order
  store/text/LangueAngTexts.inc  KORV_ANG(Field, "UTF-8 text"), the texts the English filler assigns

Run it again only when the tables change; both outputs are committed so that the build never
needs the document.

  python3 tools/gen/gen_langue.py DOCUMENT [OUTPUT_DIR]   (OUTPUT_DIR defaults to store/text/)
"""

import os
import re
import sys

# A short text holds its length in one byte, so a capacity above 255 becomes a long text.
MAX_SHORT = 255

# Fields the other programs' pages read that the English tables do not list: (field, capacity or
# None for a long text, English text, the field it follows).
EXTRA_FIELDS = [
    # Typed text a field refuses: characters the station's code page lacks, a text too long.
    ("TxtCharactersNotHeld", None, "These characters cannot be stored in this station's language: ",
     "TxtThereIsNoDestination"),
    ("TxtMoreThanFieldHolds", None, ": more than the field holds, at most ", "TxtCharactersNotHeld"),
    ("TxtCompanyNameIsDisplayed", None,
     "Company name is displayed\r\non the printed invoices.", "TxtPrintCompanyName"),
    ("TxtMakerContactOrIdentity", 65, "VELT", "TxtWelcomeToKorvaneKorv"),
    ("TxtMakerContactOrIdentity4", None,
     "For assistance, please call\r\nVELT technical support.", "TxtMakerContactOrIdentity"),
    ("TxtRunKorvaneKorvAfterReboot", 65, "Run Korvane/KORV after Reboot", "TxtLaunchKorvaneKorv"),
    ("TxtFinish", 65, "Finish", "TxtBack"),
    ("TxtAbort", 65, "Abort", "TxtFinish"),
    # An invoice run that printed nothing says why.
    ("TxtNoAccountToInvoice", None, "No account was invoiced: the selection holds no active account.",
     "TxtCompanyNameIsDisplayed"),
    ("TxtNoServiceToInvoice", None,
     "No account was invoiced: none of the selected accounts has a service to bill.", "TxtNoAccountToInvoice"),
    # The configuration page's caption of the name on reports and mails.
    ("TxtInstallationName", 65, "Name on reports", "TxtCompanyName"),
    # The panel of a page that waits for a file or a key, or works on a long job.
    ("TxtWaitForFile", None, "Waiting for the file ", "TxtDataFilesPlusAll"),
    ("TxtWaitInUse", None, ", in use at another station or program,", "TxtWaitForFile"),
    ("TxtWaitForKey", None, "Waiting for the key ", "TxtWaitInUse"),
    ("TxtWaitTableFull", None, "Waiting for a free entry of the lock table ", "TxtWaitForKey"),
    ("TxtWaitOf", None, " of ", "TxtWaitTableFull"),
    ("TxtWaitHeldBy", None, ", held by ", "TxtWaitOf"),
    ("TxtWaitOperator", None, " operator ", "TxtWaitHeldBy"),
    ("TxtWaitForReindex", None, "Waiting for the reindex run by ", "TxtWaitOperator"),
    ("TxtWaitFor", None, " for ", "TxtWaitForReindex"),
    ("TxtWorkInProgress", None, "In progress: ", "TxtWaitFor"),
    ("TxtWorkIsDone", None, " is done.", "TxtWorkInProgress"),
    ("TxtWorkCancelled", None, " was cancelled: nothing was written.", "TxtWorkIsDone"),
    ("TxtWorkCancelledKept", None, " was cancelled: what it had finished stays written.", "TxtWorkCancelled"),
    ("TxtWorkCancelling", None, "Cancelling...", "TxtWorkCancelledKept"),
    ("TxtWorkStillRunning", None, "This page is still at work: let it finish or cancel it first. ", "TxtWorkCancelling"),
    # A save of a shared record whose fields another station changed too.
    ("TxtChangedMeanwhile", None,
     "Another station saved these fields meanwhile: they keep its values, your other changes are saved.",
     "TxtWorkStillRunning"),
    # The group, installer, backup and dossier pages' own questions, refusals and field names.
    ("TxtAccountsBelongToGroup", None, " account(s) belong to group ", "TxtChangedMeanwhile"),
    ("TxtTakeGroupOutAndDelete", None, "Take the group out of these accounts and delete it?",
     "TxtAccountsBelongToGroup"),
    ("TxtGroupWord", None, "Group ", "TxtTakeGroupOutAndDelete"),
    ("TxtDeletedAtAnotherStation", None, " was deleted at another station: nothing is saved.", "TxtGroupWord"),
    ("TxtGroupListFull", None, "The list holds 1000 groups: no group can be added.", "TxtDeletedAtAnotherStation"),
    ("TxtGroupKeptUnread", None, "The accounts could not all be read: the group is kept: ", "TxtGroupListFull"),
    ("TxtInstallerWord", None, "Installer ", "TxtGroupKeptUnread"),
    ("TxtInstallerHasNoGroup", None,
     " has no group: a login as this installer sees no account until a group is given.", "TxtInstallerWord"),
    ("TxtFtpAddress", None, "FTP address", "TxtInstallerHasNoGroup"),
    ("TxtFtpUser", None, "FTP user", "TxtFtpAddress"),
    ("TxtFtpPassword", None, "FTP password", "TxtFtpUser"),
    ("TxtFtpPort", None, "FTP port", "TxtFtpPassword"),
    ("TxtFtpRemoteFolder", None, "FTP remote folder", "TxtFtpPort"),
    ("TxtFtpPasswordTooLong", None, "The FTP password is too long.", "TxtFtpRemoteFolder"),
    # The backup page's save that keeps a folder this computer does not have.
    ("TxtBackupFolderNotHere", None,
     "Saved. The backup folder does not exist on this computer; it is kept as it was: ", "TxtFtpPasswordTooLong"),
    ("TxtSwitchedOn", None, "on", "TxtBackupFolderNotHere"),
    ("TxtSwitchedOff", None, "off", "TxtSwitchedOn"),
    ("TxtYearStep", None, "Y", "TxtSwitchedOff"),
    ("TxtMonthStep", None, "M", "TxtYearStep"),
    ("TxtDayStep", None, "D", "TxtMonthStep"),
    ("TxtAccountNotSaved", None, "The account could not be saved: ", "TxtDayStep"),
    ("TxtNotPutInDeletedGroup", None,
     " was deleted at another station: the account is not put in it. Save again to keep the other changes.",
     "TxtAccountNotSaved"),
    # The group, city and installer tabs: nothing selected, and the words around a file's failure.
    ("TxtNoGroupSelected", None, "No group is selected.", "TxtNotPutInDeletedGroup"),
    ("TxtNoCitySelected", None, "No city is selected.", "TxtNoGroupSelected"),
    ("TxtNoInstallerSelected", None, "No installer is selected.", "TxtNoCitySelected"),
    ("TxtGroupNotSaved", None, "The group could not be saved: ", "TxtNoInstallerSelected"),
    ("TxtGroupNotDeleted", None, "The group could not be deleted: ", "TxtGroupNotSaved"),
    ("TxtCityNotSaved", None, "The city could not be saved: ", "TxtGroupNotDeleted"),
    ("TxtInstallerNotSaved", None, "The installer could not be saved: ", "TxtCityNotSaved"),
    ("TxtGroupListNotPrinted", None, "The group list could not be printed: ", "TxtInstallerNotSaved"),
    # The pending and work-order boxes: the question before an unreadable event leaves, and its refusal.
    ("TxtRemoveItFromThe", None, "Remove it from the ", "TxtGroupListNotPrinted"),
    ("TxtBoxQuestion", None, " box?", "TxtRemoveItFromThe"),
    ("TxtStaysInTheBox", None, ": the event can be read; it stays in the box", "TxtBoxQuestion"),
]

# English texts this system words differently: the import log lies in the station folder.
TEXT_OVERRIDES = {
    "TxtPleaseCheckTheFile":
        "Please check the file korvane_import_log.txt in the station folder for import error information.",
}

# Fields that no English text fills: the composed password hint (built by every filler).
COMPOSED = {"TxtBlank3"}

ROW = re.compile(r"^\|\s*`(Txt[A-Za-z0-9_]+)`\s*\|\s*([^|]+?)\s*\|\s*(.*?)\s*\|\s*$")


def parse_text(raw, field):
    """Returns the text of a table cell, or None when the field is not assigned or composed."""
    if raw == "not assigned":
        return None
    if raw == "empty":
        return ""
    if field in COMPOSED:
        return None
    if len(raw) < 2 or raw[0] != '"' or raw[-1] != '"':
        sys.exit(f"{field}: cannot read the text cell {raw!r}")
    # The outer quotes delimit the text; quotes inside it are the text's own.
    return raw[1:-1].replace("\\r\\n", "\r\n")


def parse(path):
    fields = []  # (name, capacity or None, text or None)
    in_section = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# "):
                in_section = "English texts:" in line
                continue
            if not in_section:
                continue
            m = ROW.match(line.rstrip("\n"))
            if not m:
                continue
            name, cap, raw = m.groups()
            capacity = None if cap == "long" else int(cap)
            fields.append((name, capacity, parse_text(raw, name)))
    return fields


def c_literal(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\n":
            out.append("\\n")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    outdir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "store", "text")
    fields = parse(sys.argv[1])
    names = [f[0] for f in fields]
    if len(set(names)) != len(names):
        sys.exit("a field is listed twice")
    for name, cap, text, after in EXTRA_FIELDS:
        fields.insert([f[0] for f in fields].index(after) + 1, (name, cap, text))
    fields = [(n, c, TEXT_OVERRIDES.get(n, t)) for n, c, t in fields]

    promoted = [n for n, c, _ in fields if c is not None and c > MAX_SHORT]
    fields = [(n, None if c is not None and c > MAX_SHORT else c, t) for n, c, t in fields]

    head = "// Generated by tools/gen/gen_langue.py; edit the generator's input, not this file.\n"
    with open(os.path.join(outdir, "LangueFields.inc"), "w", encoding="utf-8", newline="\n") as out:
        out.write(head)
        out.write("// The text table's fields in table order: KORV_LANGUE_SHORT(name, capacity in bytes) or\n")
        out.write("// KORV_LANGUE_LONG(name) for a text of any length.\n")
        for name, cap, _ in fields:
            if cap is None:
                out.write(f"KORV_LANGUE_LONG({name})\n")
            else:
                out.write(f"KORV_LANGUE_SHORT({name}, {cap})\n")
    with open(os.path.join(outdir, "LangueAngTexts.inc"), "w", encoding="utf-8", newline="\n") as out:
        out.write(head)
        out.write("// The English texts in UTF-8: KORV_ANG(field, text). Fields absent here are left as they were.\n")
        for name, _, text in fields:
            if text is not None:
                out.write(f"KORV_ANG({name}, {c_literal(text)})\n")

    longs = sum(1 for _, c, _ in fields if c is None)
    assigned = sum(1 for _, _, t in fields if t is not None)
    print(f"{len(fields)} fields ({longs} long), {assigned} English texts", file=sys.stderr)
    if promoted:
        print("made long (capacity above 255): " + ", ".join(promoted), file=sys.stderr)
    for name, cap, text in fields:
        if cap is not None and text is not None and len(text.encode("cp1252")) > cap:
            print(f"longer than its field: {name} ({len(text)} > {cap})", file=sys.stderr)


if __name__ == "__main__":
    main()
