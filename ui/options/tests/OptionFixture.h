// The option pages' tests run on the measuring system's stand-in: fresh for each case with a mode
// file of the suite's choosing, the real engine and modes, the real test-conditions container, and
// the layout audit at the desktop and touch sizes.
#pragma once
#include "../../pages/tests/StandInFolders.h"
#include "../../shell/tests/OptionTabLayout.h"
#include "pages/PageContext.h"
#include "pages/PageContextOwner.h"
#include "pages/ServiceContext.h"
#include "pages/SystemAccess.h"
#include "pages/VariantConversions.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelEngineModule.h"
#include "platform/gui/Controls.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "pages/EditField.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LoginState.h"
#include "shell/TestCondition2.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>
#include "testing/ModeFile.h"

namespace options {

namespace modes = uitest::modes;

// Two alloy modes, a soil mode with three beams and a mining mode with two, and a RoHS mode.
inline const std::string kModes = modes::File(-1, {
    {5, "Сплавы", "ModeValue 7=2\n" + modes::kAlloyBeams, "Section SmartBeam|setting=0\nSection AlMode|setting=1\nIndex 27=1.5\nIndex 28=3\n", 0},
    {15, "Сплавы плюс", "ModeValue 7=3\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\n", "Section AlMode|setting=1\nIndex 27=1.5\nIndex 28=3\n", 0},
    {7, "Почвы", "ModeValue 7=3\nModeValue 16=1\n" + modes::kSoilBeams, {}, 1},
    {19, "Геология", "ModeValue 7=2\nModeValue 16=1\nBeam 1=50|20|30|1|Mo\nBeam 2=15|40|30|1|Al\n", {}, 1},
    {22, "RoHS", "ModeValue 7=2\nBeam 1=50|20|30|1|Mo\nBeam 2=40|20|30|1|Cu\n", "Value EnablePackagingDirective=1\nValue PackagingDirectiveActionLevel=100\nValue PackagingDirectiveNSigmaLOD=3\nValue PackagingDirectiveCr=1\nValue PackagingDirectiveW=1\n", 1},
});

// The alloy mode with its first beam only.
inline std::string OneBeamModes() {
    std::string modes = kModes;
    const std::string beam2 = "Beam 2=15|30|10|1|Al\n\n[Method 5 1]";
    modes.replace(modes.find(beam2), beam2.size(), "\n[Method 5 1]");
    return modes;
}

// Every data record the engine was given, as bytes, handed on to the real engine.
class RecordingEngine final : public QelEngine {
public:
    explicit RecordingEngine(QelEngine* real) : real_(real) {}
    plat::HRESULT SendRecord(const void* record) override {
        const plat::HRESULT hr = real_->SendRecord(record);
        if (SUCCEEDED(hr)) {
            std::uint32_t length = 0;
            std::memcpy(&length, static_cast<const std::uint8_t*>(record) + kDataRecordLengthOffset, sizeof length);
            const auto* bytes = static_cast<const std::uint8_t*>(record);
            records.emplace_back(bytes, bytes + length);
        }
        return hr;
    }
    void* GetCalculationModule() override { return real_->GetCalculationModule(); }
    plat::HRESULT RefreshGradeMatch() override {
        ++gradeMatchRefreshes;
        return real_->RefreshGradeMatch();
    }
    int gradeMatchRefreshes = 0;
    void* GetCalibrationModule() override { return real_->GetCalibrationModule(); }
    int GetActiveModeId() override { return real_->GetActiveModeId(); }
    using QelEngine::GetElementList;
    plat::HRESULT GetElementList(int kind, std::vector<int>& elements) override {
        return real_->GetElementList(kind, elements);
    }
    // Owned by the test; references are not counted.
    plat::HRESULT QueryInterface(const plat::IID&, void** out) override {
        if (out) *out = nullptr;
        return plat::E_NOINTERFACE;
    }
    plat::ULONG AddRef() override { return 1; }
    plat::ULONG Release() override { return 1; }
    plat::LONG ReservedOperation1() override { return 0; }
    const char16_t* GetID() override { return kQelEngineId; }
    plat::HRESULT Initialize(std::intptr_t) override { return plat::S_OK; }
    plat::LONG ReservedOperation2() override { return 0; }
    plat::HRESULT GetIDString(plat::BSTR* out) override { return real_->GetIDString(out); }
    std::vector<std::vector<std::uint8_t>> records;

private:
    QelEngine* real_;
};

// Where the container sits, as in the settings container: the window that hands out the context.
class ContextHost final : public QWidget, public PageContextOwner {
public:
    explicit ContextHost(const PageContext& context) : context_(context) {}
    const PageContext& Context() const override { return context_; }

private:
    const PageContext& context_;
};

class OptionTest : public ::testing::Test {
protected:
    // The stand-in fresh for each case, with these modes.
    static bool LoadStandIn(const std::string& modes) {
        UseStandInFolders("options", modes);
        return GetSystem(true) != nullptr;
    }
    static std::filesystem::path SettingsFolder() { return std::getenv("QUELVA_SETTINGS"); }

    virtual std::string Modes() const { return kModes; }

