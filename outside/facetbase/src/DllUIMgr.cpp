// Re-runs of stored tests: the stored spectra of every beam through the test's method, as the
// measurement computed them, stored as a new result.
#include "facetbase/DllUIMgr.h"
#include "calc/CalculationModule.h"
#include "calc/EnergyScaleCorrection.h"
#include "calc/GradeMatch.h"
#include "calc/MeasuredRows.h"
#include "calc/RegressionConfig.h"
#include "common/Folders.h"
#include "facetbase/RegressionDlg.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "interfaces/QelMeasurementEngine.h"
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

// Beams a stored test can have; spectra are kept by beam index from 0.
constexpr int kMaxBeams = 8;

template <typename T>
QelPtr<T> Create(const char16_t* id) {
    QelObject* created = nullptr;
    if (plat::Failed(QelCreateObjectClient(id, &created)) || !created) return {};
    return QelPtr<T>::Adopt(static_cast<T*>(created));
}

// The newest stored result of that display name; -1 when none.
int RecordOf(QelSystem& system, const std::u16string& displayName) {
    if (displayName.empty()) return -1;
    QelPtr<QelRecordSet> rows;
    if (!system.QueryDatabaseWithParameters(
            1, u"SELECT ID FROM AnalysisResults WHERE DisplayName = ?1 ORDER BY ID DESC LIMIT 1", {displayName},
            rows.Out()) ||
        !rows || rows->GetRowCount() < 1)
        return -1;
    plat::Variant id;
    if (plat::Failed(rows->GetCell(0, u"ID", &id))) return -1;
    if (id.vt == plat::VT_I4) return id.lVal;
    if (id.vt == plat::VT_I8 && id.llVal > 0 && id.llVal < 0x7FFFFFFF) return static_cast<int>(id.llVal);
    return -1;
}

CalcSpectrum ToCalc(QelSpectrumData& s) {
    CalcSpectrum c;
    const std::uint32_t* counts = s.GetCounts();
    if (counts) c.counts.assign(counts, counts + s.GetChannelCount());
    c.offsetKeV = s.GetEnergyOffset();
    c.gainKeV = s.GetEnergyGain();
    c.liveTimeSeconds = s.GetLiveTime();
    return c;
}

// The mode's grade-match limit and its nSigma (indexed values 27 and 28), as the measurement
// reads them, and the values it uses while none is set.
constexpr int kMatchLimitIndex = 27;
constexpr int kMatchSigmaIndex = 28;
constexpr double kDefaultMatchLimit = 3.0;
constexpr double kDefaultMatchSigma = 2.0;

double IndexedReal(QelMode* mode, int index, double fallback) {
    plat::Variant value;
    value.vt = plat::VT_R8;
    if (!mode || plat::Failed(mode->GetIndexedValue(index, &value)) || value.vt != plat::VT_R8) return fallback;
    return value.dblVal;
}

// The best grades of the libraries in use within the mode's match limit, as a measurement's alloy
// result carries them: a re-run of a test that matched nothing matches nothing.
void MatchGrades(const std::vector<ElementConcentration>& concentrations, QelMode* mode, QelAnalysisResult& result) {
    auto manager = Create<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    QelPtr<QelGradeLibraryList> list;
    if (!manager || plat::Failed(manager->GetGradeLibraries(list.Out())) || !list) return;
    std::vector<std::u16string> names;
    list->GetLibraryNames(names, kLibrariesInUse, kAlloyGradeLibraries);
    if (names.empty()) return;
    const CGradeMatch matcher(plat::ToU16(plat::NativePath(GetSettingsDirectory())), names, false, u"", u"", false);
    const auto best = matcher.BestMatches(concentrations, 3, IndexedReal(mode, kMatchLimitIndex, kDefaultMatchLimit),
                                          IndexedReal(mode, kMatchSigmaIndex, kDefaultMatchSigma));
    for (std::size_t i = 0; i < best.size(); ++i) {
        result.SetMatchGradeName(static_cast<int>(i), best[i].first.c_str());
        result.SetMatchValue(static_cast<int>(i), best[i].second);
    }
}

std::wstring Number(double value) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%.4f", value);
    return text;
}

class Log {
public:
    explicit Log(std::wofstream* stream) : stream_(stream && stream->is_open() ? stream : nullptr) {}
    Log& operator<<(const std::wstring& text) {
        if (stream_) *stream_ << text;
        return *this;
    }
    Log& operator<<(const std::u16string& text) { return *this << ToWide(text); }
    ~Log() {
        if (stream_) stream_->flush();
    }

private:
    std::wofstream* stream_;
};

