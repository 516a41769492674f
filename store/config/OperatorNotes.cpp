#include "store/config/OperatorNotes.h"

#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/config/Security.h"

#include <unistd.h>

namespace korv {

void EncodeOperatorNotes(const TOperatorNotes& n, uint8_t* out) {
    n.DateText.Store(out + 0);
    for (int i = 0; i < kOperatorNotesLines; ++i) n.Lines[i].Store(out + 21 + 41 * i);
}

void DecodeOperatorNotes(const uint8_t* in, TOperatorNotes* n) {
    n->DateText.Load(in + 0);
    for (int i = 0; i < kOperatorNotesLines; ++i) n->Lines[i].Load(in + 21 + 41 * i);
}

std::string OperatorNotesFileName(int sender, int recipient) {
    auto cut2 = [](int v) { return std::to_string(v).substr(0, 2); };
    return "\\KORV\\O" + cut2(sender) + "U" + cut2(recipient) + ".OP";
}

void ClearOperatorNotes(TOperatorNotes& n) { n = TOperatorNotes{}; }

bool ReadOperatorNotes(int recipient, TOperatorNotes& n) {
    ClearOperatorNotes(n);
    TRecordFile f;
    if (OpenRecordFileRead(f, OperatorNotesFileName(CurrentOperator.Number, recipient), kOperatorNotesSize) != 0)
        return false;
    uint8_t buf[kOperatorNotesSize];
    bool ok = f.ReadAt(0, buf);
    CloseRecordFile(f);
    if (ok) DecodeOperatorNotes(buf, &n);
    return ok;
}

int WriteOperatorNotes(int recipient, const TOperatorNotes& n) {
    uint8_t buf[kOperatorNotesSize];
    EncodeOperatorNotes(n, buf);
    TRecordFile f;
    int r = RewriteRecordFile(f, OperatorNotesFileName(CurrentOperator.Number, recipient), kOperatorNotesSize);
    if (r != 0) return r;
    if (!f.WriteAt(0, buf)) r = f.ioResult();
    int c = CloseRecordFile(f);
    return r != 0 ? r : c;
}

void DeleteOperatorNotes(int recipient) {
    ::unlink(platform::DataPath(OperatorNotesFileName(CurrentOperator.Number, recipient)).c_str());
}

bool OperatorNotesExist(int recipient) {
    TRecordFile f;
    if (OpenRecordFileRead(f, OperatorNotesFileName(CurrentOperator.Number, recipient), kOperatorNotesSize) != 0)
        return false;
    CloseRecordFile(f);
    return true;
}

} // namespace korv