    void SetUp() override {
        ASSERT_TRUE(LoadStandIn(Modes())) << "the measuring system's stand-in did not load";
        system_ = GetSystem(true);
        ASSERT_NE(system_, nullptr) << "the measuring system's stand-in did not load";
        QelObject* object = nullptr;
        ASSERT_TRUE(SUCCEEDED(QelCreateObjectClient(kQelEngineModuleId, &object)));
        engineModule_ = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(object));
        engine_ = std::make_unique<RecordingEngine>(engineModule_->GetEngineInterface());
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        // Every service of the stand-in, as the module fills it; the cases swap what they need.
        context_ = ServiceContext();
        context_.system = system_;
        context_.modeManager = GetModeManager(true);
        context_.engineModule = engineModule_.Get();
        context_.engine = [this] { return static_cast<QelEngine*>(engine_.get()); };
        context_.strings = &plat::gui::StringTable::Instance();
        context_.prompter = prompter_.get();
        context_.loginLevel = [this] { return level_; };
        host_ = std::make_unique<ContextHost>(context_);
        // The fields the module gives the pages.
        SetEditFieldMaker([](QWidget* parent, const std::u16string& prompt) -> QLineEdit* {
            auto* field = new CKeyBoardEdit(parent);
            field->m_strPrompt = prompt;
            return field;
        });
    }

    void SelectMode(int modeId) { ASSERT_TRUE(SUCCEEDED(context_.modeManager->SetCurrentMode(modeId, 0))); }
    QelPtr<QelMode> Mode(int modeId) {
        QelPtr<QelMode> mode;
        context_.modeManager->GetModeEx(mode.Out(), modeId, -1);
        return mode;
    }
    // The test-conditions container with the module's option pages, shown on the page of a kind.
    std::unique_ptr<CTestCondition2> Container() {
        auto container = std::make_unique<CTestCondition2>(context_, host_.get());
        host_->resize(plat::gui::kDesktopWindowSize);
        container->resize(plat::gui::kDesktopWindowSize - QSize(200, 160));
        container->OnInitialUpdate();
        host_->show();
        container->show();
        QCoreApplication::processEvents();
        return container;
    }

    template <typename T = QWidget> static T* Control(QWidget* parent, int id) {
        return plat::gui::FindControl<T>(parent, id);
    }
    static void Click(QWidget* parent, int id) {
        auto* button = Control<QAbstractButton>(parent, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        button->click();
        QCoreApplication::processEvents();
    }
    // A press and release inside a control, as the user's finger gives them (touch buttons
    // toggle on the release).
    static void Tap(QWidget* parent, int id) {
        QWidget* target = Control<QWidget>(parent, id);
        ASSERT_NE(target, nullptr) << id;
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        }
    }
    // A fresh prompter, its boxes empty.
    void NewPrompter() {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        context_.prompter = prompter_.get();
    }
    static bool Checked(QWidget* parent, int id) { return Control<QAbstractButton>(parent, id)->isChecked(); }
    static QString Shown(QWidget* parent, int id) { return Control<QLineEdit>(parent, id)->text(); }
    static void Type(QWidget* parent, int id, const char* text) {
        Control<QLineEdit>(parent, id)->setText(QString::fromUtf8(text));
    }

    static std::u16string SectionText(QelMode* mode, const char16_t* section, const char16_t* key) {
        plat::Variant v;
        if (FAILED(mode->GetSectionValue(section, key, &v))) return u"(none)";
        std::u16string text;
        VariantToWString(v, text);
        return text;
    }
    static std::u16string NamedText(QelMode* mode, const char16_t* name) {
        plat::Variant v;
        if (FAILED(mode->GetValue(name, &v))) return u"(none)";
        std::u16string text;
        VariantToWString(v, text);
        return text;
    }

    // The page at each size, audited, with a screenshot "<name>-desktop.png" / "<name>-touch.png"
    // in the build folder: an option page of a container as its tab in a real main dialog, another
    // page in the place a test-conditions tab has.
    void ExpectFitsEverySize(QWidget& page, const QString& name) {
        if (auto* container = qobject_cast<CTestCondition2*>(page.parentWidget())) {
            pagelayout::ExpectTabFitsEverySize(context_, *container, page, name);
            return;
        }
        struct Size {
            const char* name;
            QSize window;
        };
        const Size sizes[] = {{"desktop", plat::gui::kDesktopWindowSize}, {"touch", plat::gui::kTouchWindowSize}};
        QWidget* const oldParent = page.parentWidget();
        const QRect oldGeometry = page.geometry();
        const bool wasVisible = page.isVisible();
        for (const Size& size : sizes) {
            QWidget window;
            window.resize(size.window);
            page.setParent(&window);
            // The option page area: below the main dialog's banner, the menu list and the tab bar.
            page.setGeometry(QRect(QPoint(150, 100), size.window - QSize(170, 200)));
            page.show();
            window.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(plat::gui::LaysOutCleanly(window, size.window)) << size.name;
            pagelayout::SaveScreenshot(window, name + QLatin1Char('-') + QLatin1String(size.name));
            page.hide();
            page.setParent(oldParent);
        }
        page.setGeometry(oldGeometry);
        page.setVisible(wasVisible);
    }

    QelSystem* system_ = nullptr;
    QelPtr<QelEngineModule> engineModule_;
    std::unique_ptr<RecordingEngine> engine_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    PageContext context_;
    std::unique_ptr<ContextHost> host_;
    int level_ = kLevelUser;
};

} // namespace options