std::wstring RowText(const ElementResultRow& r) {
    return Number(r.concentration) + L" ± " + Number(r.error) + (r.value == 1 ? L" (< LOD)" : L"");
}

} // namespace

std::wstring ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::u16string FromWide(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const auto c = static_cast<char32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c));
        }
    }
    return out;
}

CDllUIMgr::CDllUIMgr(QelSystem* system, QelModeManager* modes, QWidget* parent)
    : system_(system), modes_(modes), parent_(parent) {}

CDllUIMgr::~CDllUIMgr() = default;

bool CDllUIMgr::ReProcessOneTest(CRegressionConfig* config, const std::wstring& testName, std::wstring& name,
                                 std::wofstream* stream) {
    Log log(stream ? stream : config ? config->m_pLog : nullptr);
    const std::u16string display = FromWide(testName);
    log << L"Пересчет \"" << display << L"\"\n";
    if (!system_) return false;
    const int record = RecordOf(*system_, display);
    auto old = Create<QelAnalysisResult>(kQelAnalysisResultId);
    if (record < 0 || !old || plat::Failed(system_->LoadResult(record, old.Get()))) {
        log << L"  тест не найден\n";
        return false;
    }
    QelPtr<QelMode> mode;
    if (modes_) modes_->GetMode(mode.Out(), old->GetModeId());
    if (!mode) old->GetMode(mode.Out());

    // The stored spectra in beam order, every measured beam quantified together, as measured.
    // A stored beam the mode has not enabled is no beam of its method.
    std::vector<QelPtr<QelSpectrumData>> spectra;
    std::vector<CCalculationModule::MeasuredBeam> measured;
    std::vector<int> beamNumbers;
    bool known = true;
    for (int b = 0; b < kMaxBeams; ++b) {
        auto s = Create<QelSpectrumData>(kQelSpectrumDataId);
        if (!s || !system_->LoadResultSpectrum(display.c_str(), b, s.Get())) continue;
        const int beam = CCalculationModule::BeamIndexOf(mode.Get(), b + 1);
        known = known && beam >= 0;
        measured.push_back({beam, ToCalc(*s.Get())});
        beamNumbers.push_back(b + 1);
        spectra.push_back(s);
    }
    if (spectra.empty()) {
        log << L"  нет спектров\n";
        return false;
    }
    // The test's own method (its factors, routines, element configuration and user factors, as
    // the mode's file keeps them) calculates every stored beam together through the measuring
    // system, as the test did.
    auto engine = Create<QelEngine>(kQelEngineId);
    // The measuring system calculates the beams: it is there before the method is read.
    const auto measuring = Create<QelMeasurementEngine>(kQelMeasurementEngineId);
    CCalculationModule calculation;
    if (!known || !mode || !engine || !calculation.LoadMethodOfMode(mode.Get(), plat::ToUtf8(engine->GetMethodFileName(mode.Get())))) {
        log << L"  нет калибровки режима\n";
        return false;
    }
    // The spectra are corrected as the live test corrected them, with the mode's settings of now.
    std::vector<CEnergyScaleCorrection::TestBeam> toCorrect;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const QelBeamRecord* beam = mode->GetBeam(beamNumbers[i]);
        toCorrect.push_back({&measured[i].spectrum, spectra[i]->GetRealTime(), beam ? beam->kV : 0.0});
    }
    const std::vector<PeakCorrectionOutcome> peaks = CEnergyScaleCorrection::CorrectTest(calculation, mode.Get(), toCorrect);
    for (const PeakCorrectionOutcome& outcome : peaks)
        for (const std::string& line : outcome.JournalLines()) log << L"  " << plat::FromUtf8(line) << L"\n";
    std::vector<ElementConcentration> concentrations;
    std::vector<std::size_t> beamOf;
    std::string calcError;
    if (!calculation.QuantifyTest(measured, concentrations, &beamOf, calcError)) {
        log << L"  ошибка расчёта: " << plat::FromUtf8(calcError) << L"\n";
        return false;
    }
    std::vector<int> calcBeams;
    for (std::size_t b : beamOf) calcBeams.push_back(measured[b].beam);
    calculation.ApplyUserFactors(*mode.Get(), system_->GetSystemValue(5013) != 0, calcBeams, concentrations);
    std::vector<ElementResultRow> rows;
    std::vector<double> limits;
    MeasuredRows(concentrations, mode->GetAlMode(0), mode->GetUnitIndex() == 1 ? 1.0e6 : 100.0, rows, limits);

    // The stored rows, by element, beside the new ones.
    std::map<int, ElementResultRow> before;
    QelPtr<QelElementList> oldRows;
    if (plat::Succeeded(old->GetElementList(oldRows.Out())) && oldRows && oldRows->GetRows())
        for (int i = 0; i < oldRows->GetRowCount(); ++i)
            before[oldRows->GetRows()[i].atomicNumber] = oldRows->GetRows()[i];
    for (const ElementResultRow& r : rows) {
        log << L"  " << std::u16string(r.symbol) << L"\t";
        if (auto it = before.find(r.atomicNumber); it != before.end()) log << RowText(it->second);
        log << L"\t-> " << RowText(r) << L"\n";
    }

    if (config && !config->m_bStoreResults) {
        name = testName;
        return true;
    }
    auto rerun = Create<QelAnalysisResult>(kQelAnalysisResultId);
    if (!rerun) return false;
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    plat::BSTR method = nullptr;
    old->GetMethodName(&method);
    rerun->SetName(0, old->GetName().c_str());
    rerun->SetIdentity(old->GetModeId(), old->GetModeName().c_str(), method ? method : u"", u"", 0, now);
    plat::SysFreeString(method);
    // The mode's peak policy, as on the live test. A check it asks for is needed only when the
    // check standing passed before the test was measured: one passed since has seen the detector
    // after these spectra.
    const PeakPolicyVerdict verdict = PeakPolicyVerdict::Of(PeakCorrectionSettings::Of(*mode.Get()).policy, peaks);
    rerun->SetStatus(verdict.setsStatus ? verdict.status : kResultStatusOk, verdict.setsStatus ? verdict.text.c_str() : u"");
    if (verdict.setsStatus) log << L"  " << verdict.text << L"\n";
    if (verdict.calCheckNeeded && system_->WithdrawStandardization(old->GetTestDate()) == plat::S_OK)
        log << L"  стандартизация снята\n";
    rerun->SetMeasurement(old->GetBeamName().c_str(), old->GetTestTime(), old->GetAnalysisTimeMs(), true);
    rerun->SetElements(rows.data(), static_cast<int>(rows.size()), limits.data());
    for (int i = 0; i < 16; ++i) {
        plat::BSTR label = nullptr;
        old->GetInfoFieldName(i, &label);
        rerun->SetInfoField(i, old->GetInfoFieldValue(i).c_str(), label ? label : u"");
        plat::SysFreeString(label);
    }
    for (auto& s : spectra)
        rerun->AddSpectrum(s.Get());
    if (old->GetModeId() == kModeAlloy || old->GetModeId() == kModeAlloyPlus) MatchGrades(concentrations, mode.Get(), *rerun.Get());
    if (system_->StoreResult(rerun.Get()) < 0) {
        log << L"  не сохранен\n";
        return false;
    }
    const std::u16string stored = rerun->GetDisplayName();
    for (auto& s : spectra)
        s->SetNames(stored.c_str(), s->GetLabel().c_str());
    log << L"  сохранен как \"" << stored << L"\"\n";
    name = ToWide(stored);
    return true;
}

