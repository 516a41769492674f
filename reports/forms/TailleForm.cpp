/*
 * Lets the operator resize a logo picture and put the stretched copy in the layout's place for it.
 * The spin boxes feed m_fields, which holds the size rules, and Sync() writes its answer back to
 * the boxes and labels. Open() must come first, as it sets the source, target and layout names the
 * other steps use. Preview() writes the copy and reads it back for display; Commit() does that
 * once more, then updates the companion file and tells the caller. Closing goes through Commit(),
 * so a failure keeps the window open.
 */
#include "TailleForm.h"

#include "reports/billing/InvoiceLayout.h"
#include "ui/QtText.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace korv::forms {

namespace {

QString FileName(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str());
}

QLabel* PictureBox(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // A fixed size keeps a large logo from widening the window; whatever lies beyond it is not
    // shown.
    l->setFixedSize(365, 177);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop); // its own size, cut at the edges
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

} // namespace

Status StretchPicture(const std::string& source, const std::string& target, int width, int height,
                      billing::LogoKind kind, int quality) {
    // Decided before the source is opened, so for such a kind even a missing source gives OK.
    if (kind == billing::LogoKind::Other)
        return Status::OK();
    QImageReader reader(FileName(source));
    const QImage image = reader.read();
    if (image.isNull())
        return Status::IOError(source + ": the picture could not be read (" + reader.errorString().toStdString() + ")");
    // Width and height are taken exactly as given. Keeping the proportions is up to the caller: a
    // 200 x 100 picture asked for at 300 x 300 comes out distorted.
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImageWriter writer(FileName(target), kind == billing::LogoKind::Jpeg ? "jpeg" : "bmp");
    if (kind == billing::LogoKind::Jpeg)
        writer.setQuality(quality);
    if (!writer.write(scaled))
        return Status::IOError(target + ": the picture could not be written (" + writer.errorString().toStdString() +
                               ")");
    return Status::OK();
}

