/*
 * Hands a link to the desktop according to its kind, and does nothing for one classed as refused
 * or as no link.
 */
#include "console/forms/DesktopLinkOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace korv::console {

void DesktopLinkOpener::Open(const TLink& link) {
    const QString target = QString::fromUtf8(link.target.data(), static_cast<qsizetype>(link.target.size()));
    switch (link.kind) {
    case TLinkKind::Url:
        // Strict mode makes a malformed address an invalid URL instead of a silently corrected
        // one.
        QDesktopServices::openUrl(QUrl(target, QUrl::StrictMode));
        break;
    case TLinkKind::Document:
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        break;
    case TLinkKind::NotALink:
    case TLinkKind::Refused:
        break;
    }
}

} // namespace korv::console
