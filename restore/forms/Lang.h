// The language page, the program's main window: the language of every text, then Next to the restore
// page (refused while the main or the receiver program runs) or Abort.
#pragma once

#include "store/text/LangueTable.h"

#include <QDialog>

#include <functional>
#include <span>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;

namespace korv::restore {

class TLangueForm final : public QDialog {
    Q_OBJECT

public:
    // `packs`: the language fillers the program holds; `next` shows the restore page (which asks
    // whether the station runs on the drive chosen there).
    TLangueForm(std::span<const TLangueFillerEntry> packs, std::function<void()> next, QWidget* parent = nullptr);

    uint8_t languageCode() const { return m_code; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void LangueClick(int index);
    void Button1Click();

    std::span<const TLangueFillerEntry> m_packs;
    std::function<void()> m_next;
    uint8_t m_code = 0;
    QLabel* m_label3;
    QLabel* m_label1;
    QLabel* m_label2;
    std::vector<QRadioButton*> m_buttons;
    QPushButton* m_button1;
    QPushButton* m_button2;
};

} // namespace korv::restore
