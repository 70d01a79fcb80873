// The trend templates and trend result filters of the system service: kept in memory, stored in
// the settings database as one text on Commit, read back when the service first hands them out.
// A built-in template and a built-in filter are always there and cannot be deleted.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelTrend.h"
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TrendSetup : public std::enable_shared_from_this<TrendSetup> {
public:
    static constexpr const char16_t* kBuiltInTemplate = u"Default";
    static constexpr const char16_t* kBuiltInFilter = u"All Results";
    static constexpr int kNone = -1;

    // Where the setup lives: the stored text (empty: none yet), its write, and parameter queries of
    // the results database.
    struct Storage {
        std::function<std::u16string()> read;
        std::function<void(const std::u16string&)> write;
        std::function<bool(const char16_t* sql, const std::vector<std::u16string>& parameters, QelRecordSet** out)>
            query;
    };
    struct Filter {
        int id = 0;
        std::u16string name;
        bool builtIn = false;
        std::vector<std::pair<std::u16string, std::u16string>> values;
    };
    struct Template {
        int id = 0;
        std::u16string name;
        bool builtIn = false;
        int xAxis = 0;
        std::vector<std::u16string> elements;
        int filter = kNone;
    };

    static std::shared_ptr<TrendSetup> Make(Storage storage);

    QelTrendTemplateSet* TemplateSet();
    QelTrendFilterSet* FilterSet();
    // Objects keep their identity: the same filter or template gives the same object each time.
    QelTrendFilter* FilterObject(int id);
    QelTrendTemplate* TemplateObject(int id);

    // Everything below locks the setup.
    std::vector<int> FilterIds();
    std::vector<int> TemplateIds();
    bool ReadFilter(int id, Filter& out);
    bool ReadTemplate(int id, Template& out);
    bool UpdateFilter(int id, const std::function<void(Filter&)>& change);
    bool UpdateTemplate(int id, const std::function<void(Template&)>& change);
    int CreateFilter(const std::u16string& name);
    int CreateTemplate(const std::u16string& name);
    // E_ACCESSDENIED for a built-in one, QEL_E_NOT_FOUND for an unknown one.
    plat::HRESULT DeleteFilter(int id);
    plat::HRESULT DeleteTemplate(int id);
    int Active();
    void SetActive(int id);
    void Commit();
    // The stored results of a filter's values (see QelTrendFilter::QueryResults).
    plat::HRESULT Query(int filterId, QelRecordSet** out);

    // The SQL and its parameters for a filter's values; E_INVALIDARG when a value does not read.
    static plat::HRESULT QuerySql(const std::vector<std::pair<std::u16string, std::u16string>>& values,
                                  std::u16string& sql, std::vector<std::u16string>& parameters);
    // "2015/05/05 23:59:59" (time optional, fields unpadded) into the stored form; false when it is no date.
    static bool StoredTime(const std::u16string& text, bool end, std::u16string& out);

private:
    explicit TrendSetup(Storage storage) : storage_(std::move(storage)) {}
    void LoadLocked();
    std::u16string SerializeLocked() const;
    Filter* FindFilterLocked(int id);
    Template* FindTemplateLocked(int id);

    Storage storage_;
    std::mutex mutex_;
    std::vector<Filter> filters_;
    std::vector<Template> templates_;
    int active_ = kNone;
    int nextId_ = 1;
    std::map<int, QelPtr<QelTrendFilter>> filterObjects_;
    std::map<int, QelPtr<QelTrendTemplate>> templateObjects_;
    QelPtr<QelTrendTemplateSet> templateSet_;
    QelPtr<QelTrendFilterSet> filterSet_;
};
