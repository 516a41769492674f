// The account's pictures and PDF document, files of the data folder named after the account:
// <ACCOUNT>_1.JPG .. <ACCOUNT>_6.JPG and PDF/<ACCOUNT>.PDF. They are written as soon as they are
// added, imported or removed, outside the dossier's save. The bytes of a picture come from the forms
// (which read and write JPEG); this side only names, stores and erases files.
#pragma once

#include "platform/Status.h"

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

// Copies the file the operator picked (a path outside the data folder) as the account's document,
// creating the PDF folder when missing. The picked file is only read.
[[nodiscard]] Status ImportPdf(std::string_view account, const std::string& picked);
// Erases the account's document; a missing file is no error. Never touches a picked file.
[[nodiscard]] Status RemovePdf(std::string_view account);

} // namespace korv
