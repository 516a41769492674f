/*
 * Rewrites one receiver frame in place, in io.output, as an event line: receiver and line digits,
 * account, blank, event code, closing CR. Both decoders extract the frame, drop heartbeats, cut
 * out the stamp and then rearrange the rest by the message type in column 1; SIA blocks leave
 * early for their own parser. Positions count from 1 and a delete or insert shifts what follows,
 * so the steps depend on their order. An empty output means no event.
 */
#include "receiver/SurgardDecoders.h"

#include "receiver/DecoderSteps.h"
#include "receiver/SiaBlock.h"

namespace korv {

namespace {

constexpr char kDc4 = static_cast<char>(kCharDc4);
constexpr char kSurgardFillMark = static_cast<char>(0xFE);
constexpr int kSurgardReceiverDigits = 2;

bool IsHeartbeat(const ShortText& t) {
    return t.Contains('@') || t.Contains(kSurgardFillMark);
}

// Moves "{" and everything after it, up to the terminator, into the extra text led by a blank.
void TakeExtraText(ShortText& t, uint8_t terminator, ShortText& extra) {
    size_t open = t.Pos('{');
    if (open == 0)
        return;
    size_t end = open;
    while (t.Has(end) && static_cast<uint8_t>(t.At(end)) != terminator)
        ++end;
    extra.Assign(" " + t.Copy(open, end - open));
    t.Delete(open, end - open);
}

// Receiver stamp at column 21: "hh:mm[:ss] dd/mm[/yy]"; what is not there keeps the preset value.
void ReadStamp(ShortText& t, TDecodeIo& io) {
    io.eventTime.hour = static_cast<uint16_t>(FrameNumber(t.Copy(21, 2)));
    io.eventTime.minute = static_cast<uint16_t>(FrameNumber(t.Copy(24, 2)));
    // In "14:05:09 23/11" the nine characters "14:05:09 " go, and without seconds the six of
    // "14:05 ". Either way the date then starts at column 21, so the same positions read it.
    if (t.CharIs(26, ':')) {
        io.eventTime.second = static_cast<uint16_t>(FrameNumber(t.Copy(27, 2)));
        t.Delete(21, 9);
    } else {
        t.Delete(21, 6);
    }
    io.eventDate.day = static_cast<uint16_t>(FrameNumber(t.Copy(21, 2)));
    io.eventDate.month = static_cast<uint16_t>(FrameNumber(t.Copy(24, 2)));
    if (t.CharIs(26, '/')) {
        io.eventDate.year = static_cast<uint16_t>(FrameNumber(t.Copy(27, 2)));
        t.Delete(21, 8);
    } else {
        t.Delete(21, 5);
    }
}

void DeleteFirst(ShortText& t, char c) {
    if (size_t p = t.Pos(c))
        t.Delete(p, 1);
}

std::string CharAt(const ShortText& t, size_t p) {
    return t.Copy(p, 1);
}

} // namespace

void DecodeSurgardFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    if (model != 6)
        state.ActivitySeen = true;
    if (IsHeartbeat(t)) {
        t.Clear();
        return;
    }
    TakeExtraText(t, state.Terminator, io.extraText);

    std::string saved; // model 21: two characters that go back into the account later
    // Without columns 4 and 5 the frame has the layout of the other models, so the stamp and the
    // cases below need no offsets of their own.
    if (model == 21 && !t.CharIs(1, 'S')) {
        saved = t.Copy(4, 2);
        t.Delete(4, 2);
    }
    if (t.Length() > 21 && !t.CharIs(1, 'S'))
        ReadStamp(t, io);

