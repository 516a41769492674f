#!/usr/bin/env python3
"""Proves that a library cannot include a header of a higher layer, nor of a library it does not
declare: a probe source is compiled with the library's own compile command (compile_commands.json),
once per case; allowed headers must compile, refused ones must not be found.

usage: check_layer_includes.py COMPILE_COMMANDS_JSON SOURCE_ROOT

A display-free folder must not name a widget either, not even one declared ahead ("class QWidget;"):
its sources are searched for the class names of Qt Widgets (the headers of its include folder).
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Folders whose code names no class of Qt Widgets, outside comments.
DISPLAY_FREE = ["console/modules"]

# (target, folder of its sources, header, found?)
CASES = [
    ("korv_platform", "platform", "platform/Status.h", True),
    ("korv_platform", "platform", "store/base/Codec.h", False),
    ("korv_store_base", "store/base", "platform/SharedFile.h", True),
    ("korv_store_base", "store/base", "store/text/LangueTable.h", False),
    ("korv_store_base", "store/base", "store/accounts/Clients.h", False),
    ("korv_store_base", "store/base", "receiver/Decoder.h", False),
    ("korv_store_base", "store/base", "tests/util/TempDataRoot.h", False),
    ("korv_store_text", "store/text", "store/base/CodePage.h", True),
    ("korv_store_text", "store/text", "store/config/Config.h", False),
    ("korv_store_config", "store/config", "store/text/LangueTable.h", True),
    ("korv_store_config", "store/config", "store/accounts/Clients.h", False),
    ("korv_store_accounts", "store/accounts", "store/config/Security.h", True),
    ("korv_store_accounts", "store/accounts", "store/events/EventDatabase.h", False),
    ("korv_store_events", "store/events", "store/accounts/Clients.h", True),
    ("korv_store_events", "store/events", "store/intake/EventIntake.h", False),
    ("korv_store_intake", "store/intake", "store/events/EventDatabase.h", True),
    ("korv_store_intake", "store/intake", "languages/LanguePack.h", False),
    ("korv_store_intake", "store/intake", "ui/QtPrinterOutput.h", False),
    ("korv_store_intake", "store/intake", "receiver/ReceiverModels.h", False),
    ("korv_languages", "languages", "store/text/LangueTable.h", True),
    ("korv_languages", "languages", "store/config/Config.h", False),
    ("korv_receiver", "receiver", "store/base/DateTime.h", True),
    ("korv_receiver", "receiver", "store/accounts/Clients.h", False),
    ("korv_receiver", "receiver", "store/text/LangueTable.h", False),
    ("korv_mail", "admin/mail", "store/config/Config.h", True),
    ("korv_mail", "admin/mail", "store/accounts/Clients.h", False),
    ("korv_event_mail", "admin/eventmail", "store/events/EventRecord.h", True),
    ("korv_event_mail", "admin/eventmail", "store/intake/EventIntake.h", False),
    # The operators page's logic sees the security and notes routines, never a widget or the accounts.
    ("korv_admin_security", "admin/security", "store/config/OperatorNotes.h", True),
    ("korv_admin_security", "admin/security", "store/accounts/Clients.h", False),
    ("korv_admin_security", "admin/security", "QWidget", False),
    ("korv_admin_security", "admin/security", "admin/forms/GesSecur.h", False),
    ("korv_store_intake", "store/intake", "admin/mail/SendMail.h", False),
    # The zip component stands on the platform alone, so the restore program links it by itself.
    ("korv_zip", "admin/zip", "platform/SharedFile.h", True),
    ("korv_zip", "admin/zip", "store/base/Codec.h", False),
    ("korv_backup", "admin/backup", "admin/zip/ZipMcpt.h", True),
    ("korv_backup", "admin/backup", "store/events/EventDatabase.h", True),
    ("korv_backup", "admin/backup", "QWidget", False),
    ("korv_backup", "admin/backup", "console/PeriodicTasks.h", False),
    # A sub-folder that is a library of its own is not seen through its parent folder's library.
    ("korv_receiver", "receiver", "receiver/core/ReceiverCore.h", False),
    ("korv_receiver_core", "receiver/core", "receiver/Decoder.h", True),
    ("korv_receiver_core", "receiver/core", "store/intake/EventIntake.h", True),
    ("korv_receiver_core", "receiver/core", "languages/LanguePack.h", False),
    ("korv_receiver_notices", "receiver/notices", "receiver/core/ReceiverIntake.h", True),
    ("korv_receiver_notices", "receiver/notices", "admin/mail/MailWorker.h", True),
    ("korv_receiver_core", "receiver/core", "receiver/notices/ReceiverNotices.h", False),
    # The receiver program's logic sees the core and the notices, never a widget or its forms.
    ("korv_receiver_program", "receiver/program", "receiver/notices/ReceiverNotices.h", True),
    ("korv_receiver_program", "receiver/program", "languages/LanguePacks.h", True),
    ("korv_receiver_program", "receiver/program", "QWidget", False),
    ("korv_receiver_program", "receiver/program", "receiver/forms/KvComUnit.h", False),
    ("korv_receiver_notices", "receiver/notices", "receiver/program/ReceiverStation.h", False),
    ("korv_receiver_forms", "receiver/forms", "receiver/program/ComMainModel.h", True),
    ("korv_receiver_forms", "receiver/forms", "ui/QtPrinterOutput.h", True),
    ("korv_console", "console", "store/intake/EventIntake.h", True),
    ("korv_console", "console", "receiver/core/ReceiverCore.h", False),
    ("korv_store_intake", "store/intake", "console/AlarmSession.h", False),
    # The account side files and the link test are the store's: the accounts layer erases a closing
    # delay, the events layer writes the files that carry an event.
    ("korv_store_accounts", "store/accounts", "store/accounts/SideFiles.h", True),
    ("korv_store_accounts", "store/accounts", "store/events/EventSideFiles.h", False),
    ("korv_store_base", "store/base", "store/base/LinkTargets.h", True),
    # What the modules plug into: display-free, below the main window's logic and every module.
    ("korv_console_modules", "console/modules", "store/events/EventPrinter.h", True),
    ("korv_console_modules", "console/modules", "QWidget", False),
    ("korv_console_modules", "console/modules", "console/MainWindowModel.h", False),
    ("korv_console_modules", "console/modules", "store/intake/EventIntake.h", False),
    ("korv_console_modules", "console/modules", "console/modules/forms/ModulePage.h", False),
    ("korv_console", "console", "console/modules/ModuleRights.h", True),
    ("korv_console", "console", "console/modules/AccountViewer.h", True),
    ("korv_console", "console", "console/modules/forms/ModuleContext.h", False),
    # The interfaces that pass widgets are the forms': on the display-free ones, below the windows.
    ("korv_console_module_forms", "console/modules/forms", "console/modules/AccountViewer.h", True),
    ("korv_console_module_forms", "console/modules/forms", "QWidget", True),
    ("korv_console_module_forms", "console/modules/forms", "console/forms/korv.h", False),
    ("korv_console", "console", "console/forms/korv.h", False),
    # The accounts module: its logic on the store, without widgets or the main program's logic; its
    # forms on the module interfaces and ui/, never on the main window's or the alarm screen's forms.
    ("korv_accounts", "accounts", "store/accounts/SideFiles.h", True),
    ("korv_accounts", "accounts", "store/intake/GuardTours.h", True),
    ("korv_accounts", "accounts", "QWidget", False),
    ("korv_accounts", "accounts", "console/AlarmSession.h", False),
    ("korv_accounts", "accounts", "console/modules/forms/ModulePage.h", False),
    ("korv_accounts", "accounts", "accounts/forms/Clients.h", False),
    ("korv_console", "console", "accounts/AccountMaintenance.h", False),
    ("korv_accounts_forms", "accounts/forms", "accounts/DossierSession.h", True),
    ("korv_accounts_forms", "accounts/forms", "console/modules/forms/ModulePage.h", True),
    ("korv_accounts_forms", "accounts/forms", "ui/QtText.h", True),
    ("korv_accounts_forms", "accounts/forms", "console/forms/korv.h", False),
    ("korv_accounts_forms", "accounts/forms", "console/forms/GesAlarm.h", False),
    ("korv_accounts_forms", "accounts/forms", "console/MainWindowModel.h", False),
    ("korv_console_forms", "console/forms", "accounts/forms/Clients.h", False),
    ("korv_console_forms", "console/forms", "console/app/ModulePages.h", False),
    ("korvane", "console/app", "accounts/forms/AccountsModule.h", True),
    # The history's logic sees the store, never a widget or its page.
    ("korv_history", "history", "store/events/EventDatabase.h", True),
    ("korv_history", "history", "QWidget", False),
    ("korv_history", "history", "history/forms/historic.h", False),
    ("korv_history_forms", "history/forms", "history/HistoryReport.h", True),
    ("korv_history_forms", "history/forms", "console/modules/forms/ModulePage.h", True),
    ("korv_history_forms", "history/forms", "console/forms/korv.h", False),
    ("korvane", "console/app", "admin/forms/ReportingModule.h", True),
    # The report viewer: its logic without widgets, its window on ui/ only; the composers on the
    # viewer and the module interfaces, never on the main window's forms.
    ("korv_viewer_logic", "reports/viewer", "store/config/Config.h", True),
    ("korv_viewer_logic", "reports/viewer", "QWidget", False),
    ("korv_viewer_logic", "reports/viewer", "reports/viewer/EditorPrint.h", False),
    ("korv_viewer", "reports/viewer", "ui/QtText.h", True),
    ("korv_billing", "reports/billing", "reports/viewer/RtfReport.h", True),
    ("korv_billing", "reports/billing", "QWidget", False),
    ("korv_billing", "reports/billing", "reports/viewer/EditorPrint.h", False),
    ("korv_viewer", "reports/viewer", "ui/PageWorkPanel.h", True),
    ("korv_viewer", "reports/viewer", "console/modules/forms/ModulePage.h", False),
    ("korv_viewer", "reports/viewer", "console/forms/korv.h", False),
    ("korv_admin_forms", "admin/forms", "reports/viewer/EditorPrint.h", True),
    ("korv_admin_forms", "admin/forms", "console/modules/forms/ModulePage.h", True),
    ("korv_admin_forms", "admin/forms", "console/forms/korv.h", False),
    # Two libraries of one folder see each other's headers only through their links.
    ("korv_senders", "senders", "platform/SerialLine.h", True),
    ("korv_senders", "senders", "senders/PagerStore.h", False),
    ("korv_senders", "senders", "store/base/CodePage.h", False),
    ("korv_senders", "senders", "senders/forms/SmsWindow.h", False),
    ("korv_pager", "senders", "senders/SmsText.h", True),
    ("korv_pager", "senders", "store/events/EventDatabase.h", True),
    ("korv_powerpage", "senders/powerpage", "senders/ModemDialogue.h", True),
    ("korv_powerpage", "senders/powerpage", "senders/PagerStore.h", False),
    ("korv_senders_forms", "senders/forms", "senders/SmsSession.h", True),
    ("korv_senders_forms", "senders/forms", "store/base/CodePage.h", False),
    # The start screen: its logic on the platform only, without widgets; the image control of its
    # own build beside the window, and the package's registration only in the package.
    ("korv_startscreen", "startscreen", "platform/StartScreen.h", True),
    ("korv_startscreen", "startscreen", "QWidget", False),
    ("korv_startscreen", "startscreen", "store/base/Codec.h", False),
    ("korv_startscreen", "startscreen", "startscreen/forms/log.h", False),
    ("korv_startscreen_forms", "startscreen/forms", "startscreen/LogoSession.h", True),
    ("korv_startscreen_forms", "startscreen/forms", "startscreen/lumvex/Gif.h", True),
    ("korv_startscreen_forms", "startscreen/forms", "startscreen/lumvex/Register.h", False),
    ("korv_gif", "startscreen/lumvex", "platform/Status.h", False),
    # The setup programs' logic sees the configuration and the lock tables, never a widget or the
    # main program; their forms see the logic and the text boundary.
    ("korv_setup", "setup", "store/config/Config.h", True),
    ("korv_setup", "setup", "store/base/LockFiles.h", True),
    ("korv_setup", "setup", "QWidget", False),
    ("korv_setup", "setup", "setup/forms/Win.h", False),
    ("korv_setup", "setup", "console/ProgramStart.h", False),
    ("korv_setup_forms", "setup/forms", "setup/SetupWizard.h", True),
    ("korv_setup_forms", "setup/forms", "ui/QtText.h", True),
    ("korv_setup_forms", "setup/forms", "console/forms/korv.h", False),
    # One prompter for the programs whose boxes wait: the main program's and the setup programs'
    # forms see it; the display services below it do not.
    ("korv_setup_forms", "setup/forms", "ui/prompter/QtPrompter.h", True),
    ("korv_console_forms", "console/forms", "ui/prompter/QtPrompter.h", True),
    ("korv_ui_prompter", "ui/prompter", "ui/QtText.h", True),
    ("korv_ui_prompter", "ui/prompter", "console/forms/korv.h", False),
    ("korv_ui", "ui", "ui/prompter/QtPrompter.h", False),
    # The printing of the programs without windows: no widget, no QtPrintSupport.
    ("korv_ui_print", "ui", "ui/QtText.h", True),
    ("korv_ui_print", "ui", "QWidget", False),
    ("korv_ui_print", "ui", "QPrinter", False),
    ("korv_ui_print", "ui", "ui/QtPrinterOutput.h", False),
]


def command_for(entries, target, folder, root):
    """The compile command of one source of `folder` built into `target`, as an argument list."""
    marker = "CMakeFiles/%s.dir/" % target
    batch = None  # a command of a batch of the target's sources (a build with KORV_UNITY)
    for e in entries:
        source = os.path.relpath(os.path.realpath(e["file"]), root)
        batched = "/Unity/unity_" in e["file"] and marker in e["file"]
        if not batched and (os.path.dirname(source) != folder or not source.endswith(".cpp")):
            continue
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        if any(marker in a for a in args):
            if not batched:
                return args, e["directory"], e["file"]
            batch = batch or (args, e["directory"], e["file"])
    return batch


def probe(args, directory, source, header, scratch, n):
    path = os.path.join(scratch, "probe%d.cpp" % n)
    with open(path, "w") as f:
        f.write('#include "%s"\n' % header)
    cmd = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD"):
            continue
        cmd.append(path if a == source else a)
    cmd.append("-fsyntax-only")
    return subprocess.run(cmd, cwd=directory, capture_output=True, text=True)


def widget_classes(entries):
    """The classes of Qt Widgets: the names of its class headers, from the include path of a compile
    command that has it."""
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        for a in args:
            folder = a[2:] if a.startswith("-I") else a
            if os.path.basename(folder.rstrip("/")) == "QtWidgets" and os.path.isdir(folder):
                return {n for n in os.listdir(folder) if re.fullmatch(r"Q[A-Z]\w*", n)}
    return set()


def code_without_comments(text):
    """The text with its comments and literals blanked."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', " ", text, flags=re.S)


