// The main dialog's way to the result-group dialog: the dialog lives with the stored results,
// which the shell does not reach, so the module installs the opener.
#pragma once
#include "framework/QelObject.h"
#include <functional>

struct PageContext;
class QWidget;

// Runs the dialog modally over parent; shown: the main dialog's last result (its group is shown
// when it is an average), or none.
using ResultGroupDialogOpener = std::function<void(const PageContext& context, QWidget* parent, QelObject* shown)>;

// Null removes the opener.
void SetResultGroupDialogOpener(ResultGroupDialogOpener opener);
// False when no opener is installed.
bool OpenResultGroupDialog(const PageContext& context, QWidget* parent, QelObject* shown);
