// How a dialog's modal run happens: its own loop, or a test's runner that plays the user on the
// initialised dialog and answers QDialog::Accepted or Rejected. One slot per dialog class.
#pragma once
#include <functional>
#include <utility>

namespace plat::gui {

template <class Dialog>
class ModalRunner {
public:
    using Runner = std::function<int(Dialog&)>;
    // Returns the runner it replaces; null restores the dialog's own loop.
    static Runner Set(Runner runner) {
        std::swap(Slot(), runner);
        return runner;
    }
    static int Run(Dialog& dialog) { return Slot() ? Slot()(dialog) : dialog.exec(); }

private:
    static Runner& Slot() {
        static Runner runner;
        return runner;
    }
};

} // namespace plat::gui
