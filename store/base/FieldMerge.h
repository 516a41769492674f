// A save of a shared record that writes only what the operator changed: the form as it was filled,
// as the operator left it and as the record stands now (read again under the file's hold) are
// compared field by field. A field the operator did not touch keeps the file's value; one that
// another station changed to something else meanwhile keeps that station's value and is named with
// it, while the operator's other changes are still written.
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korv {

// One field of a form: whether two forms show the same value, the put of the form's value into
// the record (a refusal when it does not fit) and, when given, the form's value as the operator
// reads it (for the message of a field both stations changed).
template <class Form, class Record> struct TMergeField {
    std::string caption;
    std::function<bool(const Form&, const Form&)> same;
    std::function<Status(const Form&, Record*)> put;
    std::function<std::string(const Form&)> show = {};
};

// A value of a form as text: texts as they are, numbers in digits; other kinds are not shown.
template <class T> std::function<std::string(const T&)> ValueText() {
    if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return [](const T& v) { return std::string(std::string_view(v)); };
    else if constexpr (requires(const T& v) { v.view(); })
        return [](const T& v) { return std::string(v.view()); };
    else if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
        return [](const T& v) { return std::to_string(v); };
    else
        return {};
}

// A field that is a member of the form, compared with ==.
template <class Form, class Record, class T>
TMergeField<Form, Record> MemberField(std::string caption, T Form::*member,
                                      std::function<Status(const Form&, Record*)> put) {
    std::function<std::string(const Form&)> show;
    if (auto text = ValueText<T>())
        show = [member, text](const Form& f) { return text(f.*member); };
    return {std::move(caption), [member](const Form& a, const Form& b) { return a.*member == b.*member; },
            std::move(put), std::move(show)};
}

// A field both stations changed: its caption and the value the other station stored (empty when
// the field's kind is not shown).
struct TFieldConflict {
    std::string caption;
    std::string stored;
    bool shown = false;
};

// The refusal of a text longer than its field: never cut. `wording` is the text table's
// TxtMoreThanFieldHolds, in the station's language.
inline Status TextTooLong(std::string_view caption, int capacity, std::string_view wording) {
    return Status::InvalidArgument(std::string(caption) + std::string(wording) + std::to_string(capacity));
}

// The refusal of the fields both the operator and another station changed: each named with the
// value the other station stored. `lead` is the station's text that tells the operator so.
inline Status ChangedMeanwhile(std::string_view lead, const std::vector<TFieldConflict>& conflicts) {
    std::string text(lead);
    for (size_t i = 0; i < conflicts.size(); ++i) {
        text += (i ? "; " : " ") + conflicts[i].caption;
        if (conflicts[i].shown)
            text += ": \"" + conflicts[i].stored + "\"";
    }
    return Status::Refused(text);
}

// True for the refusal ChangedMeanwhile made with `lead`: the record was written, the operator's
// other changes with it.
inline bool IsChangedMeanwhile(const Status& s, std::string_view lead) {
    return s.IsRefused() && !lead.empty() && s.message().rfind(lead, 0) == 0;
}

// A text into its record field, refused when it does not fit (`wording` as TextTooLong's).
template <int N>
Status PutText(std::string_view caption, std::string_view value, ShortString<N>* field, std::string_view wording) {
    if (value.size() > static_cast<size_t>(N))
        return TextTooLong(caption, N, wording);
    *field = value;
    return Status::OK();
}

// Checks every field the operator changed (`edited` against `filled`) by putting it into a scratch
// record: a refusal here writes nothing and holds no file.
template <class Form, class Record>
Status CheckChangedFields(const std::vector<TMergeField<Form, Record>>& fields, const Form& filled, const Form& edited,
                          Record scratch = Record{}) {
    for (const auto& f : fields)
        if (!f.same(edited, filled))
            if (Status s = f.put(edited, &scratch); !s.ok())
                return s;
    return Status::OK();
}

// Puts into `record` (as the file holds it now; `stored` is the form filled from it) the fields the
// operator changed. A field another station changed to something else meanwhile keeps the file's
// value and is added to *conflicts; the others are put all the same. Not ok only when a field does
// not fit: then nothing is to be written.
template <class Form, class Record>
Status MergeChangedFields(const std::vector<TMergeField<Form, Record>>& fields, const Form& filled, const Form& edited,
                          const Form& stored, Record* record, std::vector<TFieldConflict>* conflicts) {
    for (const auto& f : fields) {
        if (f.same(edited, filled))
            continue; // untouched: the file's value stands
        if (!f.same(stored, filled) && !f.same(stored, edited)) {
            conflicts->push_back({f.caption, f.show ? f.show(stored) : std::string(), static_cast<bool>(f.show)});
            continue;
        }
        if (Status s = f.put(edited, record); !s.ok())
            return s;
    }
    return Status::OK();
}

} // namespace korv
