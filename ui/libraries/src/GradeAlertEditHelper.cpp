// The grade-alert edit: its text from and to the grade-library manager.
#include "libraries/GradeAlertEditHelper.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "pages/PageContext.h"
#include <QEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace {

// EN_SETFOCUS of the edit.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject* parent, GradeAlertEditHelper* helper) : QObject(parent), helper_(helper) {}
    // The event is only observed: the base filter's result is passed on, so the edit still handles
    // its own focus change, after OnEditFocus has run.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) helper_->OnEditFocus();
        return QObject::eventFilter(watched, event);
    }

private:
    GradeAlertEditHelper* helper_;
};

}  // namespace

// Keeps the address of context, so the context must outlive this helper. The edit is the
// connection's context object and the watcher's parent, so both end with the edit.
void GradeAlertEditHelper::Attach(QPlainTextEdit* edit, const PageContext& context) {
    m_edit = edit;
    m_context = &context;
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this] { OnEditChange(); });
    edit->installEventFilter(new FocusWatcher(edit, this));
}

QelGradeLibraryManager* GradeAlertEditHelper::Manager() const { return m_context ? m_context->gradeLibraries : nullptr; }

void GradeAlertEditHelper::SetEditText(const std::u16string& text) {
    if (!m_edit) return;
    // Only what the user types counts as a change.
    const QSignalBlocker quiet(m_edit);
    m_edit->setPlainText(QString::fromStdU16String(text));
}

void GradeAlertEditHelper::ShowPrompt() {
    if (m_context) SetEditText(m_context->String(kPromptString));
}

// Switches to another grade without saving the old text; callers commit first. An empty key
// disables the edit and shows the prompt.
void GradeAlertEditHelper::SetGrade(const std::u16string& gradeKey) {
    m_gradeKey = gradeKey;
    m_shownText.clear();
    if (gradeKey.empty()) {
        if (m_edit) m_edit->setEnabled(false);
        m_bHasText = false;
        ShowPrompt();
        return;
    }
    if (m_edit) m_edit->setEnabled(true);
    if (QelGradeLibraryManager* manager = Manager()) manager->GetGradeAlertText(gradeKey.c_str(), m_shownText);
    m_bHasText = !m_shownText.empty();
    if (m_bHasText) SetEditText(m_shownText);
    else ShowPrompt();
}

void GradeAlertEditHelper::Show(bool show) {
    if (!m_edit) return;
    m_edit->setVisible(show);
    m_edit->setEnabled(show);
}

// Clears the prompt before typing starts; real text stays because m_bHasText is set.
void GradeAlertEditHelper::OnEditFocus() {
    if (!m_bHasText) SetEditText({});
}

void GradeAlertEditHelper::CommitEditedText() {
    if (!m_edit) return;
    // The prompt stands for no text.
    const std::u16string text = m_bHasText ? m_edit->toPlainText().toStdU16String() : std::u16string();
    // Writes only a difference: if "A" was stored and the edit is now empty, an empty text goes to
    // the manager and the prompt returns.
    if (text != m_shownText && !m_gradeKey.empty()) {
        if (QelGradeLibraryManager* manager = Manager()) manager->SetGradeAlertText(m_gradeKey.c_str(), text.c_str());
        m_shownText = text;
    }
    m_bHasText = !m_shownText.empty();
    if (!m_bHasText) ShowPrompt();
}

// Writes m_shownText without comparing, so CommitEditedText must run first to bring it up to date.
void GradeAlertEditHelper::StoreText() {
    if (m_gradeKey.empty()) return;
    if (QelGradeLibraryManager* manager = Manager())
        manager->SetGradeAlertText(m_gradeKey.c_str(), m_bHasText ? m_shownText.c_str() : u"");
}
