/*
 * Pos counts from 1 and gives 0 for no match, so both searches test its result before using it as
 * a length.
 */
#include "receiver/FrameText.h"

namespace korv {

std::string TextBefore(const ShortText& t, char c) {
    size_t p = t.Pos(c);
    return p == 0 ? std::string() : t.Copy(1, p - 1);
}

void DeleteThrough(ShortText& t, std::string_view sub) {
    if (size_t p = t.Pos(sub))
        t.Delete(1, p + sub.size() - 1);
}

std::string WithoutBlanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ')
            out.push_back(c);
    return out;
}

} // namespace korv
