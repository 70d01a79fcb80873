// The base of setup pages declared as bindings: the page fills its controls when it is entered,
// and offers Back (puts back what the page changed at once, then leaves) and Save (checks every
// field, writes them all, saves the mode once, then leaves). Controls go into Body(); the
// buttons sit in a row below it with the touch buttons' height.
#pragma once
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/PageContextOwner.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"
#include <QBoxLayout>
#include <memory>

class CK73Button;

class CSetupPage : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kSaveButton = 1020;
    static constexpr int kBackButton = 1021;

    // store: where the bindings read and write; the services of the context when null.
    CSetupPage(const PageContext& context, int templateId, QWidget* parent = nullptr, SettingStore* store = nullptr);

    bool EnterPage() override;
    void RefreshPage() override { bindings_.Fill(); }

    const PageContext& Context() const { return context_; }
    BindingSet& Bindings() { return bindings_; }
    template <typename T> T Value(int id, T fallback = T{}) const { return bindings_.Value<T>(id, fallback); }

    // Back and Save: what the buttons run.
    virtual void OnBack();
    virtual void OnSave();

protected:
    void Bind(Binding binding) { bindings_.Bind(std::move(binding)); }
    void EnableWhen(int id, BindingSet::Rule rule) { bindings_.EnableWhen(id, std::move(rule)); }
    void ShowWhen(int id, BindingSet::Rule rule) { bindings_.ShowWhen(id, std::move(rule)); }
    void EnableForLevel(int id, int maxLevel) { bindings_.EnableForLevel(id, maxLevel); }
    void ShowForLevel(int id, int maxLevel) { bindings_.ShowForLevel(id, maxLevel); }

    // Where the page's own controls go, above the buttons.
    QVBoxLayout* Body() const { return body_; }
    // Adds a touch button to the row at the bottom (Back first, then the page's action).
    CK73Button* AddButton(int id, const QString& text);
    // Back (1021 "Назад") and Save (1020 "Сохранить") running OnBack and OnSave.
    void AddBackAndSave(const QString& saveText = QStringLiteral("Сохранить"));
    // After a good save; returns where the page came from by default.
    virtual void Saved();
    bool event(QEvent* event) override;
    // Where Back and Saved go.
    void Leave();

private:
    const PageContext& context_;
    std::unique_ptr<ServiceSettingStore> ownStore_;
    BindingSet bindings_;
    QVBoxLayout* body_;
    QHBoxLayout* buttons_;
    QVBoxLayout* outer_;
};

// A page creator for CSetupInst::SetPageCreator and CTestCondition2::SetOptionCreator: the page
// gets the context of the window it is created in.
template <typename Page> CSetupBaseFormView* CreateSetupPage(QWidget* parent) {
    return new Page(PageContextOf(parent), parent);
}
