/*
 * Keeps two views of one layout in step: m_design holds the cells, file name and logo path, while
 * the labels on the sheet and the checks in the menu show them. Showing an element touches the
 * labels alone; dropping its label after a drag puts it in the design, from which it is saved,
 * previewed or printed. Opening and previewing redraw by hiding all labels and placing those the
 * design holds. A save works on a copy that replaces m_design on success, so the commands that
 * change the layout first ask SaveRunning. m_modified decides whether leaving asks to save.
 */
#include "InvoiceGenerator.h"

#include "InvoicePreview.h"
#include "InvoiceRenderer.h"
#include "platform/Paths.h"
#include "ui/ColumnMenu.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"

#include <algorithm>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korv::forms {

namespace {

using billing::ColumnX;
using billing::RowY;

constexpr int kPageWidth = 760;   // 80 columns from x 31, and a margin
constexpr int kPageHeight = 1060; // 60 rows from y 9, and a margin
constexpr int kScrollStep = 18;
const char kLayoutFilter[] = "Invoice File (*.INV)";

// The grid's dots and the element labels share this font. Its size is in pixels, not points, so
// that the text keeps its relation to the cells, which are pixels too, whatever the screen's
// resolution.
QFont CellFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(15);
    return f;
}

// The sheet's cells, one light-grey full stop each, so that every cell can be aimed at.
class TCellGrid final : public QWidget {
public:
    explicit TCellGrid(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("Memo1"));
        setFixedSize(kPageWidth, kPageHeight);
        // A plain child widget does not paint its palette's background by itself; without this the
        // white set below would not show.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setFont(CellFont());
        painter.setPen(QColor(192, 192, 192));
        // Only rows that touch the area to repaint are drawn: a row reaches from RowY(r) to RowY(r
        // + 1), and one wholly below or above the area is skipped. This matters while a label is
        // dragged, as each move uncovers a small part of the sheet.
        const QRect dirty = event->rect();
        for (int r = 1; r <= billing::kLayoutRows; ++r) {
            if (RowY(r) > dirty.bottom() || RowY(r + 1) < dirty.top())
                continue;
            for (int c = 1; c <= billing::kLayoutColumns; ++c)
                painter.drawText(QRect(ColumnX(c), RowY(r), billing::kCellWidth, billing::kCellHeight),
                                 Qt::AlignLeft | Qt::AlignTop, QStringLiteral("."));
        }
    }
};

// Gives the name in the bytes the file system expects. An empty name stays empty, which the
// callers take as a cancelled dialog.
std::string LocalPath(const QString& name) {
    return name.isEmpty() ? std::string() : QFile::encodeName(name).toStdString();
}

QString DialogFolder() {
    return QString::fromLocal8Bit(platform::DataFolder().c_str());
}

// The fixed text of separator n on the designer: the digit and 69 hyphens.
QString SeparatorText(int n) {
    return QString::number(n) + QString(69, QLatin1Char('-'));
}

// The menu's element items, in the order of their columns: statics and separators, data elements.
constexpr int kStaticOrder[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 8, 32, 33, 34, 35, 36};
// The ids are keys and the order is only that of the menu. Each id here must be known to
// FindLayoutElement, and each element of LayoutElements() must stand in one of the two lists:
// AssignLabel uses its menu item without a null check.
constexpr int kDataOrder[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 21, 23, 24, 25, 26};

} // namespace

TInvoiceGeneratorForm::TInvoiceGeneratorForm(TextSource texts, platform::Prompter& prompter, console::ModuleHost* host,
                                             TInvoiceDesignerHooks hooks, QWidget* parent)
    : QWidget(parent), m_texts(std::move(texts)), m_prompter(prompter), m_host(host), m_hooks(std::move(hooks)),
      m_menu(new ui::TColumnMenu(this)) {
    setObjectName(QStringLiteral("InvoiceGeneratorForm"));
    resize(786, 420);
    // The order matters: AssignLabel writes to the labels that Build makes and to the actions that
    // BuildMenu makes.
    Build();
    BuildMenu();
    AssignLabel();
    HideElements();
}

TInvoiceGeneratorForm::~TInvoiceGeneratorForm() = default;

