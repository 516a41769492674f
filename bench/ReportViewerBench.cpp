// The report viewer on reports of a station's real size: a plain program that prints its figures.
//   bench_ReportViewerBench [MEGABYTES...]   (default: 30 500)
// Each report is written by the report-file writer (history-like lines of about 80 bytes, a page
// mark every 60 lines), then shown in a viewer as a report page hands it over (offscreen): the time
// from the hand-over until the first screen is painted, how late the window's 20 ms timer came at
// worst from the hand-over until the whole report is read, the time until then and the memory the
// program holds beyond what it held before; then a jump to the last screen, the copy that Save
// (F2, as the viewer's job, the timer served meanwhile) and E-mail make, beside what a user would
// do instead: `cp` of the file then `sync` of the copy (the median of three rounds each); and (up to
// 100 MB) the print of the whole report to a PDF file. A viewer is shown once first, as at a station
// that has shown a report before (the font is loaded then).
#include "platform/Paths.h"
#include "reports/viewer/EditorPrint.h"
#include "reports/viewer/LinePrinter.h"
#include "reports/viewer/ReportView.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"
#include "tests/util/BenchDataRoot.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace korv;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Resident memory of this process now, and at its highest, in MB.
double StatusMB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + key.size()) / 1024.0;
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool SameBytes(const std::string& a, const std::string& b) {
    return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
}

bool WriteReport(const std::string& path, uint64_t bytes) {
    std::atomic<bool> cancelled{false};
    return WriteReportFileAt(path, cancelled, [bytes](TReportFile& f) {
               int left = 60;
               char line[128];
               // The file appears only when it is whole: count what is written instead.
               uint64_t written = 0;
               for (uint64_t n = 0; written < bytes || n == 0; ++n) {
                   for (int i = 0; i < 10000; ++i, ++n) {
                       const int length =
                           std::snprintf(line, sizeof line,
                                         " %04d/%02d/%02d %02d:%02d:%02d  %6d  130 > Burglary zone %d   Police sent",
                                         2006, int(n / 300000 % 12 + 1), int(n / 10000 % 28 + 1), int(n / 3600 % 24),
                                         int(n / 60 % 60), int(n % 60), int(1000 + n % 10000), int(n % 9 + 1));
                       WriteReportParagraph(f, line, left);
                       written += static_cast<uint64_t>(length) + 6;
                       if (left <= 0) {
                           WriteReportPageBreak(f);
                           written += 8;
                           left = 60;
                       }
                   }
               }
           }) == 0;
}

// A report shown once: the viewer's font is loaded, as at a station that has shown one.
bool ShowOnce(const std::string& root) {
    const std::string small = root + "/small.rtf";
    reports::TMailReportFile mailFile(root + "/station/KvReport.Rtf");
    reports::TKvEditor::Context context;
    context.mailFile = &mailFile;
    reports::TKvEditor viewer(context);
    viewer.resize(786, 420);
    viewer.show();
    if (!WriteReport(small, 1 << 16) || !viewer.ShowReport(small, 8, true).ok())
        return false;
    viewer.editor()->viewport()->repaint();
    QApplication::processEvents();
    return true;
}

// The window's 20 ms timer while watched: how late it came at worst.
class TimerWatch {
public:
    static constexpr int kTickMs = 20;

    TimerWatch() {
        QObject::connect(&tick_, &QTimer::timeout,
                         [this] { *worst_ = std::max<int64_t>(*worst_, since_.restart() - kTickMs); });
    }
    // REQUIRES: `worst` outlives the watch.
    void Start(int64_t* worst) {
        worst_ = worst;
        tick_.start(kTickMs);
        since_.start();
    }
    void Stop() { tick_.stop(); }

private:
    int64_t* worst_ = nullptr;
    QElapsedTimer since_;
    QTimer tick_;
};

// From the hand-over of a report to its last screen.
struct ShowFigures {
    double open = 0, indexed = 0, held = 0, toEnd = 0;
    bool firstShown = false, lastShown = false;
    int64_t late = 0;
};

