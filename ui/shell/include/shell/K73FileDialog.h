// The open/save file dialog for the touch screen: the toolkit's own (non-native) file dialog with
// larger controls and its file-name field opening the on-screen keyboard when tapped. It takes the
// common dialog's flags, maps a proposed Windows-style name through the path helper, and speaks
// the module's language (its texts come from the string table).
#pragma once
#include <QFileDialog>
#include <QFont>
#include <QLineEdit>
#include "pages/FileChooser.h"
#include <functional>
#include <optional>
#include <string>

class CK73FileDialog : public QFileDialog {
    Q_OBJECT
public:
    // How a modal run happens; a test's runner plays the user and answers Accepted or Rejected.
    using Runner = std::function<int(CK73FileDialog&)>;
    static Runner SetRunner(Runner runner);

    // flags: file_flags of the page toolkit. filter as the callers write it: "Comma Separated Files (*.csv)|*.csv||". fileName may be a
    // Windows-style path ("\my documents\gradeLib_User1.csv"): its folder becomes the dialog's.
    CK73FileDialog(bool open, const std::u16string& defaultExtension, const std::u16string& fileName,
                   unsigned flags, const std::u16string& filter, QWidget* parent);

    // The module's file chooser: the dialog from a page's request (its folder and proposed name
    // through the path mapping); none when cancelled.
    static std::optional<std::u16string> Choose(QWidget* parent, const FileChoice& choice);

    // 1 (IDOK) when a file was chosen, 2 otherwise.
    int DoModal();
    // The first chosen file.
    std::u16string GetPathName() const { return path_; }
    unsigned Flags() const { return flags_; }

    // The toolkit's name filters for a filter text of "description|patterns|" pairs.
    static QStringList NameFilters(const std::u16string& filter);
    // The file-name field (null before the dialog is built).
    QLineEdit* FileNameEdit() const;

public slots:
    // With the overwrite flag a save asks first; No returns to the dialog.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void SetTexts(bool open);
    void Propose(const std::u16string& fileName);

    QFont font_;
    std::u16string path_;
    unsigned flags_ = 0;
};
