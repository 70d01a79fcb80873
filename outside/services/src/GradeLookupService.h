// The lookup service: finds a grade's record by name in the grade libraries in use, with its
// nominal composition as one line. The records are read when the libraries in use change and on
// Reload; a record handed out stays valid while the service lives.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "calc/GradeResult.h"
#include "interfaces/QelGradeLibraryManager.h"
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class GradeLookupService final : public ServiceObject<QelLookupService> {
public:
    explicit GradeLookupService(ServiceContextPtr context);

    const QelGradeRecord* FindGrade(const char16_t* name) override;
    plat::HRESULT Reload() override;

    // "Cr 16.00-18.00  Ni 10.00-14.00 ...", in the record's order (by atomic number); the
    // balance element, the one whose maximum is 100 (99.99 or more), reads "Fe Ост.".
    static std::u16string CompositionText(const std::vector<GradeElementRange>& ranges);

private:
    ~GradeLookupService() override = default;
    // The libraries in use and their settings folder; false without the grade-library manager.
    bool LibrariesInUse(std::vector<std::u16string>& names, std::u16string& folder);
    void LoadLocked(const std::vector<std::u16string>& names, const std::u16string& folder);

    ServiceContextPtr context_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::vector<std::u16string> names_;
    std::u16string folder_;
    std::string signature_;
    // Every record ever handed out (a reload adds only records that changed).
    std::deque<QelGradeRecord> records_;
    std::multimap<std::u16string, const QelGradeRecord*> byPath_;
    // The current records by lower-case name.
    std::map<std::u16string, const QelGradeRecord*> byName_;
};
