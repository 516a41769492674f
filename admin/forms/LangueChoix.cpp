#include "admin/forms/LangueChoix.h"

#include "platform/Services.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace korv::admin {

TLangueChoix::TLangueChoix(std::span<const TLangueFillerEntry> packs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_packs(packs), m_group(new QButtonGroup(this)),
      m_ok(new QPushButton("Ok", this)) {
    setObjectName("LangueChoix");
    setFixedSize(210, 449);
    setWindowModality(Qt::ApplicationModal);
    QFont font("Liberation Sans");
    font.setPixelSize(17);
    font.setBold(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 16, 10);
    layout->setSpacing(2);
    const auto choices = LangueChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        // Fixed captions: each language is named so that its own readers find it.
        auto* b = new QRadioButton(QString::fromUtf8(choices[i].caption), this);
        b->setObjectName(choices[i].button);
        b->setFont(font);
        m_group->addButton(b, static_cast<int>(i));
        layout->addWidget(b);
    }
    m_group->button(0)->setChecked(true);
    m_ok->setObjectName("Button1");
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_ok->setFixedWidth(100);
    layout->addSpacing(6);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &TLangueChoix::Button1Click);
}

void TLangueChoix::Choose(uint8_t code, TLangueOpening opening) {
    m_shown = code;
    const int choice = LangueChoiceFor(code, m_last, opening);
    if (QAbstractButton* b = m_group->button(choice)) {
        b->setChecked(true);
        b->setFocus();
    }
    if (parentWidget() && parentWidget()->window()->isVisible())
        move(parentWidget()->window()->geometry().center() - rect().center());
    open();
}

int TLangueChoix::selected() const {
    return m_group->checkedId();
}

void TLangueChoix::Button1Click() {
    const int choice = selected();
    if (choice < 0) {
        // Nothing selected: the code stays as it is.
        accept();
        return;
    }
    if (!m_work) {
        TLangueApplied applied;
        TCompanyConfig saved;
        if (const Status s = ApplyLangueChoice(choice, m_packs, &applied, &saved); !s.ok()) {
            // The language stays as it was; the dialog stays open for another try.
            platform::CurrentServices().prompter->Show(s.message());
            return;
        }
        m_last = choice;
        accept();
        emit Chosen(applied, saved);
        return;
    }
    // The company file may be held at another station: the dialog closes and the page waits for
    // it with its panel (and its Cancel) while the program goes on.
    accept();
    const uint8_t shown = m_shown;
    m_work->Start(ui::ToStation(m_ok->text()),
                  [choice, shown, this](console::TWorkControl&) -> console::TPageWork::Finish {
                      uint8_t code = shown;
                      TCompanyConfig saved;
                      const Status s = StoreLangueChoice(choice, shown, &code, &saved);
                      return [this, s, code, shown, saved, choice] {
                          if (s.IsBusy())
                              return; // given up: nothing was written
                          if (!s.ok()) {
                              // The language stays as it was; the dialog opens again for another try, showing
                              // the language another station stored meanwhile.
                              platform::CurrentServices().prompter->Show(s.message());
                              if (code != shown)
                                  Choose(code, TLangueOpening::MenuItem);
                              else
                                  open();
                              return;
                          }
                          m_last = choice;
                          emit Chosen(SwitchLangue(code, m_packs), saved);
                      };
                  });
}

} // namespace korv::admin
