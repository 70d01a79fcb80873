// The small modal chooser of standards: a list of names, several may be selected; OK gives the
// selected names in list order.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

class CCalStdSelection : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 758;
    static constexpr int kList = 1913;

    explicit CCalStdSelection(QWidget* parent);

    // Fills the list from the input names; run before the dialog shows (DoModal runs it).
    void OnInitDialog();
    int DoModal();
    void OnOK();

    std::vector<std::u16string> m_inputNames;
    std::vector<std::u16string> m_selectedNames;

    QListWidget* List() const { return list_; }

private:
    QListWidget* list_;
};
