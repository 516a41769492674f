#include "receiver/SilentKnightDecoders.h"

#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "receiver/DecoderSteps.h"
#include "receiver/FrameText.h"
#include "store/base/BoundedLog.h"
#include "store/base/DateTime.h"
#include "store/base/ShownText.h"

namespace korv {

namespace {

constexpr char kQuote = '"';
constexpr char kSoh = 1, kStx = 2, kEtx = 3, kEnq = 5;
constexpr char kSkFillMark = static_cast<char>(0xFE);
constexpr size_t kMinRecord = 15;
constexpr size_t kStampQuote = 7; // the stamp's quote once the record is aligned
constexpr size_t kFieldCapacity = 20;
constexpr size_t kAccountCapacity = 20;
constexpr size_t kContactIdField = 11;

bool IsSkLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsSkUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// Appends the rejected record, escaped, and CR LF to ERROR.LOG; a log that cannot be written is
// skipped.
void AppendErrorLog(const std::string& record) {
    // A record is whatever the line brought: no byte of it may act on whoever reads the log. The
    // error log is a trace: a frame that cannot be logged is handled all the same, and a log held
    // past a second is not waited for.
    platform::ScopedBusyWaitLimit bounded(kErrorLogWaitMs);
    (void)AppendBoundedLog(platform::DataPath(kErrorLogName), EscapeRawBytes(record) + "\r\n", kErrorLogMostBytes);
}

// The next field: the characters before the next quote (kept to 20), deleted with that quote.
// False when no quote is left.
bool TakeField(ShortText& t, std::string& field) {
    size_t q = t.Pos(kQuote);
    if (q == 0)
        return false;
    field = t.Copy(1, q - 1).substr(0, kFieldCapacity);
    t.Delete(1, q);
    return true;
}

// A Contact ID field of 11 characters: two leading characters go, the qualifier digit becomes
// E (new) or R (restore), and the group digits become the partition tag.
std::string ContactIdCode(const std::string& field, std::string& tag) {
    ShortText f(field, kFieldCapacity);
    f.Delete(1, 2);
    f.SetAt(1, f.CharIs(1, '1') ? 'E' : 'R');
    tag = PartitionTag(f.Copy(5, 2));
    f.Delete(5, 2);
    return f.Str();
}

// Steps both models share: extraction, rejection, alignment on the stamp's quote, the stamp.
// False when the record gives no event (the output is then empty).
bool StartRecord(TDecodeIo& io, TReceiverPortState& state, int model, bool& stateRecord) {
    ShortText& t = io.output;
    const bool sk9500 = model == 12;
    ExtractFrame(t, state, state.Terminator);
    if (sk9500)
        state.ActivitySeen = true;
    if (t.Contains(kSkFillMark) || t.Length() < kMinRecord || (sk9500 && t.CharIs(1, kEtx))) {
        t.Clear();
        return false;
    }
    stateRecord = t.Contains(sk9500 ? kStx : kSoh);
    // A record without a quote that can reach column 7 has no stamp to read.
    for (size_t q; (q = t.Pos(kQuote)) != kStampQuote;) {
        if (q == 0) {
            t.Clear();
            return false;
        }
        t.Delete(1, 1);
    }
    if (size_t cr = t.Pos('\r')) {
        if (cr >= 2)
            t.Delete(cr - 1, 2);
        else
            t.Delete(cr, 1);
    }
    if (!sk9500 && (t.Contains('#') || t.Contains('!'))) {
        AppendErrorLog(t.Str());
        t.Clear();
        return false;
    }
    t.Append(kQuote);

    TDateRec today;
    ReadLocalDate(today);
    io.eventDate.month = static_cast<uint16_t>(FrameNumber(t.Copy(1, 2)));
    io.eventDate.day = static_cast<uint16_t>(FrameNumber(t.Copy(3, 2)));
    io.eventDate.year = today.year;
    if (today.month == 1 && io.eventDate.month == 12)
        io.eventDate.year = static_cast<uint16_t>(today.year - 1);
    io.eventTime.hour = static_cast<uint16_t>(FrameNumber(t.Copy(8, 2)));
    io.eventTime.minute = static_cast<uint16_t>(FrameNumber(t.Copy(10, 2)));
    return true;
}

} // namespace

void ExpandSk9000Status(ShortText& text) {
    auto inStateRange = [](char c) { return static_cast<uint8_t>(c) >= 'p' && static_cast<uint8_t>(c) <= 127; };
    while (!text.Empty() && !inStateRange(text.At(1)))
        text.Delete(1, 1);
    const char c = text.Has(1) ? text.At(1) : '\0';
    const std::string digits = text.Copy(2, 2);
    std::string code;
    switch (c) {
    case 'p':
        code = "ALC" + digits;
        break;
    case 'q':
        code = "APL" + digits;
        break;
    case 's':
        code = "RPL" + digits;
        break;
    case '~':
        code = "LOFF" + digits;
        break;
    case 127:
        code = "LON" + digits;
        break;
    case 'w':
        code = "AAC";
        break;
    case 'x':
        code = "RAC";
        break;
    case 'y':
        code = "ABAT";
        break;
    case 'z':
        code = "RBAT";
        break;
    case '{':
        code = "APC";
        break;
    case '}':
        code = "RPC";
        break;
    case '#':
        code = "00";
        break; // listed with the receiver's codes; the skip above never stops on it
    default:
        code = "XXX";
        break;
    }
    text.Assign("000000 " + code + "\r");
}

void DecodeSk9000Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model) {
    ShortText& t = io.output;
    bool stateRecord = false;
    if (!StartRecord(io, state, model, stateRecord))
        return;
    if (stateRecord) {
        ExpandSk9000Status(t);
        FitAccount(t, setup, 1, 1);
        return;
    }

    ShortText fields(t.Str(), t.Capacity());
    t.Clear();
    fields.Delete(1, 13);
    ShortText account(CharText(fields, 1), kAccountCapacity); // the line digit
    fields.Delete(1, 2);
    account.Append(TextBefore(fields, kQuote));
    DeleteThrough(fields, std::string_view(&kQuote, 1));
    if (setup.KeepLineDigits == 0)
        account.Delete(1, 1);
    if (setup.Prefix > '0')
        account.Insert(std::string(1, static_cast<char>(setup.Prefix)), 1);

    for (std::string field; TakeField(fields, field);) {
        if (field.size() == kContactIdField && (field[0] == 'E' || field[0] == 'R')) {
            std::string tag;
            const std::string code = ContactIdCode(field, tag);
            t.Append(account.Str() + " " + code + tag + "\r");
        } else if (field.size() == kContactIdField) {
            // Eight-channel status. The account's separating blank is given to this field only:
            // kept on the account it would put a second blank before the codes of later fields.
            ExpandZoneStatus(account.Str() + " ", WithoutBlanks(field), t);
        } else {
            t.Append(account.Str() + " " + field + "\r");
        }
    }
}