TTailleForm::TTailleForm(const TLangueTable& t, platform::Prompter& prompter, QWidget* parent)
    : QWidget(parent), m_prompter(prompter), m_sourceImage(PictureBox(this, "Image1")),
      m_targetImage(PictureBox(this, "Image2")), m_sourceSize(new QLabel(QStringLiteral("(? , ?)"), this)),
      m_targetSize(new QLabel(QStringLiteral("(? , ?)"), this)), m_width(new QSpinBox(this)),
      m_height(new QSpinBox(this)), m_percent(new QSpinBox(this)), m_preview(new QPushButton(this)),
      m_close(new QPushButton(this)) {
    setObjectName(QStringLiteral("TailleForm"));
    // CustomizeWindowHint drops the default title bar buttons, leaving the title alone, and the
    // window stays above the others.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    resize(786, 420);
    m_sourceSize->setObjectName(QStringLiteral("Label5"));
    m_targetSize->setObjectName(QStringLiteral("Label6"));
    m_width->setObjectName(QStringLiteral("SpinEdit1"));
    m_height->setObjectName(QStringLiteral("SpinEdit2"));
    m_percent->setObjectName(QStringLiteral("SpinEdit3"));
    m_preview->setObjectName(QStringLiteral("Button5"));
    m_close->setObjectName(QStringLiteral("Button3"));
    for (QSpinBox* s : {m_width, m_height})
        s->setRange(billing::TLogoSizeFields::kMinimumSide, 32767);
    // A typed size counts once it is entered (Enter, leaving the field, the arrows): the rules run on
    // each digit would act on "3" and "30" on the way to 300 and drift from the proportions.
    for (QSpinBox* s : {m_width, m_height, m_percent})
        s->setKeyboardTracking(false);
    m_percent->setRange(0, billing::TLogoSizeFields::kMaximumPercent);
    // Set before the signals are connected below, so no sizing rule runs while the window is being
    // built.
    m_percent->setValue(100);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Source Picture:"), this), 0, 0);
    grid->addWidget(m_sourceSize, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Target Picture:"), this), 0, 2);
    grid->addWidget(m_targetSize, 0, 3);
    grid->addWidget(m_sourceImage, 1, 0, 1, 2);
    grid->addWidget(m_targetImage, 1, 2, 1, 2);

    auto* box = new QGroupBox(QStringLiteral("Caracteristiques du logo"), this);
    auto* bl = new QGridLayout(box);
    auto* widthLabel = new QLabel(ui::StationText(t.TxtNewWidth), box);
    widthLabel->setObjectName(QStringLiteral("Label3"));
    auto* heightLabel = new QLabel(ui::StationText(t.TxtNewHeight), box);
    heightLabel->setObjectName(QStringLiteral("Label4"));
    bl->addWidget(new QLabel(QStringLiteral("Pixels:"), box), 0, 0);
    bl->addWidget(widthLabel, 0, 1);
    bl->addWidget(m_width, 0, 2);
    bl->addWidget(heightLabel, 0, 3);
    bl->addWidget(m_height, 0, 4);
    bl->addWidget(new QLabel(QStringLiteral("Pourcentage:"), box), 1, 0);
    bl->addWidget(m_percent, 1, 2);
    bl->addWidget(new QLabel(QStringLiteral("%"), box), 1, 3);
    grid->addWidget(box, 2, 0, 1, 4);
    m_preview->setText(QStringLiteral("Preview (Target Picture)"));
    m_close->setText(ui::StationText(t.TxtClose2));
    grid->addWidget(m_preview, 3, 2);
    grid->addWidget(m_close, 3, 3);
    grid->setRowStretch(4, 1);

    // The three boxes work alike: a change by the operator goes to m_fields, and Sync() then shows
    // what the rules made of all three values. Changes made by Sync() itself are ignored through
    // m_syncing.
    connect(m_width, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing) {
            m_fields.SetWidth(v);
            Sync();
        }
    });
    connect(m_height, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing) {
            m_fields.SetHeight(v);
            Sync();
        }
    });
    connect(m_percent, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing) {
            m_fields.SetPercent(v);
            Sync();
        }
    });
    connect(m_preview, &QPushButton::clicked, this, [this] { (void)Preview(); });
    // Over the designer, as the module pages are, also after the main window moved.
    if (parent)
        parent->window()->installEventFilter(this);
    connect(m_close, &QPushButton::clicked, this, &TTailleForm::CloseWindow);
}

TTailleForm::~TTailleForm() = default;

// This is a window of its own, not a child laid out inside the parent, so the parent's corner has
// to be converted to screen coordinates. Without a parent the position is left alone.
void TTailleForm::PlaceOverParent() {
    if (QWidget* over = parentWidget())
        setGeometry(QRect(over->mapToGlobal(QPoint(0, 0)), QSize(786, 420)));
}