bool CDllUIMgr::ShowRegressionDlg() {
    if (!system_) return false;
    std::vector<ResultDay> days;
    system_->GetResultDays(days, 0);
    CRegressionDlg dialog(days, parent_);
    if (CRegressionDlg::RunModal(dialog) != QDialog::Accepted || dialog.ChosenDay() < 0) return false;
    const plat::SYSTEMTIME day = dialog.Days()[static_cast<std::size_t>(dialog.ChosenDay())].day;

    // The day's names first: the re-runs store results of their own, today's among them.
    std::vector<std::wstring> names;
    if (system_->OpenDayResults(day, 0) > 0) {
        auto result = Create<QelAnalysisResult>(kQelAnalysisResultId);
        for (int mode = 0; result && system_->FetchDayResult(mode, result.Get(), 0); mode = 3)
            names.push_back(ToWide(result->GetDisplayName()));
    }
    // A series compares: storing each re-run would put a second copy of the whole day beside it.
    CRegressionConfig config(GetReRunDirectory(), 95, 0, false);
    wchar_t file[64];
    std::swprintf(file, 64, L"\\Regression-%04u-%02u-%02u.txt", unsigned{day.wYear}, unsigned{day.wMonth},
                  unsigned{day.wDay});
    seriesLog_ = config.m_strFolder + FromWide(file);
    config.OpenLog(seriesLog_);
    int rerun = 0;
    for (std::size_t i = static_cast<std::size_t>(std::max(config.m_nFirstTest, 0)); i < names.size(); ++i) {
        std::wstring name = names[i];
        if (ReProcessOneTest(&config, names[i], name, nullptr)) ++rerun;
    }
    config.CloseLog();
    seriesCount_ = rerun;
    return rerun > 0;
}
