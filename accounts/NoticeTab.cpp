/*
 * Edits the notice contact in the session's working record and lets each text box write only under
 * the kinds that use it. The kind therefore has to be set before the texts, since a text sent
 * under another kind is dropped silently. Edits are also dropped while the dossier is closed or
 * read only.
 */
#include "accounts/NoticeTab.h"

#include "accounts/TabEdits.h"

namespace korv {

void TNoticeTab::SetKind(int kind) {
    if (!Editable() || kind < kNoticeNone || kind > kNoticeSms)
        return;
    TPagerRecord& c = s_.pager();
    c.Kind = static_cast<uint8_t>(kind);
    if (kind == kNoticeNone) {
        StoreTyped(c.Number, "");
        StoreTyped(c.Identifier, "");
        StoreTyped(c.Baud, "");
        StoreTyped(c.Delay, "");
    } else if (kind == kNoticeNumericPager) {
        StoreTyped(c.Identifier, "");
    }
}

void TNoticeTab::SetNumber(std::string_view bytes) {
    if (Editable() && kind() != kNoticeNone)
        StoreTyped(s_.pager().Number, bytes);
}

void TNoticeTab::SetIdentifier(std::string_view bytes) {
    if (Editable() && (kind() == kNoticeAlphaPager || kind() == kNoticeEmail))
        StoreTyped(s_.pager().Identifier, bytes);
}

void TNoticeTab::SetBaud(std::string_view bytes) {
    if (Editable() && kind() == kNoticeAlphaPager)
        StoreTyped(s_.pager().Baud, bytes);
}

void TNoticeTab::SetDelay(std::string_view bytes) {
    if (Editable() && kind() == kNoticeNumericPager)
        StoreTyped(s_.pager().Delay, bytes);
}

void TNoticeTab::SetMessageFlag(int address, bool on) {
    if (!Editable())
        return;
    (address == 2 ? s_.pager().MessageFlag2 : s_.pager().MessageFlag1) = on ? 1 : 0;
}

} // namespace korv
