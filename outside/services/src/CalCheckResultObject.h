// The result of a calibration check: posted as its own event and stored with the results.
#pragma once
#include "EventObject.h"
#include "interfaces/QelCalCheckResult.h"
#include <mutex>

// Carries the outcome of one calibration check from the code that measured it to its readers.
// SetValues replaces all fields in one locked step, and each getter locks for a single copy. Two
// getter calls around a SetValues can therefore return values of different checks, so fill the
// object before sharing it. Until then the numbers are zero and the texts empty.
class CalCheckResultObject final : public EventObject<QelCalCheckResult> {
public:
    CalCheckResultObject() : EventObject(kQelCalCheckResultId) {}

    int GetStatus() override {
        std::lock_guard lock(lock_);
        return status_;
    }
    double GetCountRate() override {
        std::lock_guard lock(lock_);
        return countRate_;
    }
    std::int16_t GetResolution() override {
        std::lock_guard lock(lock_);
        return resolution_;
    }
    // The caller receives a newly allocated string and must free it.
    plat::HRESULT GetTestId(plat::BSTR* out) override {
        if (!out) return plat::E_POINTER;
        std::lock_guard lock(lock_);
        *out = plat::SysAllocString(testId_.c_str());
        return plat::S_OK;
    }
    std::u16string GetName() override {
        std::lock_guard lock(lock_);
        return name_;
    }
    plat::SYSTEMTIME GetTestDate() override {
        std::lock_guard lock(lock_);
        return date_;
    }
    // Null texts are stored as empty, which keeps GetTestId and GetName free of a null case.
    void SetValues(int status, double countRate, std::int16_t resolutionEv, const char16_t* testId,
                   const char16_t* name, const plat::SYSTEMTIME& testDate) override {
        std::lock_guard lock(lock_);
        status_ = status;
        countRate_ = countRate;
        resolution_ = resolutionEv;
        testId_ = testId ? testId : u"";
        name_ = name ? name : u"";
        date_ = testDate;
    }

private:
    std::mutex lock_;
    int status_ = 0;
    double countRate_ = 0.0;
    std::int16_t resolution_ = 0;
    std::u16string testId_, name_;
    plat::SYSTEMTIME date_{};
};
