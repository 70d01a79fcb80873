// Trend templates and filters: the objects handed out, their storage and the filters' queries.
#include "TrendSetup.h"
#include "NamedValueSet.h"
#include "ResultStore.h"
#include "ServiceObject.h"
#include "VariantList.h"
#include "interfaces/QelNamedItem.h"
#include "interfaces/QelResults.h"
#include "platform/Text.h"
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <new>

namespace {

using Setup = std::weak_ptr<TrendSetup>;

// Keeps trend templates and filters in memory, hands out reference-counted objects for them and
// turns a filter into an SQL query with bound values. The objects hold just an ID and a weak
// pointer to the setup, so they look the record up on each call and report an error once it is
// gone. One mutex guards the setup's lists; methods ending in Locked expect the caller to hold it.
// Make loads the stored JSON, and edits stay in memory until Commit writes them back.
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// The named-item face of a template or filter: reads and renames it in the setup.
class TrendNamedItem final : public ServiceObject<QelNamedItem> {
public:
    TrendNamedItem(Setup setup, int id, bool isTemplate)
        : ServiceObject(kQelNamedItemId), setup_(std::move(setup)), id_(id), isTemplate_(isTemplate) {}
    plat::HRESULT GetName(plat::BSTR* out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        // The shared pointer keeps the setup alive to the end of the call, even if its owner lets
        // go meanwhile.
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        std::u16string name;
        if (isTemplate_) {
            // Works on a copy of the record, so the name is turned into a BSTR without holding the
            // setup's lock.
            TrendSetup::Template t;
            if (!setup->ReadTemplate(id_, t)) return QEL_E_NOT_FOUND;
            name = t.name;
        } else {
            TrendSetup::Filter f;
            if (!setup->ReadFilter(id_, f)) return QEL_E_NOT_FOUND;
            name = f.name;
        }
        *out = plat::SysAllocString(name.c_str());
        return plat::S_OK;
    }
    plat::HRESULT SetName(const char16_t* name) override {
        const auto setup = setup_.lock();
        if (!setup || !name) return plat::E_FAIL;
        // Renames only the record in memory; the new name is stored with the next Commit.
        const bool found = isTemplate_ ? setup->UpdateTemplate(id_, [&](TrendSetup::Template& t) { t.name = name; })
                                       : setup->UpdateFilter(id_, [&](TrendSetup::Filter& f) { f.name = name; });
        return found ? plat::S_OK : QEL_E_NOT_FOUND;
    }

private:
    Setup setup_;
    int id_;
    bool isTemplate_;
};

// Common base of the filter and template objects. It holds what is needed to find the record, and
// isTemplate_ tells the named-item face which of the two lists to search.
template <typename Interface> class TrendItem : public ServiceObject<Interface> {
public:
    TrendItem(const char16_t* classId, Setup setup, int id, bool isTemplate)
        : ServiceObject<Interface>(classId), setup_(std::move(setup)), id_(id), isTemplate_(isTemplate) {}
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        // Only the named-item interface is answered here. Each successful call makes a new object,
        // whose first reference belongs to the caller.
        if (!(iid == kQelNamedItemIid)) return plat::E_NOINTERFACE;
        // The nothrow form lets a lack of memory be returned as a result code instead of an
        // exception crossing the interface.
        QelNamedItem* item = new (std::nothrow) TrendNamedItem(setup_, id_, isTemplate_);
        if (!item) return plat::E_OUTOFMEMORY;
        *out = item;
        return plat::S_OK;
    }
    int Id() const { return id_; }

protected:
    Setup setup_;
    int id_;
    bool isTemplate_;
};