// Looks the id up with find, not with [], so that an unknown id gives null and adds no empty entry
// to the map.
QLabel* TInvoiceGeneratorForm::ElementLabel(int id) const {
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

void TInvoiceGeneratorForm::Build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("DesignerCaption"));
    m_title->setAutoFillBackground(true);
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::Window, QColor(0, 0, 128));
    tp.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(tp);
    m_title->setContentsMargins(6, 3, 6, 3);
    outer->addWidget(m_title);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("DesignerScroll"));
    // The sheet is 760 wide and the window starts at 786, so the columns fit without a horizontal
    // bar. The drag code relies on this: it corrects only y for scrolling.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->verticalScrollBar()->setSingleStep(kScrollStep);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_page = new TCellGrid(m_scroll);
    m_scroll->setWidget(m_page);
    outer->addWidget(m_scroll, 1);
    setFocusProxy(m_scroll); // the keys scroll the sheet; the menu's keys are the main window's

    // The labels are children of the sheet, so they scroll with it and their positions are sheet
    // coordinates, the ones ColumnX and RowY give. The event filter brings their mouse events to
    // this window.
    for (const billing::TLayoutElement& e : billing::LayoutElements()) {
        auto* label = new QLabel(m_page);
        label->setObjectName(QLatin1String(e.designerLabel));
        label->setFont(CellFont());
        label->setAutoFillBackground(true);
        label->setCursor(Qt::SizeAllCursor);
        label->hide();
        label->installEventFilter(this);
        m_labels[e.id] = label;
    }

    // A child of the viewport and not of the sheet, so that the read-out stays in its corner while
    // the sheet scrolls.
    m_coordinates = new QLabel(QStringLiteral("XX,YY"), m_scroll->viewport());
    m_coordinates->setObjectName(QStringLiteral("Coordonate"));
    QPalette cp = m_coordinates->palette();
    cp.setColor(QPalette::WindowText, Qt::red);
    m_coordinates->setPalette(cp);
    QFont cf = m_coordinates->font();
    cf.setBold(true);
    m_coordinates->setFont(cf);
    m_coordinates->hide();
}

