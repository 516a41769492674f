/*
 * Carries one alphanumeric page through the dialogue with a paging centre: TapBlocks cuts the page
 * into checksummed blocks, and the session turns received bytes and time-outs into Actions for the
 * caller to carry out. Start comes first, since it moves the state from Idle to WaitId; after that
 * Feed gathers bytes into lines, Line moves the state, and TimedOut resends, fails or finishes
 * according to the state. tries_ is shared by the ID, logon and block phases and starts afresh in
 * each.
 */
#include "senders/powerpage/TapSession.h"

#include <algorithm>

namespace korv::senders {

namespace {

std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c >= 0x20 && c < 0x7f)
            out.push_back(c);
    return out;
}

} // namespace

// Each digit is a nibble added to '0', so values above 9 give the characters after '9' rather than
// letters: a sum of 0x1A7 becomes "1:7".
std::string TapChecksum(std::string_view block) {
    unsigned sum = 0;
    for (char c : block)
        sum += static_cast<unsigned char>(c) & 0x7f;
    sum &= 0xfff;
    return {static_cast<char>('0' + ((sum >> 8) & 0xf)), static_cast<char>('0' + ((sum >> 4) & 0xf)),
            static_cast<char>('0' + (sum & 0xf))};
}

std::vector<std::string> TapBlocks(std::string_view pagerId, std::string_view message, size_t blockData) {
    const std::string data = std::string(pagerId) + "\r" + std::string(message) + "\r";
    std::vector<std::string> blocks;
    size_t at = 0;
    while (at < data.size()) {
        // The cut must not leave the closing CR alone in the last block. With 251 data characters
        // and blockData 250, the first block takes 249 and the second the last character and its
        // CR. A one-character block is not shortened, as taking 0 would stop the loop advancing.
        size_t n = std::min(blockData, data.size() - at);
        // A continued block carries at least one character of the field besides its CR.
        if (at + n == data.size() - 1 && n > 1)
            --n;
        const bool last = at + n == data.size();
        std::string block = std::string(1, kTapStx) + data.substr(at, n) + (last ? kTapEtx : kTapUs);
        // The checksum is taken while the block ends in ETX or US, so it covers neither itself nor
        // the CR.
        block += TapChecksum(block) + "\r";
        blocks.push_back(std::move(block));
        at += n;
    }
    return blocks;
}

TapSession::TapSession(std::vector<std::string> blocks, std::string password)
    : blocks_(std::move(blocks)), password_(std::move(password)) {}

TapSession::Action TapSession::Start() {
    state_ = State::WaitId;
    tries_ = 1;
    return {Action::Write, "\r", kIdWaitMs};
}

TapSession::Action TapSession::Feed(std::string_view bytes) {
    for (char c : bytes)
        if (c != '\n')
            pending_.push_back(c);
    // The ID prompt has no CR after it, so it is looked for in the raw buffer. Finished lines are
    // dropped, but the unfinished tail stays because "ID=" may arrive split over two calls.
    if (state_ == State::WaitId) {
        if (pending_.find("ID=") == std::string::npos) {
            if (const size_t cr = pending_.rfind('\r'); cr != std::string::npos)
                pending_.erase(0, cr + 1);
            return {};
        }
        pending_.clear();
        tries_ = 1;
        return Logon();
    }
    Action result;
    // One call may hold several lines, so their writes are joined and the latest time-out wins.
    // ACK and go-ahead read together while in WaitLogon give one Write with the first block. Done
    // or Failed returns at once, without the writes gathered before it.
    for (size_t cr; (cr = pending_.find('\r')) != std::string::npos;) {
        const std::string line = pending_.substr(0, cr);
        pending_.erase(0, cr + 1);
        if (line.empty())
            continue;
        Action a = Line(line);
        if (a.kind == Action::Done || a.kind == Action::Failed)
            return a;
        if (a.kind == Action::Write) {
            result.kind = Action::Write;
            result.bytes += a.bytes;
        }
        if (a.timeoutMs >= 0)
            result.timeoutMs = a.timeoutMs;
    }
    return result;
}

