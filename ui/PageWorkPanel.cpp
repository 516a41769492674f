/*
 * Runs one action of a page on a worker thread and shows its state in a panel over the page's
 * foot. Start makes a fresh control and thread; a timer has Refresh turn the control's State()
 * into text, bar and Cancel button; the thread's finished signal leads to Ended, which joins the
 * thread and then runs the closure the job returned. Except for the job itself, the work here
 * belongs to the window's thread. While the job runs the two threads share the control, and
 * m_finish is read only after the join.
 */
#include "ui/PageWorkPanel.h"

#include "platform/Services.h"
#include "store/base/LockFiles.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <vector>

namespace korv::console {

namespace {

// Actions running in the program (the window's thread only).
int g_running = 0;

constexpr int kPanelHeight = 44;
// Room around the bar's text for its frame and its chunk's ends.
constexpr int kBarPadding = 16;
// A save that ends at once does not flash the panel.
constexpr int kShowAfterMs = 250;
constexpr int kRefreshMs = 200;
constexpr int kNoteMs = 10000;
constexpr int kRefusalShownMs = 3000;

QString T(const std::string& bytes) {
    return ui::StationText(bytes);
}

// The panel's text: wrapped onto the lines the panel holds, the last of them cut with an ellipsis
// when the text goes on (the whole text in its tooltip). The text itself stays whole.
class FitLabel final : public QLabel {
public:
    using QLabel::QLabel;

    void SetWhole(const QString& text) {
        setText(text);
        setToolTip(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect r = contentsRect();
        const QFontMetrics metrics(font());
        const int lineSpacing = std::max(1, metrics.lineSpacing());
        // At least one line is drawn even in a label lower than its font. With 40 pixels of height
        // and a spacing of 17, two lines fit.
        const int fitting = std::max(1, r.height() / lineSpacing);
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<std::pair<int, int>> lines; // start, length
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(r.width());
            lines.emplace_back(line.textStart(), line.textLength());
        }
        layout.endLayout();
        const int shown = std::min<int>(fitting, static_cast<int>(lines.size()));
        // The block of lines is centred: two lines of 17 in a height of 40 start 3 pixels below
        // the top.
        int y = r.top() + (r.height() - shown * lineSpacing) / 2;
        painter.setPen(palette().color(QPalette::WindowText));
        for (int i = 0; i < shown; ++i, y += lineSpacing) {
            // The last line shown takes everything from its start to the end of the text, not just
            // its own wrapped length. Otherwise it would fit the width and elidedText would add no
            // ellipsis to show that more follows.
            QString piece = text().mid(lines[i].first, i + 1 == shown ? -1 : lines[i].second);
            if (i + 1 == shown)
                piece = metrics.elidedText(piece.simplified(), Qt::ElideRight, r.width());
            painter.drawText(QRect(r.left(), y, r.width(), lineSpacing), Qt::AlignLeft | Qt::AlignVCenter,
                             piece.trimmed());
        }
    }
};

std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The wait as the panel says it, in the station's language.
std::string DescribeWait(const TLangueTable& t, const platform::WaitInfo& w) {
    // Whole seconds, rounded down: 2900 ms reads as 2.
    const std::string seconds = t.TxtWaitFor + std::to_string(w.waitedMillis / 1000) + " s.";
    switch (w.reason) {
    case platform::WaitInfo::Reason::FileBusy:
        return t.TxtWaitForFile + BaseName(w.resource) + t.TxtWaitInUse + seconds;
    // The key alone does not prove a reindex, so the resource must also end with the general lock
    // file's name. That name is cut after its last backslash; without one, rfind gives npos, npos
    // + 1 wraps to 0 and the whole string is compared.
    case platform::WaitInfo::Reason::KeyHeld:
        // The reindex's key: the reindex and the station that runs it, not the key's number.
        if (w.key == kLockKeyReindex && w.resource.ends_with(kGeneralLockFile.substr(kGeneralLockFile.rfind('\\') + 1)))
            return t.TxtWaitForReindex + w.holder.computerName + "," + t.TxtWaitOperator +
                   std::to_string(w.holder.operatorNumber) + "," + seconds;
        return t.TxtWaitForKey + "\"" + w.key + "\"" + t.TxtWaitOf + BaseName(w.resource) + t.TxtWaitHeldBy +
               w.holder.computerName + "," + t.TxtWaitOperator + std::to_string(w.holder.operatorNumber) + "," +
               seconds;
    case platform::WaitInfo::Reason::TableFull:
        return t.TxtWaitTableFull + BaseName(w.resource) + seconds;
    case platform::WaitInfo::Reason::ProgressFileLeft:
        return t.TxtONEMOMENTPLEASE.str();
    }
    return std::string();
}

} // namespace

TPageWork::TPageWork(QWidget* page)
    : QObject(page), m_page(page), m_panel(new QFrame(page)), m_text(new FitLabel(m_panel)),
      m_bar(new QProgressBar(m_panel)), m_cancel(new QPushButton(m_panel)), m_refresh(new QTimer(this)) {
    m_panel->setObjectName("PageWorkPanel");
    m_panel->setAutoFillBackground(true);
    m_panel->setPalette(QPalette(QColor(255, 255, 160)));
    m_text->setObjectName("PageWorkText");
    // The text takes what the bar and Cancel leave, whatever its length.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_text->setMinimumWidth(0);
    m_bar->setObjectName("PageWorkProgress");
    // The count is drawn once, in one colour over the bar: a style that draws it in two colours, cut
    // at the end of the filled part, drew that end over the count's blank ("41 of70").
    m_bar->setStyleSheet("QProgressBar { border: 1px solid #7a7a7a; border-radius: 3px; background: white;"
                         " color: black; text-align: center; }"
                         " QProgressBar::chunk { background: #a8d0f5; }");
    m_cancel->setObjectName("PageWorkCancel");
    auto* row = new QHBoxLayout(m_panel);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(m_text, 1);
    row->addWidget(m_bar);
    row->addWidget(m_cancel);
    m_bar->hide();
    m_panel->hide();
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &TPageWork::Refresh);
    connect(m_cancel, &QPushButton::clicked, this, &TPageWork::Cancel);
    // The panel is in no layout of the page, so the filter has to move it when the page changes
    // size.
    m_page->installEventFilter(this);
}