void TInvoiceGeneratorForm::BuildMenu() {
    m_menu->setObjectName(QStringLiteral("InvoiceGenPopupMenu"));
    // Actions start without text; AssignLabel fills it in from the text table. A key is set only
    // when one is given.
    auto add = [this](const char* name, QKeySequence key = {}) {
        QAction* a = m_menu->addAction(QString());
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    m_alarm = add("GGestionAlarme", Qt::Key_F1);
    connect(m_alarm, &QAction::triggered, this, [this] {
        if (m_host && m_host->AlarmCommand())
            m_host->AlarmCommand()->trigger();
    });
    // Ctrl+Down, which pops this menu up, is the main window's own key.
    m_menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    m_open = add("GOpenInvoice");
    connect(m_open, &QAction::triggered, this, [this] { (void)OpenCommand(); });
    m_save = add("GsaveInvoice");
    connect(m_save, &QAction::triggered, this, &TInvoiceGeneratorForm::SaveCommand);
    m_new = add("DNewInvoice");
    connect(m_new, &QAction::triggered, this, &TInvoiceGeneratorForm::NewCommand);
    m_preview = add("DPrintPreview");
    connect(m_preview, &QAction::triggered, this, &TInvoiceGeneratorForm::PreviewCommand);
    m_test = add("PrinterTest1");
    connect(m_test, &QAction::triggered, this, &TInvoiceGeneratorForm::PrinterTestCommand);
    m_stretch = add("StrechLogo1");
    // There is nothing to stretch until a logo is shown; PlaceElements and ToggleElement turn the
    // item on.
    m_stretch->setEnabled(false);
    // Not while a save runs: its copy of the design replaces m_design at the end and would undo a
    // logo path set meanwhile.
    connect(m_stretch, &QAction::triggered, this, [this] {
        if (m_hooks.showLogoWindow && !SaveRunning())
            m_hooks.showLogoWindow(m_design.logoPath(), m_design.fileName(),
                                   [this](const std::string& copy) { m_design.SetLogoPath(copy); });
    });
    m_menu->addSeparator()->setObjectName(QStringLiteral("N2"));
    m_exit = add("GExit", Qt::Key_Escape);
    connect(m_exit, &QAction::triggered, this, &TInvoiceGeneratorForm::ExitCommand);

    // Three columns: the commands, the static elements, the data elements.
    auto addElements = [this](const auto& order) {
        m_menu->StartColumn();
        for (int id : order) {
            QAction* a = m_menu->addAction(QString());
            a->setObjectName(QLatin1String(billing::FindLayoutElement(id)->menuItem));
            // Qt flips the check of a checkable action before it sends triggered, so ToggleElement
            // finds the new state in the item.
            a->setCheckable(true);
            a->setVisible(id != 15); // the terms item is hidden; a layout still places it
            connect(a, &QAction::triggered, this, [this, id] { ToggleElement(id); });
            m_items[id] = a;
        }
    };
    addElements(kStaticOrder);
    addElements(kDataOrder);
}

void TInvoiceGeneratorForm::AssignLabel() {
    // The shared pointer is held for the whole method, since t refers into the table it owns.
    const auto texts = m_texts();
    const TLangueTable& t = *texts;
    // An open layout keeps its file name as the caption when the texts are assigned again.
    SetCaption(m_design.fileName().empty() ? std::string(t.TxtInvoiceGenerator.view()) : m_design.fileName());
    m_alarm->setText(ui::StationText(t.TxtMonitoring));
    m_open->setText(ui::StationText(t.TxtOpenInvoice));
    m_save->setText(ui::StationText(t.TxtSaveInvoice));
    m_new->setText(ui::StationText(t.TxtNewInvoice));
    m_preview->setText(ui::StationText(t.TxtPrintPreview));
    m_test->setText(ui::StationText(t.TxtPrinterTest));
    m_stretch->setText(ui::StationText(t.TxtStrechLogo));
    m_exit->setText(ui::StationText(t.TxtExit3));
    for (const billing::TLayoutElement& e : billing::LayoutElements()) {
        const QString caption = ui::StationText(billing::ElementCaption(e.id, t));
        m_items[e.id]->setText(caption);
        QLabel* label = m_labels[e.id];
        // Separator ids are counted from 32: id 32 gives 32 - 31 = 1, shown as the digit 1 and 69
        // hyphens, 70 characters in all.
        label->setText(e.kind == billing::ElementKind::Separator ? SeparatorText(e.id - 31) : caption);
        // No Qt layout sizes these labels. NewElementSpot and the drag need the size that fits the
        // new text.
        label->adjustSize();
    }
}

void TInvoiceGeneratorForm::SetCaption(const std::string& text) {
    m_caption = text;
    setWindowTitle(ui::StationText(text));
    m_title->setText(ui::StationText(text));
}

void TInvoiceGeneratorForm::Tell(const Status& s) {
    m_prompter.Beep();
    m_prompter.Show(s.message());
}

// --- Showing the layout ---

void TInvoiceGeneratorForm::HideElements() {
    // Changes the view only; the design keeps its cells. Setting a check from code does not send
    // triggered, so ToggleElement does not run and removes nothing.
    for (auto& [id, label] : m_labels)
        label->hide();
    for (auto& [id, item] : m_items)
        item->setChecked(false);
}

void TInvoiceGeneratorForm::PlaceElements() {
    // Only shows what the design holds: an element without a cell is skipped, not hidden. Callers
    // that redraw must therefore call HideElements first.
    for (const billing::TLayoutElement& e : billing::LayoutElements()) {
        billing::TCell cell;
        if (!m_design.CellOf(e.id, &cell))
            continue;
        m_items[e.id]->setChecked(true);
        QLabel* label = m_labels[e.id];
        // Black on white marks an element that has a cell, against the silver of one shown but not
        // yet dropped.
        label->setPalette(QPalette(Qt::black, Qt::white));
        label->move(ColumnX(cell.column), RowY(cell.row));
        label->show();
        label->raise();
        if (e.id == billing::kLogoElement)
            m_stretch->setEnabled(true);
    }
}

void TInvoiceGeneratorForm::ShowElement(int id, bool shown) {
    QLabel* label = m_labels[id];
    label->setVisible(shown);
    label->raise();
    QPalette p(Qt::black, QColor(192, 192, 192)); // silver until it is dragged
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    label->setPalette(p);
    // The label gets a spot on the sheet but no cell: the design learns of the element only when
    // it is dropped.
    if (shown)
        label->move(NewElementSpot(label));
    // Hiding counts as a change as well, so Exit asks in both cases.
    m_modified = true;
}

QPoint TInvoiceGeneratorForm::NewElementSpot(const QLabel* label) const {
    // Left of the grid, as far down the sheet in sight as the window is from the screen's top.
    const int top = m_scroll->verticalScrollBar()->value();
    // Kept at 0 or more because std::clamp needs its upper bound not to be below its lower one.
    // With a viewport 380 high and a label 18 high, room is 362: a window 200 below the screen's
    // top gives 200, one at 500 gives 362.
    const int room = std::max(0, m_scroll->viewport()->height() - label->height());
    const int below = std::clamp(mapToGlobal(QPoint(0, 0)).y(), 0, room);
    // An element shown before and not dropped yet would lie under this one: the next free row.
    QRect spot(QPoint(35, top + below), label->size());
    // At most one try per layout row, so the search ends even when the part in sight is full.
    // Labels already placed in cells count as taken too.
    for (int step = 0; step < billing::kLayoutRows; ++step) {
        const bool taken = std::any_of(m_labels.begin(), m_labels.end(), [&](const auto& entry) {
            const QLabel* other = entry.second;
            return other != label && other->isVisible() && other->geometry().intersects(spot);
        });
        if (!taken)
            return spot.topLeft();
        const int next = spot.top() + billing::kCellHeight;
        // Goes down row by row and wraps to the first row's offset when the label would leave the
        // part in sight. With top 100, a viewport 380 high and a label 18 high, the lowest spot is
        // y 462; a next of 465 goes back to 100 + RowY(1).
        spot.moveTop(next + label->height() > top + m_scroll->viewport()->height() ? top + RowY(1) : next);
    }
    // No free row was found: the label lies over another one at the first spot tried.
    return QPoint(35, top + below);
}

void TInvoiceGeneratorForm::ToggleElement(int id) {
    QAction* item = m_items[id];
    if (SaveRunning()) {
        // Takes back the flip Qt has already made. Setting the check does not send triggered, so
        // this does not call the method again.
        item->setChecked(!item->isChecked()); // the label stays as it is
        return;
    }
    // The action toggled its own check already; the label follows it.
    const bool shown = item->isChecked();
    ShowElement(id, shown);
    if (id == billing::kLogoElement) {
        m_stretch->setEnabled(shown);
        if (shown) {
            // The label is shown before the dialog opens and stays when it is cancelled; the logo
            // path is then left unchanged.
            const std::string picture =
                m_hooks.askPictureName
                    ? m_hooks.askPictureName()
                    : LocalPath(QFileDialog::getOpenFileName(this, QString(), DialogFolder(),
                                                             QStringLiteral("JPEG, BMP (*.jpg *.bmp)")));
            if (!picture.empty())
                m_design.SetLogoPath(picture);
            return;
        }
        // Hiding the logo drops its picture path here and its cell below.
        m_design.SetLogoPath({});
    }
    // Showing leaves the design alone; the drop at the end of a drag enters the element.
    if (!shown)
        m_design.Remove(id);
}

// --- Dragging ---

bool TInvoiceGeneratorForm::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    // 0 stands for "not one of the element labels"; such events take the normal path.
    int id = 0;
    for (const auto& [key, l] : m_labels)
        if (l == label)
            id = key;
    if (!id)
        return QWidget::eventFilter(watched, event);
    // The mouse point is taken from global coordinates, because a point relative to the label
    // would shift as the label moves under the mouse.
    auto viewportPoint = [this](QEvent* e) {
        const QPoint p = m_scroll->viewport()->mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        return billing::TPoint{p.x(), p.y()};
    };
    auto labelTopLeft = [this, label] {
        const QPoint p = label->mapTo(m_scroll->viewport(), QPoint(0, 0));
        return billing::TPoint{p.x(), p.y()};
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        m_dragging = true;
        QPalette p(Qt::white, Qt::white);
        p.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(p);
        QScrollBar* bar = m_scroll->verticalScrollBar();
        // The scroll position is snapped and applied before the label's corner is read: scrolling
        // moves the label within the viewport, and the grab offset must be measured from where it
        // then stands.
        m_scrollSnap = billing::SnapScroll(bar->value(), bar->maximum());
        bar->setValue(m_scrollSnap);
        m_dragTopLeft = labelTopLeft();
        m_grab = billing::GrabOffset(viewportPoint(event), m_dragTopLeft);
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            m_dragTopLeft = billing::DraggedLabelTopLeft(viewportPoint(event), m_grab);
            // Turns the viewport point into a sheet position: with the corner at y 50 and the
            // sheet scrolled by 180, the label goes to y 230. x needs no such step.
            label->move(m_dragTopLeft.x, m_dragTopLeft.y + m_scrollSnap);
            m_coordinates->setText(QString::fromStdString(billing::CellText(m_dragTopLeft, m_scrollSnap)));
            m_coordinates->adjustSize();
            // On the sheet's right end in sight, clear of the scroll bar and of the bare viewport.
            const int right = std::min(m_scroll->viewport()->width(), m_page->geometry().right() + 1);
            m_coordinates->move(right - m_coordinates->width() - 6, 4);
            m_coordinates->show();
            m_coordinates->raise();
        }
        return true;
    case QEvent::MouseButtonRelease: {
        // A release with no press before it is swallowed and changes nothing.
        if (!m_dragging)
            return true;
        m_dragging = false;
        QPalette p(Qt::black, Qt::white);
        p.setColor(QPalette::Window, Qt::white);
        label->setPalette(p);
        // The cell comes from the corner kept by the last press or move, not from the release
        // event, so it is the one the read-out was given.
        const billing::TCell cell = billing::CellUnderLabel(m_dragTopLeft, m_scrollSnap);
        // A copy, not a reference: it is compared with the grid after the drop.
        const billing::TInvoiceLayout before = m_design.grid();
        m_design.Drop(id, cell);
        // A moved element is a change that Exit asks about; a press and release in place is none.
        if (m_design.grid() != before)
            m_modified = true;
        label->move(ColumnX(cell.column), RowY(cell.row)); // a drop beyond an edge shows where it went
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// --- Commands ---

bool TInvoiceGeneratorForm::OpenCommand() {
    // Refused while a save runs, since the save's end would put its own copy over the newly opened
    // layout.
    if (SaveRunning())
        return false;
    const std::string name =
        m_hooks.askOpenName
            ? m_hooks.askOpenName()
            : LocalPath(QFileDialog::getOpenFileName(this, QString(), DialogFolder(), QLatin1String(kLayoutFilter)));
    if (name.empty())
        return false;
    // Two results: the returned status tells whether the layout was read, the companion one
    // whether its logo came with it. Only the first stops the opening.
    Status companion;
    if (Status s = m_design.Open(name, &companion); !s.ok()) {
        Tell(s); // not read: the layout in memory stays as it was
        return false;
    }
    SetCaption(name);
    m_modified = false; // what the file holds
    HideElements();
    PlaceElements();
    if (!companion.ok())
        Tell(companion); // placed without its logo
    return true;
}

bool TInvoiceGeneratorForm::LayoutForPrinting(billing::TInvoiceLayout* layout, std::string* logoPath) {
    (void)OpenCommand();
    // The result of Open is ignored on purpose: after a cancelled dialog or a refused file, the
    // layout in memory is the one to print. What counts is the check below, where 0 is an empty
    // cell and an id without a known element places nothing.
    const billing::TInvoiceLayout& grid = m_design.grid();
    const bool placesSomething = std::any_of(
        grid.begin(), grid.end(), [](uint8_t id) { return id != 0 && billing::FindLayoutElement(id) != nullptr; });
    if (!placesSomething) {
        m_prompter.Beep();
        m_prompter.Show("No invoice layout is open: the invoices would print blank.");
        return false;
    }
    *layout = grid;
    *logoPath = m_design.logoPath();
    return true;
}

bool TInvoiceGeneratorForm::SaveRunning() {
    // Without a work object saves run on the spot, so none can be under way here.
    if (!m_work || !m_work->Running())
        return false;
    (void)m_work->Start(std::string(), [](console::TWorkControl&) { return console::TPageWork::Finish(); });
    return true;
}

void TInvoiceGeneratorForm::Save(std::function<void()> then) {
    if (SaveRunning())
        return;
    const std::string name =
        m_hooks.askSaveName
            ? m_hooks.askSaveName()
            : LocalPath(QFileDialog::getSaveFileName(this, QString(), DialogFolder(), QLatin1String(kLayoutFilter)));
    // A cancelled name dialog still runs `then`: a New or Exit that asked to save goes on without
    // writing a file.
    if (name.empty()) {
        if (then)
            then();
        return;
    }
    // The save writes a copy; the sheet takes no drag until it has ended, so the copy is the layout.
    if (m_work)
        m_scroll->setEnabled(false);
    // The job gets its own copy of the design and does not touch this window. It is mutable
    // because Save may change that copy.
    console::TPageWork::Run(
        m_work, ui::ToStation(m_save->text()),
        [design = m_design, name, this, then](console::TWorkControl& control) mutable -> console::TPageWork::Finish {
            const Status s = design.Save(name);
            // Read inside the job, as the control is handed to it only for the run; the closure
            // takes the answer along.
            const bool cancelled = control.Cancelled();
            return [this, s, cancelled, design = std::move(design), then] {
                // Comes first so that every outcome, the early return for a cancelled wait
                // included, gives the sheet back.
                m_scroll->setEnabled(true);
                if (!s.ok()) {
                    if (cancelled && s.IsBusy())
                        return; // Cancel gave the wait up: nothing written, the layout stays
                    // A failed save is told, and `then` still runs after it; only the cancelled
                    // wait above holds it back.
                    Tell(s);
                } else {
                    // The copy carries what Save changed, such as the file name shown next, so it
                    // becomes the layout.
                    m_design = design;
                    SetCaption(m_design.fileName());
                    m_modified = false; // saved: leaving asks nothing more
                }
                if (then)
                    then();
            };
        });
}

void TInvoiceGeneratorForm::SaveCommand() {
    Save({});
}

void TInvoiceGeneratorForm::AskSaveAndClear(std::function<void()> then) {
    // Kept as a closure because it runs either at once or, after a Yes, when the save has ended,
    // which may be after this method has returned.
    auto clear = [this, then] {
        m_design.Clear();
        m_modified = false;
        m_scroll->verticalScrollBar()->setValue(0);
        m_coordinates->hide();
        HideElements();
        if (then)
            then();
    };
    const auto texts = m_texts();
    if (m_prompter.Ask(texts->TxtSave.view(), platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) ==
        platform::Prompter::Answer::Yes)
        Save(clear);
    else
        clear();
}

void TInvoiceGeneratorForm::NewCommand() {
    if (SaveRunning())
        return;
    // New asks every time, whether or not there are changes. The caption is set after the
    // clearing, so it replaces the file name a save has just put there.
    AskSaveAndClear([this] {
        m_stretch->setEnabled(false);
        SetCaption(std::string(m_texts()->TxtInvoiceGenerator.view()));
    });
}

void TInvoiceGeneratorForm::ExitCommand() {
    // A save that runs ends first; the window stays with it.
    if (SaveRunning())
        return;
    // Without changes nothing is cleared: the layout stays in memory and is there when the window
    // is shown again or an invoice run asks for it.
    if (m_modified)
        AskSaveAndClear([this] { Close(); });
    else
        Close();
}

void TInvoiceGeneratorForm::Close() {
    SetCaption("Invoice Generator");
    // Hides rather than destroys the window, so the design and its labels live on. The hook comes
    // last, when the window is already out of the way.
    hide();
    if (m_hooks.closed)
        m_hooks.closed();
}

bool TInvoiceGeneratorForm::PreviewPage(billing::TInvoicePage* page) {
    if (SaveRunning())
        return false;
    if (Status s = m_design.SaveAsPreview(); !s.ok()) {
        Tell(s);
        return false;
    }
    SetCaption(m_design.fileName());
    // Redraws from the design, so an element that was shown but never dropped disappears here: it
    // has no cell and would not be on the page either.
    HideElements();
    PlaceElements();
    *page = LayoutPreviewPage(m_design.grid(), m_design.logoPath(), *m_texts());
    // Put over the page's own captions; with no invoice data those stay as they are.
    for (const auto& [name, text] : m_invoiceData)
        page->SetCaption(name, text);
    return true;
}

void TInvoiceGeneratorForm::PreviewCommand() {
    billing::TInvoicePage page;
    if (!PreviewPage(&page))
        return;
    // Shared and not local, because open() returns at once while the preview still needs the
    // printer.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrintPreviewDialog* preview = MakeInvoicePreview(page, *printer, this, {}, [this](const Status& s) { Tell(s); });
    connect(preview, &QObject::destroyed, this, [printer] {}); // the printer lives as long as the window
    if (m_hooks.showPreview)
        m_hooks.showPreview(preview);
    else
        preview->open();
}

void TInvoiceGeneratorForm::PrinterTestCommand() {
    billing::TInvoicePage page;
    if (!PreviewPage(&page))
        return;
    // A plain local is enough here, as the page is printed before the method returns. The page was
    // made first, so a declined printer dialog comes after the layout was already saved as the
    // preview.
    QPrinter printer(QPrinter::HighResolution);
    if (!AskInvoicePrinter(m_hooks.askPrinter, printer, this))
        return;
    TDeviceInvoicePrinter device(printer);
    Status s = device.PrintPage(page);
    // Finish is called whatever became of the page, as it stands first in the condition. Its
    // failure is told only when the page itself went well; otherwise the page's error, the earlier
    // one, is kept.
    if (!device.Finish() && s.ok())
        s = Status::IOError("the test page could not be sent to the printer");
    if (!s.ok())
        Tell(s);
}

} // namespace korv::forms
