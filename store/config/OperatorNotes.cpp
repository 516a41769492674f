/*
 * Keeps the short notes one operator leaves another, each in a file that is read and written
 * whole. The sender comes from the session and the recipient from the caller.
 * OperatorNotesFileName turns the pair into the name that reading, writing, deleting and testing
 * share, so a change to its form would leave existing notes unfound. The encode and decode
 * routines hold the same byte layout and must change together.
 */
#include "store/config/OperatorNotes.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"

#include <unistd.h>

#include <cerrno>

namespace korv {

void EncodeOperatorNotes(const TOperatorNotes& n, uint8_t* out) {
    n.DateText.Store(out + 0);
    // The last line, i = 4, starts at 21 + 41 * 4 = 185 and ends at byte 225, the last of the 226.
    for (int i = 0; i < kOperatorNotesLines; ++i)
        n.Lines[i].Store(out + 21 + 41 * i);
}

void DecodeOperatorNotes(const uint8_t* in, TOperatorNotes* n) {
    n->DateText.Load(in + 0);
    for (int i = 0; i < kOperatorNotesLines; ++i)
        n->Lines[i].Load(in + 21 + 41 * i);
}

std::string OperatorNotesFileName(int sender, int recipient) {
    auto cut2 = [](int v) { return std::to_string(v).substr(0, 2); };
    return "\\KORV\\O" + cut2(sender) + "U" + cut2(recipient) + ".OP";
}

void ClearOperatorNotes(TOperatorNotes& n) {
    n = TOperatorNotes{};
}

bool ReadOperatorNotes(const Session& session, int recipient, TOperatorNotes& n) {
    ClearOperatorNotes(n);
    TRecordFile f;
    if (OpenRecordFileRead(f, OperatorNotesFileName(session.op.Number, recipient), kOperatorNotesSize) != 0)
        return false;
    uint8_t buf[kOperatorNotesSize];
    bool ok = f.ReadAt(0, buf);
    CloseRecordFile(f);
    if (ok)
        DecodeOperatorNotes(buf, &n);
    return ok;
}

Status WriteOperatorNotes(const Session& session, int recipient, const TOperatorNotes& n) {
    uint8_t buf[kOperatorNotesSize];
    EncodeOperatorNotes(n, buf);
    const std::string name = OperatorNotesFileName(session.op.Number, recipient);
    TRecordFile f;
    int r = RewriteRecordFile(f, name, kOperatorNotesSize);
    if (r == 0 && !f.WriteAt(0, buf))
        r = f.ioResult();
    // The first failure is the one reported: the result of the close counts only when the open and
    // the write went well.
    int c = CloseRecordFile(f);
    if (r == 0)
        r = c;
    return r == 0 ? Status::OK() : platform::FileStatus(r, platform::DataPath(name), "write");
}

Status DeleteOperatorNotes(const Session& session, int recipient) {
    const std::string path = platform::DataPath(OperatorNotesFileName(session.op.Number, recipient));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return platform::ErrnoStatus(errno, path, "erase");
    return Status::OK();
}

bool OperatorNotesExist(const Session& session, int recipient) {
    TRecordFile f;
    if (OpenRecordFileRead(f, OperatorNotesFileName(session.op.Number, recipient), kOperatorNotesSize) != 0)
        return false;
    CloseRecordFile(f);
    return true;
}

} // namespace korv
