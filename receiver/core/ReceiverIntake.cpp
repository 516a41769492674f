#include "receiver/core/ReceiverIntake.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "receiver/core/BoundedWaits.h"
#include "store/base/FileAccess.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/events/StackJournal.h"

#include <cctype>
#include <cstdio>

namespace korv {

namespace {

// The receiver window's progress texts, one a step of the intake.
constexpr std::string_view kProgressStart = "Add Event";
constexpr std::string_view kProgressLine = "Debut d'initialisation ";
constexpr std::string_view kProgressRead = "Lecture Fichier Client/Cedule";
constexpr std::string_view kProgressKind = "Preparation de L'evenement";
constexpr std::string_view kProgressStore = "Mise a jour de la base de donnee des evenements";
constexpr std::string_view kProgressNotice = "Send Email";
constexpr std::string_view kProgressStack = "Mise a jour de la file d'attente";
constexpr std::string_view kProgressEnd = "Fin Add Event";

} // namespace

std::string IntakeProgressText(const TIntakeProgress& p) {
    switch (p.step) {
    case IntakeStep::Start:
        return std::string(kProgressStart);
    case IntakeStep::LineStart:
        return std::string(kProgressLine) + std::string(p.line);
    case IntakeStep::AccountRead:
        return std::string(kProgressRead);
    case IntakeStep::Classified:
        return std::string(kProgressKind) + std::to_string(static_cast<int>(p.kind));
    case IntakeStep::Storing:
        return std::string(kProgressStore);
    case IntakeStep::Notice:
        return std::string(kProgressNotice);
    case IntakeStep::Stacking:
        return std::string(kProgressStack);
    case IntakeStep::End:
        return std::string(kProgressEnd);
    }
    return {};
}

LineFate FateOf(const Status& why) {
    if (why.ok())
        return LineFate::Stored;
    // A busy file, a read or write that failed: gone soon. No permission, a damaged file, a link
    // where a file belongs: there until somebody mends it.
    return why.IsBusy() || why.IsIOError() ? LineFate::Again : LineFate::Refused;
}

ReceiverIntake::ReceiverIntake(const TSnapshot<TCompanyConfig>& config, const TPrinting& printing,
                               ProgressSink progress)
    : config_(config), printing_(printing), progress_(std::move(progress)),
      stepNotices_([](const std::string& text) { platform::CurrentServices().notices->Notice(text); }) {}

ReceiverIntake::~ReceiverIntake() = default;

bool ReceiverIntake::PushUnpushed(Status* why, int busyWaitMs, size_t most) {
    if (unpushed_.empty() && !journalsOwed_)
        return true;
    BoundedStoreWaits waits(busyWaitMs);
    // Whole batches, as many as fit in `most` (the first one always).
    size_t n = unpushed_.size();
    if (most < n) {
        size_t cut = 0;
        for (size_t i = 0; i < unpushed_.size(); ++i) {
            const bool batchEnds = i + 1 == unpushed_.size() || unpushed_[i + 1].journal != unpushed_[i].journal;
            if (!batchEnds)
                continue;
            if (i + 1 > most && cut > 0)
                break;
            cut = i + 1;
        }
        n = cut;
    }
    // An entry the stack drops (a repetition) is judged as on its first push: nothing to keep. Any
    // update of the stack takes over the journals that programs let go of, before these.
    const Status s = unpushed_.empty()
                         ? PushJournalEntries()
                         : PushStackEntries(std::vector<TStackPush>(unpushed_.begin(),
                                                                    unpushed_.begin() + static_cast<std::ptrdiff_t>(n)),
                                            *config_.Get());
    if (!s.ok()) {
        if (why)
            *why = s;
        return false;
    }
    unpushed_.erase(unpushed_.begin(), unpushed_.begin() + static_cast<std::ptrdiff_t>(n));
    journalsOwed_ = false;
    return unpushed_.empty();
}

void ReceiverIntake::Store(std::span<const TJournalLine> lines, std::vector<LineFate>* fates, Status* why,
                           int busyWaitMs) {
    fates->assign(lines.size(), LineFate::Stored);
    BoundedStoreWaits waits(busyWaitMs);
    const std::shared_ptr<const TCompanyConfig> config = config_.Get();
    const TIntakeContext intake{*config, printing_, *this};

    // Lines stored before, short of their 'D' (a program that stopped, or a list that was held), are
    // not stored twice: their event, read back, goes only to the lists, in its place.
    std::vector<TIntakeLine> batch;
    std::vector<TEventRecord> stored(lines.size());
    std::vector<size_t> place;
    runningSeqs_.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TJournalLine& l = lines[i];
        TIntakeLine line{l.line, l.date, l.time, l.suffix};
        if (l.eventNumber >= 0 && !l.period.empty() && ReadEvent(l.period, stored[i], l.eventNumber) &&
            EventFingerprint(stored[i]) == l.fingerprint)
            line.stored = &stored[i];
        batch.push_back(line);
        place.push_back(i);
        runningSeqs_.push_back(line.stored ? 0 : l.seq);
    }
    if (batch.empty())
        return;
    TIntakeReport report;
    running_ = &intake;
    waitingLine_ = false;
    // The entries still to be pushed go first, in the batch's update of the stack: while the stack
    // is held the lines are stored all the same and only their entries wait, in order.
    InjectEvents(intake, batch, &report, unpushed_);
    running_ = nullptr;
    runningSeqs_.clear();
    Status noticesHeld;
    if (notice_) {
        for (const TIntakeLine& l : batch)
            if (l.stored)
                notice_->EventStoredBefore(intake, *l.stored);
        noticesHeld = notice_->NoticesDurable();
    }
    for (size_t k = 0; k < report.results.size() && k < place.size(); ++k) {
        const TLineResult& r = report.results[k];
        if (r.outcome == PrepareOutcome::Failed) {
            (*fates)[place[k]] = FateOf(r.why);
            if (why)
                *why = r.why;
        } else if (!noticesHeld.ok()) {
            // Stored, but its notices are not durable: the line stays, and the next try finds the
            // event stored and makes them so.
            (*fates)[place[k]] = LineFate::ListsLater;
            if (why)
                *why = noticesHeld;
        } else if (!r.listsWhy.ok() && FateOf(r.listsWhy) == LineFate::Again) {
            // A list that stays unwritable for good is told (StepFailed) and let go, as before.
            (*fates)[place[k]] = LineFate::ListsLater;
            if (why)
                *why = r.listsWhy;
        }
    }
    if (!report.unpushed.empty()) {
        unpushed_ = std::move(report.unpushed); // those handed in, first
        return;
    }
    unpushed_.clear();
    // Journals left by a stopped program, when this batch had nothing to push (tried once).
    if (journalsOwed_ && PushJournalEntries().ok())
        journalsOwed_ = false;
}