class TrendFilterObject final : public TrendItem<QelTrendFilter> {
public:
    TrendFilterObject(Setup setup, int id) : TrendItem(kQelTrendFilterId, std::move(setup), id, false) {}
    // Fills a new set from a copy of the record, so editing that set changes nothing until it is
    // passed to SetValues.
    plat::HRESULT GetValues(QelNamedValueSet** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        const auto setup = setup_.lock();
        TrendSetup::Filter f;
        if (!setup || !setup->ReadFilter(id_, f)) return QEL_E_NOT_FOUND;
        auto* set = new (std::nothrow) NamedValueSet();
        if (!set) return plat::E_OUTOFMEMORY;
        for (const auto& [name, value] : f.values) set->Add(name.c_str(), plat::Variant::FromString(value));
        *out = set;
        return plat::S_OK;
    }
    // Replaces the filter's values as a whole: a known name missing from the set loses its old
    // value. Names outside the fixed list are dropped without an error.
    plat::HRESULT SetValues(QelNamedValueSet* values) override {
        if (!values) return plat::E_POINTER;
        // Only names this filter knows can be read back from a set.
        std::vector<std::pair<std::u16string, std::u16string>> copied;
        std::vector<std::u16string> names = {u"Mode", u"StartDate", u"EndDate", u"StartDateID", u"EndDateID"};
        for (int k = 1; k <= 8; ++k) names.push_back(plat::Format(u"Info%d", k));
        for (const std::u16string& name : names) {
            plat::Variant v;
            std::u16string text;
            // A value that is absent or has no text form is skipped, and the rest are still taken.
            if (values->GetValue(name.c_str(), &v) >= 0 && v.ToString(text)) copied.emplace_back(name, text);
        }
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        return setup->UpdateFilter(id_, [&](TrendSetup::Filter& f) { f.values = copied; }) ? plat::S_OK
                                                                                           : QEL_E_NOT_FOUND;
    }
    plat::HRESULT QueryResults(QelRecordSet** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        const auto setup = setup_.lock();
        return setup ? setup->Query(id_, out) : plat::E_FAIL;
    }
};

// Declared early because the template class uses it, while its body needs both object classes to
// be complete for the casts.
int IdOf(QelObject* object, const char16_t* classId);

class TrendTemplateObject final : public TrendItem<QelTrendTemplate> {
public:
    TrendTemplateObject(Setup setup, int id) : TrendItem(kQelTrendTemplateId, std::move(setup), id, true) {}
    int GetXAxis() override {
        TrendSetup::Template t;
        const auto setup = setup_.lock();
        return setup && setup->ReadTemplate(id_, t) ? t.xAxis : 0;
    }
    plat::HRESULT SetXAxis(int axis) override {
        // LoadLocked clamps stored axes to the same 0 to 8; the two ranges must be changed
        // together.
        if (axis < 0 || axis > 8) return plat::E_INVALIDARG;
        return Change([&](TrendSetup::Template& t) { t.xAxis = axis; });
    }
    plat::HRESULT GetElements(QelCollection** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        TrendSetup::Template t;
        const auto setup = setup_.lock();
        if (!setup || !setup->ReadTemplate(id_, t)) return QEL_E_NOT_FOUND;
        auto* list = new (std::nothrow) VariantList();
        if (!list) return plat::E_OUTOFMEMORY;
        for (const std::u16string& e : t.elements) list->Add(plat::Variant::FromString(e));
        *out = list;
        return plat::S_OK;
    }
    // Replaces the element list, keeping the order given. Entries that are not strings are
    // skipped, so the stored list may be shorter than the one passed in.
    plat::HRESULT SetElements(QelVariantList* elements) override {
        if (!elements) return plat::E_POINTER;
        int n = 0;
        elements->GetCount(&n);
        std::vector<std::u16string> texts;
        for (int i = 0; i < n; ++i) {
            plat::Variant v;
            std::u16string text;
            if (elements->GetItem(i, &v) >= 0 && v.vt == plat::VT_BSTR && v.ToString(text)) texts.push_back(text);
        }
        return Change([&](TrendSetup::Template& t) { t.elements = texts; });
    }
    plat::HRESULT GetResultFilter(QelTrendFilter** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        TrendSetup::Template t;
        const auto setup = setup_.lock();
        if (!setup || !setup->ReadTemplate(id_, t)) return QEL_E_NOT_FOUND;
        // No filter is a normal state, reported as S_FALSE with a null object rather than as an
        // error.
        if (t.filter == TrendSetup::kNone) return plat::S_FALSE;
        *out = setup->FilterObject(t.filter);
        // The filter may have been deleted after the template was copied; FilterObject then gives
        // null.
        return *out ? plat::S_OK : plat::S_FALSE;
    }
    plat::HRESULT SetResultFilter(QelTrendFilter* filter) override {
        // Only a filter of this system's set can be named.
        const int id = IdOf(filter, kQelTrendFilterId);
        // Null is a valid argument that clears the filter. Both null and a foreign object give
        // kNone, so the pointer itself has to be tested to tell them apart.
        if (filter && id == TrendSetup::kNone) return plat::E_INVALIDARG;
        return Change([&](TrendSetup::Template& t) { t.filter = id; });
    }

private:
    // A setup that is gone and a template that was deleted both end as QEL_E_NOT_FOUND.
    plat::HRESULT Change(const std::function<void(TrendSetup::Template&)>& change) {
        const auto setup = setup_.lock();
        return setup && setup->UpdateTemplate(id_, change) ? plat::S_OK : QEL_E_NOT_FOUND;
    }
};