    std::string tag;
    const char type = t.Has(1) ? t.At(1) : '\0';
    switch (type) {
    case '1':
    case '6':
    case 'F':
    case 'T':
        t.Delete(1, 1);
        // Columns are handled from right to left, 16, 15, then 4, so that a deletion does not
        // shift one still to be looked at.
        if (type == '1' && t.Has(16) && t.At(16) != ' ') {
            tag = PartitionTag(CharAt(t, 16));
            t.Delete(16, 1);
        }
        t.DeleteWhileAt(16, " ");
        if (t.CharIs(15, ' '))
            t.Delete(15, 1);
        t.DeleteWhileAt(4, " ");
        break;
    case '3':
        t.Delete(1, 1);
        t.Insert(" ", 14);
        t.DeleteWhileAt(17, " ");
        t.DeleteWhileAt(4, " ");
        break;
    case '4':
    case 'A':
        if (type == 'A')
            for (size_t p = 7; p <= 10; ++p)
                t.SetAt(p, '0');
        t.Delete(1, 1);
        t.DeleteWhileAt(10, " 0");
        t.Insert(" @xx", 10);
        t.DeleteWhileAt(4, " ");
        break;
    case '5': { // Contact ID
        // For "5012 181234E13001005" the two deletes leave "121234E13001005", with the account at
        // 3 to 6, the event from 7 and the group at 11 and 12. The group must be read for the tag
        // before its digits are dropped. With receiver "0" back in front, the blank at 8 follows
        // "0121234".
        const std::string receiver = CharAt(t, 2);
        t.Delete(1, 2);
        t.Delete(3, 3);
        if (size_t p = t.Pos(kDc4))
            t.Insert(PartitionTag(t.Copy(11, 2)), p);
        if (setup.CompressContactId == 1)
            CompressContactId(t);
        else
            DropGroupDigits(t);
        t.Insert(receiver, 1);
        t.Insert(" ", 8);
        break;
    }
    case '7':
        t.Delete(1, 1);
        t.RemoveAll(' ');
        t.Insert(" ", 8);
        break;
    case 'S':
        t.Delete(1, 1);
        ParseSiaBlock(t, setup, model, kSurgardReceiverDigits);
        return;
    default:
        t.Clear();
        return;
    }

    if (t.Empty())
        return;
    if (model == 21) {
        // The type character is gone, so what came from column 4 goes back at 3, and the line part
        // counts three digits instead of one.
        t.Insert(saved, 3);
        FitAccount(t, setup, 3, kSurgardReceiverDigits);
    } else {
        FitAccount(t, setup, 1, kSurgardReceiverDigits);
    }
    // DC4 had to stay until now because the Contact ID case places its tag in front of it.
    DeleteFirst(t, kDc4);
    t.Append(tag + "\r");
    if (type == 'F' && t.Pos(' ') == 11)
        t.Delete(1, 1);
}

void DecodeRadionics6600Frame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int model) {
    ShortText& t = io.output;
    ExtractFrame(t, state, state.Terminator);
    // Set before the heartbeat test, so a heartbeat gives no event but still keeps the port from
    // being reported silent.
    state.ActivitySeen = true;
    if (IsHeartbeat(t)) {
        t.Clear();
        return;
    }
    if (t.Length() > 21 && !t.CharIs(1, 'S'))
        t.Delete(21, 14);
    DeleteFirst(t, kDc4);

    const std::string tag; // this receiver's frames carry no partition tag of their own
    const char type = t.Has(1) ? t.At(1) : '\0';
    switch (type) {
    case '1':
    case 'b':
    case 'c':
    case 'd':
        t.Delete(1, 1);
        if (t.CharIs(13, ' ')) {
            // With "012" in columns 1 to 3 and "A B" from column 15 the result is "0120000 AB":
            // the account becomes 0000 and columns 4 to 14 are dropped.
            std::string rest = t.Copy(15, t.Length());
            std::string packed;
            for (char c : rest)
                if (c != ' ')
                    packed.push_back(c);
            t.Assign(t.Copy(1, 3) + "0000" + " " + packed);
        } else {
            t.DeleteWhileAt(16, " ");
            if (t.CharIs(15, ' '))
                t.Delete(15, 1);
            t.DeleteWhileAt(4, " ");
        }
        break;
    case 'a': { // Contact ID
        const std::string receiver = CharAt(t, 2);
        t.Delete(1, 2);
        // Right to left again: frame columns 10 and 11 go, then column 5. That leaves the account
        // at 3 to 6 and the group at 11 and 12, as DropGroupDigits gets it in the family decoder.
        t.Delete(8, 2);
        t.Delete(3, 1);
        t.Append(PartitionTag(t.Copy(11, 2)));
        DropGroupDigits(t);
        t.Insert(receiver, 1);
        t.Insert(" ", 8);
        break;
    }
    case '7':
        t.Delete(1, 1);
        t.RemoveAll(' ');
        t.Insert(" ", 8);
        break;
    case 'S':
        t.Delete(1, 1);
        ParseSiaBlock(t, setup, model, kSurgardReceiverDigits);
        return;
    default:
        t.Clear();
        return;
    }

    if (t.Empty())
        return;
    FitAccount(t, setup, 1, kSurgardReceiverDigits);
    t.Append(tag + "\r");
}

} // namespace korv
