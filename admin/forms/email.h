// The e-mail composer (TMail): the page from which the report shown in a report viewer is mailed to
// one or more addresses, with the report attached and, for an account report, the account's text
// and PDF documents. A viewer hands its report over (ReportComposer::Compose); the composer opens
// over it with the subject and body filled, the address kept. Send (menu) sends on a worker thread,
// so the window never waits for the server; a failure asks to retry (OK, Cancel, Retry); the end of
// a sending closes the composer and gives the viewer back. Esc closes it, F1 is the alarm command.
// While it sends it plays the data folder's animation EMAIL.AVI, when there is one.
// Its menu carries the keys; the window that holds the menu makes them act.
#pragma once

#include "admin/mail/MailWorker.h"
#include "reports/viewer/EditorPrint.h"
#include "reports/viewer/MailReportFile.h"
#include "store/config/Config.h"

#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QMenu;

namespace korv::ui {
class TAnimate;
}

namespace Ui {
class TMail;
}

namespace korv::admin {

// The account's documents that an account report may carry (the account dossier's print names
// them when its report covers one account); empty texts: none. Shared by the three composers.
struct TAccountDocuments {
    std::string text;
    std::string pdf;
};

class TMail final : public QWidget, public reports::ReportComposer {
    Q_OBJECT

public:
    struct Context {
        // The configuration of the moment: server, login and sender of each sending.
        std::function<std::shared_ptr<const TCompanyConfig>()> config;
        // The report the e-mail carries. REQUIRES: set, and outlives the composer.
        reports::TMailReportFile* mailFile = nullptr;
        // The account's documents. REQUIRES: set, and outlives the composer.
        const TAccountDocuments* documents = nullptr;
        // F1: the main window's alarm command.
        std::function<void()> alarmCommand;
        // Changes the server settings of each sending (tests shorten the time-outs).
        std::function<void(mail::SmtpSettings&)> adjustSettings;
    };

    explicit TMail(Context context, QWidget* parent = nullptr);
    ~TMail() override;

    // Size and captions from the text table (InitMailForm).
    void InitMailForm();

    // --- ReportComposer ---
    void Compose(reports::TKvEditor* viewer, const reports::TReportMailText& text) override;
    bool IsOpen() const override { return m_open; }
    QWidget* Widget() override { return this; }
    QMenu* Menu() override { return m_popEmail; }

    // The address field (station bytes): a report page puts the address to send to here.
    void SetAddress(std::string_view address);
    std::string address() const;
    // Between Send and the end of its sending (the retry question included).
    bool sending() const { return m_sending; }
    QMenu* PopEmail() const { return m_popEmail; }
    // The animation played while a message is sent; open when the data folder held a readable one.
    const ui::TAnimate* animation() const { return m_animateEmail; }

    // The commands of the menu.
    void SendEmailButtonClick();
    void CancelEmaiNuttonClick();

signals:
    // A sending ended: `sent` when the server took the e-mail.
    void sendingEnded(bool sent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Post();
    void Ended(const mail::MailResult& result);
    void CloseComposer();

    const QScopedPointer<Ui::TMail> m_ui;
    Context m_context;
    QMenu* const m_popEmail;
    ui::TAnimate* const m_animateEmail;
    bool m_open = false;
    bool m_sending = false;
    // The viewer the report came from; it is told about the sending and the closing.
    QPointer<reports::TKvEditor> m_viewer;
    mail::SmtpSettings m_settings;
    mail::MailMessage m_message;
    // Made at the first sending; declared last, so that it stops before the rest goes.
    std::unique_ptr<mail::MailWorker> m_worker;
};

} // namespace korv::admin