bool ReceiverIntake::HasWaitingEvents() {
    TEventStack stack;
    if (!ReadEventStack(stack))
        return false;
    auto waiting = [](const TEventStackEntry& e) {
        if (e.eventNumber < 0)
            return false;
        TDateRec date;
        TTimeRec time;
        UnpackDateTime(date, time, e.dateTime);
        return date.year != 1980;
    };
    for (const auto& e : stack.entries)
        if (waiting(e))
            return true;
    for (const auto& e : stack.kept)
        if (waiting(e))
            return true;
    return false;
}

void ReceiverIntake::Progress(const TIntakeProgress& progress) {
    if (progress_)
        progress_(IntakeProgressText(progress));
}

Status ReceiverIntake::EventNumbered(size_t line, const TEventRecord& event) {
    // Stored in arrival order: a line after one that waits for a held file waits with it.
    if (waitingLine_)
        return Status::Busy("an alarm received before it waits to be stored");
    if (!journal_ || line >= runningSeqs_.size() || runningSeqs_[line] == 0)
        return Status::OK();
    // Without it a program killed after the write would store the line again at its next start:
    // the event is not written, and the line stays to be tried again.
    return journal_->Numbered(runningSeqs_[line], event);
}

void ReceiverIntake::EventStored(const TEventRecord& event, const TClientRecord& client, int32_t clientRecordNumber) {
    if (notice_ && running_)
        notice_->DispatchEventNotice(*running_, client, clientRecordNumber, event);
}

void ReceiverIntake::StepFailed(std::string_view what, const Status& why) {
    // The step without the event it was for: "the last-100 list with event 12 of 200606" is of the
    // kind "the last-100 list".
    std::string_view kind = what;
    for (std::string_view cut : {" with ", " of "})
        if (const size_t at = kind.find(cut); at != std::string_view::npos)
            kind = kind.substr(0, at);
    while (!kind.empty() && (std::isdigit(static_cast<unsigned char>(kind.front())) || kind.front() == ' '))
        kind.remove_prefix(1);
    stepNotices_.Say("step " + std::string(kind), "intake: " + std::string(what) + " not updated: " + why.ToString(),
                     platform::CurrentServices().clock->NowMillis());
}

void ReceiverIntake::LineFailed(std::string_view line, const Status& why) {
    // Said by the core (bounded), which keeps the line; not a line on standard error each time.
    (void)line;
    if (FateOf(why) == LineFate::Again)
        waitingLine_ = true;
}

} // namespace korv
