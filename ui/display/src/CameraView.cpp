// The camera view.
#include "display/CameraView.h"
#include "interfaces/QelCamera.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "pages/Collimation.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "pages/PageContext.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace {
// Shows the camera's live stream, a frozen still or a named picture, and lets the user move the
// spot by clicking on the still. Camera events arrive through the hub and are queued to the view's
// thread, where they change the view mode, the frames or the pending picture. Pictures are not
// loaded when they are announced but on the next paint outside still mode, which also fixes the
// picture rectangle that later clicks are measured against. Still and stored pictures each keep
// their own spot and crop. At the end stands a separate, locked list of callbacks for switching
// frame processing on and off.
const QColor kBackground(0xB3, 0xB7, 0xD1);  // COLORREF 0xD1B7B3
const QColor kNoPictureGrey(0xD7, 0xD7, 0xD7);
// Shared by every camera view: the last caption mode shown and the button's last x.
int g_lastCaptionMode = 3;
int g_lastButtonX = -1;

// A property that is missing or cannot be converted gives an empty text; EventInt gives 0 in the
// same way.
std::u16string EventText(QelEvent* event, const char16_t* name) {
    plat::Variant v;
    std::u16string text;
    if (SUCCEEDED(event->GetProperty(name, &v))) v.ToString(text);
    return text;
}

int EventInt(QelEvent* event, const char16_t* name) {
    plat::Variant v;
    std::int32_t value = 0;
    if (SUCCEEDED(event->GetProperty(name, &v))) v.ToInt(value);
    return value;
}
} // namespace

QImage CameraFrameImage(const CameraFrame& frame) {
    if (frame.Empty()) return {};
    // The QImage made here only points into the frame's buffer, so copy() is needed for the result
    // to outlive the frame. The rows are taken as packed, three bytes per pixel without padding.
    return QImage(frame.bgr.data(), frame.width, frame.height, frame.width * 3, QImage::Format_BGR888).copy();
}

CCameraView::CCameraView(const PageContext& context, int storedResults, QWidget* parent)
    : QWidget(parent), context_(context), storedResults_(storedResults) {
    setAutoFillBackground(false);
    const int h = ResFontHeight();
    const double dpi = screen() ? screen()->logicalDotsPerInchX() : 96.0;
    captionFont_ = QFont(QStringLiteral("Tahoma"));
    captionFont_.setWeight(QFont::Normal);
    captionFont_.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    // Takes h + 10 as a size in points and turns it into pixels: with h = 4 at 96 dpi, 14 * 96 /
    // 72 = 18.67, cut to 18.
    captionFont_.setPixelSize(std::max(1, static_cast<int>((h + 10) * (dpi * 10 / 72) / 10)));
    button_ = new CK73Button(this);
    plat::gui::SetControlId(button_, kLiveStillButton);
    button_->setText(QStringLiteral("Live"));
    button_->setFont(captionFont_);
    button_->setGeometry(200, 2, 66, 25);
    button_->hide();
    connect(button_, &QAbstractButton::clicked, this, [this]() { OnLiveStill(); });
}

CCameraView::~CCameraView() {
    // The hub holds this view's raw pointer as the owner of the callback, so the subscription must
    // end before the object does.
    if (subscribed_)
        if (QelEventHub* hub = context_.eventHub) hub->UnsubscribeAll(this);
    DeleteTempFile();
}

// Values of 1000 and above count as unusable and give the default of 4, just as a missing entry
// does.
int CCameraView::ResFontHeight() {
    plat::DWORD value = 0;
    if (plat::RegGetDword(plat::HKEY_CURRENT_USER, u"software\\quelva2\\GUI", u"ResFontHeight", value) && value < 1000)
        return static_cast<int>(value);
    return 4;
}

