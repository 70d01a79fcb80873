// Small helpers of the framework tests: scratch folders and waiting for a condition with slack.
#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace fwtest {

// A fresh folder of its own under QUELVA_TEST_TMP for the running test.
std::string ScratchFolder();
// Polls until the condition holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace fwtest
