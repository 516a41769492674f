// The system's printers for programs without widgets: the print spooler's own commands (lpstat,
// lp), so that printing needs neither Qt Widgets nor Qt PrintSupport.
//
// The printers come in the order of the spooler's destination list as the widget programs' printer
// dialogs give it (name without regard to case, then a printer's instances after it), so that
// printer N of the settings is the same printer in every program.
#pragma once

#include "platform/Status.h"

#include <string>
#include <vector>

namespace korv::platform {

// "name" or "name/instance", in the order above. Refused with the spooler's message when lpstat is
// missing or fails.
[[nodiscard]] Status ListSystemPrinters(std::vector<std::string>* names);

// Orders the spooler's lines as ListSystemPrinters gives them (blank lines dropped).
std::vector<std::string> SortedPrinterNames(const std::vector<std::string>& lines);

// Hands the file at `path` to the spooler for `printer` as a job named `title` (UTF-8). OK once
// the spooler took the job (it keeps its own copy: the file may go afterwards).
[[nodiscard]] Status SpoolFile(const std::string& printer, const std::string& path, const std::string& title);

} // namespace korv::platform
