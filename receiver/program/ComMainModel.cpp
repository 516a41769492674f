/*
 * Drives the receiver window through a view interface and holds what the window shows: the ports,
 * the shown port, its setup box and line settings. Create starts the station and picks a first
 * port, Show tells the problems gathered until then and returns to the port shown last, and Close
 * stops everything once. User actions go to the station's core, and the stored result is read back
 * into the box. In the other direction the station calls the observer methods, which pass its news
 * on to the view. The view may be null, so it is tested before each use here.
 */
#include "receiver/program/ComMainModel.h"

#include "platform/Paths.h"
#include "platform/PortMap.h"
#include "platform/SerialSettings.h"
#include "platform/Services.h"
#include "receiver/ReceiverModels.h"
#include "receiver/core/PortSetupFiles.h"
#include "receiver/program/ResidentSmsSender.h"
#include "store/base/CodePage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace korv {

namespace {

std::string PortName(int port) {
    return "COM" + std::to_string(port);
}

// Takes upper case only: 'b' is refused here, so Save raises the letter before it asks.
bool ValidPrefix(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

// Index 0 is left out, so a choice's place in the list is one less than the index a setup stores:
// the default index 4 stands at place 3. Store the choice's `index`, not its place.
std::vector<TLineChoice> BaudChoices() {
    std::vector<TLineChoice> choices;
    for (int i = 1; i < platform::kBaudIndexCount; ++i)
        choices.push_back({static_cast<uint8_t>(i), std::to_string(platform::BaudRateOfIndex(i))});
    return choices;
}

std::vector<TLineChoice> DataBitsChoices() {
    return {{0, "5"}, {1, "6"}, {2, "7"}, {3, "8"}};
}

std::vector<TLineChoice> StopBitsChoices() {
    return {{0, "1"}, {1, "1.5"}, {2, "2"}};
}

std::vector<TLineChoice> ParityChoices() {
    return {{0, "None"}, {1, "Even"}};
}

// The texts are copied, so captions already taken do not follow a later change of the table; the
// view has to fetch them again when ShowCaptions is called.
TComMainCaptions ComMainCaptions(const TLangueTable& t) {
    TComMainCaptions c;
    c.workingOnPort = t.TxtWorkingOnPort.str();
    c.password = t.TxtPasswordKorvKorvaneLevel.str();
    c.setupLocked = t.TxtSetupLocked.str();
    c.setupUnlocked = t.TxtSetupUnlocked.str();
    c.unlockSetup = t.TxtUnlockSetup.str();
    c.lockSetup = t.TxtLockSetup.str();
    c.receiverOption = t.TxtReceiverOption.str();
    c.portSettings = t.TxtPortSettings.str();
    c.saveInfo = t.TxtSaveInfo.str();
    c.misc = t.TxtMisc2.str();
    c.compressContactId = t.TxtCompressContactID.str();
    c.showHeartbeat = t.TxtShowHeartbeat.str();
    c.accountNumberPrefix = t.TxtAccountNumberPrefix.str();
    c.prefix = t.TxtPrefix.str();
    c.receiverNumber = t.TxtReceiverNumber.str();
    c.lineNumber = t.TxtLineNumber.str();
    c.traffic = t.TxtTraffic2.str();
    c.panelMessage = t.TxtPanelMessage.str();
    c.printerBox = t.TxtMisc3.str();
    c.minimize = t.TxtMinimize.str();
    c.printerNone = t.TxtPrinterNone.str();
    c.none = t.TxtNone2.str();
    return c;
}

// CR LF and a lone CR each become one LF, and a lone LF stays: "A\r\nB\rC" gives "A\nB\nC". The LF
// after a CR is skipped, or each CR LF would show an extra blank line.
std::string TrafficDisplayText(std::string_view memo) {
    std::string text;
    text.reserve(memo.size());
    for (size_t i = 0; i < memo.size(); ++i) {
        if (memo[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < memo.size() && memo[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(memo[i]);
        }
    }
    return text;
}

// The timer is only prepared here: it runs from Create until Close.
ComMainModel::ComMainModel(ComMainView* view, ComMainOptions options)
    : view_(view), hasWaveDevice_(options.hasWaveDevice), lock_(view), station_(this, std::move(options.station)) {
    signOfLifeTimer_.setInterval(options.signOfLifeMs);
    QObject::connect(&signOfLifeTimer_, &QTimer::timeout, &context_, [this] { ProgressBarTimerTimer(); });
}

ComMainModel::~ComMainModel() {
    Close();
}

// The station is started first because choosing a port reads its setup from the station's core. No
// failure ends the start; each adds its message and the next step follows.
void ComMainModel::Create() {
    // Told once the window shows (Show): a box opened before it would open behind it.
    startMessages_.clear();
    // A missing setups file leaves every port closed, as on a new computer; other failures are told.
    if (Status s = station_.Start(); !s.ok() && !s.IsNotFound())
        startMessages_.push_back(s.message());
    if (!station_.core().configProblem().empty())
        startMessages_.push_back(station_.core().configProblem());
    if (!station_.core().journalDamage().empty())
        startMessages_.push_back(station_.core().journalDamage());

    // A list that fails is emptied, so no port is chosen and `shownPort_` stays 0, which Save and
    // Close take as nothing to store.
    if (Status s = platform::ListSerialPorts(&ports_); !s.ok()) {
        ports_.clear();
        startMessages_.push_back(s.message());
    }
    if (!ports_.empty())
        ChoosePort(ports_.front());
    // A port whose device is missing is not among those listed, so its own memo is never seen: told
    // on the shown memo and on standard error.
    for (const std::string& text : station_.PortsNotAvailable()) {
        platform::CurrentServices().notices->Notice(text);
        // With no port shown the text goes to the memo of port 1.
        station_.core().NoteTraffic(shownPort_ != 0 ? shownPort_ : 1, "<" + text + ">");
    }

    soundPath_ = platform::DataPath(kPendingSoundFile);
    std::error_code ec;
    // The `error_code` form keeps a path that cannot be examined from throwing; the sound then
    // counts as not available.
    soundAvailable_ = hasWaveDevice_ && std::filesystem::is_regular_file(soundPath_, ec);
    signOfLifeTimer_.start();
}

void ComMainModel::Show() {
    // The start's problems, in front of the window now shown.
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    for (const std::string& text : startMessages_)
        prompter.Show(text);
    // Emptied so that showing the window again does not repeat the messages.
    startMessages_.clear();
    std::string last;
    // When the name cannot be read or its port is no longer listed, the port Create chose stays
    // shown.
    if (ReadShownPort(&last).ok() && std::find(ports_.begin(), ports_.end(), last) != ports_.end())
        ChoosePort(last);

    std::string note;
    const SmsSenderStart started = StartResidentSmsSender(station_.core().stationSettings(), &note);
    if (started == SmsSenderStart::Missing || started == SmsSenderStart::Failed) {
        platform::CurrentServices().notices->Notice(note);
        station_.core().NoteTraffic(shownPort_ != 0 ? shownPort_ : 1, "<" + note + ">");
    }
}

// `closed_` is set before the work, so the destructor's call after an explicit Close does nothing.
void ComMainModel::Close() {
    if (closed_)
        return;
    closed_ = true;
    signOfLifeTimer_.stop();
    // Without a shown port nothing is written, and the name kept by an earlier run stays for the
    // next start.
    if (shownPort_ != 0)
        if (Status s = WriteShownPort(shownPortName()); !s.ok())
            platform::CurrentServices().notices->Notice(s.message());
    station_.Stop();
    // Closing does not wait for them: the journal holds them for the next start.
    if (const size_t kept = station_.core().keptLines(); kept > 0)
        platform::CurrentServices().notices->Notice(std::to_string(kept) + " alarms kept, stored at next start");
}

void ComMainModel::KeptAlarms(size_t waiting) {
    const std::string text = waiting > 0 ? std::to_string(waiting) + " alarms kept, not stored yet"
                                         : std::string("The kept alarms are stored");
    platform::CurrentServices().notices->Notice("receiver: " + text);
    if (view_)
        view_->ShowProgress(text);
}

void ComMainModel::TextsChanged() {
    if (view_)
        view_->ShowCaptions();
}

void ComMainModel::JournalDamaged(const std::string& text) {
    platform::CurrentServices().notices->Notice("receiver: " + text);
    if (view_)
        view_->ShowProgress(text);
}

// "(None)" comes first so that a name's place is its model number: place 0 is model 0, a closed
// port, and `TSetupBox::model` can index the list directly.
std::vector<std::string> ComMainModel::modelNames() const {
    std::vector<std::string> names{CurrentLangue()->TxtNone2.str()};
    for (int m = 1; m <= kReceiverModelCount; ++m)
        names.emplace_back(ReceiverModelInfo(m)->Name);
    return names;
}

std::string ComMainModel::shownPortName() const {
    return shownPort_ != 0 ? PortName(shownPort_) : std::string();
}

int ComMainModel::alarmPrinter() const {
    return station_.core().stationSettings().AlarmPrinter;
}

int ComMainModel::listFontCodePage() const {
    return station_.core().config()->LanguageCode == kJapaneseLangue ? StationCodePage() : 0;
}

// Fills both the box and `line_` from the core, so line settings chosen but not saved are dropped.
// A stored model above the last known one shows as 0, and a flag is on only when its byte is
// exactly 1.
void ComMainModel::ShowStoredSetup(int port) {
    const TReceiverPortSetup& s = station_.core().setup(port);
    box_.model = s.ReceiverModel <= kReceiverModelCount ? s.ReceiverModel : 0;
    box_.receiverNumber = s.KeepReceiverDigits == 1;
    box_.lineNumber = s.KeepLineDigits == 1;
    box_.compressCid = s.CompressContactId == 1;
    box_.showHeartbeat = s.ShowHeartbeat == 1;
    box_.prefix = std::string(1, static_cast<char>(s.Prefix));
    line_ = TLineIndexes{s.BaudIndex, s.DataBitsIndex, s.StopBitsIndex, s.EvenParity};
    if (view_)
        view_->ShowSetupBox(box_);
}

void ComMainModel::ChoosePort(std::string_view name) {
    const int port = platform::PortNumber(name);
    if (port == 0)
        return;
    // Set before the view is called, so a view that asks the model back already gets the new port.
    shownPort_ = port;
    ShowStoredSetup(port);
    if (view_)
        view_->BringTrafficToFront(port);
}

void ComMainModel::SetLineSettings(const TLineIndexes& line) {
    line_ = line;
}

Status ComMainModel::Save(const TSetupBox& box) {
    if (shownPort_ == 0)
        return Status::OK();
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    TReceiverPortSetup setup;
    // Starting from the defaults means that model 0 stores just these: the box's other fields and
    // `line_` are then ignored.
    DefaultPortSetup(setup);
    setup.ReceiverModel = static_cast<uint8_t>(std::clamp(box.model, 0, kReceiverModelCount));
    bool prefixRefused = false;
    if (setup.ReceiverModel != 0) {
        setup.KeepReceiverDigits = box.receiverNumber ? 1 : 0;
        setup.KeepLineDigits = box.lineNumber ? 1 : 0;
        setup.CompressContactId = box.compressCid ? 1 : 0;
        setup.ShowHeartbeat = box.showHeartbeat ? 1 : 0;
        // The field holds upper case only.
        const uint8_t c =
            box.prefix.empty() ? 0 : static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(box.prefix[0])));
        // "b" is stored as 'B'. "G" and an empty field, which gives 0, are refused and stored as
        // '0'; the rest of the setup is saved all the same.
        prefixRefused = !ValidPrefix(c);
        setup.Prefix = prefixRefused ? '0' : c;
        setup.BaudIndex = line_.baud;
        setup.DataBitsIndex = line_.dataBits;
        setup.StopBitsIndex = line_.stopBits;
        setup.EvenParity = line_.evenParity;
    }
    const Status s = station_.core().SaveReceiverSetup(shownPort_, setup);
    // Done even when the save failed, so the box shows what the core holds and not what was typed.
    // It comes before FocusPrefix, so the focus lands on a field already showing the replaced
    // prefix.
    ShowStoredSetup(shownPort_);
    if (prefixRefused) {
        prompter.Beep();
        if (view_)
            view_->FocusPrefix();
    }
    if (!s.ok())
        prompter.Show(s.message());
    return s;
}

Status ComMainModel::ChooseAlarmPrinter(int index) {
    // Clamped before the cast to one byte: 256 would otherwise wrap to 0 and mean no printer. A
    // negative index becomes 0.
    const Status s = station_.core().SetAlarmPrinter(static_cast<uint8_t>(std::clamp(index, 0, 255)));
    if (!s.ok())
        platform::CurrentServices().prompter->Show(s.message());
    return s;
}

void ComMainModel::ProgressBarTimerTimer() {
    // Runs 0, 3, 6 up to 999; the next step gives 1002, past 1000, and returns to 0. A full round
    // is 334 steps, about 33 seconds at the default interval.
    signOfLife_ += kSignOfLifeStep;
    if (signOfLife_ > kSignOfLifeMax)
        signOfLife_ = 0;
    if (view_)
        view_->ShowSignOfLife(signOfLife_);
}

// The whole memo is converted at each change, so the view replaces its text and does not append to
// it.
void ComMainModel::TrafficChanged(int port, const std::string& memo) {
    if (view_)
        view_->ShowTraffic(port, TrafficDisplayText(memo));
}

void ComMainModel::ProgressText(std::string_view text) {
    if (view_)
        view_->ShowProgress(text);
}

void ComMainModel::WaitingEvents(bool waiting) {
    // Without an audio output or the sound file there is no beep either: the beep only stands in
    // for a player that failed.
    if (!waiting || !soundAvailable_ || !view_)
        return;
    if (!view_->PlayPendingSound(soundPath_))
        platform::CurrentServices().prompter->Beep();
}

} // namespace korv
