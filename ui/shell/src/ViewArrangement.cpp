// The analysis page's view arrangement table.
#include "shell/ViewArrangement.h"

// Reduces four toggles to panes; the returned toggles are the corrected ones. Spectrum wins over
// camera, and nothing selected becomes data plus spectrum.
ViewArrangement ArrangeViews(ViewToggles t) {
    if (t.spectrum && t.camera) t.camera = false;
    if (!t.data && !t.spectrum && !t.elements && !t.camera) {
        t.data = true;
        t.spectrum = true;
    }
    ViewArrangement a;
    a.toggles = t;
    // Elements with camera alone does not split: the chain below shows just the camera.
    if (((t.data || t.elements) && t.spectrum) || (t.data && t.camera)) {
        a.split = true;
        a.results = t.data;
        a.periodicTable = !t.data;
        a.spectrum = t.spectrum;
        a.camera = !t.spectrum;
    } else if (t.data) {
        a.results = true;
    } else if (t.spectrum) {
        a.spectrum = true;
    } else if (t.camera) {
        a.camera = true;
    } else {
        a.periodicTable = true;
    }
    return a;
}