void CCameraView::OnInitialUpdate() {
    // A view of stored results never subscribes, so no camera event reaches it through the hub.
    if (!storedResults_) {
        if (QelEventHub* hub = context_.eventHub)
            subscribed_ = SUCCEEDED(hub->Subscribe(kCameraImageEventId, this, &CCameraView::HubCallback, 1));
    }
    UpdateLiveStillButton();
}

void CCameraView::HubCallback(void* owner, QelObject* object) {
    const char16_t* id = object ? object->GetID() : nullptr;
    // The id is checked before the cast, because only objects with this id are treated as a
    // QelEvent.
    if (!id || std::u16string_view(id) != kCameraImageEventId) return;
    auto* event = static_cast<QelEvent*>(object);
    static_cast<CCameraView*>(owner)->OnCameraEvent(EventInt(event, kCameraEventKind),
                                                    EventText(event, kCameraEventName),
                                                    EventText(event, kCameraEventFile),
                                                    EventInt(event, kCameraEventTurned) != 0);
}

void CCameraView::OnCameraEvent(int kind, const std::u16string& name, const std::u16string& file, bool turned) {
    // Bitmaps, names and modes belong to the view's thread; a view gone by then drops the call.
    QPointer<CCameraView> self(this);
    QMetaObject::invokeMethod(
        this, [self, kind, name, file, turned]() {
            if (self) self->HandleEvent(kind, name, file, turned);
        },
        Qt::QueuedConnection);
}

void CCameraView::HandleEvent(int kind, const std::u16string& name, const std::u16string& file, bool turned) {
    // Tested here, on the view's thread, so that events already queued when
    // StopCameraEventsAndGoLive runs are dropped too.
    if (!acceptEvents_ || storedResults_) return;
    switch (kind) {
    case kCameraEventFrame:
        if (QelPtr<QelCamera> camera = context_.Camera()) {
            CameraFrame frame;
            // When the camera delivers nothing, the previous live frame stays on show.
            if (camera->DrawInto(frame)) live_ = CameraFrameImage(frame);
        }
        update();
        break;
    case kCameraEventFrozen:
        // Only the mode changes here; the pixels of the still come with the separate still frame
        // event.
        viewMode_ = kStill;
        UpdateLiveStillButton();
        break;
    case kCameraEventLive:
        viewMode_ = kImage;
        still_ = QImage();
        UpdateLiveStillButton();
        break;
    case kCameraEventPictureWritten:
    case kCameraEventPictureStored:
        // The announcement is only noted, and PreparePicture loads the file on the next paint
        // outside still mode. A hidden view thus keeps it until it is shown, and a later
        // announcement replaces one not yet painted. The flag must be set before SetViewMode,
        // because StartLive clears the stored picture when nothing is pending.
        pending_ = true;
        pendingName_ = name;
        pendingFile_ = file;
        pendingTurned_ = turned;
        imageName_ = name;
        if (isVisible()) {
            SetViewMode(kImage);
            update();
        }
        break;
    case kCameraEventStillFrame:
        if (QelPtr<QelCamera> camera = context_.Camera()) {
            CameraFrame frame;
            if (camera->GetStillFrame(frame)) still_ = CameraFrameImage(frame);
        }
        update();
        break;
    default: break;
    }
}

void CCameraView::StopCameraEventsAndGoLive() {
    acceptEvents_ = false;
    // Cleared before the mode change, so that StartLive, when it runs on leaving a still, does not
    // keep an announced picture.
    pending_ = false;
    SetViewMode(kImage);
}

void CCameraView::SetBusy(int busy) {
    busy_ = busy;
    UpdateLiveStillButton();
}

void CCameraView::DeleteTempFile() {
    if (tempFile_.empty()) return;
    std::error_code ignored;
    // Failure to remove the file is ignored, and the name is forgotten either way, so a second
    // call does nothing.
    std::filesystem::remove(plat::NativePath(tempFile_), ignored);
    tempFile_.clear();
}