void DecodeSk9500Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model) {
    ShortText& t = io.output;
    bool stateRecord = false;
    if (!StartRecord(io, state, model, stateRecord))
        return;

    std::string accountPart = t.Copy(15, 2); // receiver digits
    t.Delete(1, 22);
    if (stateRecord) {
        t.RemoveAll(kQuote);
        if (t.Has(1) && IsSkUpper(t.At(1)))
            t.Insert(CharText(t, 1), 1);
        std::string text = t.Str();
        for (char& c : text)
            if (IsSkLower(c))
                c = static_cast<char>(c - 'a' + 'A');
        t.Assign(accountPart + "000000 " + text + "\r");
        FitAccount(t, setup, 2, 2);
        return;
    }

    ShortText fields(t.Str(), t.Capacity());
    t.Clear();
    fields.Delete(1, 3);
    accountPart += fields.Copy(1, 2); // line digits
    DeleteThrough(fields, std::string_view(&kEnq, 1));
    accountPart += TextBefore(fields, kQuote);
    DeleteThrough(fields, std::string_view(&kQuote, 1));
    ShortText account(accountPart, kAccountCapacity);
    FitAccount(account, setup, 2, 2);

    std::string tag; // a partition holds for the record's later fields too
    for (std::string field; TakeField(fields, field);) {
        if (field.size() == kContactIdField) {
            field = ContactIdCode(field, tag);
        } else if (field.size() >= 2 && IsSkLower(field[0]) && IsSkLower(field[1])) { // modifier
            if (field.compare(0, 2, "ri") == 0)
                tag = PartitionTag(std::string_view(field).substr(2));
            if (!TakeField(fields, field))
                field.clear();
        }
        t.Append(account.Str() + " " + field + tag + "\r");
    }
}

} // namespace korv