// Gives the record ID behind an interface pointer, or kNone for null or an object of another
// class. classId must be the filter's or the template's ID, since whatever is not the filter's is
// cast to a template.
int IdOf(QelObject* object, const char16_t* classId) {
    // The class ID has to be compared before the casts below, because static_cast checks nothing
    // at run time.
    if (!object || !object->GetID() || !plat::EqualsNoCase(object->GetID(), classId)) return TrendSetup::kNone;
    if (plat::EqualsNoCase(classId, kQelTrendFilterId)) return static_cast<TrendFilterObject*>(object)->Id();
    return static_cast<TrendTemplateObject*>(object)->Id();
}

// Builds a collection of objects from IDs. make must return a pointer with a reference for the
// caller, or null.
template <typename Make> plat::HRESULT ListOf(const std::vector<int>& ids, Make make, QelCollection** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    auto* list = new (std::nothrow) VariantList();
    if (!list) return plat::E_OUTOFMEMORY;
    for (int id : ids) {
        QelObject* object = make(id);
        // The IDs were copied earlier and the lock released since, so a record may be gone by now;
        // it is left out of the list.
        if (!object) continue;
        plat::VARIANT v;
        v.vt = plat::VT_UNKNOWN;
        v.punkVal = object;
        list->Add(v);
        // Gives back the reference make took; from here the object lives by the references of the
        // list and the setup.
        object->Release();
    }
    *out = list;
    return plat::S_OK;
}

class TrendFilterSetObject final : public ServiceObject<QelTrendFilterSet> {
public:
    explicit TrendFilterSetObject(Setup setup) : ServiceObject(kQelTrendFilterSetId), setup_(std::move(setup)) {}
    plat::HRESULT GetList(QelCollection** out) override {
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        return ListOf(setup->FilterIds(), [&](int id) { return static_cast<QelObject*>(setup->FilterObject(id)); }, out);
    }
    plat::HRESULT Create(const char16_t* name, QelTrendFilter** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        const auto setup = setup_.lock();
        // A setup that is gone is reported as E_INVALIDARG here, the same as a null or empty name.
        if (!setup || !name || !*name) return plat::E_INVALIDARG;
        *out = setup->FilterObject(setup->CreateFilter(name));
        return *out ? plat::S_OK : plat::E_FAIL;
    }
    plat::HRESULT Delete(QelTrendFilter* filter) override {
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        // Null or an object of another class becomes kNone and ends as QEL_E_NOT_FOUND.
        return setup->DeleteFilter(IdOf(filter, kQelTrendFilterId));
    }
    // Saves the whole setup, templates included, not just the filters.
    plat::HRESULT Commit() override {
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        setup->Commit();
        return plat::S_OK;
    }
    // Gives the filter of the active template, or the built-in filter if that template names none.
    // Without an active template the answer is S_FALSE and null.
    plat::HRESULT GetActiveFilter(QelTrendFilter** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        TrendSetup::Template t;
        if (!setup->ReadTemplate(setup->Active(), t)) return plat::S_FALSE;
        int filter = t.filter;
        // Goes through a copy of the IDs and reads each filter anew, so one deleted meanwhile is
        // passed over.
        if (filter == TrendSetup::kNone)
            for (int id : setup->FilterIds()) {
                TrendSetup::Filter f;
                if (setup->ReadFilter(id, f) && f.builtIn) filter = id;
            }
        *out = setup->FilterObject(filter);
        return *out ? plat::S_OK : plat::S_FALSE;
    }

private:
    Setup setup_;
};

