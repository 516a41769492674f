#include "admin/forms/ReportingModule.h"

namespace korv::admin {

TReportingModule::TReportingModule(console::ModuleHost& host, reports::TKvEditor& viewer, TMail& composer,
                                   std::function<void()> selected, QObject* parent)
    : QObject(parent), m_host(host), m_viewer(&viewer), m_composer(&composer), m_selected(std::move(selected)) {
    // The viewer opens, leaves, or has its composer open or close over it.
    connect(&viewer, &reports::TKvEditor::frontChanged, this, [this] { m_host.PopupMenuChanged(this); });
}

QWidget* TReportingModule::FrontWidget() {
    if (m_composer && m_composer->IsOpen())
        return m_composer->Widget();
    if (m_viewer && m_viewer->IsOpen())
        return m_viewer->Front();
    return m_page ? m_page->FrontWidget() : nullptr;
}

QMenu* TReportingModule::PopupMenu() {
    if (m_composer && m_composer->IsOpen())
        return m_composer->Menu();
    if (m_viewer && m_viewer->IsOpen())
        return m_viewer->FrontMenu();
    return m_page ? m_page->PopupMenu() : nullptr;
}

QColor TReportingModule::Colour() const {
    return m_page ? m_page->Colour() : QColor();
}

void TReportingModule::Opened() {
    if (m_selected)
        m_selected();
    // The page is opened again only when it is the one that comes in front.
    if (m_page && FrontWidget() == m_page->FrontWidget())
        m_page->Opened();
}

void TReportingModule::ApplyRights(const TModuleRights& rights) {
    if (m_page)
        m_page->ApplyRights(rights);
}

void TReportingModule::PopupMenuChanged(console::ModulePage* page) {
    (void)page;
    m_host.PopupMenuChanged(this);
}

} // namespace korv::admin
