/*
 * Turns printed alarm reports, read line by line from the port's ring, into event lines. Each pass
 * of the main loop looks for an account line, builds the fitted account from it, reads on to the
 * code and appends account, code and partition tag to the output. CodeOfCodeLine tells the code
 * layouts apart and mostly cuts the line from the left as it goes, so its tests and cuts depend on
 * their order. AtTerminator only peeks, which lets the loop stop before a line read would swallow
 * the end of the frame.
 */
#include "receiver/OsborneDecoder.h"

#include "receiver/DecoderSteps.h"
#include "receiver/FrameText.h"

namespace korv {

namespace {

constexpr uint8_t kLineEnd = 0; // NUL ends each printed line
constexpr size_t kAccountCapacity = 20;
constexpr int kAccountSearchLines = 4;
constexpr size_t kShortLine = 20;

// The next received character is the frame's terminator. Nothing left to read is no terminator:
// the ring past WritePos holds old characters, not this frame's.
bool AtTerminator(const TReceiverPortState& s) {
    // The range test comes first because ReadPos, counted from 1, becomes an index just below.
    if (s.ReadPos < 1 || s.ReadPos > kRingSize || RingUnread(s) == 0)
        return false;
    return s.Ring[static_cast<size_t>(s.ReadPos - 1)] == s.Terminator;
}

void ReadLine(ShortText& line, TReceiverPortState& s) {
    ExtractFrame(line, s, kLineEnd);
}

// Takes the rest of the frame so that the next decode starts behind it; with no terminator it
// takes all that is left in the ring.
void ExtractThroughTerminator(TReceiverPortState& s) {
    ShortText rest;
    ExtractFrame(rest, s, s.Terminator);
}

// A line without a CR gives an empty text, because TextBefore then returns nothing.
std::string LineText(const ShortText& line) {
    return WithoutBlanks(TextBefore(line, '\r'));
}

// The code of a "CODE" line (already cut after its first blank); may set the partition tag.
// False for a "Z/ID/" line, which voids the frame.
bool CodeOfCodeLine(ShortText& line, std::string& code, std::string& tag) {
    // Must be tested before "ZONE/", which such a line also contains. For "A ZONE/ID 5" the first
    // cut leaves "ONE/ID 5", the second "5", and the code is "A5".
    if (size_t z = line.Pos("ZONE/ID")) {
        code = CharText(line, 1);
        line.Delete(1, z);
        DeleteThrough(line, " ");
        code += CharText(line, 1);
    } else if (line.Contains("ZONE/")) {
        code = line.Copy(1, 2);
        DeleteThrough(line, "ZONE/");
        DeleteThrough(line, " ");
        code += LineText(line);
    } else if (line.Contains("ID  /")) {
        code = line.Copy(1, 2);
        DeleteThrough(line, "ID  /");
        DeleteThrough(line, " ");
        code += LineText(line);
    } else if (line.Contains('@')) {
        code = CharText(line, 1);
        DeleteThrough(line, "@");
        code += LineText(line);
    } else if (line.Contains("PT[")) {
        code = TextBefore(line, '*');
        // The cuts need AREA ahead of the bracket: "OA*AREA2 PT[07" and a CR give code "OA07" and
        // the tag for partition 2.
        DeleteThrough(line, "AREA");
        tag = PartitionTag(TextBefore(line, ' '));
        DeleteThrough(line, "[");
        code += TextBefore(line, '\r');
    } else if (line.Contains("ZN")) {
        line.SetAt(1, line.CharIs(1, '1') ? 'E' : 'R');
        line.Delete(2, 1);
        if (size_t g = line.Pos('G')) {
            // The tag has to be read before the cut below, which takes the G and its digits out of
            // the code.
            tag = PartitionTag(line.Copy(g + 1, 2));
            if (g >= 2)
                line.Delete(g - 1, 7);
        }
        code = TextBefore(line, '\r');
    } else if (line.Contains("Z/ID/")) {
        return false;
    } else if (line.Contains(':')) {
        code = CharText(line, 1);
        DeleteThrough(line, ":");
        code += CharText(line, 1);
    } else if (!line.Contains('=')) {
        code = LineText(line);
    } else {
        code = CharText(line, 1);
        if (line.CharIs(4, ' ')) {
            code += CharText(line, 3);
            if (line.CharIs(6, ' '))
                code += CharText(line, 5);
        }
        // "X=B USER 012" has given "XB" by now; the B makes it an opening, "O012", and without it
        // the letter is C. The size test covers a code of one character.
        if (line.Contains("USER")) {
            code = code.size() >= 2 && code[1] == 'B' ? "O" : "C";
            line.RemoveAll(' ');
            DeleteThrough(line, "USER");
            code += line.Copy(1, 3);
        }
    }
    return true;
}

} // namespace

void DecodeOsborneHoffmanFrame(TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int) {
    ShortText& out = io.output;
    out.Clear();
    ShortText line;
    // Every pass reads at least one line, so the loop ends once the received characters are used up.
    for (;;) {
        if (AtTerminator(state)) {
            ExtractThroughTerminator(state);
            return;
        }
        ReadLine(line, state);
        // A short line right before the terminator ends the frame and keeps the events gathered;
        // otherwise the next line replaces it.
        if (line.Length() < kShortLine) {
            if (AtTerminator(state)) {
                ExtractThroughTerminator(state);
                return;
            }
            ReadLine(line, state);
        }
        for (int n = 0; n < kAccountSearchLines && !line.Contains("ACCOUNT") && !AtTerminator(state); ++n)
            ReadLine(line, state);
        // Also reached when the ring runs dry before a terminator, since the lines read are then
        // empty; the events gathered so far are dropped.
        if (!line.Contains("ACCOUNT")) {
            out.Clear();
            return;
        }

        std::string tag;
        DeleteThrough(line, " ");
        const std::string number = TextBefore(line, ' ').substr(0, kAccountCapacity);
        if (number.size() == 5) {
            ExtractThroughTerminator(state);
            out.Clear();
            return;
        }
        if (size_t l = line.Pos("LINE"))
            line.Delete(1, l);
        DeleteThrough(line, " ");
        ShortText account("0" + CharText(line, 1) + number, kAccountCapacity);
        FitAccount(account, setup, 1, 1);

        std::string code;
        ReadLine(line, state);
        if (line.Contains("1*2*3*4*5*6*7*8")) { // zone map: the mark's column gives the zone
            ReadLine(line, state);
            line.Delete(1, 5);
            int n = 1;
            while (line.CharIs(1, ' ')) {
                line.Delete(1, 1);
                ++n;
            }
            // Zone digits stand in every second column, hence the halving: two blanks before the
            // mark make n 3, and 3 / 2 + 1 is zone 2.
            code = CharText(line, 1) + std::to_string(n / 2 + 1);
        } else {
            if (!line.Contains("CODE"))
                ReadLine(line, state);
            if (line.Contains("A#")) { // area line before the code line
                DeleteThrough(line, "ZONE/");
                line.DeleteWhileAt(1, " ");
                tag = PartitionTag(TextBefore(line, '\r'));
                for (int i = 0; i < 4; ++i)
                    ReadLine(line, state);
            }
            if (line.Contains("CODE")) {
                DeleteThrough(line, " ");
                if (!CodeOfCodeLine(line, code, tag)) {
                    ExtractThroughTerminator(state);
                    out.Clear();
                    return;
                }
            }
        }
        out.Append(account.Str() + " " + code + tag + "\r");
    }
}

} // namespace korv