class TrendTemplateSetObject final : public ServiceObject<QelTrendTemplateSet> {
public:
    explicit TrendTemplateSetObject(Setup setup) : ServiceObject(kQelTrendTemplateSetId), setup_(std::move(setup)) {}
    plat::HRESULT GetList(QelCollection** out) override {
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        return ListOf(setup->TemplateIds(), [&](int id) { return static_cast<QelObject*>(setup->TemplateObject(id)); },
                      out);
    }
    plat::HRESULT GetActive(QelTrendTemplate** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        *out = setup->TemplateObject(setup->Active());
        return *out ? plat::S_OK : plat::S_FALSE;
    }
    // Null clears the active template; an object that is not a template is refused.
    plat::HRESULT SetActive(QelTrendTemplate* active) override {
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        const int id = IdOf(active, kQelTrendTemplateId);
        if (active && id == TrendSetup::kNone) return plat::E_INVALIDARG;
        setup->SetActive(id);
        return plat::S_OK;
    }
    plat::HRESULT Create(const char16_t* name, QelTrendTemplate** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        const auto setup = setup_.lock();
        if (!setup || !name || !*name) return plat::E_INVALIDARG;
        *out = setup->TemplateObject(setup->CreateTemplate(name));
        return *out ? plat::S_OK : plat::E_FAIL;
    }
    plat::HRESULT Delete(QelTrendTemplate* trendTemplate) override {
        const auto setup = setup_.lock();
        if (!setup) return plat::E_FAIL;
        return setup->DeleteTemplate(IdOf(trendTemplate, kQelTrendTemplateId));
    }

private:
    Setup setup_;
};

} // namespace

// The setup has to be owned by a shared_ptr before any object is made, because the factories below
// call weak_from_this. Loading takes the lock since LoadLocked expects it held.
std::shared_ptr<TrendSetup> TrendSetup::Make(Storage storage) {
    std::shared_ptr<TrendSetup> setup(new TrendSetup(std::move(storage)));
    std::lock_guard lock(setup->mutex_);
    setup->LoadLocked();
    return setup;
}

QelTrendTemplateSet* TrendSetup::TemplateSet() {
    std::lock_guard lock(mutex_);
    // Made on first use and then kept. The set refers back only weakly; a strong reference would
    // form a cycle in which neither is ever freed.
    if (!templateSet_) templateSet_ = QelPtr<QelTrendTemplateSet>::Adopt(new TrendTemplateSetObject(weak_from_this()));
    // The extra reference is the caller's to release; the setup keeps its own.
    templateSet_->AddRef();
    return templateSet_.Get();
}

QelTrendFilterSet* TrendSetup::FilterSet() {
    std::lock_guard lock(mutex_);
    if (!filterSet_) filterSet_ = QelPtr<QelTrendFilterSet>::Adopt(new TrendFilterSetObject(weak_from_this()));
    filterSet_->AddRef();
    return filterSet_.Get();
}

// Returns the same object for the same ID as long as the record exists, with a reference added for
// the caller, or null for an unknown ID.
QelTrendFilter* TrendSetup::FilterObject(int id) {
    std::lock_guard lock(mutex_);
    // Has to come before the map access, which would otherwise add an empty entry for an ID
    // without a record.
    if (!FindFilterLocked(id)) return nullptr;
    auto& object = filterObjects_[id];
    if (!object) object = QelPtr<QelTrendFilter>::Adopt(new TrendFilterObject(weak_from_this(), id));
    object->AddRef();
    return object.Get();
}

// Works as FilterObject does, with a separate object map for templates.
QelTrendTemplate* TrendSetup::TemplateObject(int id) {
    std::lock_guard lock(mutex_);
    if (!FindTemplateLocked(id)) return nullptr;
    auto& object = templateObjects_[id];
    if (!object) object = QelPtr<QelTrendTemplate>::Adopt(new TrendTemplateObject(weak_from_this(), id));
    object->AddRef();
    return object.Get();
}

// Returns a copy, so callers can go on to lock the setup for each ID. An ID in it may be deleted
// by then.
std::vector<int> TrendSetup::FilterIds() {
    std::lock_guard lock(mutex_);
    std::vector<int> ids;
    for (const Filter& f : filters_) ids.push_back(f.id);
    return ids;
}

std::vector<int> TrendSetup::TemplateIds() {
    std::lock_guard lock(mutex_);
    std::vector<int> ids;
    for (const Template& t : templates_) ids.push_back(t.id);
    return ids;
}

// The pointer goes into the vector itself: it is good only while the lock is held and until
// filters_ is next added to or erased from.
TrendSetup::Filter* TrendSetup::FindFilterLocked(int id) {
    for (Filter& f : filters_)
        if (f.id == id) return &f;
    return nullptr;
}

