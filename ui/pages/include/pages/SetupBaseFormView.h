// The base of every setup page that the settings container shows by page number: the page's
// sub-mode and picker result, the container link, the setup fonts and the container's hooks.
#pragma once
#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>

class SetupContainer;

class CSetupBaseFormView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultTemplate = 717;
    static constexpr int kLargeFontControl = 1151;
    static constexpr int kResultConfirmed = 1;
    static constexpr int kResultCancelled = 2;

    explicit CSetupBaseFormView(int templateId = kDefaultTemplate, int = 0, int = 0, QWidget* parent = nullptr);

    int TemplateId() const { return templateId_; }

    // Called by pages when a setting they show changed.
    virtual void RefreshPage() {}
    // Called before the page is shown; false refuses the page (it stays hidden).
    virtual bool EnterPage() { return true; }
    // Called once the container has made every page: the page takes the sibling pages it uses.
    virtual void LinkPages(SetupContainer& container) { (void)container; }
    // The background of static texts; none leaves them transparent.
    virtual std::optional<QColor> GetBackgroundBrush(QWidget* control) {
        (void)control;
        return std::nullopt;
    }

    int m_nMode = 0;
    int m_nResult = kResultCancelled;
    SetupContainer* m_pContainer = nullptr;
    bool m_bUseSetupFonts = true;

    static const QFont& SetupFont16();
    static const QFont& SetupFont18();
    // Gives every child control its setup font (18 px for control 1151, 16 px otherwise) and the
    // page's background for static texts.
    void ApplySetupFonts();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int templateId_;
};
