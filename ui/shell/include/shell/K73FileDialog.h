// The open/save file dialog for the touch screen: the toolkit's own (non-native) file dialog with
// larger controls and its file-name field opening the on-screen keyboard when tapped.
#pragma once
#include <QFileDialog>
#include <QFont>
#include <QLineEdit>
#include <functional>
#include <string>

class CK73FileDialog : public QFileDialog {
    Q_OBJECT
public:
    // How a modal run happens; a test's runner plays the user and answers Accepted or Rejected.
    using Runner = std::function<int(CK73FileDialog&)>;
    static Runner SetRunner(Runner runner);

    // filter as the callers write it: "Comma Separated Files (*.csv)|*.csv||".
    CK73FileDialog(bool open, const std::u16string& defaultExtension, const std::u16string& fileName,
                   unsigned flags, const std::u16string& filter, QWidget* parent);

    // 1 (IDOK) when a file was chosen, 2 otherwise.
    int DoModal();
    std::u16string GetPathName() const { return path_; }

    // The toolkit's name filters for a filter text of "description|patterns|" pairs.
    static QStringList NameFilters(const std::u16string& filter);
    // The file-name field (null before the dialog is built).
    QLineEdit* FileNameEdit() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();

    QFont font_;
    std::u16string path_;
};