// Watches the parent's top-level window. A hidden form need not follow, since Open() places it
// again before showing it. The event is passed on, so the watched window still handles its own
// move or resize.
bool TTailleForm::eventFilter(QObject* watched, QEvent* event) {
    if (isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        PlaceOverParent();
    return QWidget::eventFilter(watched, event);
}

// With keyboard tracking off, typed text has not yet reached m_fields. interpretText() makes the
// box accept it at once, and a changed value then runs the same handler as Enter would.
void TTailleForm::CommitTyped() {
    for (QSpinBox* s : {m_width, m_height, m_percent})
        s->interpretText();
}

// Copies m_fields to the window. setValue() emits valueChanged, so without m_syncing each box set
// here would feed its value back into the rules while the other boxes still show old numbers.
void TTailleForm::Sync() {
    m_syncing = true;
    m_width->setValue(m_fields.width());
    m_height->setValue(m_fields.height());
    m_percent->setValue(m_fields.percent());
    m_syncing = false;
    // The picture shown no longer matches the size, so it is removed. The flag is cleared with it,
    // or the next Sync() would also wipe a preview made since.
    if (m_fields.targetStale()) {
        m_targetImage->clear();
        m_fields.ClearTargetStale();
    }
    m_targetSize->setText(QString::fromStdString(billing::SizeText(m_fields.width(), m_fields.height())));
}

void TTailleForm::Open(const std::string& logoPath, const std::string& layoutPath,
                       std::function<void(const std::string&)> replaced) {
    m_layout = layoutPath;
    m_replaced = std::move(replaced);
    // Starts from fresh fields, so no size or percentage chosen for an earlier logo carries over
    // to this one.
    m_fields = billing::TLogoSizeFields();
    m_source = logoPath;
    m_target = billing::StretchTargetName(logoPath);
    m_targetImage->clear();
    m_sourceSize->setText(QStringLiteral("(? , ?)"));
    m_targetSize->setText(QStringLiteral("(? , ?)"));
    const QImage image(FileName(m_source));
    if (image.isNull()) {
        m_sourceImage->clear();
        m_prompter.Show(m_source + ": the picture could not be read");
    } else {
        m_sourceImage->setPixmap(QPixmap::fromImage(image));
        // The picture's own size must be known before Sync() below, which fills the boxes from the
        // fields.
        m_fields.SetSource(image.width(), image.height());
        m_sourceSize->setText(QString::fromStdString(billing::SizeText(image.width(), image.height())));
    }
    Sync();
    // Without a readable source there are no proportions to work from, so both sides are locked;
    // the window still opens, with the reason told.
    m_width->setEnabled(!image.isNull());
    m_height->setEnabled(!image.isNull());
    PlaceOverParent();
    show();
    m_width->setFocus();
}

bool TTailleForm::Preview() {
    CommitTyped(); // a size typed but not yet entered is the one the operator means
    const Status s =
        StretchPicture(m_source, m_target, m_fields.width(), m_fields.height(), billing::LogoKindOf(m_source));
    if (!s.ok()) {
        m_prompter.Show(s.message());
        return false;
    }
    // Read back from the file instead of reusing the scaled image, so the operator sees what was
    // really stored, JPEG losses included. It also catches the case where StretchPicture wrote
    // nothing and no target exists.
    const QImage target(FileName(m_target));
    if (target.isNull()) {
        m_prompter.Show(m_target + ": the picture could not be read");
        return false;
    }
    m_targetImage->setPixmap(QPixmap::fromImage(target));
    return true;
}

// The order matters: the copy must exist before the companion file names it, and the caller hears
// of it last. Any failure returns before m_replaced runs, so the caller keeps its old path.
bool TTailleForm::Commit() {
    if (!Preview())
        return false;
    // A layout not saved yet has no companion file; the callback alone carries the new path then.
    if (!m_layout.empty()) {
        if (Status s = billing::WriteLogoCompanion(m_layout, m_target); !s.ok()) {
            m_prompter.Show(s.message());
            return false;
        }
    }
    // The designer's own path too, or its next preview or save would write the old one back.
    if (m_replaced)
        m_replaced(m_target);
    return true;
}

void TTailleForm::CloseWindow() {
    if (!Commit())
        return;
    // close() runs closeEvent() at once. The flag tells it that the work is done, or the copy and
    // the companion file would be written twice. It is reset afterwards because the window can be
    // opened again and must then commit anew.
    m_committed = true;
    close();
    m_committed = false;
}

// Tests run from left to right, so Commit() is reached only for a visible window that has not
// committed yet. A hidden window closes without writing anything.
void TTailleForm::closeEvent(QCloseEvent* event) {
    // A close asked from outside (the title bar, Alt+F4) is the Close button: the chosen size is
    // written, or the window stays with the reason told.
    if (m_committed || !isVisible() || Commit())
        QWidget::closeEvent(event);
    else
        event->ignore();
}

} // namespace korv::forms