TrendSetup::Template* TrendSetup::FindTemplateLocked(int id) {
    for (Template& t : templates_)
        if (t.id == id) return &t;
    return nullptr;
}

// Copies the whole record under the lock, so the caller can use it afterwards. If the ID is
// unknown, out keeps its content.
bool TrendSetup::ReadFilter(int id, Filter& out) {
    std::lock_guard lock(mutex_);
    const Filter* f = FindFilterLocked(id);
    if (f) out = *f;
    return f != nullptr;
}

bool TrendSetup::ReadTemplate(int id, Template& out) {
    std::lock_guard lock(mutex_);
    const Template* t = FindTemplateLocked(id);
    if (t) out = *t;
    return t != nullptr;
}

// change runs with the lock held, so it should do no more than edit the record and must not call
// the setup's locking methods.
bool TrendSetup::UpdateFilter(int id, const std::function<void(Filter&)>& change) {
    std::lock_guard lock(mutex_);
    Filter* f = FindFilterLocked(id);
    if (f) change(*f);
    return f != nullptr;
}

bool TrendSetup::UpdateTemplate(int id, const std::function<void(Template&)>& change) {
    std::lock_guard lock(mutex_);
    Template* t = FindTemplateLocked(id);
    if (t) change(*t);
    return t != nullptr;
}

int TrendSetup::CreateFilter(const std::u16string& name) {
    std::lock_guard lock(mutex_);
    Filter f;
    // Filters and templates draw from the same counter, so an ID never stands for one of each.
    // Names need not be unique.
    f.id = nextId_++;
    f.name = name;
    filters_.push_back(f);
    return f.id;
}

int TrendSetup::CreateTemplate(const std::u16string& name) {
    std::lock_guard lock(mutex_);
    Template t;
    t.id = nextId_++;
    t.name = name;
    templates_.push_back(t);
    return t.id;
}

// Built-in filters cannot be deleted. Objects already handed out stay valid for their holders, but
// their calls find no record any more.
plat::HRESULT TrendSetup::DeleteFilter(int id) {
    std::lock_guard lock(mutex_);
    const Filter* f = FindFilterLocked(id);
    if (!f) return QEL_E_NOT_FOUND;
    if (f->builtIn) return plat::E_ACCESSDENIED;
    // No template keeps naming a filter that is gone.
    for (Template& t : templates_)
        if (t.filter == id) t.filter = kNone;
    // The distance from the start of the data turns the pointer into an index, which erase needs
    // as an iterator. f must not be used after this.
    filters_.erase(filters_.begin() + (f - filters_.data()));
    filterObjects_.erase(id);
    return plat::S_OK;
}

plat::HRESULT TrendSetup::DeleteTemplate(int id) {
    std::lock_guard lock(mutex_);
    const Template* t = FindTemplateLocked(id);
    if (!t) return QEL_E_NOT_FOUND;
    if (t->builtIn) return plat::E_ACCESSDENIED;
    // Clears the active ID so that it does not point to a deleted template.
    if (active_ == id) active_ = kNone;
    templates_.erase(templates_.begin() + (t - templates_.data()));
    templateObjects_.erase(id);
    return plat::S_OK;
}

int TrendSetup::Active() {
    std::lock_guard lock(mutex_);
    return active_;
}

void TrendSetup::SetActive(int id) {
    std::lock_guard lock(mutex_);
    // An unknown ID clears the choice instead of keeping the previous one.
    active_ = FindTemplateLocked(id) ? id : kNone;
}

void TrendSetup::Commit() {
    std::u16string text;
    {
        // The text is made under the lock and written after it is released, so slow storage does
        // not block other callers.
        std::lock_guard lock(mutex_);
        text = SerializeLocked();
    }
    if (storage_.write) storage_.write(text);
}

