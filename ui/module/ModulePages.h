// Which class makes each settings page, option tab and main page of the module: registered once,
// before the first main dialog is made.
#pragma once

void RegisterModulePages();
