// What the two SMS senders' windows share: six labels that the dialogue writes, a session bound to
// them, and the one-second timer that ends the program once the message is sent. After an error
// the window stays until it is closed, with the error text in the first label; a sender that a
// program started (nobody may be there to close it) closes it after a while (CloseAfterError).
#pragma once

#include "senders/SmsSession.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string_view>

class QLabel;

namespace korv::senders {

class SmsWindow : public QWidget {
    Q_OBJECT

public:
    ~SmsWindow() override;

    // Starts sending `plan`; status lines go to `status` as well (may be empty).
    void Start(SmsPlan plan, std::function<void(std::string_view)> status);
    // Shows the error for arguments that were refused; nothing is opened.
    void Refuse(std::string_view why, std::function<void(std::string_view)> status);

    // After an error the window closes by itself `seconds` later (below 0: it stays until closed).
    void CloseAfterError(int seconds) { m_closeAfterError = seconds; }

    SmsSession::Outcome outcome() const;
    QLabel* label(int n) const { return m_labels[static_cast<size_t>(n - 1)]; }

protected:
    explicit SmsWindow(QWidget* parent);
    // REQUIRES: called once from the derived constructor, after setupUi; the labels it names are
    // the six of the form, Label1 first.
    void BindLabels(const std::array<QLabel*, 6>& labels);
    void closeEvent(QCloseEvent* event) override;

private:
    void MakeSession(SmsPlan plan, std::function<void(std::string_view)> status);
    void ApplyLabel(const LabelUpdate& u);
    void Timer1Timer();

    std::array<QLabel*, 6> m_labels{};
    std::unique_ptr<SmsSession> m_session;
    QTimer* const m_timer1;
    int m_closeAfterError = -1;
    int m_errorShown = 0; // seconds the error has been shown
};

} // namespace korv::senders
