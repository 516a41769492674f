// The language dialog TLangueChoix: a column of radio buttons, one a language, and Ok (the default
// button; there is no Cancel). Ok stores the chosen code and switches the station's texts
// (admin/config/Langues.h), then tells the page, which re-captions the program's windows.
#pragma once

#include "admin/config/Langues.h"
#include "store/config/Config.h"

#include <QDialog>

#include <span>

class QButtonGroup;
class QPushButton;

namespace korv::console {
class TPageWork;
}

namespace korv::admin {

class TLangueChoix final : public QDialog {
    Q_OBJECT

public:
    TLangueChoix(std::span<const TLangueFillerEntry> packs, QWidget* parent = nullptr);

    // FormShow and the modal showing, without waiting: the button of `code` is selected.
    void Choose(uint8_t code, TLangueOpening opening);
    // The index of the selected button (LangueChoices()), -1 for none.
    int selected() const;
    QPushButton* okButton() const { return m_ok; }
    // Where Ok's store runs off the window's thread (the configuration page's work); without one
    // Ok stores on the spot. REQUIRES: `work` outlives the dialog.
    void SetWork(console::TPageWork* work) { m_work = work; }

signals:
    // Ok went through: the code is stored (`saved` is the record as written) and the texts switched.
    void Chosen(const korv::admin::TLangueApplied& applied, const korv::TCompanyConfig& saved);

private:
    void Button1Click();

    std::span<const TLangueFillerEntry> m_packs;
    QButtonGroup* const m_group;
    QPushButton* const m_ok;
    int m_last = 0;
    uint8_t m_shown = kLangueEnglish; // the code the dialog was opened with
    console::TPageWork* m_work = nullptr;
};

} // namespace korv::admin