TapSession::Action TapSession::Line(std::string_view line) {
    const bool ack = line == std::string_view(&kTapAck, 1);
    const bool nak = line == std::string_view(&kTapNak, 1);
    const bool bye = line == std::string_view("\x1b\x04", 2);
    const bool goAhead = line == "\x1b[p";
    switch (state_) {
    case State::WaitLogon:
        if (ack) {
            state_ = State::WaitGoAhead;
            return {Action::Wait, {}, kReplyMs};
        }
        // A go-ahead is accepted here too, so a centre that sends no ACK first still gets the
        // page.
        if (goAhead)
            return SendBlock();
        // tries_ is 1 after the first logon, so two NAKs repeat it and the third fails: three
        // logons in all.
        if (nak)
            return ++tries_ <= kSendTries ? Logon() : Fail("the paging centre refused the logon");
        if (bye)
            return Fail(WithMessage("the paging centre ended the call at the logon"));
        break;
    case State::WaitGoAhead:
        if (goAhead)
            return SendBlock();
        if (bye)
            return Fail(WithMessage("the paging centre ended the call before the page"));
        break;
    case State::WaitBlock:
        if (ack) {
            if (++block_ < blocks_.size())
                return SendBlock();
            state_ = State::WaitEnd;
            return {Action::Write, std::string(1, kTapEot) + "\r", kReplyMs};
        }
        if (nak) {
            // Here tries_ counts NAKs from 0, so the block is sent three times before failing. The
            // resend bypasses SendBlock, which would reset the count.
            if (++tries_ >= kSendTries)
                return Fail(WithMessage("the paging centre did not take the page after " + std::to_string(kSendTries) +
                                        " tries"));
            return {Action::Write, blocks_[block_], kReplyMs};
        }
        if (line == std::string_view(&kTapRs, 1))
            return Fail(WithMessage("the paging centre refused the page"));
        if (bye)
            return Fail(WithMessage("the paging centre ended the call before it took the page"));
        break;
    case State::WaitEnd:
        if (bye) {
            state_ = State::Done;
            return {Action::Done, {}, -1};
        }
        break;
    default:
        break;
    }
    // Lines the state does not act on end here; one with nothing printable leaves the earlier
    // message in place.
    if (std::string text = Printable(line); !text.empty())
        message_ = text;
    return {};
}

TapSession::Action TapSession::TimedOut() {
    switch (state_) {
    case State::WaitId:
        // Start counted the first CR, so two more follow and the third time-out fails, about 6
        // seconds after the start.
        if (tries_ < kIdTries) {
            ++tries_;
            return {Action::Write, "\r", kIdWaitMs};
        }
        return Fail("the paging centre did not ask for an ID");
    case State::WaitLogon:
        return Fail(WithMessage("no answer from the paging centre to the logon"));
    case State::WaitGoAhead:
        return Fail(WithMessage("no go-ahead from the paging centre"));
    case State::WaitBlock:
        return Fail(WithMessage("no answer from the paging centre to the page"));
    case State::WaitEnd:
        // The page was taken; a centre that does not say goodbye changes nothing.
        state_ = State::Done;
        return {Action::Done, {}, -1};
    default:
        // A time-out after the end repeats the outcome; one before Start reports Failed.
        return {state_ == State::Done ? Action::Done : Action::Failed, {}, -1};
    }
}

TapSession::Action TapSession::Logon() {
    state_ = State::WaitLogon;
    return {Action::Write, std::string(1, kTapEsc) + "PG1" + password_ + "\r", kReplyMs};
}

TapSession::Action TapSession::SendBlock() {
    state_ = State::WaitBlock;
    tries_ = 0;
    return {Action::Write, blocks_[block_], kReplyMs};
}

TapSession::Action TapSession::Fail(std::string why) {
    state_ = State::Failed;
    error_ = std::move(why);
    return {Action::Failed, {}, -1};
}

std::string TapSession::WithMessage(std::string text) const {
    if (!message_.empty())
        text += " (" + message_ + ")";
    return text;
}

} // namespace korv::senders
