// The magnesium correction of the alloy-plus mode ("Вкл. коррекцию Mg", value 23). Mg K-alpha
// lies 0.23 keV under Al K-alpha: in an aluminium alloy the low-energy tail and shelf of the
// aluminium line (and of Si, P, S ... above it) fall in the Mg region and in the windows its
// background and the Al line beside it are read from, so that Mg is misread. The correction
// takes the detector's tail (CalcDetectorTail) off the low end of the spectrum before the
// regions are counted. The Mg reading leans on the Na, Al and Si regions around it, so the tail
// goes from all of them and each line gets back what its tail took, not from the Mg window alone.
//
// The switch is all a service engineer sets: the detector's layer is fitted on the spectrum
// itself, on the shelf the lines leave below 0.8 keV, where the detector's window lets almost
// no continuum through.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/DetectorTail.h"
#include "calc/RegionTable.h"
#include "platform/Types.h"

// The partial-collection layer (nm) whose shelf, from the counts above 0.8 keV, is what the
// spectrum measures between 0.12 and 0.8 keV, channels that stand out of it (lines) left out;
// 0 when nothing is measured there.
QUELVA_EXPORT double FittedTailLayerNm(const CalcSpectrum& spectrum);

// Takes the tail off every channel up to a few keV over Mg K-alpha: what all the counts above
// a channel put there less, and the channel's own photons given back what their tail took; the
// difference goes to the spectrum's `takenOff`. False (the spectrum as it was) without an
// energy scale or a tail.
QUELVA_EXPORT bool TakeOffMagnesiumTail(CalcSpectrum& spectrum, const CalcDetectorTail& tail);

// The correction of a beam's spectrum whose region table has an Mg region: the layer fitted on
// the spectrum and its tail taken off. The layer taken; 0 when the beam has no Mg region or its
// spectrum shows no shelf (nothing changed).
QUELVA_EXPORT double CorrectMagnesiumTail(CalcSpectrum& spectrum, const CRegionTable& table);
