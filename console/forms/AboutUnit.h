// The About window: product, version, the maker's details and its web and mail links.
#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TAboutForm;
}

namespace korv::console {

class TAboutForm final : public QWidget {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    // The version label (written by the main window's clock).
    void SetVersion(const QString& version);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_linkLabel_linkActivated(const QString& link);
    void on_mailLabel_linkActivated(const QString& link);

private:
    const QScopedPointer<Ui::TAboutForm> m_ui;
};

} // namespace korv::console
