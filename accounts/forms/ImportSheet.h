// The management panel's import sheet (Import_sheet): the three data files, the separator of fields
// and the Import button; the import itself is AccountImport.h's, its log in the station folder. It runs
// as the sheet's job (ui/PageWorkPanel.h): the window goes on meanwhile.
#pragma once

#include "store/config/Session.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korv {
struct TImportResult;
struct TLangueTable;
} // namespace korv
namespace korv::console {
class TPageWork;
}

namespace korv::accounts {

class TImportSheet final : public QWidget {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the sheet.
    explicit TImportSheet(const Session& session, QWidget* parent = nullptr);

    void InitLangue(const TLangueTable& texts);
    // importClick: runs the import of the three boxes' files with the chosen separator, off the
    // window's thread with its progress (client lines of the file's) and Cancel.
    void Import();

    QLineEdit* clientsBox() const { return m_files[0]; }
    QLineEdit* codesBox() const { return m_files[1]; }
    QLineEdit* usersBox() const { return m_files[2]; }
    QComboBox* separatorBox() const { return m_separator; }
    QLabel* resultLabel() const { return m_result; }
    console::TPageWork* work() const { return m_work; }

signals:
    // After an import: the account count changed.
    void imported();

private:
    // Back on the window's thread after an import: its result and the count of accounts.
    void Imported(const TImportResult& done, int count);

    const Session& m_session;
    QLabel* m_title;
    QLabel* m_labels[3];
    QLineEdit* m_files[3];
    QLabel* m_separatorLabel;
    QComboBox* m_separator;
    QPushButton* m_import;
    QLabel* m_result;
    QLabel* m_count;
    console::TPageWork* m_work;
};

} // namespace korv::accounts