TPageWork::~TPageWork() {
    if (m_thread) {
        // Cancel comes first so that the wait below is short where the job heeds it. The signal is
        // cut off and Ended is not called, so g_running is lowered here and the closure is dropped
        // with m_finish.
        m_control->RequestCancel();
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
        --g_running;
    }
}

bool TPageWork::AnyRunning() {
    return g_running > 0;
}

void TPageWork::Run(TPageWork* work, std::string what, Job job) {
    if (work) {
        work->Start(std::move(what), std::move(job));
        return;
    }
    // This path blocks the caller until the job is done. No ScopedWaitReporter is set here, so the
    // control serves only the job's direct calls to it.
    TWorkControl control(*platform::CurrentServices().waits);
    // A job may return an empty Finish when it has nothing to tell; calling that would throw.
    if (Finish finish = job(control))
        finish();
}

bool TPageWork::Start(std::string what, Job job, bool cancellable) {
    if (m_thread) {
        platform::Beep();
        m_refused = true;
        Refresh();
        Place();
        m_panel->show();
        // The refusal is said for a moment; the panel then tells the wait again.
        QTimer::singleShot(kRefusalShownMs, this, [this] {
            m_refused = false;
            Refresh();
        });
        return false;
    }
    m_what = std::move(what);
    m_refused = false;
    m_finish = nullptr;
    // A new control for each action keeps an earlier Cancel, commit or count from reaching this
    // one. The worker's plain pointer to it stays good because the control is replaced or
    // destroyed only after the thread has been joined.
    m_control = std::make_unique<TWorkControl>(*platform::CurrentServices().waits);
    TWorkControl* control = m_control.get();
    m_thread = QThread::create([this, control, job = std::move(job)] {
        // Set inside the worker because the reporter belongs to a thread; it covers the job's
        // whole run and is taken off when the lambda ends.
        const platform::ScopedWaitReporter reports(*control);
        m_finish = job(*control);
    });
    // finished is emitted on the worker's thread, and Ended touches widgets and joins that thread,
    // so the call must be queued to the window's thread.
    connect(m_thread, &QThread::finished, this, &TPageWork::Ended, Qt::QueuedConnection);
    ++g_running;
    m_cancel->setText(ui::StationText(CurrentLangue()->TxtCancel.view()));
    m_cancel->setVisible(cancellable);
    m_cancel->setEnabled(true);
    m_bar->hide();
    m_thread->start();
    m_refresh->start();
    // The thread is captured so that an action that ended within the 250 ms, leaving m_thread
    // null, does not bring up an empty panel.
    QTimer::singleShot(kShowAfterMs, this, [this, thread = m_thread] {
        if (m_thread == thread) {
            Refresh();
            Place();
            m_panel->show();
        }
    });
    return true;
}

void TPageWork::Cancel() {
    if (!m_thread)
        return;
    m_control->RequestCancel();
    Refresh();
}