// Chooses the picture by name; the export itself happens in PreparePicture on the next paint. An
// announced picture still pending is given up. Passing the current name again keeps the loaded
// picture, while null or an empty name clears it.
void CCameraView::SetImagePath(const char16_t* name) {
    pending_ = false;
    if (!name || !*name) {
        imageName_.clear();
        // The picture of that name goes with it, so a live view that follows shows the stream.
        DeleteTempFile();
        image_ = QImage();
        imageLoaded_ = false;
        // A frozen still stays on show even when the name is cleared.
        if (viewMode_ != kStill) viewMode_ = kNoPicture;
        update();
        return;
    }
    if (imageName_ != name) {
        DeleteTempFile();
        imageName_ = name;
        imageLoaded_ = false;
    }
    update();
}

void CCameraView::StartLive() {
    // Without measurement control nothing changes here, not even the view mode; SetViewMode sets
    // its own mode afterwards all the same.
    if (!context_.SystemMeasurementControl()) return;
    if (QelPtr<QelCamera> camera = context_.Camera()) {
        camera->StartLive();
        ShowCameraSpot(*camera.Get());
    }
    // Live is the camera's stream: a stored picture shown until now gives way to it, unless one
    // has just been announced.
    if (!pending_ && !storedResults_) {
        DeleteTempFile();
        image_ = QImage();
        imageLoaded_ = false;
        imageName_.clear();
    }
    viewMode_ = kImage;
}

// True when the view is already still or the camera froze. Without a camera the mode is left as it
// was. If the camera answers anything but 1, the view turns still all the same, but still_, the
// spot and the crop keep their old values.
bool CCameraView::FreezeFrame() {
    QelPtr<QelCamera> camera = context_.Camera();
    if (!camera) return false;
    if (viewMode_ == kStill) return true;
    if (camera->Freeze(0) == 1) {
        viewMode_ = kStill;
        CameraFrame frame;
        if (camera->GetStillFrame(frame)) still_ = CameraFrameImage(frame);
        // Spot and crop are captured at the moment of freezing, so the still keeps them while
        // those of imageSpot_ and imageCrop_ go on changing.
        ReadGeometry(stillSpot_, stillCrop_);
        // The cursor stays: the snapshots of later tests carry its marks. Only the auxiliary
        // rectangle and the camera's own overlays go with the live picture.
        if (QelSystem* system = context_.system) system->SetAuxCameraRect(0, 0, 0, 0);
        camera->ClearOverlays(0, 0, 0, 0, 0);
        return true;
    }
    viewMode_ = kStill;
    return false;
}

// FreezeFrame and the test for leaving a still both look at the old viewMode_, so the new mode may
// be stored only after them. That assignment also overrides the mode StartLive sets, for example
// when going from still to no picture.
void CCameraView::SetViewMode(int mode) {
    if (mode == kStill) {
        FreezeFrame();
    } else if (viewMode_ == kStill) {
        StartLive();
    } else if (mode == kImage && !storedResults_) {
        // The live picture needs the camera's stream: a camera the view never started (the
        // camera was off until now) is started here, or the view stays empty.
        QelPtr<QelCamera> camera = context_.Camera();
        if (camera && !camera->IsLive()) StartLive();
    }
    viewMode_ = mode;
    UpdateLiveStillButton();
    update();
}

void CCameraView::UpdateLiveStillButton() {
    if (storedResults_) {
        button_->setEnabled(false);
        return;
    }
    if (viewMode_ != g_lastCaptionMode) {
        button_->setText(viewMode_ == kStill ? QStringLiteral("Still") : QStringLiteral("Live"));
        g_lastCaptionMode = viewMode_;
    }
    button_->setEnabled(!busy_);
}

void CCameraView::OnLiveStill() {
    // Disabled while the switch is under way; UpdateLiveStillButton enables it again unless the
    // view is busy or shows stored results.
    button_->setEnabled(false);
    // A liveStill hook replaces the built-in switching completely, so it has to change the mode
    // itself.
    if (hooks_.liveStill) {
        hooks_.liveStill();
    } else if (viewMode_ == kImage || viewMode_ == kNoPicture) {
        FreezeFrame();
    } else {
        StartLive();
    }
    UpdateLiveStillButton();
    update();
}

