// A save of a shared record that writes only what the operator changed: the form as it was filled,
// as the operator left it and as the record stands now (read again under the file's hold) are
// compared field by field. A field the operator did not touch keeps the file's value; one that
// another station changed to something else meanwhile refuses the save, naming the field.
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

// One field of a form: whether two forms show the same value, and the put of the form's value into
// the record (a refusal when it does not fit). `shown` (optional; never for a password) gives the
// value as a conflict names it, in station bytes.
template <class Form, class Record> struct TMergeField {
    std::string caption;
    std::function<bool(const Form&, const Form&)> same;
    std::function<Status(const Form&, Record*)> put;
    std::function<std::string(const Form&)> shown = {};
};

// A field both the operator and another station changed: its caption and the other's value.
struct TMergeConflict {
    std::string caption;
    std::string theirs; // empty when the field does not show its value
};

// A field that is a member of the form, compared with ==.
template <class Form, class Record, class T>
TMergeField<Form, Record> MemberField(std::string caption, T Form::*member,
                                      std::function<Status(const Form&, Record*)> put) {
    return {std::move(caption), [member](const Form& a, const Form& b) { return a.*member == b.*member; },
            std::move(put)};
}

// The refusal of a text longer than its field: never cut. `wording` is the text table's
// TxtMoreThanFieldHolds, in the station's language.
inline Status TextTooLong(std::string_view caption, int capacity, std::string_view wording) {
    return Status::InvalidArgument(std::string(caption) + std::string(wording) + std::to_string(capacity));
}

// The refusal of a field that both the operator and another station changed.
inline Status ChangedMeanwhile(std::string_view caption) {
    return Status::Refused(std::string(caption) +
                           ": another station saved this field meanwhile. The page shows what is saved now.");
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

// Puts into `record` (as the file holds it now; `stored` is the form filled from it) only the fields
// the operator changed. *conflict (when given) tells a refusal for a field changed on both sides.
template <class Form, class Record>
Status MergeChangedFields(const std::vector<TMergeField<Form, Record>>& fields, const Form& filled, const Form& edited,
                          const Form& stored, Record* record, bool* conflict = nullptr) {
    for (const auto& f : fields) {
        if (f.same(edited, filled))
            continue; // untouched: the file's value stands
        if (!f.same(stored, filled) && !f.same(stored, edited)) {
            if (conflict)
                *conflict = true;
            return ChangedMeanwhile(f.caption);
        }
        if (Status s = f.put(edited, record); !s.ok())
            return s;
    }
    return Status::OK();
}

// As MergeChangedFields, but a field both changed does not stop the others: every other change is put
// into `record`, and each field both changed keeps the file's value and is listed in *conflicts.
// A put that refuses (a value that does not fit) is returned at once.
template <class Form, class Record>
Status MergeEditedFields(const std::vector<TMergeField<Form, Record>>& fields, const Form& filled, const Form& edited,
                         const Form& stored, Record* record, std::vector<TMergeConflict>* conflicts) {
    conflicts->clear();
    for (const auto& f : fields) {
        if (f.same(edited, filled))
            continue;
        if (!f.same(stored, filled) && !f.same(stored, edited)) {
            conflicts->push_back({f.caption, f.shown ? f.shown(stored) : std::string()});
            continue;
        }
        if (Status s = f.put(edited, record); !s.ok())
            return s;
    }
    return Status::OK();
}

// The refusal of the fields both changed, each with the value another station stored; OK when none.
inline Status ConflictRefusal(const std::vector<TMergeConflict>& conflicts) {
    if (conflicts.empty())
        return Status::OK();
    std::string text = "Another station saved these fields meanwhile; your other changes are saved:";
    for (const TMergeConflict& c : conflicts) {
        text += "\n" + c.caption;
        if (!c.theirs.empty())
            text += ": \"" + c.theirs + "\"";
    }
    return Status::Refused(text);
}

} // namespace korv
