// The emission lines a spectrum chart can mark: the energy table and the line records sorted
// by energy, each with its shown flag.
#pragma once
#include "calc/QlMatrix2.h"
#include <string>
#include <vector>

class CSpectraDisplayInfo {
public:
    struct EmissionLine {
        int atomicNumber = 0;
        std::u16string label;  // element symbol, trimmed
        float energy = 0.0f;   // keV
        int lineColumn = 0;    // 0 K-alpha, 1 K-beta, 2 L-alpha, 3 L-beta
        bool shown = false;
        bool shownByDefault = false;
    };

    static constexpr int kMaxLines = 500;
    // Modes of FindLine.
    static constexpr int kFirstAbove = 0;
    static constexpr int kLastAtOrBelow = 1;
    static constexpr int kNearest = 2;
    static constexpr int kPreviousDistinct = 3;

    CSpectraDisplayInfo();
    virtual ~CSpectraDisplayInfo();

    // (float) energy table[z][2 x lineColumn]; 0 outside the table.
    float GetLineEnergy(int z, int lineColumn) const;
    // Appends every shown record with low <= energy <= high, in energy order.
    void GetLinesInRange(std::vector<const EmissionLine*>& out, float low, float high) const;
    // A copy of a record chosen by mode around the energy x.
    EmissionLine FindLine(float x, int mode) const;
    bool IsElementShown(int z) const;
    void ShowElementLines(int z, bool shown);
    void ShowAllLines(bool shown);
    void ResetLineVisibility();

    int LineCount() const { return count_; }
    const EmissionLine& Line(int index) const { return lines_[index]; }

private:
    friend void LoadEmissionLineTable(CSpectraDisplayInfo& info, int kLineLimit);
    void AddLine(int z, int lineColumn);

    std::vector<EmissionLine> lines_;  // kMaxLines records, count_ in use
    int count_ = 0;
    QlMatrix2 energies_;
};

// Fills the energy table and builds the sorted records: K-alpha and K-beta of Mg (12) up to
// kLineLimit - 1, L-alpha and L-beta of Sr (38) up to Am (95). The views pass 68.
void LoadEmissionLineTable(CSpectraDisplayInfo& info, int kLineLimit);