void CCameraView::ShowCameraSpot(QelCamera& camera) const {
    QelSystem* system = context_.system;
    int kind = 0, size[2] = {0, 0}, offset[2] = {0, 0};
    // The marker is shown only for cursor kind 2, and only if the spot made from the cursor is
    // known.
    if (!system || FAILED(system->GetCameraCursor(&kind, size, offset, 0)) || kind != 2) return;
    QelPtr<QelMode> mode = context_.CurrentMode();
    const CollimatorSpot spot = SpotOfCursor(size[0], size[1], offset[0], offset[1], page::Collimated(mode.Get()));
    if (spot.Known()) camera.ShowSpotMarker(1, spot.width, spot.height, spot.x, spot.y);
}

// Writes spot and crop only when the system gives usable values. A cursor of size 0 by 0 or an
// empty crop rectangle leaves the caller's earlier values in place.
void CCameraView::ReadGeometry(CollimatorSpot& spot, int crop[4]) const {
    QelSystem* system = context_.system;
    if (!system) return;
    int kind = 0, size[2] = {0, 0}, offset[2] = {0, 0};
    if (SUCCEEDED(system->GetCameraCursor(&kind, size, offset, 0)) && (size[0] || size[1])) {
        QelPtr<QelMode> mode = context_.CurrentMode();
        spot = SpotOfCursor(size[0], size[1], offset[0], offset[1], page::Collimated(mode.Get()));
    }
    int l = 0, t = 0, r = 0, b = 0;
    if (SUCCEEDED(system->GetCameraCropRect(&l, &t, &r, &b)) && !IsEmptyUnitRect(l, t, r, b)) {
        crop[0] = l;
        crop[1] = t;
        crop[2] = r;
        crop[3] = b;
    }
}

// Makes a file name from a picture name: separators, '#' and control characters go first, then
// each pair of dots. The order matters, since dropping characters can bring two dots together:
// "a./.b" becomes "a..b" and then "ab".
std::u16string CCameraView::SafeImageName(const std::u16string& name) {
    std::u16string out;
    for (char16_t c : name) {
        if (c == u'/' || c == u'#' || c == u'\\' || c < 0x20 || c == 0x7F) continue;
        out += c;
    }
    for (std::size_t at; (at = out.find(u"..")) != std::u16string::npos;) out.erase(at, 2);
    return out;
}

// On failure image_ keeps its former picture. The turn depends on bit 0 of imageOptions_, so
// callers must set that bit before loading.
bool CCameraView::LoadImageFile(const std::u16string& path) {
    if (path.empty()) return false;
    // The system's paths may be written the Windows way ("<data>\\name.jpg").
    QImage loaded(QString::fromStdString(plat::NativePath(path).string()));
    if (loaded.isNull()) return false;
    // The swap below moves three bytes per pixel, which needs this format.
    loaded = loaded.convertToFormat(QImage::Format_RGB888);
    if ((imageOptions_ & 1) && loaded.width() > loaded.height()) {
        // The centred square is turned in place across its diagonal.
        const int side = loaded.height();
        const int x0 = (loaded.width() - side) / 2;
        for (int y = 0; y < side; ++y)
            for (int x = y + 1; x < side; ++x) {
                // Starting x at y + 1 swaps each pair once; covering the whole square would swap
                // everything back. For a 640 x 480 picture x0 is 80, so with x = 3 and y = 1 the
                // pixel in column 83, row 1 changes places with column 81, row 3.
                uchar* a = loaded.scanLine(y) + (x0 + x) * 3;
                uchar* b = loaded.scanLine(x) + (x0 + y) * 3;
                std::swap_ranges(a, a + 3, b);
            }
    }
    image_ = loaded;
    return true;
}

