// How the analysis page arranges its four views from the Data, Spectrum, Elements and Camera
// toggles: the toggles' corrected states, split or whole-area placement and which views show.
#pragma once

struct ViewToggles {
    bool data = false;
    bool spectrum = false;
    bool elements = false;
    bool camera = false;
    bool operator==(const ViewToggles&) const = default;
};

struct ViewArrangement {
    ViewToggles toggles;  // after the corrections (the spectrum wins over the camera; none means Data and Spectrum)
    bool split = false;   // left and right areas; otherwise one view fills the whole area
    bool results = false;
    bool spectrum = false;
    bool periodicTable = false;
    bool camera = false;
};

ViewArrangement ArrangeViews(ViewToggles toggles);
