// The one way a module page runs an action that may wait for another station's file or key, or that
// works long: its store work runs on a worker thread while the window goes on (the main window's
// timers, the last events, the alarm screen), and a panel at the foot of the page says what it waits
// for (the file; or the key, with the computer and operator the lock table names), for how long,
// the progress of a long job (done of total), and offers Cancel. ui/PageWork.h tells
// why a worker thread and what the action does on it (its waits, Progress, Cancelled, Committing).
//
// A save:
//     m_work->Start(what, [input = ...](console::TWorkControl&) {
//         Result r = StoreSave(input);            // waits where the store waits, off the window's thread
//         return [this, r] { ShowResult(r); };    // back on the window's thread
//     });
// A long job with progress and Cancel (an import, a report saved or mailed, a billing run, a
// reindex, a backup or restore from its page):
//     m_work->Start(what, [rows = ...](console::TWorkControl& c) {
//         for (size_t i = 0; i < rows.size() && !c.Cancelled(); ++i) {
//             c.Progress(i, rows.size());
//             ... one whole unit ...
//         }
//         return [this, done = ...] { ... };      // cancelled or not, what was done is told here
//     });
// The job reads nothing of the page's widgets and touches no QObject: it gets copies of what it
// needs (the station's texts too: CurrentLangue() taken before Start) and hands its results to the
// closure it returns, which runs on the window's thread once the job has ended.
//
// While an action runs, Start refuses a second one of the page (beep and the panel's "still at
// work" line), so the page's own Save keys cannot start a second one. Leaving the page (Esc, another
// module) neither stops nor drops the action: it goes on, its closure runs when it ends, and when
// the page is not shown then, a note in the main window tells "<what> is done." (or cancelled).
// Cancel is offered unless Start says otherwise; a cancelled save writes nothing (its wait gives
// up before its hold is taken). Anyone about to end the program asks Running() of every page
// first (AnyRunning).
#pragma once

#include "ui/PageWork.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class QWidget;

namespace korv::console {

class TPageWork final : public QObject {
    Q_OBJECT

public:
    // What runs on the window's thread once the job has ended.
    using Finish = std::function<void()>;
    // The job, on the worker thread.
    using Job = std::function<Finish(TWorkControl& control)>;

    // The panel lies over the foot of `page`, which owns this object.
    explicit TPageWork(QWidget* page);
    // A job still running is cancelled and waited for (its closure does not run).
    ~TPageWork() override;

    // Starts `job` unless one runs already (then beeps, says so on the panel and answers false).
    // `what` names the action in the station's language (station bytes, "Save", "Import"...).
    bool Start(std::string what, Job job, bool cancellable = true);
    bool Running() const { return m_thread != nullptr; }
    // The panel's Cancel.
    void Cancel();
    // The program ends: a job still running is cancelled (its waits give up; a committing one goes
    // on to its end) and waited for, and its closure runs now.
    void EndNow();

    // True while any page's action runs (the program asks before it ends).
    static bool AnyRunning();
    // `work`->Start, or without a page's work (a part tested on its own) the job and its closure on
    // the spot.
    static void Run(TPageWork* work, std::string what, Job job);

    // For tests and for the page's own layout.
    QWidget* panel() const { return m_panel; }
    QLabel* label() const { return m_text; }
    QPushButton* cancelButton() const { return m_cancel; }
    QProgressBar* progressBar() const { return m_bar; }

    // Runs `op` on a copy of a page's model off the window's thread; back on the window's thread the
    // model becomes the copy as `op` left it and `then` gets op's result. For models whose save
    // reads the files again (they may be held at another station) and fills their rows anew.
    // REQUIRES: `model` outlives `work` (a member of the page that owns it).
    template <class Model, class Op, class Then>
    static void RunOnCopy(TPageWork* work, std::string what, Model& model, Op op, Then then) {
        Run(work, std::move(what), [copy = model, op, &model, then](TWorkControl&) mutable -> Finish {
            auto result = op(copy);
            return [&model, copy = std::move(copy), result = std::move(result), then]() mutable {
                model = std::move(copy);
                then(result);
            };
        });
    }

signals:
    // The job ended and its closure ran.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void Ended();
    void Place();
    void Tell(const QString& text);

    QWidget* const m_page;
    QWidget* const m_panel;
    QLabel* const m_text;
    QProgressBar* const m_bar;
    QPushButton* const m_cancel;
    QTimer* const m_refresh;
    QPointer<QLabel> m_note;
    std::string m_what;
    std::unique_ptr<TWorkControl> m_control;
    QThread* m_thread = nullptr;
    // Set by the job's thread before it ends; read once it has.
    Finish m_finish;
    bool m_refused = false;
};

} // namespace korv::console
