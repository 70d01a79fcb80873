// Touch file dialog.
#include "shell/K73FileDialog.h"
#include "platform/gui/ModalRunner.h"
#include "pages/PageFont.h"
#include "pages/BaseForm.h"
#include "shell/KeyBoardEdit.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

CK73FileDialog::Runner CK73FileDialog::SetRunner(Runner runner) {
    return plat::gui::ModalRunner<CK73FileDialog>::Set(std::move(runner));
}

CK73FileDialog::CK73FileDialog(bool open, const std::u16string& defaultExtension, const std::u16string& fileName,
                               unsigned flags, const std::u16string& filter, QWidget* parent)
    : QFileDialog(parent) {
    (void)flags;
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!defaultExtension.empty()) setDefaultSuffix(QString::fromStdU16String(defaultExtension));
    const QStringList filters = NameFilters(filter);
    if (!filters.isEmpty()) setNameFilters(filters);
    if (!fileName.empty()) selectFile(QString::fromStdU16String(fileName));
    font_ = PageFont(18);
}

QStringList CK73FileDialog::NameFilters(const std::u16string& filter) {
    const QStringList parts = QString::fromStdU16String(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.isEmpty() || patterns.isEmpty()) continue;
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        filters << (description.endsWith(suffix) ? description : QStringLiteral("%1 %2").arg(description, suffix));
    }
    return filters;
}

QLineEdit* CK73FileDialog::FileNameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

void CK73FileDialog::OnInitDialog() {
    if (QLineEdit* name = FileNameEdit()) {
        name->installEventFilter(this);
        name->setFont(font_);
        name->setMinimumHeight(name->sizeHint().height() + 6);
    }
    for (const char* combo : {"fileTypeCombo", "lookInCombo"})
        if (auto* box = findChild<QComboBox*>(QString::fromLatin1(combo))) box->setFont(font_);
    if (auto* lookIn = findChild<QComboBox*>(QStringLiteral("lookInCombo")); lookIn && lookIn->view())
        lookIn->view()->setStyleSheet(QStringLiteral("QAbstractItemView::item { min-height: 30px; }"));
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        for (QAbstractButton* b : buttons->buttons()) {
            b->setFont(font_);
            b->setMinimumHeight(b->sizeHint().height() + 6);
        }
    for (const char* list : {"listView", "treeView"})
        if (auto* view = findChild<QAbstractItemView*>(QString::fromLatin1(list))) view->setFont(font_);
}

bool CK73FileDialog::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* name = FileNameEdit();
    if (watched == name && event->type() == QEvent::MouseButtonPress && CBaseForm::IsTouchPlatform()) {
        const auto* label = findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        const std::u16string prompt = label ? label->text().remove(QLatin1Char('&')).toStdU16String() : std::u16string();
        CKeyBoardEdit::EditWithKeyboard(name, prompt, false);
        return true;
    }
    return QFileDialog::eventFilter(watched, event);
}

int CK73FileDialog::DoModal() {
    OnInitDialog();
    const int result = plat::gui::ModalRunner<CK73FileDialog>::Run(*this);
    if (result != QDialog::Accepted || selectedFiles().isEmpty()) return 2;
    path_ = selectedFiles().first().toStdU16String();
    return 1;
}
