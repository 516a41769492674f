// The logo resize window TTailleForm: the layout's logo picture, a new size in pixels or percent
// (proportions kept, billing::TLogoSizeFields), a stretched copy written next to the source (JPEG at
// quality 100, or a bitmap), and the copy made the layout's logo through its companion file.
#pragma once

#include "platform/Prompter.h"
#include "platform/Status.h"
#include "reports/billing/LogoResize.h"
#include "store/text/LangueTable.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QSpinBox;

namespace korv::forms {

// Writes `target`: `source` scaled to width x height, as JPEG (quality) or bitmap after `kind`.
// Other kinds are not converted (OK, nothing written). Failures name the file.
[[nodiscard]] Status StretchPicture(const std::string& source, const std::string& target, int width, int height,
                                    billing::LogoKind kind, int quality = 100);

class TTailleForm final : public QWidget {
    Q_OBJECT

public:
    // REQUIRES: prompter outlives the window.
    TTailleForm(const TLangueTable& texts, platform::Prompter& prompter, QWidget* parent = nullptr);
    ~TTailleForm() override;

    // Shows the window for the logo `logoPath` of the layout `layoutPath` (its companion file is
    // "<layoutPath>.INP"; none for a layout not saved yet). Close calls `replaced` with the copy.
    void Open(const std::string& logoPath, const std::string& layoutPath,
              std::function<void(const std::string&)> replaced = {});

    // Preview: writes the stretched copy and shows it. False (told) when it failed.
    bool Preview();
    // Close (its button, and any close asked from outside): the preview once more, the copy written
    // into the companion file, the window closed; it stays open when something failed.
    void CloseWindow();

    const billing::TLogoSizeFields& fields() const { return m_fields; }
    const std::string& targetName() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Sync();
    void PlaceOverParent();
    // The preview once more and the copy made the layout's logo; false (told) when that failed.
    bool Commit();
    void CommitTyped();

    platform::Prompter& m_prompter;
    billing::TLogoSizeFields m_fields;
    std::string m_source;
    std::string m_target;
    std::string m_layout;
    std::function<void(const std::string&)> m_replaced;
    QLabel* m_sourceImage;
    QLabel* m_targetImage;
    QLabel* m_sourceSize;
    QLabel* m_targetSize;
    QSpinBox* m_width;
    QSpinBox* m_height;
    QSpinBox* m_percent;
    QPushButton* m_preview;
    QPushButton* m_close;
    bool m_syncing = false;
    bool m_committed = false;
};

} // namespace korv::forms
