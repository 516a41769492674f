/*
 * Holds the choices of the language and restore pages as plain indexes, so they can be decided
 * without widgets. SetFolder fills the date list, the Choose methods store an index or -1, and
 * Request() turns the stored indexes into the request that Check and Run pass on. Finish and Undo
 * use only its drive. During these three runs running_ is set, which finishEnabled() reports to
 * the window.
 */
#include "restore/RestorePages.h"

#include "store/base/WholeFile.h"

#include <array>

namespace korv::restore {

namespace {

// The position in this table is the button's index on the page, which LanguageButtonOf returns, so
// reordering the rows moves the buttons too.
constexpr std::array<TLanguageChoice, 12> kLanguages = {{
    {"RadioButtonAng", "English", 1},
    {"RadioButtonFra", "Francais", 2},
    {"RadioButtonPor", "Portugues", 3},
    {"RadioButtonEsp", "Espanol", 4},
    {"RadioButtonGrec", "Greek", 6},
    {"RadioButtonRus", "Russian", 12},
    {"RadioButtonGer", "Deutsch", 13},
    {"RadioButtonChi", "Chinese", 20},
    {"RadioButtonJap", "Japanese", 21},
    {"RadioButtonAra", "Arabic", 33},
    {"RadioButtonIta", "Italian", 34},
    {"RadioButtonIta_Rask", "Italian_RASK", 35},
}};

} // namespace

std::span<const TLanguageChoice> LanguageChoices() {
    return kLanguages;
}

// Code 32 becomes 20 and gives index 7; code 0 matches no row and gives index 0, English.
int LanguageButtonOf(uint8_t code) {
    if (code == 31)
        code = 1;
    if (code == 32)
        code = 20;
    for (size_t i = 0; i < kLanguages.size(); ++i)
        if (kLanguages[i].code == code)
            return static_cast<int>(i);
    return 0;
}

void TRestoreSession::SetFolder(const std::string& folder) {
    folder_ = folder;
    dates_ = folder.empty() ? std::vector<TBackupDate>{} : ListBackupDates(folder);
    // The old index belonged to the old list and could point past the end of the new one.
    date_ = -1;
}

std::vector<std::string> TRestoreSession::DateItems(const TLangueTable& texts) const {
    if (dates_.empty())
        return {std::string(TextOf(texts.TxtNoBackupAvailableIn))};
    std::vector<std::string> items;
    for (const auto& d : dates_)
        items.push_back(d.text);
    return items;
}

void TRestoreSession::ChooseDate(int index) {
    // With no backups the list is empty, so index 0, the "no backup" line, fails the test and
    // becomes -1.
    date_ = index >= 0 && index < static_cast<int>(dates_.size()) ? index : -1;
}

void TRestoreSession::ChooseDrive(int index) {
    drive_ = index >= 0 && index < static_cast<int>(drives_.size()) ? index : -1;
}

void TRestoreSession::ChooseEvents(int index) {
    // The bound of 2 keeps the cast to EventOption in Request() to the three entries of the page's
    // list.
    events_ = index >= 0 && index <= 2 ? index : -1;
}

// A choice still at -1 leaves its field as TRestoreRequest sets it up.
TRestoreRequest TRestoreSession::Request() const {
    TRestoreRequest r;
    r.folder = folder_;
    if (drive_ >= 0)
        r.drive = drives_[static_cast<size_t>(drive_)];
    if (date_ >= 0)
        r.date = dates_[static_cast<size_t>(date_)];
    if (events_ >= 0)
        r.events = static_cast<EventOption>(events_);
    return r;
}

TRestoreCheck TRestoreSession::Check(const TLangueTable& texts) const {
    return CheckRestore(Request(), texts);
}

TRestoreResult TRestoreSession::Run(const TLangueTable& texts, const std::function<void(const std::string&)>& log) {
    running_ = true;
    TRestoreResult result = RunRestore(Request(), texts, log);
    running_ = false;
    return result;
}

TRestoreResult TRestoreSession::Finish(const TLangueTable& texts, const std::function<void(const std::string&)>& log) {
    running_ = true;
    TRestoreResult result = FinishRestore(Request().drive, texts, log);
    running_ = false;
    return result;
}

TRestoreResult TRestoreSession::Undo(const std::function<void(const std::string&)>& log) {
    running_ = true;
    TRestoreResult result = UndoRestore(Request().drive, log);
    running_ = false;
    return result;
}

Status SaveLog(const std::string& path, const std::vector<std::string>& lines) {
    std::string bytes;
    // Each line gets its own ending, so "a" and "b" become "a", CR LF, "b", CR LF, and an empty
    // log gives an empty file.
    for (const auto& l : lines)
        bytes += l + "\r\n";
    if (const int r = ReplaceWholeFile(path, bytes); r != 0)
        return Status::IOError("cannot write " + path + " (" + std::to_string(r) + ")");
    return Status::OK();
}

} // namespace korv::restore
