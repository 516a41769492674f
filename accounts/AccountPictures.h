// The account's pictures and PDF document, files of the data folder named after the account:
// <ACCOUNT>_1.JPG .. <ACCOUNT>_6.JPG and PDF/<ACCOUNT>.PDF. They are written as soon as they are
// added, imported or removed, outside the dossier's save. The bytes of a picture come from the forms
// (which read and write JPEG); this side only names, stores and erases files.
#pragma once

#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kPictureCount = 6;

// The full paths; empty when the account cannot name a file (AccountFiles' rule for side files).
std::string PicturePath(std::string_view account, int slot); // slot 1..6
std::string PdfPath(std::string_view account);

bool HasPicture(std::string_view account, int slot);
bool HasPdf(std::string_view account);

// Writes picture `slot` with `jpeg` (its whole bytes), durable once this returns OK.
[[nodiscard]] Status SavePicture(std::string_view account, int slot, std::string_view jpeg);
// Erases picture `slot`; a missing file is no error.
[[nodiscard]] Status DeletePicture(std::string_view account, int slot);

// The largest document taken, and the blocks it is copied in.
inline constexpr int64_t kPdfMaxBytes = int64_t{64} * 1024 * 1024;
inline constexpr size_t kPdfCopyBlock = 100000;

// The largest picture file read, and the same check for a picture picked for a slot.
inline constexpr int64_t kPictureMaxBytes = int64_t{32} * 1024 * 1024;
[[nodiscard]] Status CheckPickedPicture(const std::string& picked);

// Whether a file the operator picked may be shown or imported as a document: a regular file (a
// FIFO or a device never is) of at most kPdfMaxBytes; the Status says why not.
[[nodiscard]] Status CheckPickedPdf(const std::string& picked);

// Copies the file the operator picked (a path outside the data folder) as the account's document,
// in blocks of kPdfCopyBlock bytes, creating the PDF folder when missing. The picked file is only
// read, and refused as CheckPickedPdf refuses it; durable once this returns OK.
[[nodiscard]] Status ImportPdf(std::string_view account, const std::string& picked);
// Erases the account's document; a missing file is no error. Never touches a picked file.
[[nodiscard]] Status RemovePdf(std::string_view account);

} // namespace korv
