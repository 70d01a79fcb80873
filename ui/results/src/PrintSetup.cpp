// Print setup: seven switches, the title text and the logo file, each stored when changed.
#include "results/PrintSetup.h"
#include "results/ExportHelper.h"
#include "pages/EditField.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "pages/PageMakers.h"
#include "pages/PageText.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Builds the print setup page, where switches, title text and logo location are each bound to a
// stored setting. The kOptions table drives the buttons and their bindings, and OptionRef gives
// them the same section and profile that LoadPrintOptions reads. Bindings write at once, so there
// is no separate save step. Edits made by code must raise editingFinished themselves to be stored,
// as OnBrowse does. LoadPrintOptions fills in defaults for the switches and then refreshes the
// controls.
struct Option {
    int id;
    const char16_t* key;
    const char* caption;
};
// Row order is button order on the page. Each id must stay beside its own key, or a button would
// store another switch's setting.
constexpr Option kOptions[] = {
    {CPrintSetup::kTitle, printopt::kSwitches[0], "Назв."},     {CPrintSetup::kLogo, printopt::kSwitches[1], "Логотип"},
    {CPrintSetup::kResult, printopt::kSwitches[2], "Результат"}, {CPrintSetup::kSignature, printopt::kSwitches[3], "Подпись"},
    {CPrintSetup::kTestInfo, printopt::kSwitches[4], "ТестИнфо"}, {CPrintSetup::kSpectrum, printopt::kSwitches[5], "Спектр"},
    {CPrintSetup::kImage, printopt::kSwitches[6], "Изображение"},
};

SettingRef OptionRef(const char16_t* key) { return SettingRef::Setting(printopt::kSection, printopt::kProfile, key); }

} // namespace

CPrintSetup::CPrintSetup(const PageContext& context, QWidget* parent) : CSetupPage(context, kTemplateId, parent) {
    auto* layout = new QGridLayout;
    Body()->addLayout(layout);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(8);
    int row = 0;
    for (const Option& option : kOptions) {
        auto* button = page::Tag(new CK73Button(this), option.id);
        button->setText(QString::fromUtf8(option.caption));
        button->SetCheckStyle(true);
        button->SetIndicatorVisible(true);
        button->setMinimumHeight(30);
        layout->addWidget(button, row++, 0);
        Bind(Binding::Bool(option.id, OptionRef(option.key)).WriteAtOnce());
    }
    // After the loop row is one past the last button, so this empty row takes the spare height and
    // keeps the buttons together at the top.
    layout->setRowStretch(row, 1);

    auto* titleGroup = page::Group(nullptr, kTitleGroup, QStringLiteral("Назв.текста"));
    titleGroup->setParent(this);
    titleEdit_ = page::Tag(CreateEditField(titleGroup, Context().String(625)), kTitleEdit);
    titleEdit_->setMinimumHeight(30);
    titleGroup->layout()->addWidget(titleEdit_);
    // Stored with every keystroke: each one finishes the field for its binding.
    connect(titleEdit_, &QLineEdit::textEdited, titleEdit_, &QLineEdit::editingFinished);
    Bind(Binding::Text(kTitleEdit, OptionRef(u"TitleText")).WriteAtOnce());
    layout->addWidget(titleGroup, 0, 1, 2, 1, Qt::AlignTop);

    auto* logoGroup = page::Tag(new QGroupBox(QStringLiteral("Logo BMP"), this), kLogoGroup);
    auto* logoLayout = new QGridLayout(logoGroup);
    auto addRow = [logoGroup, logoLayout](int labelId, const char* text, int editId, int r) {
        logoLayout->addWidget(page::Tag(new QLabel(QString::fromUtf8(text), logoGroup), labelId), r, 0);
        auto* edit = page::Tag(new QLineEdit(logoGroup), editId);
        // Name and folder cannot be typed; they change through OnBrowse, which sets both from one
        // chosen path.
        edit->setReadOnly(true);
        edit->setMinimumHeight(30);
        logoLayout->addWidget(edit, r, 1);
        return edit;
    };
    fileName_ = addRow(kFileNameLabel, "Имя файла:", kLogoFileName, 0);
    folder_ = addRow(kFolderLabel, "Путь к файлу:", kLogoFolder, 1);
    Bind(Binding::Text(kLogoFileName, OptionRef(u"Logo_Filename")).Default(plat::Variant::FromString(printopt::kDefaultLogo)).WriteAtOnce());
    Bind(Binding::Text(kLogoFolder, OptionRef(u"Logo_FilePath")).Default(plat::Variant::FromString(exportconv::ProfilesFolderText())).WriteAtOnce());
    auto* browse = page::Tag(new CK73Button(logoGroup), kBrowse);
    browse->setText(QStringLiteral("..."));
    browse->setMinimumSize(44, 30);
    logoLayout->addWidget(browse, 2, 1, Qt::AlignRight);
    connect(browse, &QAbstractButton::clicked, this, [this]() { OnBrowse(); });
    layout->addWidget(logoGroup, 2, 1, 4, 1, Qt::AlignTop);
    layout->setColumnStretch(1, 1);

    // The title's and the logo's own controls only while they are printed; hidden, they keep
    // what is stored.
    ShowWhen(kTitleGroup, [this] { return Value<bool>(kTitle); });
    ShowWhen(kLogoGroup, [this] { return Value<bool>(kLogo); });
    ApplySetupFonts();
}

// Loads the stored options into the controls. If no switch reads "1", whether nothing was stored
// or all are off, all of them are first set to "1"; a single one that is on leaves the others as
// stored.
void CPrintSetup::LoadPrintOptions() {
    QelSystem* system = Context().system;
    if (!system) return;
    bool any = false;
    for (const char16_t* key : printopt::kSwitches) {
        std::u16string value;
        any = any || (system->GetSettingText(printopt::kSection, printopt::kProfile, key, value) && value == u"1");
    }
    if (!any)
        for (const char16_t* key : printopt::kSwitches) system->SetSetting(printopt::kSection, printopt::kProfile, key, u"1", true);
    // Filling comes after the defaults are written, so that the buttons show them.
    Bindings().Fill();
    update();
}

// The dialog starts from the present name and folder. Cancelling returns no path and changes
// nothing.
void CPrintSetup::OnBrowse() {
    FileChoice choice;
    choice.open = true;
    choice.defaultExtension = u"bmp";
    choice.fileName = U(fileName_->text());
    choice.filter = u"Bitmap Files (*.bmp)|*.bmp||";
    choice.folder = U(folder_->text());
    const std::optional<std::u16string> path = ChooseFile(this, choice);
    if (!path) return;
    // Either slash ends the folder, and the folder keeps it: "C:\Logo\a.bmp" splits into
    // "C:\Logo\" and "a.bmp". A path without a slash is all name and empties the folder.
    const std::size_t split = path->find_last_of(u"/\\");
    const std::u16string folder = split == std::u16string::npos ? std::u16string() : path->substr(0, split + 1);
    const std::u16string name = split == std::u16string::npos ? *path : path->substr(split + 1);
    // The two fields take the choice and their bindings store it.
    for (auto [edit, text] : {std::pair{fileName_, name}, std::pair{folder_, folder}}) {
        edit->setText(Q(text));
        // QLineEdit does not emit this signal for setText, so without it the fields would show the
        // new logo but the bindings would not store it.
        emit edit->editingFinished();
    }
}
