/*
 * Turns the state of a calibration run into what is shown for it: a progress number, status texts,
 * button looks and the reaction to a status word. Nothing is kept between calls, so results depend
 * on the arguments and on the texts the context returns. The button looks start from fixed colour
 * sets, and With puts the caption into a copy.
 */
#include "factory/FactoryCalibrateRules.h"
#include "pages/PageContext.h"
#include "platform/Text.h"

namespace faccal {

// A step spans 100 units, split evenly among its repeats. Step 1, repeat 1 of 2 at 40 percent
// gives 100 + 50 + 20 = 170. A repeat count of zero or less counts as 1, which avoids dividing by
// zero.
int AcquireProgress(int stepIndex, int repeatIndex, int repeatCount, int percent) {
    const int share = 100 / (repeatCount <= 0 ? 1 : repeatCount);
    return stepIndex * 100 + repeatIndex * share + percent * share / 100;
}

int IterationCount(int selection, int mode) {
    if (selection > 0) return selection;
    switch (mode) {
    case 7:
    case 11:
    case 14:
    case 26:
    case 28:
        return 2;
    default:
        return 5;
    }
}

std::u16string AcquireStatusLine(const PageContext& context, int stepIndex, int queueLength, int repeatIndex,
                                 int repeatCount) {
    if (repeatCount <= 1) return u" " + plat::Format(context.String(580).c_str(), stepIndex + 1, queueLength);
    return u" " + plat::Format(context.String(792).c_str(), repeatIndex + 1, repeatCount, stepIndex + 1, queueLength);
}

std::u16string BeamSummary(const std::vector<int>& beamNumbers) {
    const int count = static_cast<int>(beamNumbers.size());
    std::u16string text = plat::Format(u"Testing %i Beam%s (", count, count > 1 ? u"s" : u"");
    for (std::size_t i = 0; i < beamNumbers.size(); ++i)
        text += (i ? u" " : u"") + plat::Format(u"B%i", beamNumbers[i]);
    return text + u")";
}

namespace {
const ButtonLook kRunning{{}, {0x858FDB, 0x0119DC, 0xFFFFFF}, {0x0119DC, 0x858FDB, 0x000000}};
const ButtonLook kBlue{{}, {0xA66960, 0x83453B, 0xFFFFFF}, {0xA66960, 0xE6D4D2, 0x000000}};
const ButtonLook kGreen{{}, {0xAACAAA, 0x439343, 0xFFFFFF}, {0x439343, 0xAACAAA, 0x000000}};

ButtonLook With(ButtonLook look, std::u16string caption) {
    look.caption = std::move(caption);
    return look;
}
}  // namespace

ButtonLook SetFactorsLook(const PageContext& context, bool calculating) {
    if (calculating) return With(kRunning, context.String(260) + u" " + context.String(583));
    return With(kBlue, context.String(583));
}

ButtonLook AcquireLook(const PageContext& context, bool acquiring, bool allBeams) {
    if (acquiring) return With(kRunning, context.String(579));
    return With(kGreen, context.String(allBeams ? 576 : 575));
}

ButtonLook RecoveryLook(const PageContext&) { return With(kBlue, u"Режим восстановления"); }

// A kind other than 1 leaves the reaction at its defaults. When both bits are set during an
// acquisition, stopped wins over completed, and progress is hidden because the complete bit is
// set.
StatusReaction ReactToStatus(int kind, unsigned statusWord, bool acquiring) {
    StatusReaction r;
    if (kind != 1) return r;
    const bool complete = (statusWord & kAcquisitionCompleteBit) != 0;
    r.showProgress = !(acquiring && complete);
    if (acquiring && (statusWord & kAcquisitionStoppedBit))
        r.stopped = true;
    else if (acquiring && complete)
        r.completed = true;
    return r;
}

}  // namespace faccal
