// Uncompressed AVI files: the little animations the windows play (the e-mail composer's while it
// sends). The writer makes 8-bit frames with their colour table; the reader takes 8-, 24- and 32-bit
// uncompressed frames, bottom-up or top-down, and refuses anything else (compressed streams, cut or
// damaged files) with the reason.
//
// Layout written (every number little-endian, chunks padded to even sizes):
//   RIFF 'AVI '
//     LIST 'hdrl': 'avih' (56 bytes: microseconds per frame at 0, flags at 12, frames at 16,
//                  streams at 24, width at 32, height at 36),
//                  LIST 'strl': 'strh' (56 bytes: 'vids' at 0, 'DIB ' at 4, scale at 20, rate at 24,
//                  length at 32), 'strf' (a 40-byte bitmap header, then the colour table)
//     LIST 'movi': one '00db' chunk per frame, rows bottom-up, each padded to 4 bytes
//     'idx1': 16 bytes per frame (chunk id, key-frame flag, offset from 'movi', size)
#pragma once

#include "platform/Status.h"

#include <QImage>

#include <string>
#include <string_view>
#include <vector>

namespace korv::ui {

struct TAviAnimation {
    std::vector<QImage> frames; // all of one size
    int frameMs = 100;          // the time each frame shows
};

// The bytes of an AVI file of `animation`. REQUIRES: at least one frame, every frame of the first
// frame's size and in Format_Indexed8 with one colour table of at most 256 colours.
std::string WriteAvi(const TAviAnimation& animation);

// Reads the frames of an AVI file's bytes into *out; `name` names the file in the status.
[[nodiscard]] Status ReadAvi(std::string_view bytes, std::string_view name, TAviAnimation* out);

} // namespace korv::ui