bool MeasureShow(reports::TKvEditor& viewer, const std::string& path, TimerWatch& watch, ShowFigures* f) {
    const double before = StatusMB("VmRSS");
    // The window's timer, from the hand-over until the report is whole.
    watch.Start(&f->late);
    auto t0 = Clock::now();
    if (Status s = viewer.ShowReport(path, 8, true); !s.ok()) {
        std::fprintf(stderr, "%s\n", s.ToString().c_str());
        return false;
    }
    viewer.editor()->viewport()->repaint();
    f->open = Since(t0);
    f->firstShown = !viewer.editor()->VisibleText().isEmpty();
    while (!viewer.report().indexed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    f->indexed = Since(t0);
    watch.Stop();
    f->held = StatusMB("VmRSS") - before;

    t0 = Clock::now();
    viewer.editor()->verticalScrollBar()->setValue(viewer.editor()->verticalScrollBar()->maximum());
    viewer.editor()->viewport()->repaint();
    f->toEnd = Since(t0);
    f->lastShown = !viewer.editor()->VisibleText().isEmpty();
    return true;
}

// Save and E-mail beside what a user would do instead (a copy made durable): the medians.
struct CopyFigures {
    double cp = 0, written = 0, saved = 0;
    bool same = true, savedSame = true;
    int64_t gap = 0; // the window's timer during F2, at worst
};

// Three rounds taken in turn so that the machine's load weighs on each alike.
bool MeasureCopies(reports::TKvEditor& viewer, reports::TMailReportFile& mailFile, const std::string& path,
                   const std::string& cpPath, const std::string& savedPath, TimerWatch& watch, CopyFigures* f) {
    std::vector<double> cps, mails, saves;
    QEventLoop loop;
    QObject::connect(viewer.work(), &console::TPageWork::finished, &loop, &QEventLoop::quit);
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        if (std::system(("cp '" + path + "' '" + cpPath + "' && sync '" + cpPath + "'").c_str()) != 0) {
            std::fprintf(stderr, "cp failed\n");
            return false;
        }
        cps.push_back(Since(t0));
        std::filesystem::remove(cpPath);

        t0 = Clock::now();
        if (Status s = mailFile.Write(viewer.report()); !s.ok()) {
            std::fprintf(stderr, "%s\n", s.ToString().c_str());
            return false;
        }
        mails.push_back(Since(t0));
        f->same = f->same && SameBytes(mailFile.path(), path);

        // F2 as the viewer runs it: the copy as its job, the window's timer served meanwhile.
        t0 = Clock::now();
        watch.Start(&f->gap);
        viewer.FileSaveAs();
        if (viewer.work()->Running())
            loop.exec();
        watch.Stop();
        saves.push_back(Since(t0));
        f->savedSame = f->savedSame && SameBytes(savedPath, path);
        std::filesystem::remove(savedPath);
    }
    f->cp = Median(cps);
    f->written = Median(mails);
    f->saved = Median(saves);
    return true;
}

// The whole report printed to a PDF file: the seconds it took, -1 when it failed.
double MeasurePrint(const reports::TKvEditor& viewer, const std::string& root) {
    const auto t0 = Clock::now();
    QPdfWriter pdf(QString::fromStdString(root + "/report.pdf"));
    if (Status s = reports::PrintReport(viewer.report(), reports::ReportFont({"Courier New", 8, true, true}), pdf);
        !s.ok()) {
        std::fprintf(stderr, "%s\n", s.ToString().c_str());
        return -1;
    }
    return Since(t0);
}

// One report of `mb` megabytes written, shown, copied and printed, and its line of figures.
bool BenchReport(const std::string& root, int mb) {
    const std::string path = root + "/report" + std::to_string(mb) + ".rtf";
    if (!WriteReport(path, uint64_t(mb) << 20)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    const double fileMB = double(std::filesystem::file_size(path)) / 1e6;
    // The viewer a report page hands its report to, shown at its size.
    reports::TMailReportFile mailFile(root + "/station/KvReport.Rtf");
    reports::TKvEditor::Context context;
    context.mailFile = &mailFile;
    const std::string savedPath = root + "/saved" + std::to_string(mb) + ".rtf";
    context.chooseSaveName = [savedPath](QWidget*) -> std::optional<std::string> { return savedPath; };
    auto viewer = std::make_unique<reports::TKvEditor>(context);
    viewer->resize(786, 420);
    viewer->show();
    QApplication::processEvents();

    TimerWatch watch;
    ShowFigures shown;
    if (!MeasureShow(*viewer, path, watch, &shown))
        return false;
    CopyFigures copies;
    const std::string cpPath = root + "/cp" + std::to_string(mb) + ".rtf";
    if (!MeasureCopies(*viewer, mailFile, path, cpPath, savedPath, watch, &copies))
        return false;
    double printed = -1;
    if (mb <= 100) {
        printed = MeasurePrint(*viewer, root);
        if (printed < 0)
            return false;
    }
    const double cp = copies.cp, written = copies.written, saved = copies.saved;
    std::printf(
        "report %7.1f MB, %9lld lines: first screen in %5.3f s (%s), whole in %5.2f s, window's timer "
        "at worst %lld ms late, holding %6.1f MB more; last screen in %5.3f s (%s); median of 3: cp+sync %5.2f s; "
        "e-mail copy %5.2f s (%.1f x, %s); F2 save as the viewer's job %5.2f s (%.1f x, %s), timer at "
        "worst %lld ms late; ",
        fileMB, static_cast<long long>(viewer->report().lineCount()), shown.open, shown.firstShown ? "shown" : "EMPTY",
        shown.indexed, static_cast<long long>(std::max<int64_t>(0, shown.late)), shown.held, shown.toEnd,
        shown.lastShown ? "shown" : "empty", cp, written, written / cp, copies.same ? "same bytes" : "BYTES DIFFER",
        saved, saved / cp, copies.savedSame ? "same bytes" : "BYTES DIFFER",
        static_cast<long long>(std::max<int64_t>(0, copies.gap)));
    if (printed >= 0)
        std::printf("print to PDF %6.2f s\n", printed);
    else
        std::printf("print not timed above 100 MB\n");
    std::fflush(stdout);
    viewer.reset();
    std::filesystem::remove(path);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {30, 500};
    static int qtArgc = 1;
    static char name[] = "bench_ReportViewerBench";
    static char* qtArgv[] = {name, nullptr};
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(qtArgc, qtArgv);
    const std::string root = test::MakeBenchDataRoot("viewer", true);
    platform::SetStationFolder(root + "/station");

    if (!ShowOnce(root))
        return 1;
    for (const int mb : sizes)
        if (!BenchReport(root, mb))
            return 1;
    std::printf("peak resident memory %.1f MB\n", StatusMB("VmHWM"));
    return 0;
}
