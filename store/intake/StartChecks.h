// The files a station program checks as it starts: a file damaged while no program ran (a month's
// event file cut inside a record, a client file of no whole number of records, a port map that does
// not read) is told at once, where the staff sees it, rather than met later by an alarm. The check
// changes no file: the whole records of a damaged one are kept and read as ever; a reindex or the
// staff mends it.
#pragma once

#include <string>
#include <vector>

namespace korv {

// One line for each damaged file, naming it and what is wrong; empty when every file is whole.
std::vector<std::string> FindDamagedFilesAtStart();

// Tells each damaged file as an event for the operators (type 255, "Damaged file found at start:"
// and its name; it shows in the last events) and each line of FindDamagedFilesAtStart in the station
// log (the month's EventLog and the program's notices); returns the lines.
std::vector<std::string> TellDamagedFilesAtStart();

} // namespace korv