std::u16string TrendSetup::SerializeLocked() const {
    QJsonArray filters, templates;
    for (const Filter& f : filters_) {
        QJsonObject values;
        // A JSON object keeps one value per name and sorts the names, so the order of values may
        // change on reloading. The query joins its conditions with AND, which makes their order
        // irrelevant to the result.
        for (const auto& [name, value] : f.values) values.insert(Q(name), Q(value));
        filters.append(QJsonObject{{"id", f.id}, {"name", Q(f.name)}, {"builtIn", f.builtIn}, {"values", values}});
    }
    for (const Template& t : templates_) {
        QJsonArray elements;
        for (const std::u16string& e : t.elements) elements.append(Q(e));
        templates.append(QJsonObject{{"id", t.id},
                                     {"name", Q(t.name)},
                                     {"builtIn", t.builtIn},
                                     {"xAxis", t.xAxis},
                                     {"elements", elements},
                                     {"filter", t.filter}});
    }
    // nextId is stored as well, so that the ID of a deleted last record is not given out again
    // after a restart.
    const QJsonObject root{{"filters", filters}, {"templates", templates}, {"active", active_}, {"nextId", nextId_}};
    return U(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

// Rebuilds the lists from the stored text, skipping bad records, then makes sure a built-in filter
// and template exist. Filters come first because the templates are checked against them.
void TrendSetup::LoadLocked() {
    const std::u16string text = storage_.read ? storage_.read() : std::u16string();
    // Empty or malformed text gives an empty object; the loops then find nothing and only the
    // built-in records are created.
    const QJsonObject root = QJsonDocument::fromJson(Q(text).toUtf8()).object();
    for (const QJsonValue& v : root.value("filters").toArray()) {
        const QJsonObject o = v.toObject();
        Filter f;
        f.id = o.value("id").toInt();
        f.name = U(o.value("name").toString());
        f.builtIn = o.value("builtIn").toBool();
        const QJsonObject values = o.value("values").toObject();
        for (auto it = values.begin(); it != values.end(); ++it) f.values.emplace_back(U(it.key()), U(it.value().toString()));
        // Drops records with no positive ID, no name, or an ID already taken; of two with the same
        // ID the first is kept.
        if (f.id > 0 && !f.name.empty() && !FindFilterLocked(f.id)) filters_.push_back(f);
    }
    for (const QJsonValue& v : root.value("templates").toArray()) {
        const QJsonObject o = v.toObject();
        Template t;
        t.id = o.value("id").toInt();
        t.name = U(o.value("name").toString());
        t.builtIn = o.value("builtIn").toBool();
        t.xAxis = std::clamp(o.value("xAxis").toInt(), 0, 8);
        for (const QJsonValue& e : o.value("elements").toArray()) t.elements.push_back(U(e.toString()));
        t.filter = o.value("filter").toInt(kNone);
        // A template that names a missing filter is kept, but without a filter.
        if (!FindFilterLocked(t.filter)) t.filter = kNone;
        // Checks the filters too, since both kinds share one range of IDs.
        if (t.id > 0 && !t.name.empty() && !FindFilterLocked(t.id) && !FindTemplateLocked(t.id)) templates_.push_back(t);
    }
    // The next ID ends up above every loaded one, even if the stored counter is too low. IDs 3 and
    // 7 with a stored 5 give 8; with a stored 12 they give 12.
    for (const Filter& f : filters_) nextId_ = std::max(nextId_, f.id + 1);
    for (const Template& t : templates_) nextId_ = std::max(nextId_, t.id + 1);
    nextId_ = std::max(nextId_, root.value("nextId").toInt(1));
    // The built-in filter passes every test; the built-in template plots three alloy elements.
    const auto builtIn = [](const auto& list) {
        return std::any_of(list.begin(), list.end(), [](const auto& item) { return item.builtIn; });
    };
    // Found by the flag, not the name, so a renamed built-in filter is not created a second time.
    // It takes its ID only now, after the counter has passed the loaded IDs.
    if (!builtIn(filters_)) {
        Filter f;
        f.id = nextId_++;
        f.name = kBuiltInFilter;
        f.builtIn = true;
        filters_.insert(filters_.begin(), f);
    }
    if (!builtIn(templates_)) {
        Template t;
        t.id = nextId_++;
        t.name = kBuiltInTemplate;
        t.builtIn = true;
        t.elements = {u"Fe", u"Cr", u"Ni"};
        templates_.insert(templates_.begin(), t);
    }
    // Checked last, when the template list is complete; an active ID without a template becomes
    // kNone.
    active_ = FindTemplateLocked(root.value("active").toInt(kNone)) ? root.value("active").toInt() : kNone;
}

// Accepts a date with slashes, alone or followed by hours, minutes and seconds, and converts it to
// the form the result store uses. On failure out is left alone.
bool TrendSetup::StoredTime(const std::u16string& text, bool end, std::u16string& out) {
    const std::string s = plat::ToUtf8(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
    // %n records how many characters were read and is not counted in n. A full-width date alone
    // gives n = 3 and used = 10; with a time, n = 6 and used = 19.
    const int n = std::sscanf(s.c_str(), "%4d/%2d/%2d%n %2d:%2d:%2d%n", &y, &mo, &d, &used, &h, &mi, &sec, &used);
    // Other counts mean a partly given time, such as hours and minutes without seconds. Comparing
    // used with the size rejects text left over at the end.
    if ((n != 3 && n != 6) || used != static_cast<int>(s.size())) return false;
    // QDate knows the month lengths and leap years, so 30 February is refused; the time fields are
    // checked by hand.
    if (!QDate::isValid(y, mo, d) || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return false;
    plat::SYSTEMTIME t{};
    t.wYear = static_cast<plat::WORD>(y);
    t.wMonth = static_cast<plat::WORD>(mo);
    t.wDay = static_cast<plat::WORD>(d);
    t.wHour = static_cast<plat::WORD>(h);
    t.wMinute = static_cast<plat::WORD>(mi);
    t.wSecond = static_cast<plat::WORD>(sec);
    // The end second is taken whole: results are stored to the millisecond.
    t.wMilliseconds = end ? 999 : 0;
    // The store's own format is needed because QuerySql compares this text with TestDate.
    out = ResultStore::FormatTime(t);
    return true;
}

// Translates the filter's values into conditions joined by AND. Mode 3 and Info2 X give AND ModeID
// = ?1 AND info2 = ?2, with 3 and X as parameters. Names without a case here, such as StartDateID,
// add no condition.
plat::HRESULT TrendSetup::QuerySql(const std::vector<std::pair<std::u16string, std::u16string>>& values,
                                   std::u16string& sql, std::vector<std::u16string>& parameters) {
    parameters.clear();
    // WHERE 1 is true for each row, so every condition can start with AND, and a filter without
    // values still gives valid SQL.
    sql = u"SELECT ID, TestID, ModeID, info1, info2, info3, info4, info5, info6, info7, info8 FROM AnalysisResults WHERE 1";
    // Takes the number from the current size, so it must be called before the matching push_back;
    // afterwards the placeholder would be one too high.
    const auto next = [&]() { return plat::Format(u"?%d", static_cast<int>(parameters.size() + 1)); };
    for (const auto& [name, value] : values) {
        if (plat::EqualsNoCase(name, u"Mode")) {
            int mode = 0;
            // A mode that is not a number fails the whole query rather than being ignored, which
            // would return results of other modes.
            if (!plat::Variant::FromString(value).ToInt(mode)) return plat::E_INVALIDARG;
            sql += u" AND ModeID = " + next();
            parameters.push_back(plat::Format(u"%d", mode));
        } else if (plat::EqualsNoCase(name, u"StartDate") || plat::EqualsNoCase(name, u"EndDate")) {
            const bool end = plat::EqualsNoCase(name, u"EndDate");
            std::u16string stored;
            if (!StoredTime(value, end, stored)) return plat::E_INVALIDARG;
            sql += (end ? u" AND TestDate <= " : u" AND TestDate >= ") + next();
            parameters.push_back(stored);
        } else {
            for (int k = 1; k <= 8; ++k)
                if (plat::EqualsNoCase(name, plat::Format(u"Info%d", k))) {
                    // Only the digit from the loop goes into the column name; the user's value is
                    // bound.
                    sql += plat::Format(u" AND info%d = ", k) + next();
                    parameters.push_back(value);
                }
        }
    }
    // The ID settles the order of tests with the same time, so repeated queries list them alike.
    sql += u" ORDER BY TestDate, ID";
    return plat::S_OK;
}

// Works on a copy of the filter, so the lock is not held while the database runs. out must not be
// null; QueryResults checks that before calling.
plat::HRESULT TrendSetup::Query(int filterId, QelRecordSet** out) {
    Filter f;
    if (!ReadFilter(filterId, f)) return QEL_E_NOT_FOUND;
    std::u16string sql;
    std::vector<std::u16string> parameters;
    if (const plat::HRESULT hr = QuerySql(f.values, sql, parameters); hr < 0) return hr;
    // A query that reports success but delivers no record set also counts as failed, so S_OK
    // guarantees an object in out.
    if (!storage_.query || !storage_.query(sql.c_str(), parameters, out) || !*out) return plat::E_FAIL;
    return plat::S_OK;
}