// Loads what the next paint needs, by one of two ways: the file of an announced picture, or an
// export from the system under the picture's name. When the announced file cannot be read, the
// first way falls through to the second.
void CCameraView::PreparePicture() {
    if (pending_) {
        ReadGeometry(imageSpot_, imageCrop_);
        imageOptions_ = pendingTurned_ ? (imageOptions_ | 1) : (imageOptions_ & ~1);
        imageName_ = pendingName_;
        pending_ = false;
        if (LoadImageFile(pendingFile_)) {
            imageLoaded_ = true;
            viewMode_ = kImage;
            return;
        }
        // A stored picture comes by its name alone: it is exported below.
        imageLoaded_ = false;
    }
    // With a loaded picture there is nothing to do, so ordinary repaints do not export again.
    // After a failed export imageLoaded_ stays false and the next paint tries once more.
    if (imageName_.empty() || imageLoaded_) return;
    QelSystem* system = context_.system;
    if (!system) return;
    const std::u16string safe = SafeImageName(imageName_);
    if (safe.empty()) return;
    const std::u16string path = context_.DataPath(safe + u".jpg");
    CameraImageGeometry g;
    if (system->ExportResultImage(imageName_.c_str(), path.c_str(), &g) != plat::S_OK) return;
    // Remembered before loading, so that DeleteTempFile knows which file to remove.
    tempFile_ = path;
    if (g.cursorSize[0] || g.cursorSize[1]) {
        QelPtr<QelMode> mode = context_.CurrentMode();
        imageSpot_ = SpotOfCursor(g.cursorSize[0], g.cursorSize[1], g.cursorOffset[0], g.cursorOffset[1],
                                  page::Collimated(mode.Get()));
    }
    if (!IsEmptyUnitRect(g.crop[0], g.crop[1], g.crop[2], g.crop[3])) std::copy_n(g.crop, 4, imageCrop_);
    // The turned flag replaces bit 0 only; the other option bits stay. It has to be set before
    // LoadImageFile reads it.
    imageOptions_ = (g.flags & 1) ? (imageOptions_ | 1) : (imageOptions_ & ~1);
    if (LoadImageFile(path)) imageLoaded_ = true;
    // The pixels are in memory by now, so the exported file goes whether or not it could be read.
    DeleteTempFile();
}