def widgets_named(root, folder, classes):
    """(file, class) of each widget class the folder's own sources name."""
    found = []
    path = os.path.join(root, folder)
    for name in sorted(os.listdir(path)):
        if not name.endswith((".h", ".cpp")):
            continue
        with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
            words = set(re.findall(r"\bQ[A-Z]\w*", code_without_comments(f.read())))
        found += [(os.path.join(folder, name), c) for c in sorted(words & classes)]
    return found


def main():
    with open(sys.argv[1]) as f:
        entries = json.load(f)
    root = os.path.realpath(sys.argv[2])
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        commands = [command_for(entries, target, folder, root) for target, folder, _, _ in CASES]
        # Each probe is one compiler run of its own: they run side by side, and are told in order.
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            runs = [pool.submit(probe, *cmd, header, scratch, n) if cmd else None
                    for n, ((_, _, header, _), cmd) in enumerate(zip(CASES, commands))]
            for (target, folder, header, found), run in zip(CASES, runs):
                what = "%s including %s" % (target, header)
                if run is None:
                    faults.append("%s: no compile command of %s in the build" % (what, folder))
                    continue
                r = run.result()
                if found and r.returncode != 0:
                    faults.append("%s: should compile, but:\n%s" % (what, r.stderr.strip()))
                elif not found and r.returncode == 0:
                    faults.append("%s: compiles, but the layers forbid it" % what)
                elif not found and ("No such file" not in r.stderr or header not in r.stderr):
                    faults.append("%s: fails for another reason than a missing header:\n%s" % (what, r.stderr.strip()))
                else:
                    print("ok   %s %s" % (what, "(found)" if found else "(refused)"))
    classes = widget_classes(entries)
    if not classes:
        faults.append("no compile command includes Qt Widgets: the widget classes are unknown")
    for folder in DISPLAY_FREE:
        named = widgets_named(root, folder, classes)
        for source, cls in named:
            faults.append("%s names the widget class %s, but its folder is display-free" % (source, cls))
        if not named:
            print("ok   %s names no widget" % folder)
    for f in faults:
        print("FAIL " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
