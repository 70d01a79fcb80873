// The two module-wide choices of every spectrum view, set by the spectrum display options page
// and the view's Line button: the counts-at-energy read-out and the line identify on click.
#pragma once

void SetSpectrumCursorReadout(bool on);
bool SpectrumCursorReadout();  // initially on
void SetSpectrumLineIdentify(bool on);
bool SpectrumLineIdentify();   // initially off
