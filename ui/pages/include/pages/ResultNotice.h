// What the main dialog tells the user of a new result beside its own views (the grade alert of
// the library pages, which the shell does not reach): the module installs it.
#pragma once
#include "framework/QelObject.h"
#include <functional>

struct PageContext;
class QWidget;

using ResultNotice = std::function<void(const PageContext& context, QWidget* parent, QelObject* result)>;

// Null removes the notice.
void SetResultNotice(ResultNotice notice);
// Nothing happens while none is installed.
void NoticeResult(const PageContext& context, QWidget* parent, QelObject* result);
