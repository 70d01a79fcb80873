// QelErrorReport: code, text, severity and source ID of one reported error.
#pragma once
#include "EventObject.h"
#include "interfaces/QelErrorReporter.h"
#include "platform/Text.h"

// Keeps the values of one error in the named-value store of EventObject, so the typed getters and
// a generic GetProperty read the same data. The lock covers one value at a time, so a report is
// filled completely before it is posted to other threads.
class ErrorReport final : public EventObject<QelErrorReport> {
public:
    ErrorReport() : EventObject(kQelErrorReportId) {
        SetCode(0);
        SetText(u"");
        SetSeverity(kSeverityError);
        SetSourceId(u"");
    }
    int GetCode() override { return IntValue(u"Code"); }
    std::u16string GetText() override { return TextValue(u"Text"); }
    int GetSeverity() override { return IntValue(u"Severity"); }
    std::u16string GetSourceId() override { return TextValue(u"SourceId"); }
    void SetSourceId(const char16_t* id) override {
        // A null ID is stored as empty text, so a reader gets a string either way.
        Set(u"SourceId", plat::Variant::FromString(id ? id : u""));
    }
    void SetCode(int code) override { Set(u"Code", plat::Variant::FromInt(code)); }
    void SetText(const char16_t* text) override {
        Set(u"Text", plat::Variant::FromString(text ? text : u""));
    }
    void SetSeverity(int severity) override { Set(u"Severity", plat::Variant::FromInt(severity)); }
    // Code 5 from source "db", severity 2, text "lost" gives "[db:5] severity 2: lost".
    std::u16string Format() override {
        const std::u16string source = GetSourceId();
        const std::u16string text = GetText();
        return plat::Format(u"[%s:%d] severity %d: %s", source.c_str(), GetCode(), GetSeverity(),
                            text.c_str());
    }
};
