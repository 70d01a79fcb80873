// Print setup: seven switches, the title text and the logo file, each stored when changed.
#include "results/PrintSetup.h"
#include "common/Folders.h"
#include "pages/EditField.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr const char16_t* kSection = u"PrintOption";
constexpr const char16_t* kProfile = u"User1";
constexpr const char16_t* kDefaultLogo = u"ReportLogo.bmp";

struct Option {
    int id;
    const char16_t* key;
    const char* caption;
};
constexpr Option kOptions[] = {
    {CPrintSetup::kTitle, u"Title", "Назв."},          {CPrintSetup::kLogo, u"Logo", "Логотип"},
    {CPrintSetup::kResult, u"Result", "Результат"},    {CPrintSetup::kSignature, u"Signature", "Подпись"},
    {CPrintSetup::kTestInfo, u"TestInfo", "ТестИнфо"}, {CPrintSetup::kSpectrum, u"Spectrum", "Спектр"},
    {CPrintSetup::kImage, u"Image", "Изображение"},
};

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

} // namespace

CPrintSetup::CPrintSetup(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kTemplateId, 0, 0, parent), context_(context) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(8);
    int row = 0;
    for (const Option& option : kOptions) {
        auto* button = new CK73Button(this);
        plat::gui::SetControlId(button, option.id);
        button->setText(QString::fromUtf8(option.caption));
        button->SetCheckStyle(true);
        button->SetIndicatorVisible(true);
        button->setMinimumHeight(30);
        connect(button, &QAbstractButton::clicked, this, [this, id = option.id]() { OnOption(id); });
        layout->addWidget(button, row++, 0);
    }
    layout->setRowStretch(row, 1);

    titleGroup_ = new QGroupBox(QStringLiteral("Назв.текста"), this);
    plat::gui::SetControlId(titleGroup_, kTitleGroup);
    auto* titleLayout = new QVBoxLayout(titleGroup_);
    titleEdit_ = CreateEditField(titleGroup_, context_.String(625));
    plat::gui::SetControlId(titleEdit_, kTitleEdit);
    titleEdit_->setMinimumHeight(30);
    titleLayout->addWidget(titleEdit_);
    connect(titleEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { Store(u"TitleText", text.toStdU16String()); });
    layout->addWidget(titleGroup_, 0, 1, 2, 1, Qt::AlignTop);

    logoGroup_ = new QGroupBox(QStringLiteral("Logo BMP"), this);
    plat::gui::SetControlId(logoGroup_, kLogoGroup);
    auto* logoLayout = new QGridLayout(logoGroup_);
    auto addRow = [this, logoLayout](int labelId, const char* text, int editId, int r) {
        auto* label = new QLabel(QString::fromUtf8(text), logoGroup_);
        plat::gui::SetControlId(label, labelId);
        auto* edit = new QLineEdit(logoGroup_);
        plat::gui::SetControlId(edit, editId);
        edit->setReadOnly(true);
        edit->setMinimumHeight(30);
        logoLayout->addWidget(label, r, 0);
        logoLayout->addWidget(edit, r, 1);
        return edit;
    };
    fileName_ = addRow(kFileNameLabel, "Имя файла:", kLogoFileName, 0);
    folder_ = addRow(kFolderLabel, "Путь к файлу:", kLogoFolder, 1);
    auto* browse = new CK73Button(logoGroup_);
    plat::gui::SetControlId(browse, kBrowse);
    browse->setText(QStringLiteral("..."));
    browse->setMinimumSize(44, 30);
    logoLayout->addWidget(browse, 2, 1, Qt::AlignRight);
    connect(browse, &QAbstractButton::clicked, this, [this]() { OnBrowse(); });
    layout->addWidget(logoGroup_, 2, 1, 4, 1, Qt::AlignTop);
    layout->setColumnStretch(1, 1);
    ApplySetupFonts();
}

std::u16string CPrintSetup::Setting(const char16_t* key) const {
    std::u16string value;
    if (context_.system) context_.system->GetSettingText(kSection, kProfile, key, value);
    return value;
}

void CPrintSetup::Store(const char16_t* key, const std::u16string& value) {
    if (context_.system) context_.system->SetSetting(kSection, kProfile, key, value.c_str(), true);
}

void CPrintSetup::LoadPrintOptions() {
    if (!context_.system) return;
    bool any = false;
    for (const Option& option : kOptions) any = any || Setting(option.key) == u"1";
    for (const Option& option : kOptions) {
        // None on: a first start prints everything.
        if (!any) Store(option.key, u"1");
        plat::gui::FindControl<CK73Button>(this, option.id)->SetChecked(!any || Setting(option.key) == u"1");
    }
    ShowTitleControls(plat::gui::FindControl<CK73Button>(this, kTitle)->IsChecked());
    ShowLogoControls(plat::gui::FindControl<CK73Button>(this, kLogo)->IsChecked());
    update();
}

void CPrintSetup::ShowTitleControls(bool show) {
    titleGroup_->setVisible(show);
    if (show) titleEdit_->setText(Q(Setting(u"TitleText")));
}

void CPrintSetup::ShowLogoControls(bool show) {
    logoGroup_->setVisible(show);
    if (!show) return;
    std::u16string name;
    std::u16string folder;
    if (!context_.system || !context_.system->GetSettingText(kSection, kProfile, u"Logo_Filename", name)) name = kDefaultLogo;
    if (!context_.system || !context_.system->GetSettingText(kSection, kProfile, u"Logo_FilePath", folder))
        folder = GetProfilesFolder();
    fileName_->setText(Q(name));
    folder_->setText(Q(folder));
}

void CPrintSetup::OnOption(int id) {
    auto* button = plat::gui::FindControl<CK73Button>(this, id);
    const bool on = button->IsChecked();
    for (const Option& option : kOptions)
        if (option.id == id) Store(option.key, on ? u"1" : u"0");
    if (id == kTitle) ShowTitleControls(on);
    if (id == kLogo) ShowLogoControls(on);
}

void CPrintSetup::OnBrowse() {
    FileChoice choice;
    choice.open = true;
    choice.defaultExtension = u"bmp";
    choice.fileName = fileName_->text().toStdU16String();
    choice.filter = u"Bitmap Files (*.bmp)|*.bmp||";
    choice.folder = folder_->text().toStdU16String();
    const std::optional<std::u16string> path = ChooseFile(this, choice);
    if (!path) return;
    const std::size_t split = path->find_last_of(u"/\\");
    const std::u16string folder = split == std::u16string::npos ? std::u16string() : path->substr(0, split + 1);
    const std::u16string name = split == std::u16string::npos ? *path : path->substr(split + 1);
    Store(u"Logo_Filename", name);
    Store(u"Logo_FilePath", folder);
    fileName_->setText(Q(name));
    folder_->setText(Q(folder));
}