void CCameraView::paintEvent(QPaintEvent*) {
    if (viewMode_ != kStill) PreparePicture();
    QPainter painter(this);
    // The top 40 pixels are left to the button and the caption, and 20 stay free on the right.
    const QRect target = rect().adjusted(0, 40, -20, 0);
    // Only the bands around a still picture are filled, so the picture does not flicker.
    if (viewMode_ == kStill && !pictureRect_.isEmpty()) {
        QRegion bands(rect());
        painter.setClipRegion(bands.subtracted(QRegion(pictureRect_)));
        painter.fillRect(rect(), kBackground);
        painter.setClipping(false);
    } else {
        painter.fillRect(rect(), kBackground);
    }
    if (viewMode_ == kNoPicture) {
        painter.fillRect(target, kNoPictureGrey);
    } else {
        // Outside still mode a stored picture takes precedence over the stream: live_ shows only
        // while image_ is null, which is why StartLive clears image_.
        QImage source = viewMode_ == kStill ? still_ : (imageLoaded_ || !image_.isNull() ? image_ : live_);
        if (!imageName_.empty() && viewMode_ == kImage && !image_.isNull()) source = image_;
        const CollimatorSpot& spot = viewMode_ == kStill ? stillSpot_ : imageSpot_;
        const int* crop = viewMode_ == kStill ? stillCrop_ : imageCrop_;
        if (!source.isNull()) {
            source = source.convertToFormat(QImage::Format_RGB888);
            QelPtr<QelCamera> camera = storedResults_ ? QelPtr<QelCamera>() : context_.Camera();
            // Cuts the centred square, so 640 x 480 becomes 480 x 480 from column 80. This comes
            // before aspect, spot and crop are worked out, as those then refer to the square.
            if (camera && camera->IsSquarePicture() && source.width() > source.height())
                source = source.copy((source.width() - source.height()) / 2, 0, source.height(), source.height());
            const double aspect = source.height() ? static_cast<double>(source.width()) / source.height() : 1.0;
            // Until a spot is known there is none to draw: an ellipse round the whole field
            // would stand beside the camera's own marker as a false one.
            if (spot.Known()) {
                // Drawn into the local copy, so still_, image_ and live_ stay unmarked. Being
                // drawn before the crop and scaling, the ellipse moves and scales with the
                // picture.
                QPainter overlay(&source);
                DrawOverlayEllipse(overlay, spot.GetNormalizedRect().ToPixels(source.width(), source.height()));
            }
            // The aspect is that of the whole picture, even when only its crop is drawn into the
            // fitted rectangle.
            const QRect fitted = FitRectToAspectRatio(target, aspect);
            if (!IsFullFieldRect(crop[0], crop[1], crop[2], crop[3]))
                painter.drawImage(fitted, source,
                                  UnitRectToPixels(crop[0], crop[1], crop[2], crop[3], source.width(), source.height()));
            else
                painter.drawImage(fitted, source);
            spotArea_ = fitted;
            // Kept for mouseReleaseEvent, which turns clicks into units with it, and for the next
            // still paint, which leaves this area out of the background fill.
            pictureRect_ = fitted;
            // Centres the 66 pixel wide button over the picture: left 10 with a 300 x 300 picture
            // gives 10 + 150 - 33 = 127.
            PlaceButton(fitted.left() + static_cast<int>(fitted.height() * aspect / 2) - 33);
        } else if (!storedResults_) {
            // No frame yet (the camera has just been asked for its stream, or froze before its
            // first frame): the button is there all the same, or the user has no way to go on.
            PlaceButton(target.center().x() - 33);
        }
    }
    if (viewMode_ != kStill && !imageName_.empty()) {
        painter.setFont(captionFont_);
        painter.setPen(Qt::black);
        painter.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::fromStdU16String(imageName_));
    }
}

void CCameraView::PlaceButton(int x) {
    if (x != g_lastButtonX) {
        button_->move(x, 2);
        g_lastButtonX = x;
    } else if (button_->x() != x) {
        // Another view may have stored the same x in the shared value while this view's button is
        // still elsewhere, so the button's own position is compared as well.
        button_->move(x, 2);
    }
    button_->show();
}

// Brings the mode's spot option in line with the collimation and saves the mode. The option is
// switched on only if one of positions 1 to 7 has a collimator, and then the camera is switched on
// too if it was off. The button refresh runs even without a mode.
void CCameraView::ApplySpotOption() {
    QelPtr<QelMode> mode = context_.CurrentMode();
    if (mode) {
        if (!page::Collimated(mode.Get())) {
            mode->SetSpotOption(false);
        } else {
            QelSystem* system = context_.system;
            bool found = false;
            // Stops at the first position whose record can be read and names a collimator.
            for (int p = 1; p <= 7 && system && !found; ++p) {
                QelPositionRecord record;
                found = system->GetPositionRecord(p, &record) && record.collimator;
            }
            if (found && SUCCEEDED(mode->SetSpotOption(true)) && system &&
                system->GetSystemValue(keys::SystemCameraOn) == 0) {
                system->SetSystemValue(keys::SystemCameraOn, 1);
                if (hooks_.applyCameraSettings) hooks_.applyCameraSettings();
            }
        }
        mode->Save();
    }
    if (hooks_.refreshCameraButton) hooks_.refreshCameraButton();
}

