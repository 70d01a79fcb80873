// The grade-alert text of a record page (edit 1880): the text the grade-library manager keeps
// for the record shown, the prompt while there is none, and its commit and store. The prompt is
// never stored.
#pragma once
#include <string>

class QPlainTextEdit;
class QelGradeLibraryManager;
struct PageContext;

class GradeAlertEditHelper {
public:
    static constexpr int kAlertEdit = 1880;
    static constexpr int kPromptString = 618;

    void Attach(QPlainTextEdit* edit, const PageContext& context);
    // A record's path, or empty for none (edit disabled, the prompt shown).
    void SetGrade(const std::u16string& gradeKey);
    void Show(bool show);
    // The user typed: the edit holds a real text.
    void OnEditChange() { m_bHasText = true; }
    // The prompt goes when the user starts typing.
    void OnEditFocus();
    // The edited text, when it changed, goes to the manager and becomes the shown text.
    void CommitEditedText();
    // The shown text (or none) to the manager.
    void StoreText();

    bool HasText() const { return m_bHasText; }
    const std::u16string& ShownText() const { return m_shownText; }

private:
    QelGradeLibraryManager* Manager() const;
    void ShowPrompt();
    void SetEditText(const std::u16string& text);

    bool m_bHasText = false;
    std::u16string m_shownText;
    std::u16string m_gradeKey;
    QPlainTextEdit* m_edit = nullptr;
    const PageContext* m_context = nullptr;
};