void TPageWork::EndNow() {
    if (!m_thread)
        return;
    m_control->RequestCancel();
    // The signal is disconnected because Ended is called directly below. A call already queued may
    // still arrive, and it then finds m_thread null and returns.
    m_thread->disconnect(this);
    m_thread->wait();
    Ended();
}

void TPageWork::Refresh() {
    if (!m_control)
        return;
    const auto langue = CurrentLangue();
    const TWorkState s = m_control->State();
    std::string text;
    if (m_refused)
        text = langue->TxtWorkStillRunning;
    // A requested cancel hides the wait text, except while committing: Cancel has no effect then,
    // so the panel goes on telling what is waited for.
    if (s.cancelRequested && !s.committing)
        text += langue->TxtWorkCancelling;
    else if (s.wait)
        text += m_what + ": " + DescribeWait(*langue, *s.wait);
    else
        text += langue->TxtWorkInProgress + m_what;
    static_cast<FitLabel*>(m_text)->SetWhole(T(text));
    m_cancel->setEnabled(!s.cancelRequested && !s.committing);
    if (s.total > 0) {
        // The bar counts in ints: a larger total is scaled down.
        const int64_t scale = std::max<int64_t>(1, s.total / std::numeric_limits<int>::max() + 1);
        m_bar->setRange(0, static_cast<int>(s.total / scale));
        // done may pass total, since reindex steps are added without a limit; the bar then stays
        // at its end.
        m_bar->setValue(static_cast<int>(std::min(s.done, s.total) / scale));
        const QString of = T(langue->TxtWaitOf);
        m_bar->setFormat(QString::number(s.done) + of + QString::number(s.total));
        // Wide enough for its text at its end, so that the count is never cut.
        const QString widest = QString::number(s.total) + of + QString::number(s.total);
        m_bar->setMinimumWidth(QFontMetrics(m_bar->font()).horizontalAdvance(widest) + 2 * kBarPadding);
        m_bar->show();
    }
}

void TPageWork::Ended() {
    // Already ended by EndNow.
    if (!m_thread)
        return;
    QThread* thread = m_thread;
    // The join makes the worker's write to m_finish visible here, and a QThread must not be
    // deleted while it runs.
    thread->wait();
    delete thread;
    m_thread = nullptr;
    --g_running;
    m_refresh->stop();
    m_panel->hide();
    const TWorkState state = m_control->State();
    // A Cancel that came while the job was committing did not stop it, so it is told as done.
    const bool cancelled = state.cancelRequested && !state.committing;
    // The closure is moved to a local and m_thread is already null, so the closure may call Start
    // again: Start then accepts, and its reset of m_finish does not destroy the closure being run.
    Finish finish = std::move(m_finish);
    m_finish = nullptr;
    const std::string what = m_what;
    if (!m_page->isVisible()) {
        const auto langue = CurrentLangue();
        Tell(T(what + (!cancelled       ? langue->TxtWorkIsDone
                       : state.partKept ? langue->TxtWorkCancelledKept
                                        : langue->TxtWorkCancelled)));
    }
    // The closure runs after a cancel too; it is the job's way to tell what was done.
    if (finish)
        finish();
    emit finished();
}

void TPageWork::Place() {
    // On a page 800 wide and 600 high the panel starts at 556 and covers the last 44 pixels.
    // Raising it keeps it above sibling widgets.
    m_panel->setGeometry(0, m_page->height() - kPanelHeight, m_page->width(), kPanelHeight);
    m_panel->raise();
}

void TPageWork::Tell(const QString& text) {
    QWidget* window = m_page->window();
    // A page that is itself the top window has no window around it to carry the note.
    if (!window || window == m_page)
        return;
    // One note is made and reused. It is a child of the window, not of the hidden page, and the
    // QPointer turns null if the window deletes it.
    if (!m_note) {
        m_note = new QLabel(window);
        m_note->setObjectName("PageWorkNote");
        m_note->setAutoFillBackground(true);
        m_note->setPalette(QPalette(QColor(255, 255, 160)));
        m_note->setFrameShape(QFrame::Box);
        m_note->setMargin(6);
    }
    m_note->setText(text);
    m_note->adjustSize();
    m_note->move(8, window->height() - m_note->height() - 8);
    m_note->raise();
    m_note->show();
    QTimer::singleShot(kNoteMs, m_note, &QLabel::hide);
}

bool TPageWork::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && event->type() == QEvent::Resize && m_panel->isVisible())
        Place();
    // The resize is only observed: the base filter answers false, so the page still gets its
    // event.
    return QObject::eventFilter(watched, event);
}

} // namespace korv::console