// A click beside the picture but within the click area toggles between live and still. A click on
// the picture moves the spot, but only in a still and with measurement control.
void CCameraView::mouseReleaseEvent(QMouseEvent* event) {
    if (storedResults_) return QWidget::mouseReleaseEvent(event);
    const QRect clickArea = rect().adjusted(20, 40, -20, -20);
    const QPoint p = event->position().toPoint();
    if (!clickArea.contains(p)) return QWidget::mouseReleaseEvent(event);
    if (!pictureRect_.contains(p)) {
        OnLiveStill();
        return QWidget::mouseReleaseEvent(event);
    }
    if (viewMode_ != kStill || !context_.SystemMeasurementControl()) return QWidget::mouseReleaseEvent(event);
    QelPtr<QelMode> mode = context_.CurrentMode();
    if (mode && !page::Collimated(mode.Get())) {
        std::u16string question;
        // When the mode refuses the change, it supplies the question. The click ends here whatever
        // the answer, and yes only opens the setup page if that hook is set, so the spot does not
        // move.
        if (!mode->ConfirmSpotChange(question)) {
            if (plat::gui::MessageBox(this, question, u"", plat::gui::MB_YESNO) == plat::gui::IDYES &&
                hooks_.openSetupPage)
                hooks_.openSetupPage(3, 5);
            return;
        }
    }
    ApplySpotOption();
    // The click's point in spot units of the picture.
    const QPoint unit = PercentOfPoint(p, pictureRect_);
    const bool collimated = page::Collimated(mode.Get());
    const int scale = collimated ? 3 : 1;
    if (QelSystem* system = context_.system) {
        int kind = 0, size[2] = {0, 0}, offset[2] = {0, 0};
        // Read first so that writing the cursor back changes only its offset and keeps its kind
        // and size.
        system->GetCameraCursor(&kind, size, offset, 0);
        offset[0] = unit.x();
        offset[1] = unit.y();
        system->SetCameraCursor(kind, size, offset);
        // Updated directly, so the repaint shows the ellipse at its new place without freezing
        // again.
        stillSpot_ = SpotOfCursor(size[0], size[1], offset[0], offset[1], collimated);
        if (QelPtr<QelCamera> camera = context_.Camera())
            camera->SetSpot(!storedResults_, offset[0] * scale, offset[1] * scale, size[0], size[1]);
    }
    // Makes the next paint outside still mode fetch the named picture again.
    imageLoaded_ = false;
    update();
    QWidget::mouseReleaseEvent(event);
}

// The subscription is made in OnInitialUpdate, not in the constructor, so a view built without
// this function must have it called separately.
CCameraView* CreateCameraView(const PageContext& context, QWidget* parent, int storedResults) {
    auto* view = new CCameraView(context, storedResults, parent);
    plat::gui::SetControlId(view, CCameraView::kViewId);
    view->OnInitialUpdate();
    return view;
}

namespace {
std::mutex g_switchesLock;
std::map<int, std::function<void(bool)>> g_switches;
int g_nextSwitch = 1;
} // namespace

// Returns the handle that RemoveCameraFrameProcessing needs. Handles count up from 1 and are not
// used again after removal.
int AddCameraFrameProcessing(std::function<void(bool)> onOff) {
    std::lock_guard lock(g_switchesLock);
    g_switches[g_nextSwitch] = std::move(onOff);
    return g_nextSwitch++;
}

void RemoveCameraFrameProcessing(int handle) {
    std::lock_guard lock(g_switchesLock);
    g_switches.erase(handle);
}

// The callbacks are copied under the lock and run after it is released, because the mutex is not
// recursive and a callback that adds or removes an entry would otherwise block itself. They run in
// the order they were added, and one removed after the copy still gets this call.
void SetCameraFrameProcessing(bool on) {
    std::vector<std::function<void(bool)>> calls;
    {
        std::lock_guard lock(g_switchesLock);
        for (auto& [handle, call] : g_switches) calls.push_back(call);
    }
    for (auto& call : calls) call(on);
}
