// The collimator tab.
#include "options/CollimatorDlg.h"
#include "display/CameraView.h"
#include "display/SpecDispOptions.h"
#include "interfaces/QelCamera.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelSystem.h"
#include "pages/Collimation.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/SetupContainer.h"
#include "pages/VariantConversions.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>

namespace {
const QColor kGreyArea(0xD7, 0xD7, 0xD7);
const QColor kCropPen(0x64, 0x64, 0x64);
constexpr const char* kStartText = "Start Align\nSample Test";

// The picture of the page: paints what the page holds and hands the mouse to it in page pixels.
class ImageArea final : public QWidget {
public:
    explicit ImageArea(CCollimatorDlg* page) : QWidget(page), page_(page) {
        // The widget has the same size as kArea below, so a widget pixel and a page pixel differ
        // only by an offset and PagePoint needs no scaling.
        setFixedSize(CCollimatorDlg::kImageWidth, CCollimatorDlg::kImageHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        page_->PaintImage(painter, rect());
    }
    void mousePressEvent(QMouseEvent* e) override { page_->MouseDown(PagePoint(e)); }
    void mouseMoveEvent(QMouseEvent* e) override { page_->MouseMove(PagePoint(e)); }
    void mouseReleaseEvent(QMouseEvent* e) override { page_->MouseUp(PagePoint(e)); }

private:
    // Shifts widget coordinates by the picture's place on the page: a press at (0, 0) becomes
    // (kImageLeft, kImageTop), the top left corner of kArea. The page's mouse handlers test and
    // scale points against kArea, so they need this form.
    static QPoint PagePoint(QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        return {CCollimatorDlg::kImageLeft + p.x(), CCollimatorDlg::kImageTop + p.y()};
    }
    CCollimatorDlg* page_;
};

const QRect kArea(CCollimatorDlg::kImageLeft, CCollimatorDlg::kImageTop, CCollimatorDlg::kImageWidth,
                  CCollimatorDlg::kImageHeight);
} // namespace

// Builds the controls, binds the four edits and registers for events. The page works on two models
// in units of -100 to 100: crop_ (centre and half sizes) and cursor_. Edits and mouse drags change
// them, StoreCrop and StoreCursor save them in the system, and ApplyGeometry sends them to the
// camera. spot_ is the marker derived from cursor_; PaintImage draws it together with the crop
// over the last frame.
CCollimatorDlg::CCollimatorDlg(const PageContext& context, QWidget* parent) : COptionPage(context, kDialogId, parent) {
    auto* row = new QHBoxLayout;
    auto* grid = new QGridLayout;
    auto* targets = new QButtonGroup(this);
    auto* targetLabel = new QLabel(QStringLiteral("Вырезание /Позиц. курсора"));
    targetLabel->setFont(SetupFont16());
    grid->addWidget(targetLabel, 0, 0, 1, 3);
    int column = 0;
    for (auto [id, text] : {std::pair{kCropTarget, "Вырезать"}, std::pair{kCursorTarget, "Курсор"}}) {
        auto* radio = new QRadioButton(QString::fromUtf8(text));
        plat::gui::SetControlId(radio, id);
        radio->setFont(SetupFont16());
        targets->addButton(radio);
        grid->addWidget(radio, 1, column == 0 ? 0 : 1, 1, column == 0 ? 1 : 2);
        ++column;
        // The clicked signal comes from the user and not from setChecked, so checking the first
        // radio at the end of the layout does not run this before the edits are bound. The target
        // is switched before LoadEdits because the bindings read cropTarget_ when they fill.
        connect(radio, &QAbstractButton::clicked, this, [this, id = id]() {
            cropTarget_ = id == kCropTarget;
            LoadEdits();
        });
    }
    auto label = [&](const char* text, int r, int c, int id = 0) {
        auto* l = new QLabel(QString::fromUtf8(text));
        l->setFont(SetupFont16());
        if (id) plat::gui::SetControlId(l, id);
        grid->addWidget(l, r, c);
    };
    label("X", 2, 1);
    label("Y", 2, 2);
    label("Центр", 3, 0);
    label("Размер", 4, 0, kSizeLabel);
    for (auto [id, r, c] : {std::tuple{kEditX, 3, 1}, std::tuple{kEditY, 3, 2}, std::tuple{kEditSize, 4, 1},
                            std::tuple{kEditSecondSize, 4, 2}}) {
        QLineEdit* edit = CreateEditField(this);
        plat::gui::SetControlId(edit, id);
        edit->setFont(SetupFont16());
        grid->addWidget(edit, r, c);
        // Return stores the edits at once. Text typed without Return stays in the edit until
        // something else calls ReadEdits, such as Apply.
        connect(edit, &QLineEdit::returnPressed, this, [this]() { Commit(); });
    }
    Edit(kEditSecondSize)->hide();
    auto button = [&](int id, const char* text, int r, int c, int span = 1) {
        auto* b = new CK73Button;
        plat::gui::SetControlId(b, id);
        b->setText(QString::fromUtf8(text));
        b->setFont(SetupFont16());
        b->setMinimumHeight(32);
        grid->addWidget(b, r, c, 1, span);
        return b;
    };
    connect(button(kApply, "Применить", 5, 0), &QAbstractButton::clicked, this, &CCollimatorDlg::OnApply);
    CK73Button* align = button(kAlignTest, "Начать выбороч.контроль", 6, 0, 3);
    align->SetMultiLine(true);
    align->setMinimumHeight(48);
    connect(align, &QAbstractButton::clicked, this, &CCollimatorDlg::OnAlignTest);
    connect(button(kShowCropped, "Show Cropped", 5, 1, 2), &QAbstractButton::clicked, this,
            &CCollimatorDlg::OnShowCropped);
    connect(button(kReset, "Сброс", 7, 0), &QAbstractButton::clicked, this, &CCollimatorDlg::OnReset);
    auto* box = new QCheckBox;
    plat::gui::SetControlId(box, kEnableCollimator);
    box->setFont(SetupFont16());
    auto* boxLabel = new QLabel(QStringLiteral("Enable Collimator"));
    plat::gui::SetControlId(boxLabel, kEnableCollimatorLabel);
    boxLabel->setFont(SetupFont16());
    grid->addWidget(box, 8, 0, Qt::AlignRight);
    grid->addWidget(boxLabel, 8, 1, 1, 2);
    connect(box, &QAbstractButton::clicked, this, &CCollimatorDlg::OnEnableCollimator);
    CK73Button* live = button(kLiveButton, "", 9, 0);
    live->hide();
    connect(live, &QAbstractButton::clicked, this, [this]() {
        if (QelPtr<QelCamera> camera = Camera()) camera->StartLive();
        Commit();
    });
    button(kSpareButton, "", 9, 1)->hide();
    grid->setRowStretch(10, 1);
    row->addLayout(grid, 1);
    image_ = new ImageArea(this);
    row->addWidget(image_, 0, Qt::AlignTop);
    Body()->addLayout(row);
    plat::gui::FindControl<QRadioButton>(this, kCropTarget)->setChecked(true);

    // The edits show the crop or the cursor, whichever is the edit target; Y with the opposite
    // sign (up is positive). The cursor's sizes are always 12 and 20.
    auto geometry = [this](int Crop::*crop, int Cursor::*cursor, int sign) {
        // One getter and setter pair serves both targets, since cropTarget_ is looked at on each
        // call and not when the edit is bound. With sign -1 a model value of -30 is shown as 30,
        // and typing 30 stores -30 again. A value that does not convert returns false and leaves
        // the model as it was.
        return SettingRef::FieldOf(
            [this, crop, cursor, sign](plat::Variant& out) {
                out = IntVariant(sign * (cropTarget_ ? crop_.*crop : cursor_.*cursor));
                return true;
            },
            [this, crop, cursor, sign](const plat::Variant& value) {
                int v = 0;
                if (FAILED(FromVariant(value, v))) return false;
                if (cropTarget_)
                    crop_.*crop = sign * v;
                else if (cursor)
                    cursor_.*cursor = sign * v;
                return true;
            });
    };
    Bind(Binding::Int(kEditX, geometry(&Crop::cx, &Cursor::x, 1)).Range(-100, 100).Named(u"X"));
    Bind(Binding::Int(kEditY, geometry(&Crop::cy, &Cursor::y, -1)).Range(-100, 100).Named(u"Y"));
    Bind(Binding::Int(kEditSize, geometry(&Crop::hw, &Cursor::a, 1)).Range(0, 100).Named(u"Размер"));
    Bind(Binding::Int(kEditSecondSize, geometry(&Crop::hh, &Cursor::b, 1)).Range(0, 100).Named(u"Размер"));
    ShowWhen(kEditSize, [this] { return cropTarget_; });
    ShowWhen(kSizeLabel, [this] { return cropTarget_; });
    // The second size takes part in the bindings but has no place on the page: the crop spans the
    // full height and the cursor's sizes are fixed.
    ShowWhen(kEditSecondSize, [] { return false; });

    if (QelEventHub* hub = Context().eventHub) {
        subscribed_ = SUCCEEDED(hub->Subscribe(kCameraImageEventId, this, &CCollimatorDlg::HubCallback, 1));
        hub->Subscribe(kInstrumentInfoEventId, this, &CCollimatorDlg::HubCallback, 1);
    }
    // The handler flips frameProcessing_, and OnCameraEvent drops camera events while it is off.
    // The returned handle is kept because the destructor needs it to take the handler out again.
    frameSwitch_ = AddCameraFrameProcessing([this](bool on) { frameProcessing_ = on; });
}

CCollimatorDlg::~CCollimatorDlg() {
    // The frame handler and the hub both hold a pointer to this page, so both are released before
    // the rest is torn down. StopTest can still reach the buttons here, because Qt deletes child
    // widgets later, in the base class destructor.
    RemoveCameraFrameProcessing(frameSwitch_);
    if (QelEventHub* hub = Context().eventHub) hub->UnsubscribeAll(this);
    // The tube is not left on when the program ends.
    StopTest();
}

// Runs wherever the hub raises the event, so it touches no page state itself: it reads what it
// needs from the object and queues the work to the page's thread. The queued lambdas hold a
// QPointer, which turns null if the page is destroyed before they run. An event without an id is
// ignored.
void CCollimatorDlg::HubCallback(void* owner, QelObject* object) {
    const char16_t* id = object ? object->GetID() : nullptr;
    if (!id) return;
    auto* page = static_cast<CCollimatorDlg*>(owner);
    QPointer<CCollimatorDlg> self(page);
    if (std::u16string_view(id) == kInstrumentInfoEventId) {
        // The lid opened: the alignment test's beam goes off at once.
        QMetaObject::invokeMethod(
            page, [self]() {
                // The status is read when the queued call runs, so the decision rests on the lid's
                // state at that moment and not on the state when the event was raised.
                QelInstrument* instrument = self ? self->Context().instrument : nullptr;
                if (instrument && (instrument->GetStatusFlags() & kInstrumentLidOpen)) self->StopTest();
            },
            Qt::QueuedConnection);
        return;
    }
    if (std::u16string_view(id) != kCameraImageEventId) return;
    plat::Variant v;
    std::int32_t kind = 0;
    // The event kind is copied out here so that the queued call carries a plain number and not the
    // event object. It stays 0 when the property cannot be read.
    if (SUCCEEDED(static_cast<QelEvent*>(object)->GetProperty(kCameraEventKind, &v))) v.ToInt(kind);
    QMetaObject::invokeMethod(
        page, [self, kind]() {
            if (self) self->OnCameraEvent(kind);
        },
        Qt::QueuedConnection);
}

QLineEdit* CCollimatorDlg::Edit(int id) const { return plat::gui::FindControl<QLineEdit>(this, id); }

QelPtr<QelCamera> CCollimatorDlg::Camera() const { return Context().Camera(); }

QelPtr<QelMode> CCollimatorDlg::Mode() const { return Context().CurrentMode(); }

bool CCollimatorDlg::Collimated() const { return page::Collimated(Mode().Get()); }

CollimatorSpot CCollimatorDlg::SpotOf(const Cursor& cursor, bool collimated) {
    return SpotOfCursor(cursor.a, cursor.b, cursor.x, cursor.y, collimated);
}

// Picks the position for the alignment test, or 0 when none fits. A collimated mode and four type
// codes have fixed answers. Otherwise the seven positions are searched in a ring for the first
// whose record says it has no collimator; a position without a record is passed over.
int CCollimatorDlg::TestPosition(bool collimated, const std::u16string& typeCode, int current,
                                 const std::function<std::optional<bool>(int)>& record) {
    if (collimated) return 6;
    if (typeCode == u"-" || typeCode == u"/") return 7;
    if (typeCode == u"I" || typeCode == u"O") return 5;
    // The search begins one before the current position and wraps after 7. With current = 4 it
    // starts at 3 and tries 3, 4, 5, 6, 7, 1, 2. A current position of 1 or less, or above 7,
    // starts it at 1.
    const int start = current <= 1 || current > 7 ? 1 : current - 1;
    for (int i = 0; i < 7; ++i) {
        const int p = (start - 1 + i) % 7 + 1;
        const std::optional<bool> collimator = record(p);
        if (collimator && !*collimator) return p;
    }
    return 0;
}

// Turns a page pixel into percent of the whole picture. In the cropped view the widget shows only
// a band of that picture, so x is first squeezed into the band. With applied_ from -50 to 50 the
// offset is a quarter of the width and the band is half of it, so the middle of the view lands at
// a quarter plus a quarter, the middle of the whole picture.
QPoint CCollimatorDlg::PercentOfPagePoint(QPoint page) const {
    if (showCropped_) {
        // applied_ is the rectangle last sent to the camera. It is used here instead of crop_,
        // which may have been edited since without being applied.
        const int l = applied_[0], r = applied_[2];
        const int offset = std::abs((l + 100) * kImageWidth / 2) / 100;
        const int band = ((r - l) / 2) * kImageWidth / 100;
        page.setX(kImageLeft + offset + RoundToInt(static_cast<double>(band) * (page.x() - kImageLeft) / kImageWidth));
    }
    return PercentOfPoint(page, kArea);
}

// The system keeps edges while the model keeps a centre and half sizes: cx = 10 with hw = 40 is
// stored as -30 to 50.
void CCollimatorDlg::StoreCrop() {
    if (QelSystem* system = Context().system)
        system->SetCameraCropRect(crop_.cx - crop_.hw, crop_.cy - crop_.hh, crop_.cx + crop_.hw, crop_.cy + crop_.hh);
}

void CCollimatorDlg::StoreCursor() {
    if (QelSystem* system = Context().system) {
        const int size[2] = {cursor_.a, cursor_.b};
        const int offset[2] = {cursor_.x, cursor_.y};
        system->SetCameraCursor(cursor_.type, size, offset);
    }
}

// Brings the saved cursor and crop into the model, forces them into the form this page supports
// and writes them straight back, so the system and the model agree before anything is drawn. The
// still at the end comes last because TakeStill reads the geometry from the system again.
void CCollimatorDlg::LoadGeometry(QelCamera* camera) {
    QelPtr<QelMeasurementControl> control = Context().SystemMeasurementControl();
    // The camera is told whether one is present before it is asked if it is ready. Without a
    // measurement control it counts as absent.
    camera->SetCameraPresent(control && control->HasCamera());
    if (camera->IsReady()) camera->InitializeCamera(0);
    QelSystem* system = Context().system;
    if (!system) return;
    int kind = 0, size[2] = {0, 0}, offset[2] = {0, 0};
    system->GetCameraCursor(&kind, size, offset, 0);
    // One coordinate out of range resets both: a saved offset of (150, 20) becomes (0, 0) and not
    // (100, 20).
    if (offset[0] < -100 || offset[0] > 100 || offset[1] < -100 || offset[1] > 100) offset[0] = offset[1] = 0;
    // Of the saved cursor only the offset survives; the type and sizes that were read are replaced
    // by fixed ones.
    cursor_ = {2, 12, 20, offset[0], offset[1]};
    StoreCursor();
    int l = 0, t = 0, r = 0, b = 0;
    // A fresh installation has no crop (an empty rectangle): the whole picture, as "Сброс" sets it.
    if (FAILED(system->GetCameraCropRect(&l, &t, &r, &b)) || IsEmptyUnitRect(l, t, r, b)) {
        const Crop whole;
        l = whole.cx - whole.hw;
        t = whole.cy - whole.hh;
        r = whole.cx + whole.hw;
        b = whole.cy + whole.hh;
    }
    // Integer halving drops a unit from an odd width: edges -50 and 31 give hw = 40 and cx = -10,
    // so the model's right edge is 30. The height is not taken from the saved rectangle: hh is
    // 100, and a top of -100 gives cy = 0.
    crop_.hw = (r - l) / 2;
    crop_.hh = 100;
    crop_.cx = l + crop_.hw;
    crop_.cy = t + 100;
    system->SetCameraCropRect(l, crop_.cy - 100, r, crop_.cy + 100);
    if (camera->IsLive()) TakeStill(camera);
}

void CCollimatorDlg::TakeStill(QelCamera* camera) {
    // Set before Freeze, so the last frame is painted instead of the grey area even when the
    // freeze fails and the rest is skipped.
    display_ = kDrawFrame;
    if (!camera->Freeze(0)) return;
    QelSystem* system = Context().system;
    if (!system) return;
    int kind = 0, size[2] = {0, 0}, offset[2] = {0, 0};
    system->GetCameraCursor(&kind, size, offset, 0);
    // The spot comes from the stored cursor and not from cursor_. LoadGeometry stores its
    // corrected cursor before it calls this, so the two agree.
    spot_ = SpotOf({kind, size[0], size[1], offset[0], offset[1]}, Collimated());
    int l = 0, t = 0, r = 0, b = 0;
    if (SUCCEEDED(system->GetCameraCropRect(&l, &t, &r, &b)) && !IsEmptyUnitRect(l, t, r, b))
        camera->SetSourceRect(l, t, r, b);
    system->SetAuxCameraRect(0, 0, 0, 0);
    camera->ShowAuxMarker(0, 0, 0, 0, 0);
    camera->ShowCropFrame(0, 0, 0, 0, 0);
    camera->ClearOverlays(0, 0, 0, 0, 0);
}

// Loads everything anew, and the order matters: the model is loaded first, then the edits are
// filled from it, and only then may Commit run, because Commit reads the edits back into the
// model. ApplyGeometry comes last and hands the result to the camera.
void CCollimatorDlg::RefreshPage() {
    if (Context().mainDialog) Context().mainDialog->SetCameraLive(true);
    QelPtr<QelCamera> camera = Camera();
    if (camera) LoadGeometry(camera.Get());
    RefreshCollimator();
    RefreshEdits();
    // Without a camera the page holds only defaults: they must not go over the saved geometry.
    if (camera) Commit();
    ApplyGeometry(false);
}

// Shows the mode's collimator state in the check box and passes it on to the measurement control.
// The box is hidden, with its label, when the mode does not offer the choice.
void CCollimatorDlg::RefreshCollimator() {
    auto* box = plat::gui::FindControl<QCheckBox>(this, kEnableCollimator);
    QelPtr<QelMode> mode = Mode();
    // A mode whose collimation the factory does not allow measures without the collimator.
    const bool enabled = page::CollimatorInUse(mode.Get());
    box->setChecked(enabled);
    const bool offered = page::CollimatorOffered(mode.Get());
    box->setVisible(offered);
    plat::gui::FindControl<QWidget>(this, kEnableCollimatorLabel)->setVisible(offered);
    // For a mode with a fixed collimator the box is brought up to date but the control is left
    // alone.
    if (mode && mode->UsesFixedCollimator()) return;
    QelPtr<QelMeasurementControl> control = Context().SystemMeasurementControl();
    if (!control) return;
    if (enabled) {
        QelSystem* system = Context().system;
        // The first of positions 1 to 7 whose record has a collimator supplies the position and
        // value. If there is none, or no system, the control keeps its present setting.
        for (int p = 1; p <= 7 && system; ++p) {
            QelPositionRecord record;
            if (system->GetPositionRecord(p, &record) && record.collimator) {
                control->SetCollimator(true, p, record.value);
                break;
            }
        }
    } else {
        control->SetCollimator(false, 0, 1.0);
    }
}

// The crop's Y is locked at all times because the crop covers the full height, and its X and size
// are locked while the cropped view is on, where the crop cannot be redrawn either. The cursor's X
// and Y stay open in both views.
void CCollimatorDlg::RefreshEdits() {
    Edit(kEditX)->setReadOnly(cropTarget_ && showCropped_);
    Edit(kEditY)->setReadOnly(cropTarget_);
    Edit(kEditSize)->setReadOnly(showCropped_);
    Bindings().Fill();
}

void CCollimatorDlg::LoadEdits() { RefreshEdits(); }

bool CCollimatorDlg::ReadEdits() {
    // Every edit is checked before the model changes; a refused one shows the model again.
    if (!Bindings().Save()) {
        RefreshEdits();
        return false;
    }
    // The size edits are bound to the cursor as well when it is the target, so the fixed sizes are
    // put back after the bindings have saved.
    if (!cropTarget_) cursor_.a = 12, cursor_.b = 20;
    return true;
}

// Takes the edits into the model and stores only the current target's half of it. Refused input
// stores nothing. The last refresh shows the values as the model holds them.
void CCollimatorDlg::Commit() {
    if (!ReadEdits()) return;
    if (cropTarget_)
        StoreCrop();
    else
        StoreCursor();
    RefreshEdits();
}

// Sends the model to the camera without storing it; OnApply and Commit do the storing. It does
// nothing until a camera is ready, and stops when the edits are refused.
void CCollimatorDlg::ApplyGeometry(bool repaint) {
    QelPtr<QelCamera> camera = Camera();
    if (!camera || !camera->IsReady()) return;
    if (!ReadEdits()) return;
    if (showCropped_) {
        const int r[4] = {crop_.cx - crop_.hw, crop_.cy - crop_.hh, crop_.cx + crop_.hw, crop_.cy + crop_.hh};
        camera->SetSourceRect(r[0], r[1], r[2], r[3]);
        // applied_ has to change with each SetSourceRect, because PercentOfPagePoint uses it to
        // convert mouse points in the cropped view.
        std::copy_n(r, 4, applied_);
        camera->ShowCropFrame(0, 0, 0, 0, 0);
    } else {
        camera->SetSourceRect(-100, -100, 100, 100);
        applied_[0] = applied_[1] = -100;
        applied_[2] = applied_[3] = 100;
        camera->ShowCropFrame(1, crop_.hw, crop_.hh, crop_.cx, crop_.cy);
    }
    camera->ShowAuxMarker(0, 0, 0, 0, 0);
    // The spot depends on the mode's collimation as well as on the cursor, so it is computed again
    // here, before the repaint that draws it.
    spot_ = SpotOf(cursor_, Collimated());
    if (repaint) Repaint();
    camera->ShowSpotMarker(cursor_.type == 2, spot_.width, spot_.height, spot_.x, spot_.y);
}

// The store runs whatever became of ApplyGeometry. When the edits were refused, the model is
// unchanged and its earlier values are stored again.
void CCollimatorDlg::OnApply() {
    ApplyGeometry(true);
    if (cropTarget_)
        StoreCrop();
    else
        StoreCursor();
}

void CCollimatorDlg::MouseDown(QPoint page) {
    if (!testRunning_ || !mouseAllowed_ || !kArea.contains(page)) return;
    mouseDown_ = true;
    downPoint_ = page;
    // The press counts as a first move, so the cursor jumps to the clicked point without a drag.
    MouseMove(page);
}

void CCollimatorDlg::MouseMove(QPoint page) {
    if (!testRunning_ || !mouseAllowed_ || !mouseDown_ || !kArea.contains(page)) return;
    QelPtr<QelCamera> camera = Camera();
    if (cropTarget_) {
        if (showCropped_) return;
        // The drag spans the crop from the press to the pointer. Pressing at -40 percent and
        // dragging to 20 puts the middle at -10 and the half width at 30, which is -40 to 20
        // again. The abs makes a drag to the left give the same crop.
        const QPoint mid((downPoint_.x() + page.x()) / 2, page.y());
        const int cx = PercentOfPagePoint(mid).x();
        crop_ = {cx, 0, std::abs(PercentOfPagePoint(page).x() - cx), 100};
        if (camera) camera->ShowCropFrame(1, crop_.hw, crop_.hh, crop_.cx, crop_.cy);
        Repaint();
    } else {
        const QPoint at = PercentOfPagePoint(page);
        cursor_.x = at.x();
        cursor_.y = at.y();
        spot_ = SpotOf(cursor_, Collimated());
        Repaint();
        if (camera) camera->ShowSpotMarker(1, spot_.width, spot_.height, spot_.x, spot_.y);
    }
    // The edits must show the new model before Commit, which reads them back; otherwise their old
    // texts would undo the drag.
    RefreshEdits();
    Commit();
}

void CCollimatorDlg::MouseUp(QPoint page) {
    // The last move runs while mouseDown_ is still set, since MouseMove ignores points without it.
    // A release outside the picture moves nothing but still ends the drag.
    if (mouseDown_) MouseMove(page);
    mouseDown_ = false;
}

// Switches between the whole picture with a crop frame and the crop alone. The flag changes only
// once a ready camera is found, so the button text, applied_ and the view stay in step. The button
// names what the next click will do.
void CCollimatorDlg::OnShowCropped() {
    QelPtr<QelCamera> camera = Camera();
    if (!camera || !camera->IsReady()) return;
    showCropped_ = !showCropped_;
    auto* button = plat::gui::FindControl<QAbstractButton>(this, kShowCropped);
    if (showCropped_) {
        const int r[4] = {crop_.cx - crop_.hw, crop_.cy - crop_.hh, crop_.cx + crop_.hw, crop_.cy + crop_.hh};
        camera->SetSourceRect(r[0], r[1], r[2], r[3]);
        std::copy_n(r, 4, applied_);
        camera->ShowCropFrame(0, 0, 0, 0, 0);
        button->setText(QStringLiteral("Show Un- Cropped"));
    } else {
        camera->SetSourceRect(-100, -100, 100, 100);
        applied_[0] = applied_[1] = -100;
        applied_[2] = applied_[3] = 100;
        camera->ShowCropFrame(1, crop_.hw, crop_.hh, crop_.cx, crop_.cy);
        button->setText(QStringLiteral("Show Cropped"));
    }
    camera->ShowSpotMarker(cursor_.type == 2, spot_.width, spot_.height, spot_.x, spot_.y);
    RefreshEdits();
    Repaint();
}

void CCollimatorDlg::OnReset() {
    crop_ = {0, 0, 100, 100};
    cursor_ = {cursor_.type, 12, 20, 0, 0};
    spot_ = {12, 20, 0, 0};
    // Both halves are stored explicitly because Commit saves only the one that is the current
    // target.
    StoreCrop();
    StoreCursor();
    RefreshEdits();
    Commit();
    if (showCropped_) {
        // showCropped_ is on here, so the toggle switches it off and returns to the whole picture
        // with the new frame.
        OnShowCropped();
    } else if (QelPtr<QelCamera> camera = Camera()) {
        camera->ShowCropFrame(1, crop_.hw, crop_.hh, crop_.cx, crop_.cy);
        camera->ShowSpotMarker(1, spot_.width, spot_.height, spot_.x, spot_.y);
    }
    Repaint();
}

// Starts the alignment test, or stops a running one. The check box is disabled first so that the
// collimator cannot be switched during the test. Each early return after that enables it again;
// once the test runs, StopTest does so.
void CCollimatorDlg::OnAlignTest() {
    if (testRunning_) {
        StopTest();
        return;
    }
    // The tube goes on only when a test may run now.
    if (!Context().TestAllowed()) return;
    auto* box = plat::gui::FindControl<QCheckBox>(this, kEnableCollimator);
    box->setEnabled(false);
    mouseAllowed_ = false;
    Context().Ask(this, u"Please put X-ray Phosphor sample in front of window", u"", plat::gui::MB_OK);
    mouseAllowed_ = true;
    // The message may stay open for a long time, so the conditions are checked again after it: the
    // user may have left the tab, or a test may no longer be allowed.
    if (!isVisible() || !Context().TestAllowed()) {
        box->setEnabled(true);
        return;
    }
    Repaint();
    QelInstrument* instrument = Context().instrument;
    if (!instrument) {
        box->setEnabled(true);
        return;
    }
    instrument->SetFirstTubeValue(40);
    instrument->SetSecondTubeValue(100);
    instrument->SetNormalOperation(0);
    QelSystem* system = Context().system;
    const int position = TestPosition(Collimated(), instrument->GetTypeCode(), instrument->GetPosition(),
                                      [system](int p) -> std::optional<bool> {
                                          QelPositionRecord record;
                                          if (!system || !system->GetPositionRecord(p, &record)) return std::nullopt;
                                          return record.collimator;
                                      });
    // Zero means that no suitable position was found, and the instrument then stays where it is.
    // The position is selected before the beam goes on.
    if (position) instrument->SelectPosition(position);
    instrument->SetBeamOn(1);
    // Set once the beam has been switched on; StopTest does nothing without this flag, and the
    // mouse handlers ignore input until it is set.
    testRunning_ = true;
    plat::gui::FindControl<QAbstractButton>(this, kAlignTest)->setText(QStringLiteral("Stop Test"));
}

// Called from the button, the lid event, hiding the page and the destructor, so it may run when no
// test is on and then returns at once. The flag is cleared first, which makes a nested call
// harmless to the steps below.
void CCollimatorDlg::StopTest() {
    if (!testRunning_) return;
    testRunning_ = false;
    mouseDown_ = false;
    if (auto* button = plat::gui::FindControl<QAbstractButton>(this, kAlignTest))
        button->setText(QString::fromUtf8(kStartText));
    if (QelInstrument* instrument = Context().instrument) {
        instrument->SelectPosition(0);
        instrument->SetBeamOn(0);
        instrument->SetNormalOperation(1);
    }
    if (QelPtr<QelCamera> camera = Camera()) camera->ResetTestOverlay(0, 0);
    if (auto* box = plat::gui::FindControl<QCheckBox>(this, kEnableCollimator)) box->setEnabled(true);
}

void CCollimatorDlg::hideEvent(QHideEvent* event) {
    // Leaving the tab, the container or the settings page ends the alignment test's beam.
    StopTest();
    COptionPage::hideEvent(event);
}

// Switches the collimator on the instrument and records the choice in the mode, which is where
// Collimated looks it up afterwards.
void CCollimatorDlg::ApplyCollimator(bool on) {
    QelPtr<QelMode> mode = Mode();
    // The factory's rule refuses the collimator: nothing is switched.
    if (on && mode && !mode->IsCollimationAllowed()) return;
    QelInstrument* instrument = Context().instrument;
    QelSystem* system = Context().system;
    int id = 0;
    double value = 1.0;
    if (on && instrument && system) {
        QelPositionRecord record;
        const int position = instrument->GetPosition();
        const int positionId = instrument->GetPositionId(position);
        // The id and value come from the current position. With no id or no record there, the
        // defaults of 0 and 1.0 are sent along with the switch.
        if (positionId && system->GetPositionRecord(position, &record)) {
            id = positionId;
            value = record.value;
        }
    }
    if (instrument) instrument->SetCollimator(on, id, value);
    if (mode) page::StoreCollimator(Context(), *mode.Get(), on);
    // The analysis page's button row and the data page follow the mode's collimator.
    if (Context().mainDialog) Context().mainDialog->RefreshPagesForMode();
}

void CCollimatorDlg::OnEnableCollimator() {
    auto* box = plat::gui::FindControl<QCheckBox>(this, kEnableCollimator);
    QelPtr<QelMode> mode = Mode();
    if (box->isChecked() && mode) {
        std::u16string message;
        if (!mode->ValidateCollimator(mode->GetConditions(), message)) {
            const int answer = Context().Ask(this, message, u"", plat::gui::MB_YESNO);
            // The box goes back to off whatever the answer, because the mode's conditions do not
            // allow the collimator yet. Yes only leads on to the tab where they can be changed.
            box->setChecked(false);
            if (answer == plat::gui::IDYES) {
                if (QelPtr<QelCamera> camera = Camera()) camera->StartLive();
                Commit();
                // The test-conditions container shows the soil options.
                if (m_pContainer) m_pContainer->ShowOptionTab(kSoilOptionTab);
            }
            return;
        }
    }
    ApplyCollimator(box->isChecked());
    // Must follow ApplyCollimator: the spot is computed from the mode's collimation, which has
    // just changed.
    ApplyGeometry(true);
}

void CCollimatorDlg::OnCameraEvent(int kind) {
    if (!frameProcessing_) return;
    QelPtr<QelCamera> camera = Camera();
    switch (kind) {
    case kCameraEventFrame:
        if (camera) {
            CameraFrame frame;
            // A failed or empty draw keeps the previous frame_, so the picture does not vanish
            // when a single frame is lost.
            if (camera->DrawInto(frame) && !frame.Empty()) frame_ = CameraFrameImage(frame);
            display_ = kDrawFrame;
            Repaint();
        }
        break;
    case kCameraEventFrozen: display_ = kDrawFrame; break;
    case kCameraEventLive: display_ = kGrey; break;
    case kCameraEventPictureWritten:
    case kCameraEventPictureStored: image_->update(); break;
    case kCameraEventStillFrame:
        if (camera) {
            CameraFrame frame;
            // A still replaces the frame but not display_, so it becomes visible only while the
            // page is in the frame drawing state.
            if (camera->GetFrame(frame, 320, 240)) frame_ = CameraFrameImage(frame);
            Repaint();
        }
        break;
    default: break;
    }
}

void CCollimatorDlg::Repaint() {
    if (image_) image_->update();
}

void CCollimatorDlg::PaintImage(QPainter& painter, const QRect& area) {
    painter.fillRect(area, Qt::white);
    if (display_ == kGrey) {
        painter.fillRect(area, kGreyArea);
        return;
    }
    if (display_ != kDrawFrame || frame_.isNull()) return;
    // The overlays are drawn on a copy, so frame_ stays free of them and can be painted again
    // after the crop or spot has moved.
    QImage copy = frame_.convertToFormat(QImage::Format_RGB888);
    const int w = copy.width(), h = copy.height();
    {
        // The inner scope ends this painter before the copy is drawn to the widget.
        QPainter overlay(&copy);
        DrawOverlayEllipse(overlay, spot_.GetNormalizedRect().ToPixels(w, h));
        if (!showCropped_) {
            QPen pen(kCropPen);
            pen.setWidth(3);
            overlay.setPen(pen);
            overlay.setBrush(Qt::NoBrush);
            // Maps -100..100 onto the image's pixels. For w = 320, cx = 0 and hw = 50 the left
            // edge is 50 * 320 / 200 = 80 and the right edge is 150 * 320 / 200 = 240.
            overlay.drawRect(QRect(QPoint((crop_.cx - crop_.hw + 100) * w / 200, (crop_.cy - crop_.hh + 100) * h / 200),
                                   QPoint((crop_.cx + crop_.hw + 100) * w / 200, (crop_.cy + crop_.hh + 100) * h / 200)));
        }
    }
    if (showCropped_) {
        const int left = (w / 2) * (crop_.cx - crop_.hw + 100) / 100;
        const int right = (w / 2) * (crop_.cx + crop_.hw + 100) / 100;
        // Only the crop's columns are taken, at full height, and stretched over the whole area.
        // The max keeps the source one pixel wide when the crop's width is zero.
        painter.drawImage(area, copy, QRect(left, 0, std::max(1, right - left), h));
    } else {
        painter.drawImage(area, copy);
    }
    drawn_ = area;
}
